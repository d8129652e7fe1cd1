/*
 * Turns BMP bytes held by the caller into RGB or RGBA rows. Reading the header comes first: it
 * checks sizes against the data, loads masks and palette into members, finds where the pixels
 * start and settles the channel count. Decoding then relies on those checks and walks the rows
 * without testing bounds again, except for run-length data, whose extent is known only while it is
 * read. The first error is kept and blocks further use of the object, so one decoder serves one
 * file.
 */
#include "pxlBmpDecoder.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3, kAlphaBitFields = 6;
constexpr size_t kFileHeader = 14;

// Assembled byte by byte, so the result depends on neither the host's byte order nor the alignment
// of p.
uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

pxlBmpDecoder::pxlBmpDecoder(int64_t maxBytes)
    : maxBytes_(maxBytes),
      data_(nullptr),
      size_(0),
      width_(0),
      height_(0),
      channels_(0),
      topDown_(false),
      bitsPerPixel_(0),
      compression_(0),
      pixelsAt_(0),
      stride_(0),
      paletteEntries_(0),
      palette_(),
      bitFields_(false) {}

// Turns a mask into a shift and a width: 0x7C00 has 10 zero bits below and 17 above, so shift is
// 10 and bits is 32 - 17 - 10 = 5. A zero mask is handled apart and marks an absent channel.
void pxlBmpDecoder::setField(Field& f, uint32_t mask) {
  f.mask = mask;
  f.shift = mask ? std::countr_zero(mask) : 0;
  f.bits = mask ? 32 - std::countl_zero(mask) - f.shift : 0;
}

// Scales a channel to 0..255. Wide fields keep their top 8 bits; narrow ones are stretched with
// rounding so that the largest value gives 255. For 5 bits, 16 becomes (16 * 255 + 15) / 31 = 132
// and 31 becomes 255.
unsigned char pxlBmpDecoder::extract(const Field& f, uint32_t pixel) {
  if (!f.mask) return 0;
  const uint32_t v = (pixel & f.mask) >> f.shift;
  if (f.bits >= 8) return static_cast<unsigned char>(v >> (f.bits - 8));
  const uint32_t top = (1u << f.bits) - 1;
  return static_cast<unsigned char>((v * 255 + top / 2) / top);
}

// The masks are stored as red, green, blue and then optionally alpha. With a count of 3, alpha_
// keeps its zero mask and the image comes out as RGB.
bool pxlBmpDecoder::readMasks(size_t at, int count) {
  if (at + size_t(count) * 4 > size_) {
    error_.set(pxlDecodeTruncated, "the data ends in the colour masks (truncated)");
    return false;
  }
  setField(red_, le32(data_ + at));
  setField(green_, le32(data_ + at + 4));
  setField(blue_, le32(data_ + at + 8));
  if (count > 3) setField(alpha_, le32(data_ + at + 12));
  return true;
}

bool pxlBmpDecoder::readHeader(const unsigned char* data, size_t size) {
  // Works once per object: a second call returns false and leaves error() as it was.
  if (data_ || error_.failed()) return false;
  data_ = data;
  size_ = data ? size : 0;
  // Null data gives size_ 0, so the length test stops before data_ is read. The 4 extra bytes
  // cover the information header's own size field, read below.
  if (size_ < kFileHeader + 4 || data_[0] != 'B' || data_[1] != 'M') {
    error_.set(size_ >= 2 && data_[0] == 'B' && data_[1] == 'M' ? pxlDecodeTruncated : pxlDecodeCorrupt,
               "no BMP file header");
    return false;
  }
  const uint32_t offset = le32(data_ + 10);
  const uint32_t infoSize = le32(data_ + kFileHeader);
  const unsigned char* info = data_ + kFileHeader;
  int64_t w = 0, h = 0;
  // Palette entries take 4 bytes, except after the 12-byte header, where they take 3.
  size_t entrySize = 4;
  uint32_t colorsUsed = 0;
  switch (infoSize) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: break;
    default: error_.set(pxlDecodeUnsupported, "an information header of %u bytes", unsigned(infoSize)); return false;
  }
  // Must come before the fields are read, as only the first 4 bytes of this header are known to be
  // present so far.
  if (kFileHeader + infoSize > size_) {
    error_.set(pxlDecodeTruncated, "the data ends in the information header (truncated)");
    return false;
  }
  if (infoSize == 12) {
    w = le16(info + 4);
    h = le16(info + 6);
    bitsPerPixel_ = int(le16(info + 10));
    compression_ = kRGB;
    entrySize = 3;
  } else {
    w = int32_t(le32(info + 4));
    h = int32_t(le32(info + 8));
    bitsPerPixel_ = int(le16(info + 14));
    compression_ = infoSize >= 40 ? le32(info + 16) : kRGB;
    colorsUsed = infoSize >= 40 ? le32(info + 32) : 0;
    // The long OS/2 header numbers its compressions differently from 3 on.
    if (infoSize == 64 && compression_ >= kBitFields) {
      error_.set(pxlDecodeUnsupported, "OS/2 compression %u", unsigned(compression_));
      return false;
    }
  }
  // A negative height marks rows stored from the top. h has 64 bits, so even -2147483648 can be
  // negated.
  topDown_ = h < 0;
  if (h < 0) h = -h;
  if (w < 1 || h < 1) {
    error_.set(pxlDecodeCorrupt, "an image of %lld x %lld pixels", (long long)w, (long long)h);
    return false;
  }

  size_t paletteAt = kFileHeader + infoSize;
  bitFields_ = compression_ == kBitFields || compression_ == kAlphaBitFields;
  switch (bitsPerPixel_) {
    case 1:
    case 4:
    case 8:
      if (!(compression_ == kRGB || (compression_ == kRLE8 && bitsPerPixel_ == 8) ||
            (compression_ == kRLE4 && bitsPerPixel_ == 4))) {
        error_.set(pxlDecodeUnsupported, "compression %u at %d bits", unsigned(compression_), bitsPerPixel_);
        return false;
      }
      break;
    case 16:
    case 32:
      if (compression_ != kRGB && !bitFields_) {
        error_.set(pxlDecodeUnsupported, "compression %u at %d bits", unsigned(compression_), bitsPerPixel_);
        return false;
      }
      if (bitFields_) {
        // Masks live in the longer headers, or right after the 40-byte one.
        const int count = compression_ == kAlphaBitFields ? 4 : 3;
        // Both branches read from byte 54 of the file: inside the header when it has 52 bytes or
        // more, just behind it when it has 40. From 56 bytes on, the header has an alpha mask too,
        // which may be zero.
        if (infoSize >= 52) {
          if (!readMasks(kFileHeader + 40, infoSize >= 56 ? 4 : 3)) return false;
        } else {
          if (!readMasks(paletteAt, count)) return false;
          paletteAt += size_t(count) * 4;
        }
      } else if (bitsPerPixel_ == 16) {
        // Without masks a 16-bit pixel holds 5 bits per channel; its top bit is ignored, as alpha_
        // stays unset.
        setField(red_, 0x7C00);
        setField(green_, 0x03E0);
        setField(blue_, 0x001F);
      } else {
        setField(red_, 0x00FF0000);
        setField(green_, 0x0000FF00);
        setField(blue_, 0x000000FF);
        setField(alpha_, 0xFF000000);  // used only when some pixel sets it
      }
      break;
    case 24:
      if (compression_ != kRGB) {
        error_.set(pxlDecodeUnsupported, "compression %u at 24 bits", unsigned(compression_));
        return false;
      }
      break;
    default: error_.set(pxlDecodeUnsupported, "%d bits per pixel", bitsPerPixel_); return false;
  }
  if (topDown_ && (compression_ == kRLE8 || compression_ == kRLE4)) {
    error_.set(pxlDecodeCorrupt, "a top-down image cannot be run-length encoded");
    return false;
  }

  if (bitsPerPixel_ <= 8) {
    const uint32_t full = 1u << bitsPerPixel_;
    // With 8 bits, colorsUsed 0 and a palette at byte 54, a pixel offset of 118 leaves (118 - 54)
    // / 4 = 16 entries instead of 256. The cap at full also keeps the writes inside palette_.
    uint32_t entries = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
    // Writers often store fewer entries than the depth allows; the pixel offset
    // says how many there are room for.
    if (offset > paletteAt && (offset - paletteAt) / entrySize < entries)
      entries = uint32_t((offset - paletteAt) / entrySize);
    if (paletteAt + size_t(entries) * entrySize > size_) {
      error_.set(pxlDecodeTruncated, "the data ends in the palette (truncated)");
      return false;
    }
    paletteEntries_ = int(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      const unsigned char* e = data_ + paletteAt + i * entrySize;  // blue, green, red
      palette_[3 * i] = e[2];
      palette_[3 * i + 1] = e[1];
      palette_[3 * i + 2] = e[0];
    }
  }

  // Checked before anything of the image's size is allocated, with room for alpha.
  if (w > maxBytes_ / 3 || w * h > maxBytes_ / 3) {
    error_.set(pxlDecodeTooLarge, "%lld x %lld pixels exceed %lld bytes", (long long)w, (long long)h,
               (long long)maxBytes_);
    return false;
  }
  width_ = int(w);
  height_ = int(h);
  pixelsAt_ = offset;
  if (pixelsAt_ >= size_) {
    error_.set(pxlDecodeTruncated, "the data ends before the pixels (truncated)");
    return false;
  }
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
  // words or 16 bytes.
  stride_ = ((size_t(width_) * size_t(bitsPerPixel_) + 31) / 32) * 4;
  // Has to precede findAlpha, which reads the rows without bounds checks. Run-length data has no
  // fixed row size and is checked as it is decoded.
  if (compression_ != kRLE8 && compression_ != kRLE4 && !checkRows()) return false;
  channels_ = findAlpha() ? 4 : 3;
  // The earlier limit counted 3 bytes per pixel, so an image with alpha is tested again. With a
  // limit of 300 bytes, 10 x 10 pixels pass as RGB but need 400 as RGBA and are refused.
  if (int64_t(width_) * height_ * channels_ > maxBytes_) {
    error_.set(pxlDecodeTooLarge, "%d x %d pixels exceed %lld bytes", width_, height_, (long long)maxBytes_);
    return false;
  }
  return true;
}

bool pxlBmpDecoder::checkRows() {
  // The last row's padding is often left out.
  const size_t lastRow = (size_t(width_) * size_t(bitsPerPixel_) + 7) / 8;
  // Needs (height - 1) * stride + lastRow bytes, tested by division so that no large product is
  // formed. For 5 x 2 pixels of 24 bits, lastRow is 15 and stride 16: 31 bytes give (31 - 15) / 16
  // = 1 and pass, 30 give 0 and fail.
  const size_t room = size_ - pixelsAt_;
  if (lastRow > room || size_t(height_ - 1) > (room - lastRow) / stride_) {
    error_.set(pxlDecodeTruncated, "the data ends in the pixels (truncated)");
    return false;
  }
  return true;
}

// Alpha that is zero everywhere is an unused byte, not a transparent image.
bool pxlBmpDecoder::findAlpha() {
  if (!alpha_.mask || (bitsPerPixel_ != 16 && bitsPerPixel_ != 32)) return false;
  // Stops at the first pixel with an alpha bit set; an image whose alpha is all zero is scanned to
  // the end.
  for (int r = 0; r < height_; ++r) {
    const unsigned char* row = data_ + pixelsAt_ + size_t(r) * stride_;
    for (int x = 0; x < width_; ++x)
      if (pixelAt(row, x) & alpha_.mask) return true;
  }
  return false;
}

// Only for 16 and 32-bit images. The caller must keep x within the row, which checkRows has found
// to lie inside the data.
uint32_t pxlBmpDecoder::pixelAt(const unsigned char* row, int x) const {
  return bitsPerPixel_ == 16 ? le16(row + size_t(x) * 2) : le32(row + size_t(x) * 4);
}

// Converts one stored row into width * channels bytes. It changes no member, so rows can be
// decoded in any order.
void pxlBmpDecoder::decodeRow(const unsigned char* src, unsigned char* dst) const {
  const int n = channels_;
  auto index = [&](int i, unsigned char* out) {
    // A pixel may name an index beyond the stored palette; it becomes black instead of reading
    // past the loaded entries.
    if (i < paletteEntries_) {
      std::memcpy(out, palette_ + 3 * i, 3);
    } else {
      out[0] = out[1] = out[2] = 0;
    }
  };
  switch (bitsPerPixel_) {
    case 1:
    case 4:
    case 8: {
      const int bits = bitsPerPixel_;
      const int perByte = 8 / bits;
      const int mask = (1 << bits) - 1;
      for (int x = 0; x < width_; ++x) {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0; at 1 bit, x = 0 shifts by 7.
        const int shift = 8 - bits * (x % perByte + 1);
        index((src[x / perByte] >> shift) & mask, dst + size_t(x) * 3);
      }
      break;
    }
    case 24:
      // The file stores blue first, so the outer bytes are swapped.
      for (int x = 0; x < width_; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
      break;
    default:
      for (int x = 0; x < width_; ++x, dst += n) {
        const uint32_t p = pixelAt(src, x);
        dst[0] = extract(red_, p);
        dst[1] = extract(green_, p);
        dst[2] = extract(blue_, p);
        if (n == 4) dst[3] = extract(alpha_, p);
      }
      break;
  }
}

// Drops pixels outside the image, since moves and literal runs can carry the position past its
// edges. Writes 3 bytes per pixel, which matches channels_ because palette images never get alpha.
void pxlBmpDecoder::put(unsigned char* pixels, int64_t x, int64_t y, int index) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
  unsigned char* out = pixels + (size_t(y) * size_t(width_) + size_t(x)) * 3;
  if (index < paletteEntries_)
    std::memcpy(out, palette_ + 3 * index, 3);
  else
    out[0] = out[1] = out[2] = 0;
}

bool pxlBmpDecoder::decodeRunLength(unsigned char* pixels) {
  // Pixels the runs skip keep colour index 0, as a cleared bitmap would.
  for (int64_t y = 0; y < height_; ++y)
    for (int64_t x = 0; x < width_; ++x) put(pixels, x, y, 0);
  const bool four = compression_ == kRLE4;
  const unsigned char* p = data_ + pixelsAt_;
  const unsigned char* end = data_ + size_;
  int64_t x = 0, y = 0;
  // Ends at the end-of-bitmap code or once y passes the last row. Each code takes at least 2
  // bytes.
  while (y < height_) {
    if (end - p < 2) {
      error_.set(pxlDecodeTruncated, "the data ends in the runs (truncated)");
      return false;
    }
    const int count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      // A run does not wrap: what passes the right edge is dropped until an end of line or the
      // next row. At 4 bits the two halves of value alternate, so count 5 with 0x12 gives 1, 2, 1,
      // 2, 1.
      for (int i = 0; i < count && x < width_; ++i, ++x)
        put(pixels, x, y, four ? (i & 1 ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // move
      if (end - p < 2) {
        error_.set(pxlDecodeTruncated, "the data ends in the runs (truncated)");
        return false;
      }
      // Moves only go forward, and the skipped pixels keep the initial fill.
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // literal pixels, padded to a whole number of 16-bit words
      // Five 4-bit pixels take 3 bytes, padded to 4. Only the 3 are required; missing padding at
      // the end of the data is tolerated below.
      const int64_t bytes = four ? (value + 1) / 2 : value;
      const int64_t padded = (bytes + 1) & ~int64_t(1);
      if (end - p < bytes) {
        error_.set(pxlDecodeTruncated, "the data ends in the runs (truncated)");
        return false;
      }
      for (int i = 0; i < value; ++i, ++x) put(pixels, x, y, four ? (i & 1 ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
      p += end - p < padded ? end - p : padded;
    }
  }
  return true;
}

bool pxlBmpDecoder::decode(unsigned char* pixels, size_t size) {
  // Calling this before readHeader records an error, after which readHeader refuses to run as
  // well.
  if (!data_ || width_ < 1 || error_.failed()) {
    if (!error_.failed()) error_.set(pxlDecodeCorrupt, "no header was read");
    return false;
  }
  const size_t rowBytes = size_t(width_) * size_t(channels_);
  // The size must match exactly; a mismatch is recorded like any other failure and leaves the
  // decoder unusable.
  if (!pixels || size != rowBytes * size_t(height_)) {
    error_.set(pxlDecodeCorrupt, "the pixel buffer does not fit the image");
    return false;
  }
  if (compression_ == kRLE8 || compression_ == kRLE4) return decodeRunLength(pixels);
  for (int r = 0; r < height_; ++r) decodeRow(data_ + pixelsAt_ + size_t(r) * stride_, pixels + size_t(r) * rowBytes);
  return true;
}

int pxlBmpDecoder::decodeRows(void (*sink)(const unsigned char* row, int y, void* context), void* context) {
  if (!isReady()) {
    if (!error_.failed()) error_.set(pxlDecodeCorrupt, "no header was read");
    return 0;
  }
  // Sets no error, so the caller can still fall back on decode.
  if (compression_ == kRLE8 || compression_ == kRLE4) return -1;
  // One buffer is reused for all rows, so sink must use or copy a row before it returns.
  std::vector<unsigned char> row(size_t(width_) * size_t(channels_));
  for (int r = 0; r < height_; ++r) {
    decodeRow(data_ + pixelsAt_ + size_t(r) * stride_, row.data());
    sink(row.data(), r, context);
  }
  return 1;
}
