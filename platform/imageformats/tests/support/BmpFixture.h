#pragma once

#include <cstdint>
#include <vector>

#include "support/ImageFormatsTest.h"

// A BMP file written from its parts. Pixels are given top to bottom whatever the
// stored order: palette indices for 1, 4 and 8 bits, 0xRRGGBB for 24 bits, and
// the stored word for 16 and 32 bits (as the masks lay it out).
struct BmpFixture {
  int width = 1, height = 1;
  int bitsPerPixel = 24;
  int headerSize = 40;  // 12, 40, 52, 56, 108 or 124
  bool topDown = false;
  uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t masks[4] = {};    // red, green, blue, alpha: in the header from 52 bytes, else after it
  Bytes palette;             // RGB triples
  std::vector<uint32_t> pixels;
  Bytes runs;  // the pixel data as given, for run-length images

  Bytes encode() const;
  // Offset of the pixel data in the encoded file.
  size_t pixelOffset() const;
};
