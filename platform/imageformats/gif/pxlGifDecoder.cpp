/*
 * Turns GIF bytes in memory into colour indices through giflib, in two stages that share only the
 * byte pointer and the table of frames. The first walks the records in order, noting for each
 * image its offset, stored geometry, palette and control values, and steps over the compressed
 * data. The second opens a fresh giflib handle for one image, moves the reader to the noted offset
 * and reads rows straight into the caller's buffer. It therefore depends on a completed walk and
 * on the bytes staying where they were, but images can be decoded in any order and repeatedly.
 */
#include "pxlGifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// giflib pulls bytes through this; it never reads ahead of what it needs, so the
// position can be moved to any record start between calls.
struct Reader {
  const unsigned char* data;
  size_t size;
  size_t at;
  bool ranOut;
};

// Hands out what is left when the request is larger and records that in ranOut; giflib sees the
// short count and fails. With 3 bytes left and 10 asked for, 3 are copied, 3 is returned and
// ranOut is set. A count of zero or less is not treated as running out.
int readBytes(GifFileType* gif, GifByteType* out, int count) {
  Reader* r = static_cast<Reader*>(gif->UserData);
  if (count <= 0) return 0;
  size_t n = size_t(count);
  if (n > r->size - r->at) {
    n = r->size - r->at;
    r->ranOut = true;
  }
  if (n == 0) return 0;
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
  return int(n);
}

// ranOut is looked at before giflib's code, because a short read surfaces in giflib as some other
// failure and the real cause is the missing data. GifErrorString returns null for codes it does
// not know, hence the fallback text.
void setGifError(pxlDecodeError& error, int code, const Reader& reader, const char* step) {
  if (reader.ranOut) {
    error.set(pxlDecodeTruncated, "the data ends early (truncated) in %s", step);
    return;
  }
  const char* text = GifErrorString(code);
  error.set(code == D_GIF_ERR_NOT_ENOUGH_MEM ? pxlDecodeNoMemory : pxlDecodeCorrupt, "%s in %s",
            text ? text : "GIF error", step);
}

// Flattens the map into RGB triples and leaves out empty for a missing or empty map; parse relies
// on that emptiness to choose its grey fallback. More than 256 entries are dropped, since a
// one-byte index cannot reach them.
void copyMap(const ColorMapObject* map, std::vector<unsigned char>& out) {
  out.clear();
  if (!map || !map->Colors || map->ColorCount < 1) return;
  const int n = map->ColorCount > 256 ? 256 : map->ColorCount;
  out.reserve(size_t(n) * 3);
  for (int i = 0; i < n; ++i) {
    out.push_back(map->Colors[i].Red);
    out.push_back(map->Colors[i].Green);
    out.push_back(map->Colors[i].Blue);
  }
}

// Closes giflib's file on every way out of a step.
struct GifHandle {
  GifFileType* gif = nullptr;
  ~GifHandle() {
    int ignored = 0;
    if (gif) DGifCloseFile(gif, &ignored);
  }
};

}  // namespace

pxlGifDecoder::pxlGifDecoder(int64_t maxBytes)
    : maxBytes_(maxBytes), data_(nullptr), size_(0), screenWidth_(0), screenHeight_(0), background_(0) {}

pxlGifDecoder::~pxlGifDecoder() = default;

bool pxlGifDecoder::parse(const unsigned char* data, size_t size) {
  // A decoder parses once: a second call, or one after a failure, returns false without touching
  // the frames already collected.
  if (data_ || error_.failed()) return false;
  data_ = data;
  size_ = data ? size : 0;
  Reader reader{data_, size_, 0, false};
  int code = 0;
  GifHandle h;
  h.gif = DGifOpen(&reader, readBytes, &code);
  if (!h.gif) {
    setGifError(error_, code, reader, "the header");
    return false;
  }
  screenWidth_ = h.gif->SWidth;
  screenHeight_ = h.gif->SHeight;
  background_ = h.gif->SBackGroundColor;
  std::vector<unsigned char> global;
  // Copied now because the map belongs to the giflib handle, which is closed when parse returns.
  copyMap(h.gif->SColorMap, global);

  int delay = -1, transparent = -1;  // from the control extension before the next image
  for (;;) {
    // Many files lack the trailer; ending after a whole image is taken as the end.
    if (reader.at == reader.size && !frames_.empty()) break;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(h.gif, &type) == GIF_ERROR) {
      setGifError(error_, h.gif->Error, reader, "a record");
      return false;
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(h.gif, &function, &block) == GIF_ERROR) {
        setGifError(error_, h.gif->Error, reader, "an extension");
        return false;
      }
      GraphicsControlBlock control;
      // block[0] is the length of the sub-block and its content starts at block + 1, so the length
      // must be at least the 4 bytes the control block takes. An extension that fails this is
      // skipped and leaves the pending delay and transparent index as they were.
      if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
          DGifExtensionToGCB(4, block + 1, &control) == GIF_OK) {
        delay = control.DelayTime;
        transparent = control.TransparentColor;
      }
      // The remaining sub-blocks have to be read up to the terminator, which giflib reports as a
      // null block; otherwise the next record would be looked for in the middle of this extension.
      while (block)
        if (DGifGetExtensionNext(h.gif, &block) == GIF_ERROR) {
          setGifError(error_, h.gif->Error, reader, "an extension");
          return false;
        }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) {
      error_.set(pxlDecodeCorrupt, "an unknown record");
      return false;
    }

    if (int(frames_.size()) >= kMaxImages) {
      error_.set(pxlDecodeTooLarge, "more than %d images", kMaxImages);
      return false;
    }
    Frame f;
    // giflib has consumed the separator byte and nothing beyond it, so this is the offset of the
    // descriptor itself, where decode later resumes. It must be taken before DGifGetImageDesc
    // moves the reader.
    f.at = reader.at;
    if (DGifGetImageDesc(h.gif) == GIF_ERROR) {
      setGifError(error_, h.gif->Error, reader, "an image descriptor");
      return false;
    }
    const GifImageDesc& d = h.gif->Image;
    f.left = d.Left;
    f.top = d.Top;
    f.width = d.Width;
    f.height = d.Height;
    f.interlaced = d.Interlace;
    if (f.width < 1 || f.height < 1) {
      error_.set(pxlDecodeCorrupt, "image %zu has no pixels (%d x %d)", frames_.size(), f.width, f.height);
      return false;
    }
    // One pixel is one byte here, so the pixel count compares directly with the byte limit. The
    // product is formed in 64 bits so that large dimensions cannot overflow int.
    if (int64_t(f.width) * f.height > maxBytes_) {
      error_.set(pxlDecodeTooLarge, "image %zu of %d x %d pixels exceeds %lld bytes", frames_.size(), f.width,
                 f.height, (long long)maxBytes_);
      return false;
    }
    f.image.width = f.width;
    f.image.height = f.height;
    f.image.x = f.left;
    f.image.y = f.top;
    f.image.delay = delay;
    f.image.transparent = transparent;
    if (d.ColorMap)
      copyMap(d.ColorMap, f.image.palette);
    else
      f.image.palette = global;
    if (f.image.palette.empty())  // no table anywhere: the format leaves it to the reader
      for (int i = 0; i < 256; ++i) f.image.palette.insert(f.image.palette.end(), 3, static_cast<unsigned char>(i));
    // A control extension applies to the one image that follows it, so its values must not carry
    // over to the next.
    delay = transparent = -1;

    // Step over the pixel data; it is decoded when asked for.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(h.gif, &codeSize, &block) == GIF_ERROR) {
      setGifError(error_, h.gif->Error, reader, "image data");
      return false;
    }
    while (block)
      if (DGifGetCodeNext(h.gif, &block) == GIF_ERROR) {
        setGifError(error_, h.gif->Error, reader, "image data");
        return false;
      }
    frames_.push_back(std::move(f));
  }
  if (frames_.empty()) {
    error_.set(pxlDecodeCorrupt, "no image in the file");
    return false;
  }

  // Image 0 on its screen.
  Frame& first = frames_[0];
  // The canvas is the larger of the screen and the far edge of image 0. A 100 x 80 screen with a
  // 100 x 50 image at (10, 10) gives 110 x 80.
  const int64_t width = std::max<int64_t>(screenWidth_, int64_t(first.left) + first.width);
  const int64_t height = std::max<int64_t>(screenHeight_, int64_t(first.top) + first.height);
  if (width != first.width || height != first.height) {
    if (width * height > maxBytes_) {
      error_.set(pxlDecodeTooLarge, "a screen of %lld x %lld pixels exceeds %lld bytes", (long long)width,
                 (long long)height, (long long)maxBytes_);
      return false;
    }
    // Only the described size changes; first.width and first.height keep the stored size. decode
    // recognises an image laid on a larger canvas by the difference between the two.
    first.image.width = int(width);
    first.image.height = int(height);
    first.image.x = first.image.y = 0;
  }
  return true;
}

bool pxlGifDecoder::decode(int index, unsigned char* pixels, size_t size) {
  if (index < 0 || index >= imageCount()) {
    error_.set(pxlDecodeCorrupt, "no image %d", index);
    return false;
  }
  const Frame& f = frames_[size_t(index)];
  if (!pixels || size != size_t(f.image.width) * size_t(f.image.height)) {
    error_.set(pxlDecodeCorrupt, "the pixel buffer does not fit the image");
    return false;
  }
  const size_t stride = size_t(f.image.width);
  unsigned char* target = pixels;
  // The stored image is smaller than its canvas: fill the whole buffer first, then aim at the
  // image's top left corner. With a stride of 110 and an image at (10, 10), target starts at byte
  // 1110, and rows still advance by the canvas stride.
  if (f.image.width != f.width || f.image.height != f.height) {
    const int fill = f.image.transparent >= 0 ? f.image.transparent : background_;
    std::memset(pixels, fill & 0xFF, size);
    target = pixels + size_t(f.top) * stride + size_t(f.left);
  }

  // Opening from offset 0 makes giflib read the header and set up its state again; only then can
  // the reader jump to the descriptor, passing over the earlier images.
  Reader reader{data_, size_, 0, false};
  int code = 0;
  GifHandle h;
  h.gif = DGifOpen(&reader, readBytes, &code);
  if (!h.gif) {
    setGifError(error_, code, reader, "the header");
    return false;
  }
  reader.at = f.at;
  if (DGifGetImageDesc(h.gif) == GIF_ERROR) {
    setGifError(error_, h.gif->Error, reader, "an image descriptor");
    return false;
  }
  // The row loop writes f.width bytes for each of f.height rows into a buffer sized from the first
  // walk, so a differing descriptor must stop here.
  if (h.gif->Image.Width != f.width || h.gif->Image.Height != f.height) {
    error_.set(pxlDecodeCorrupt, "image %d changed between reads", index);
    return false;
  }
  // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4,
  // every 4th from 2, every 2nd from 1.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  const int passes = f.interlaced ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = f.interlaced ? kStart[pass] : 0;
    const int step = f.interlaced ? kStep[pass] : 1;
    // Rows are written to their final place as they arrive. For 10 interlaced rows the order is 0,
    // 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; a pass whose start lies beyond the height reads
    // nothing.
    for (int row = start; row < f.height; row += step)
      if (DGifGetLine(h.gif, target + size_t(row) * stride, f.width) == GIF_ERROR) {
        setGifError(error_, h.gif->Error, reader, "image data");
        return false;
      }
  }
  return true;
}
