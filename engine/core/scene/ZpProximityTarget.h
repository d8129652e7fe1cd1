#pragma once

#include "VbTime.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

// What the proximity tracker asks of a ProximitySensor node. Coordinates are the sensor's.
class ZpProximityTarget {
public:
  virtual ~ZpProximityTarget() = default;
  // Non-zero when the segment p0 -> p1 meets the box within its length; tEnter and tExit
  // are the parameters along it (-1 and 2 when the segment starts or ends inside).
  virtual int intersectSegment(ZptVec3f const& p0, ZptVec3f const& p1, float* tEnter, float* tExit) = 0;
  virtual void updateViewer(ZptVec3f const& position, ZptRotation const& orientation, float tolerance) = 0;
  virtual void enter(VbTime const& time) = 0;
  virtual void exit(VbTime const& time) = 0;
  // Into the sensor's coordinates from those it last registered in.
  virtual ZptMatrix const* getInverseMatrix() = 0;
  virtual bool isEnabled() const = 0;
  // An isActive that fell on the event time of the one before (a FALSE on its TRUE's, a
  // TRUE on its FALSE's) is owed; settle sends it.
  virtual bool owesIsActive() const = 0;
  virtual void settle() = 0;
};
