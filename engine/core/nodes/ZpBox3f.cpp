#include "ZpBox3f.h"

#include <cmath>

#include "ZptMatrix.h"

namespace {

// Clip-space row r of clip matrix p at (x, y, z).
float clipRow(float const* p, int r, float x, float y, float z) {
  return p[r] * x + p[4 + r] * y + p[8 + r] * z + p[12 + r];
}

// The extreme of clip row r over the box: each coordinate is taken from the corner
// that pushes the row the wanted way.
float rowExtreme(float const* p, int r, ZptVec3f const& lo, ZptVec3f const& hi, bool maximise) {
  float sum = p[12 + r];
  for (int j = 0; j < 3; ++j) {
    float const coefficient = p[j * 4 + r];
    bool const takeHigh = (coefficient > 0.0f) == maximise;
    sum += coefficient * (takeHigh ? hi[j] : lo[j]);
  }
  return sum;
}

// 2 beyond the positive plane, 1 beyond the negative one, 0 between.
uint32_t outcode(float value, float w) {
  if (value > w) return 2;
  if (value < -w) return 1;
  return 0;
}

}  // namespace

ZpBox3f::ZpBox3f() { makeEmpty(); }

ZpBox3f const& ZpBox3f::emptyBox() {
  // Built on first use, so no other static initialiser can see it unset.
  static ZpBox3f const empty;
  return empty;
}

void ZpBox3f::makeEmpty() {
  min_.setValue(emptyExtent, emptyExtent, emptyExtent);
  max_.setValue(-emptyExtent, -emptyExtent, -emptyExtent);
}

void ZpBox3f::extend(ZptVec3f const& point) {
  for (int i = 0; i < 3; ++i) {
    if (point[i] < min_[i]) min_[i] = point[i];
    if (point[i] > max_[i]) max_[i] = point[i];
  }
}

void ZpBox3f::extend(ZpBox3f const& box) {
  // One node with values beyond the float range must not spoil the bounds of all the
  // others (the clip planes of a whole world come from them).
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(box.min_[i]) || !std::isfinite(box.max_[i])) return;
  for (int i = 0; i < 3; ++i) {
    if (box.min_[i] < min_[i]) min_[i] = box.min_[i];
    if (box.max_[i] > max_[i]) max_[i] = box.max_[i];
  }
}

ZptVec3f ZpBox3f::getCenter() const {
  return ZptVec3f((min_[0] + max_[0]) * 0.5f, (min_[1] + max_[1]) * 0.5f, (min_[2] + max_[2]) * 0.5f);
}

bool ZpBox3f::contains(ZptVec3f const& point) const {
  for (int i = 0; i < 3; ++i)
    if (point[i] < min_[i] || point[i] > max_[i]) return false;
  return true;
}

bool ZpBox3f::intersects(ZpBox3f const& box) const {
  for (int i = 0; i < 3; ++i)
    if (box.max_[i] < min_[i] || box.min_[i] > max_[i]) return false;
  return true;
}

void ZpBox3f::transform(ZptMatrix const& m) {
  if (isEmpty()) return;
  float const* p = m.getValue();
  ZptVec3f lo;
  ZptVec3f hi;
  for (int i = 0; i < 3; ++i) {
    lo[i] = rowExtreme(p, i, min_, max_, false);
    hi[i] = rowExtreme(p, i, min_, max_, true);
  }
  float const wMax = rowExtreme(p, 3, min_, max_, true);
  float const wMin = rowExtreme(p, 3, min_, max_, false);
  for (int i = 0; i < 3; ++i) {
    lo[i] /= wMax;
    hi[i] /= wMin;
  }
  min_ = lo;
  max_ = hi;
}

uint32_t ZpBox3f::isOutsideView(float const* clip, uint32_t& axisMask) const {
  float const wMax = rowExtreme(clip, 3, min_, max_, true);
  if (wMax < 0.0f) return 1;  // wholly behind the eye
  float const wMin = rowExtreme(clip, 3, min_, max_, false);
  for (int axis = 0; axis < 3; ++axis) {
    uint32_t const bit = 1u << axis;
    if ((axisMask & bit) == 0) continue;
    float const lo = rowExtreme(clip, axis, min_, max_, false);
    float const hi = rowExtreme(clip, axis, min_, max_, true);
    uint32_t const c1 = outcode(lo, wMin);
    uint32_t const c2 = outcode(lo, wMax);
    uint32_t const c3 = outcode(hi, wMin);
    uint32_t const c4 = outcode(hi, wMax);
    if ((c1 | c2 | c3 | c4) == 0) {
      axisMask &= ~bit;
      continue;
    }
    if ((c1 & c2 & c3 & c4) != 0) return 1;
    // The extremes disagree: only the corners themselves can decide.
    uint32_t all = 3;
    uint32_t any = 0;
    for (int corner = 0; corner < 8; ++corner) {
      float const x = (corner & 1) ? max_[0] : min_[0];
      float const y = (corner & 2) ? max_[1] : min_[1];
      float const z = (corner & 4) ? max_[2] : min_[2];
      uint32_t const code = outcode(clipRow(clip, axis, x, y, z), clipRow(clip, 3, x, y, z));
      all &= code;
      any |= code;
    }
    if (any == 0) axisMask &= ~bit;
    else if (all != 0) return 1;
  }
  return 0;
}
