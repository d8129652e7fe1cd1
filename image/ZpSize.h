#pragma once

// Size of a player image: pixels per row, rows, planes and bytes per pixel.
struct ZpSize {
  int width = 0;
  int height = 0;
  int depth = 0;
  int components = 0;
};
