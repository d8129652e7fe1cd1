#pragma once

#include "pxlColormap.h"

// The built-in colour map: red, green and blue bytes for pixel values 32 .. 255,
// a grey ramp (32 .. 55) followed by a 5 x 8 x 5 colour cube.
class pxlKVRColormap : public pxlColormap {
 public:
  pxlKVRColormap();
  ~pxlKVRColormap() override;
};
