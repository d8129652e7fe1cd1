#pragma once

#include <vector>

#include "support/ImageFormatsTest.h"

// A GIF written by giflib. Each frame's indices are given row by row, top to
// bottom; interlaced frames are written in giflib's pass order by the fixture.
struct GifFixture {
  struct Frame {
    int x = 0, y = 0, width = 1, height = 1;
    bool interlaced = false;
    Bytes localPalette;    // RGB triples, a power of two of them, or empty
    int delay = -1;        // with delay or transparent set, a control extension is written
    int transparent = -1;
    Bytes indices;
  };

  int screenWidth = 1, screenHeight = 1;
  int background = 0;
  Bytes globalPalette;  // RGB triples, a power of two of them, or empty
  std::vector<Frame> frames;

  Bytes encode() const;
};
