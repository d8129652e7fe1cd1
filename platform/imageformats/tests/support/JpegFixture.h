#pragma once

#include "support/ImageFormatsTest.h"

// A JPEG written by libjpeg from samples given row by row, top to bottom. Four
// components are written as Adobe CMYK, whose stored values are inverted
// (255 is no ink).
struct JpegFixture {
  int width = 1, height = 1;
  int components = 3;  // 1 grey, 3 RGB, 4 CMYK
  int quality = 95;
  bool progressive = false;
  bool fullChroma = false;  // colour sampled at every pixel, not every other
  Bytes samples;

  Bytes encode() const;
};
