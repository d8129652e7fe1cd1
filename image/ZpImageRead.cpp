// ZpImage: reading images from files, colour-index expansion and file properties.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "ZpImage.h"
#include "detail/ZpBytes.h"
#include "detail/ZpImageSampler.h"
#include "detail/pxlDebugOutput.h"
#include "pxlColormap.h"
#include "pxlConfig.h"
#include "pxlError.h"
#include "pxlFile.h"
#include "pxlFormat.h"

namespace {

// Low byte of a colour-map value truncated toward zero; values no integer can hold
// give 0 instead of an undefined conversion.
unsigned char lowByte(double v) {
  // Negating the comparison also catches NaN, which compares false with everything. Truncation
  // comes before the mask: 300.7 becomes 300 and gives 44, while -1.0 gives 255.
  if (!(std::fabs(v) < 9.0e18)) return 0;
  return static_cast<unsigned char>(static_cast<int64_t>(v) & 0xFF);
}

// What the colours of a colour-index file are and what becomes of its transparency.
struct IndexColours {
  // Zero-filled, so an index the map does not cover reads as black without a range check.
  unsigned char rgb[256][3] = {};
  int entries = 0;  // indices at or beyond are black
  int out = 3;      // components of the colour image
  // -1 matches no byte index, so without an alpha table alphaOf then gives 255 for every pixel.
  int transparent = -1;
  const unsigned char* alphaTable = nullptr;
  int alphaCount = 0;
  bool gifTransparency = false;

  // Indices past the end of a short table are opaque: with alphaCount 3, index 3 and above give
  // 255. Without a table at most one index is clear.
  unsigned char alphaOf(int i) const {
    if (alphaTable) return i < alphaCount ? alphaTable[i] : 255;
    return i == transparent ? 0 : 255;
  }
  // Whether index i keeps the image grey: its colour is, or it is beyond the map.
  bool keepsGrey(int i) const { return i >= entries || (rgb[i][0] == rgb[i][1] && rgb[i][1] == rgb[i][2]); }
  bool keepsBinary(int i) const {
    unsigned char const a = alphaOf(i);
    return a == 0 || a == 255;
  }
};

// Gathers colours and transparency once, so that the sampled and the whole read follow the same
// rules. A map or transparency query that fails or throws is not an error for the caller: missing
// colours turn black and missing transparency turns opaque.
IndexColours indexColoursOf(pxlFile* file) {
  IndexColours colours;
  const pxlColormap* map = nullptr;
  try {
    // entries is set only on success with a non-null map; left at 0 it keeps the loop at the end
    // from touching map.
    if (file->getColormap(map) == pxlSuccess && map) colours.entries = map->getLength();
  } catch (...) {
    map = nullptr;
  }
  if (!map) colours.entries = 0;

  const char* formatName = file->getFormat() ? file->getFormat()->getName() : nullptr;
  try {
    if (formatName && std::strcmp(formatName, "GIF") == 0) {
      int index = -1;
      // An index of -1 means that no colour is transparent, and the image then stays at three
      // components.
      if (file->getItem(0, &index) == pxlSuccess && index != -1) {
        colours.out = 4;
        colours.transparent = index & 0xFF;
        colours.gifTransparency = true;
      }
    } else if (formatName && std::strcmp(formatName, "PNG") == 0) {
      int present = 0, count = 0;
      unsigned char* alpha = nullptr;
      if (file->getItem(12, &present, &count, &alpha) != pxlSuccess) {
        pxlDebugOutput("Error reading PNG alpha\n");
      } else if (present == 1 && count >= 1 && count <= colours.entries && alpha) {
        // A count larger than the map is refused as a whole, leaving three opaque components. The
        // table is kept by pointer, not copied, so it has to stay readable until the pixels are
        // expanded.
        colours.out = 4;
        colours.alphaTable = alpha;
        colours.alphaCount = count;
      }
    } else {
      pxlDebugOutput("Warning! fromCMtoRGBA ignoring alpha.\n");
    }
  } catch (...) {
    colours.out = 3;
    colours.alphaTable = nullptr;
  }

  // Indices are bytes here, so one table of 256 colours covers every pixel.
  const int known = colours.entries < 256 ? colours.entries : 256;
  // Table position i is map value getDomainMin() + i: in a map whose domain starts at 10, index 0
  // takes the colour of 10.
  for (int i = 0; i < known; ++i)
    for (int ch = 0; ch < 3; ++ch) colours.rgb[i][ch] = lowByte(map->getVal(map->getDomainMin() + i, ch));
  return colours;
}

// The colour pixels of `pixels` indices (the first of every `stride` bytes).
void expandIndices(IndexColours const& colours, unsigned char const* indices, int stride, int64_t pixels,
                   unsigned char* result) {
  // result must hold pixels * out bytes. The stride skips whatever is stored beside each index:
  // with stride 2, pixel 3 reads byte 6.
  for (int64_t p = 0; p < pixels; ++p) {
    const int i = indices[p * stride];
    unsigned char* px = result + p * colours.out;
    px[0] = colours.rgb[i][0];
    px[1] = colours.rgb[i][1];
    px[2] = colours.rgb[i][2];
    if (colours.out == 4) px[3] = colours.alphaOf(i);
  }
}

// The sampled read: the plan of which stored rows and columns make the sampled image, and
// what the whole image's rows said of its format.
struct SampledRead {
  // Components of a stored pixel and of its sampled copy alike; indices are copied as they are and
  // expanded to colours after the last row.
  int components = 0;
  int sampledWidth = 0, sampledHeight = 0;
  int const* columns = nullptr;     // source column per sampled column
  int const* rowOrder = nullptr;    // sampled rows in the order of their stored rows
  int const* storedRows = nullptr;  // stored row per sampled row
  int next = 0;                     // the next of rowOrder to fill
  unsigned char* out = nullptr;
  int width = 0;
  IndexColours const* colours = nullptr;  // for a colour-index file
  // Both flags start true and can only be cleared, so they speak for the image once its last row
  // has been seen.
  bool grey = true;
  bool binary = true;
};

// Receives stored row y from readRows and does two jobs: it tests the full row for grey and binary
// alpha, sampled or not, and it copies the sampled pixels if the plan asks for this row. Rows have
// to arrive in ascending y, because next only moves forward.
void takeRow(const unsigned char* row, int y, void* context) {
  auto& read = *static_cast<SampledRead*>(context);
  const int k = read.components;
  if (read.colours) {
    IndexColours const& colours = *read.colours;
    // Ends early once both answers are no, since later pixels cannot turn them back.
    for (int x = 0; x < read.width && (read.grey || read.binary); ++x) {
      const int i = row[size_t(x) * size_t(k)];
      read.grey = read.grey && colours.keepsGrey(i);
      read.binary = read.binary && colours.keepsBinary(i);
    }
  } else {
    if (k >= 3)
      for (int x = 0; x < read.width && read.grey; ++x) {
        const unsigned char* px = row + size_t(x) * size_t(k);
        read.grey = px[0] == px[1] && px[1] == px[2];
      }
    // The last component is the alpha. One value such as 128 rules out binary alpha for the whole
    // image.
    if (k == 2 || k == 4)
      for (int x = 0; x < read.width && read.binary; ++x) {
        const unsigned char a = row[size_t(x) * size_t(k) + size_t(k - 1)];
        read.binary = a == 0 || a == 255;
      }
  }
  // A loop rather than a single test, because an enlarged image uses a stored row several times:
  // from 2 rows to 4, stored row 0 fills sampled rows 0 and 1.
  while (read.next < read.sampledHeight && read.storedRows[read.rowOrder[read.next]] == y) {
    unsigned char* to = read.out + size_t(read.rowOrder[read.next]) * size_t(read.sampledWidth) * size_t(k);
    for (int c = 0; c < read.sampledWidth; ++c, to += k) std::memcpy(to, row + size_t(read.columns[c]) * size_t(k), size_t(k));
    ++read.next;
  }
}

}  // namespace

// The previous file is closed before the new one is opened, so a failed open returns -6 with no
// file to fall back on. The -1 passed on selects nothing, and the file's current image is read.
long ZpImage::readImage(const char*& name) {
  closeFile("Error closing input file\n");
  pxlStatus status = pxlSuccess;
  try {
    file = pxlFile::open(name, 0, &status);
  } catch (...) {
    file = nullptr;
  }
  if (!file) return -6;
  return readImage(-1);
}

// Returns 1 on success, 0 without a file, -5 for a failed read, -8 when size or memory forbids it
// and -9 beyond the side limit. The sampled read is tried first because it needs only the smaller
// buffer; the whole read, format conversion and resize follow if it declines. Of the failures,
// only -5 closes the file.
long ZpImage::readImage(int n) {
  if (!file) return 0;
  const char* name = file->getFileName() ? file->getFileName() : "(unnamed)";
  pxlStatus status = pxlSuccess;
  try {
    if (n > 0 && n <= file->getNumImgs()) file->setCurrentImg(n);  // a failed selection keeps the current image

    const pxlSize s = file->getStoredDimensions();
    if (s.x < 1 || s.y < 1 || s.z < 1 || s.c < 1) {
      pxlError(pxlSevError, "ZpImage::readImage: %s holds an image of %d x %d x %d x %d", name, s.x, s.y, s.z, s.c);
      status = pxlCorruptData;
    } else if (sideLimit > 0 && (s.x > sideLimit || s.y > sideLimit)) {
      // The old pixels go, but the true width and height stay for the caller to look at, while
      // zero depth and components mark the image as empty.
      releaseData();
      width = s.x;
      height = s.y;
      depth = components = 0;
      return -9;
    } else {
      // Checked before anything is allocated: header sizes are untrusted.
      const int64_t bytes = ZpBytes::product(s.x, s.y, s.z, s.c, kMaxBytes);
      if (bytes < 0) {
        pxlError(pxlSevError, "ZpImage::readImage: %s declares an image of %d x %d x %d x %d, larger than %lld bytes",
                 name, s.x, s.y, s.z, s.c, kMaxBytes);
        return -8;
      }
      int sampledWidth = s.x, sampledHeight = s.y;
      // Both variables start at the stored size, so a rule that leaves them alone leads to the
      // whole read.
      if (sizeRule && s.z == 1) sizeRule(s.x, s.y, sampledWidth, sampledHeight);
      if ((sampledWidth != s.x || sampledHeight != s.y) && sampledWidth >= 1 && sampledHeight >= 1) {
        // 0 means that this orientation cannot be sampled row by row; the whole read below then
        // does the work and the rule is applied to its result.
        if (const long sampled = readSampled(sampledWidth, sampledHeight); sampled != 0) return sampled;
      }
      if (!allocatePixels(bytes, s.x, s.y, s.z, s.c)) return -8;
      // Only the bottom-up format demands a row order; otherwise the rows keep the file's own.
      const pxlOrientation rows = renderFormat == kBottomUp ? pxlOrientLowerLeft : file->getOrientation();
      // Interleaved whatever the file's order: the player's buffers always are.
      const pxlConfig layout(pxlDataUChar, pxlOrderInterleaved, s.c, nullptr, 0, rows);
      status = file->getTile(0, 0, 0, s.x, s.y, s.z, data, &layout);
    }
  } catch (...) {
    status = pxlReadFailed;
  }
  if (status != pxlSuccess) {
    closeFile("Error closing image file\n");
    return -5;
  }
  // The format is settled on the full image before any resize, so pixels that sampling drops still
  // count toward it.
  if (file->getColorModel() == pxlCMColorIndex)
    fromCMtoRGBA();
  else
    verifyFormat();
  int sampledWidth = width, sampledHeight = height;
  if (sizeRule && depth == 1) sizeRule(width, height, sampledWidth, sampledHeight);
  // A side below 1 from the rule leaves the image at full size. resizeImage fails with 0 or -1,
  // hence the test against 1.
  if ((sampledWidth != width || sampledHeight != height) && sampledWidth >= 1 && sampledHeight >= 1 &&
      resizeImage(sampledWidth, sampledHeight) != 1)
    return -8;
  return 1;
}

// Builds the row and column plan, lets takeRow pick pixels while the file delivers its rows, then
// settles the format. Returns 0 before changing anything when the orientation is neither upper
// left nor lower left; otherwise the results are those of readImage(int).
long ZpImage::readSampled(int sampledWidth, int sampledHeight) {
  const pxlSize s = file->getStoredDimensions();
  const pxlOrientation stored = file->getOrientation();
  if (stored != pxlOrientUpperLeft && stored != pxlOrientLowerLeft) return 0;
  const bool flip = renderFormat == kBottomUp && stored == pxlOrientUpperLeft;
  const int64_t bytes = ZpBytes::product(sampledWidth, sampledHeight, s.c, 1, kMaxBytes);
  if (bytes < 0) return -8;

  IndexColours colours;
  const bool indexed = file->getColorModel() == pxlCMColorIndex;
  if (indexed) colours = indexColoursOf(file);
  std::vector<int> columns, rowOrder, storedRows;
  try {
    columns.resize(size_t(sampledWidth));
    rowOrder.resize(size_t(sampledHeight));
    storedRows.resize(size_t(sampledHeight));
  } catch (const std::bad_alloc&) {
    return -8;
  }
  for (int c = 0; c < sampledWidth; ++c) columns[size_t(c)] = ZpImageSampler::sourceIndex(c, sampledWidth, s.x);
  for (int r = 0; r < sampledHeight; ++r) {
    const int source = ZpImageSampler::sourceIndex(r, sampledHeight, s.y);
    // Sampling 4 rows to 2 takes source rows 1 and 3. Flipped, storedRows is {2, 0} and rowOrder
    // {1, 0}, so stored row 0 fills sampled row 1 before stored row 2 fills sampled row 0.
    storedRows[size_t(r)] = flip ? s.y - 1 - source : source;
    // Stored rows come first to last: a flipped image fills its sampled rows last to first.
    rowOrder[size_t(r)] = flip ? sampledHeight - 1 - r : r;
  }
  if (!allocatePixels(bytes, sampledWidth, sampledHeight, 1, s.c)) return -8;

  // Borrows the vectors, the colours and the pixel buffer, so all of them have to outlive
  // readRows.
  SampledRead read;
  read.components = s.c;
  read.sampledWidth = sampledWidth;
  read.sampledHeight = sampledHeight;
  read.columns = columns.data();
  read.rowOrder = rowOrder.data();
  read.storedRows = storedRows.data();
  read.out = data;
  read.width = s.x;
  read.colours = indexed ? &colours : nullptr;
  pxlStatus status;
  try {
    status = file->readRows(&takeRow, &read);
  } catch (...) {
    status = pxlReadFailed;
  }
  // Success with rows missing or out of order leaves next short, and part of the buffer would hold
  // no image data.
  if (status == pxlSuccess && read.next != sampledHeight) status = pxlReadFailed;
  if (status != pxlSuccess) {
    closeFile("Error closing image file\n");
    return -5;
  }

  // The whole image's format, as the whole read decides it.
  if (indexed) {
    const int64_t count = int64_t(sampledWidth) * sampledHeight;
    unsigned char* result = ZpBytes::allocate(count * colours.out);
    if (!result) return 1;  // as fromCMtoRGBA: the indices stay
    expandIndices(colours, data, components, count, result);
    adoptData(result);
    components = colours.out;
    const bool binary = colours.out == 4 && read.binary;
    // GIF transparency is binary by construction, as alphaOf yields only 0 or 255 for it. A PNG
    // table qualifies only if each index in use has such an alpha.
    if (colours.gifTransparency || (colours.alphaTable && binary))
      properties |= kBinaryAlpha;
    else
      properties &= ~kBinaryAlpha;
    if (read.grey) convertImage(ZpColorFormat(colours.out), colours.out == 4 ? kLuminanceAlpha : kLuminance);
    return 1;
  }
  if (components >= 3 && read.grey) {
    if (components == 3) convertImage(kRGB, kLuminance);
    else if (components == 4) convertImage(kRGBA, kLuminanceAlpha);
  }
  if (components == 2 || components == 4) {
    if (read.binary)
      properties |= kBinaryAlpha;
    else
      properties &= ~kBinaryAlpha;
  }
  return 1;
}

// Replaces the indices in data by RGB or RGBA pixels, then by luminance if the colours in use are
// grey. When the size or the allocation fails, the indices stay as they are.
void ZpImage::fromCMtoRGBA() {
  if (!data || !file) return;
  IndexColours const colours = indexColoursOf(file);
  const int64_t pixels = ZpBytes::product(width, height, depth, 1, kMaxBytes);
  if (pixels < 0) return;
  unsigned char* result = ZpBytes::allocate(pixels * colours.out);
  if (!result) return;
  bool grey = true, binary = true;
  // Judges only indices that occur: an unused red map entry does not keep a grey image in colour.
  for (int64_t p = 0; p < pixels && (grey || binary); ++p) {
    const int i = data[p * components];
    grey = grey && colours.keepsGrey(i);
    binary = binary && colours.keepsBinary(i);
  }
  // Has to run before adoptData and the change of components, since it reads the indices from data
  // with the old stride.
  expandIndices(colours, data, components, pixels, result);
  adoptData(result);
  components = colours.out;
  if (colours.gifTransparency || (colours.alphaTable && colours.out == 4 && binary))
    properties |= kBinaryAlpha;
  else
    properties &= ~kBinaryAlpha;
  if (grey) convertImage(ZpColorFormat(colours.out), colours.out == 4 ? kLuminanceAlpha : kLuminance);
}

// The flags are tested in a fixed order and the first one set decides, so a call answers one
// property.
int ZpImage::getProperty(ZpProperties property) {
  const int p = property;
  // Turns an exception into a plain failure. It uses file unchecked, so callers test the pointer
  // first.
  auto item = [this](int tag, int& value) {
    try {
      return file->getItem(tag, &value) == pxlSuccess;
    } catch (...) {
      return false;
    }
  };
  if (p & kQuality) {
    if (!file) return 0;
    int value = 0;
    if (!item(1, value)) pxlDebugOutput("Error reading image quality\n");
    return value;
  }
  // Answered from this object without a file; the result is the masked bit, not 0 or 1.
  if (p & kBinaryAlpha) return properties & p;
  if (p & kImageCount) {
    if (!file) return 0;
    try {
      return file->getNumImgs();
    } catch (...) {
      return 0;
    }
  }
  if (p & kFrameDuration) {
    if (!file) return 0;
    int value = 0;
    if (!item(3, value)) {
      pxlDebugOutput("Error reading frame duration.\n");
      return 10;
    }
    // Only the low 16 bits are kept: 65546 gives 10.
    return value & 0xFFFF;
  }
  if (p & (kXPosition | kYPosition)) {
    if (!file) return 0;
    int value = 0;
    // X wins when both position flags are set.
    if (!item((p & kXPosition) ? 6 : 7, value)) {
      pxlDebugOutput("Error reading position.\n");
      return 0;
    }
    return value & 0xFFFF;
  }
  return 0;
}

// Quality goes to the open file and is dropped when there is none; binary alpha is a flag of this
// object. Other properties are ignored.
void ZpImage::setProperty(ZpProperties property, int value) {
  if (property & kQuality) {
    if (!file) return;
    bool ok;
    try {
      ok = file->setItem(1, value) == pxlSuccess;
    } catch (...) {
      ok = false;
    }
    if (!ok) pxlDebugOutput("Error setting image quality\n");
  } else if (property & kBinaryAlpha) {
    properties |= kBinaryAlpha;
  }
}
