/*
 * Holds the wanted properties of a file to be created, with zero meaning that a choice is left
 * open. The values come from the caller or are copied from an open file, and the size getters then
 * present them as stored here or with x and y exchanged for a transposed orientation.
 */
#include "pxlFileConfig.h"

#include <utility>

#include "pxlFile.h"
#include "pxlOrientationMap.h"

namespace {

bool anyZero(const pxlSize& s) { return s.x == 0 || s.y == 0 || s.z == 0 || s.c == 0; }

// An orientation outside 1 to 8, including the defaulted 0, uses table entry 0, which keeps the
// index in bounds.
bool transposed(pxlOrientation o) { return pxlOrientationIsTrans[o >= 1 && o <= 8 ? int(o) : 0] != 0; }

}  // namespace

pxlFileConfig::pxlFileConfig(const pxlSize* dimensions, pxlDataType type, pxlOrder order, pxlColorModel model,
                             pxlOrientation orientation, pxlCompression compression, const pxlSize* pageDimensions)
    : dimensions_(dimensions ? *dimensions : pxlSize(0, 0, 0, 0)), dataType_(type), order_(order),
      colorModel_(model), orientation_(orientation), compression_(compression),
      pageDimensions_(pageDimensions ? *pageDimensions : pxlSize(0, 0, 0, 0)) {}

// Delegating first zeroes every field, so a null file leaves a fully defaulted configuration.
pxlFileConfig::pxlFileConfig(pxlFile* file) : pxlFileConfig() {
  if (!file) return;
  file->getDimensions(dimensions_);
  file->getPageDimensions(pageDimensions_);
  dataType_ = file->getDataType();
  order_ = file->getOrder();
  colorModel_ = file->getColorModel();
  orientation_ = file->getOrientation();
  compression_ = file->getCompression();
}

void pxlFileConfig::reset() { *this = pxlFileConfig(); }

void pxlFileConfig::getSize(pxlSize& s) const {
  s = dimensions_;
  // For a transposed orientation, 640 by 480 is returned as 480 by 640; dimensions_ itself is
  // unchanged.
  if (transposed(orientation_)) std::swap(s.x, s.y);
}

void pxlFileConfig::getPageSize(pxlSize& s) const {
  s = pageDimensions_;
  if (transposed(orientation_)) std::swap(s.x, s.y);
}

// One zero component is enough: 640 by 480 by 1 with c at 0 counts as defaulted as a whole.
int pxlFileConfig::areDimensionsDefaulted() const { return anyZero(dimensions_) ? 1 : 0; }
int pxlFileConfig::arePageDimensionsDefaulted() const { return anyZero(pageDimensions_) ? 1 : 0; }
