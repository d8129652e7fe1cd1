#pragma once

#include "pxlLut.h"

// The colour map of a colour-index image: a table over a range of whole pixel
// values, one entry per value (maximum - minimum + 1 entries).
class pxlColormap : public pxlLut {
 public:
  pxlColormap();
  pxlColormap(int nchans, pxlDataType type, int minimum, int maximum);
  pxlColormap(void* data, int nchans, pxlDataType type, int minimum, int maximum);
  ~pxlColormap() override;
};
