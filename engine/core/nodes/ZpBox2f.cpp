/*
 * Keeps a 2D box as two corners and stores empty as inverted corners, so that growing it needs no
 * special case.
 */
#include "ZpBox2f.h"

#include <limits>

ZpBox2f::ZpBox2f() { makeEmpty(); }

ZpBox2f const& ZpBox2f::emptyBox() {
  static ZpBox2f const empty;
  return empty;
}

void ZpBox2f::makeEmpty() {
  float const big = std::numeric_limits<float>::max();
  min_.setValue(big, big);
  max_.setValue(-big, -big);
}

void ZpBox2f::extend(ZptVec2f const& point) {
  // Both tests run for each axis, because the first point put into an empty box must become its
  // minimum and maximum at once.
  for (int i = 0; i < 2; ++i) {
    if (point[i] < min_[i]) min_[i] = point[i];
    if (point[i] > max_[i]) max_[i] = point[i];
  }
}

bool ZpBox2f::contains(ZptVec2f const& point) const {
  for (int i = 0; i < 2; ++i)
    if (point[i] < min_[i] || point[i] > max_[i]) return false;
  return true;
}
