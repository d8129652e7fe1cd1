#pragma once

#include <vector>

#include "ZptVec2f.h"

// A glyph's closed contours as polylines and its advance, in units of the cell height
// (outline fonts are made 128 pixels high, and everything is divided by 128).
struct ZpGlyphOutline {
  ZptVec2f advance;
  std::vector<std::vector<ZptVec2f>> contours;
};
