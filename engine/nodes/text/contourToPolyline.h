#pragma once

#include <cstddef>
#include <vector>

#include "ZptVec2f.h"

// Turns one closed glyph contour into a polyline: the start point and the contour's curve
// records (TTPOLYCURVE, line and quadratic pieces in 16.16 fixed point, curveBytes in
// all), scaled by 1/128 since outline fonts are made 128 units high. A record that runs
// past curveBytes, or of another type, ends the contour with a warning.
std::vector<ZptVec2f> contourToPolyline(float startX, float startY, const void* curves, size_t curveBytes);
