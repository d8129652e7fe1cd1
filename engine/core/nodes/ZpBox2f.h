#pragma once

#include "ZptVec2f.h"

// An axis-aligned 2D box of the layering nodes. Its empty value spans the whole
// float range, unlike the 3D box.
class ZpBox2f {
public:
  // An empty box.
  ZpBox2f();
  ZpBox2f(ZptVec2f const& min, ZptVec2f const& max) : min_(min), max_(max) {}

  static ZpBox2f const& emptyBox();

  void makeEmpty();
  bool isEmpty() const { return max_[0] < min_[0]; }
  ZptVec2f const& getMin() const { return min_; }
  ZptVec2f const& getMax() const { return max_; }

  void extend(ZptVec2f const& point);
  // Boundaries count as inside.
  bool contains(ZptVec2f const& point) const;

  bool operator==(ZpBox2f const& other) const { return min_ == other.min_ && max_ == other.max_; }

private:
  ZptVec2f min_;
  ZptVec2f max_;
};
