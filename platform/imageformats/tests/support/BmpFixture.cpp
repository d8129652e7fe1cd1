/*
 * Builds a BMP file in memory from the fixture's fields. The pixel data is made first, because the
 * file header written ahead of it needs its size. Then come the headers, any masks, the palette
 * and the data, whose sizes must agree with pixelOffset.
 */
#include "support/BmpFixture.h"

namespace {

// Appends the n lowest bytes of v, lowest first: 0x0102 with n = 4 gives 02 01 00 00.
void le(Bytes& out, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

size_t BmpFixture::pixelOffset() const {
  const bool masksAfter = compression == 3 && headerSize < 52;
  // With a 40-byte header, bit fields and no palette this is 14 + 40 + 12 = 66. Palette entries
  // take three bytes after a 12-byte header and four after the others.
  return 14 + size_t(headerSize) + (masksAfter ? 12 : 0) + palette.size() / 3 * (headerSize == 12 ? 3 : 4);
}

Bytes BmpFixture::encode() const {
  Bytes data;
  if (!runs.empty()) {
    data = runs;
  } else {
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, which gives 12
    // bytes.
    const size_t stride = ((size_t(width) * size_t(bitsPerPixel) + 31) / 32) * 4;
    for (int r = 0; r < height; ++r) {
      const int y = topDown ? r : height - 1 - r;
      Bytes row(stride, 0);
      for (int x = 0; x < width; ++x) {
        // at() throws when pixels holds too few values for the size.
        const uint32_t v = pixels.at(size_t(y) * size_t(width) + size_t(x));
        const size_t bit = size_t(x) * size_t(bitsPerPixel);
        switch (bitsPerPixel) {
          case 1:
          case 4:
          // The leftmost pixel takes the highest bits. At 4 bits, x = 1 has bit = 4 and shift 0,
          // so it fills the low half of byte 0.
          case 8: row[bit / 8] |= static_cast<unsigned char>(v << (8 - bitsPerPixel - bit % 8)); break;
          case 16: row[bit / 8] = uint8_t(v), row[bit / 8 + 1] = uint8_t(v >> 8); break;
          case 24:
            row[bit / 8] = uint8_t(v), row[bit / 8 + 1] = uint8_t(v >> 8), row[bit / 8 + 2] = uint8_t(v >> 16);
            break;
          default:
            for (int i = 0; i < 4; ++i) row[bit / 8 + size_t(i)] = uint8_t(v >> (8 * i));
            break;
        }
      }
      data.insert(data.end(), row.begin(), row.end());
    }
  }
  Bytes out{'B', 'M'};
  const size_t offset = pixelOffset();
  le(out, uint32_t(offset + data.size()), 4);
  le(out, 0, 4);
  le(out, uint32_t(offset), 4);
  le(out, uint32_t(headerSize), 4);
  if (headerSize == 12) {
    le(out, uint32_t(width), 2);
    le(out, uint32_t(height), 2);
    le(out, 1, 2);
    le(out, uint32_t(bitsPerPixel), 2);
  } else {
    le(out, uint32_t(width), 4);
    // A negative height marks rows stored from the top down.
    le(out, uint32_t(topDown ? -height : height), 4);
    le(out, 1, 2);
    le(out, uint32_t(bitsPerPixel), 2);
    le(out, compression, 4);
    le(out, uint32_t(data.size()), 4);
    le(out, 2835, 4);
    le(out, 2835, 4);
    le(out, uint32_t(palette.size() / 3), 4);
    le(out, 0, 4);
    if (headerSize >= 52) {
      for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i) le(out, masks[i], 4);
      while (out.size() < 14 + size_t(headerSize)) out.push_back(0);  // colour space fields left empty
    } else if (compression == 3) {
      for (int i = 0; i < 3; ++i) le(out, masks[i], 4);
    }
  }
  // The file stores blue, green, red, so each triple is reversed.
  for (size_t i = 0; i + 2 < palette.size(); i += 3) {
    out.push_back(palette[i + 2]);
    out.push_back(palette[i + 1]);
    out.push_back(palette[i]);
    if (headerSize != 12) out.push_back(0);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
