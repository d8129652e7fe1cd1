#pragma once

#include "VbTime.h"

// What the collision step needs of a Collision node: a hit among its children stamps it.
class ZpCollideTimeTarget {
public:
  virtual ~ZpCollideTimeTarget() = default;
  virtual void setCollideTime(VbTime const& time) = 0;
};
