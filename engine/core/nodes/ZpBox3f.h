#pragma once

#include <cstdint>

#include "ZptVec3f.h"

class ZptMatrix;

// An axis-aligned 3D box: minimum corner, then maximum corner. Empty when its
// maximum x is below its minimum x.
class ZpBox3f {
public:
  static constexpr float emptyExtent = 1e10f;

  // An empty box.
  ZpBox3f();
  ZpBox3f(ZptVec3f const& min, ZptVec3f const& max) : min_(min), max_(max) {}

  // The shared empty box that nodes without bounds answer.
  static ZpBox3f const& emptyBox();

  void makeEmpty();
  bool isEmpty() const { return max_[0] < min_[0]; }
  void setBounds(ZptVec3f const& min, ZptVec3f const& max) {
    min_ = min;
    max_ = max;
  }
  ZptVec3f const& getMin() const { return min_; }
  ZptVec3f const& getMax() const { return max_; }

  void extend(ZptVec3f const& point);
  // An empty box changes nothing, since its bounds lie beyond every real point; nor
  // does a box with a bound that is infinite or not a number.
  void extend(ZpBox3f const& box);
  ZptVec3f getCenter() const;
  // Boundaries count as inside.
  bool contains(ZptVec3f const& point) const;
  // Boxes that only touch intersect.
  bool intersects(ZpBox3f const& box) const;

  // Replaces the box by the bounds of its image under m (points as row vectors,
  // translation in elements 12 to 14). An empty box stays as it is.
  void transform(ZptMatrix const& m);

  // 1 when the box lies wholly outside the view volume of the clip matrix, else 0.
  // axisMask holds bit 0 (x), 1 (y), 2 (z) for the axes still to test; an axis the
  // box lies wholly inside is cleared, so children need not test it again.
  uint32_t isOutsideView(float const* clip, uint32_t& axisMask) const;

  bool operator==(ZpBox3f const& other) const { return min_ == other.min_ && max_ == other.max_; }
  bool operator!=(ZpBox3f const& other) const { return !(*this == other); }

private:
  ZptVec3f min_;
  ZptVec3f max_;
};
