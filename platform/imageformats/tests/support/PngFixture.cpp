/*
 * Packs the fixture's samples into PNG rows and has libpng write them to a byte vector. All
 * containers are built in encode and reach writeGuarded as plain pointers, since a libpng error
 * jumps back there. The write structures are destroyed on success and failure alike, and a failed
 * write gives an empty result.
 */
#include "support/PngFixture.h"

#include <png.h>

#include <csetjmp>

namespace {

// What the guarded writer needs, prepared outside it so that nothing there has a
// destructor when libpng jumps out.
struct PngParts {
  const PngFixture* f;
  png_bytep* rows;
  png_colorp palette;
  int paletteEntries;
  png_color_16 key;
};

void onWrite(png_structp png, png_bytep data, size_t n) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Needed although it does nothing: given a null flush function, libpng would use its own, which
// treats the io pointer as a FILE.
void onFlush(png_structp) {}

void onWarning(png_structp, png_const_charp) {}

bool writeGuarded(png_structp png, png_infop info, const PngParts& p) {
  // A libpng error in the calls below lands here a second time with a non-zero value.
  if (setjmp(png_jmpbuf(png))) return false;
  const PngFixture& f = *p.f;
  png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), f.bitDepth, f.colorType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (p.paletteEntries > 0) png_set_PLTE(png, info, p.palette, p.paletteEntries);
  if (!f.paletteAlpha.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(f.paletteAlpha.data()), int(f.paletteAlpha.size()), nullptr);
  // The palette must already be set for tRNS entries, and all of this must precede png_write_info,
  // which writes these chunks.
  if (f.colorKey) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&p.key));
  png_write_info(png, info);
  // For interlaced images this call makes all the Adam7 passes itself, so the rows are given once
  // in normal order.
  png_write_image(png, p.rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

int PngFixture::channels() const {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

Bytes PngFixture::encode() const {
  const int c = channels();
  // Rounds up to whole bytes: 5 grey samples of 2 bits are 10 bits, which gives 2 bytes.
  const size_t rowBytes = (size_t(width) * size_t(c) * size_t(bitDepth) + 7) / 8;
  std::vector<Bytes> packed(size_t(height), Bytes(rowBytes, 0));
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width * c; ++i) {
      const unsigned v = samples.at(size_t(y) * size_t(width) * size_t(c) + size_t(i));
      Bytes& row = packed[size_t(y)];
      if (bitDepth == 16) {
        // PNG stores 16-bit samples high byte first, so 0x1234 becomes 12 34.
        row[size_t(i) * 2] = static_cast<unsigned char>(v >> 8);
        row[size_t(i) * 2 + 1] = static_cast<unsigned char>(v);
      } else if (bitDepth == 8) {
        row[size_t(i)] = static_cast<unsigned char>(v);
      } else {
        const size_t bit = size_t(i) * size_t(bitDepth);
        // The first sample takes the highest bits: at depth 2, i = 1 is shifted by 4. The row
        // starts as zeros, so OR is enough.
        row[bit / 8] |= static_cast<unsigned char>(v << (8 - bitDepth - bit % 8));
      }
    }
  std::vector<png_bytep> rows;
  // These pointers refer into packed, which must not change until the image is written.
  for (Bytes& r : packed) rows.push_back(r.data());
  std::vector<png_color> entries;
  for (size_t i = 0; i + 2 < palette.size(); i += 3) entries.push_back({palette[i], palette[i + 1], palette[i + 2]});

  PngParts parts{this, rows.data(), entries.data(), int(entries.size()), {}};
  if (colorKey) {
    const std::vector<unsigned>& k = *colorKey;
    // One value is a grey key and three are an RGB key.
    if (k.size() == 1) parts.key.gray = png_uint_16(k[0]);
    if (k.size() == 3) {
      parts.key.red = png_uint_16(k[0]);
      parts.key.green = png_uint_16(k[1]);
      parts.key.blue = png_uint_16(k[2]);
    }
  }
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, onWarning);
  png_infop info = png_create_info_struct(png);
  png_set_benign_errors(png, 1);  // fixtures may hold indices past the palette on purpose
  png_set_write_fn(png, &out, onWrite, onFlush);
  const bool ok = writeGuarded(png, info, parts);
  png_destroy_write_struct(&png, &info);
  EXPECT_TRUE(ok) << "libpng could not write the fixture";
  return ok ? out : Bytes{};
}
