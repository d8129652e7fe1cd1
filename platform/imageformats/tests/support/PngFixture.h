#pragma once

#include <optional>
#include <vector>

#include "support/ImageFormatsTest.h"

// A PNG written by libpng from samples given row by row, top to bottom.
struct PngFixture {
  int width = 1, height = 1;
  int colorType = 2;  // libpng's colour types: 0 grey, 2 RGB, 3 palette, 4 grey-alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<unsigned> samples;  // channels interleaved; palette images: indices
  Bytes palette;                  // RGB triples
  Bytes paletteAlpha;             // tRNS for palette images
  std::optional<std::vector<unsigned>> colorKey;  // tRNS for grey (one value) or RGB (three)

  Bytes encode() const;
  int channels() const;
};
