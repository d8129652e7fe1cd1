#pragma once

#include "VbTime.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

class ZpNode;

// Follows the eye through the ProximitySensors that registered in a collision step and
// tells them when it entered, moved inside and left. The collision manager owns it.
class ZpProximityTracker {
public:
  // A stretch of the eye's path in the Viewpoint's parent coordinates.
  struct Segment {
    ZptVec3f from;
    ZptVec3f to;
    ZptRotation fromRotation;
    ZptRotation toRotation;
    VbTime fromTime;
    VbTime toTime;
    bool last = false;
  };

  virtual ~ZpProximityTracker() = default;
  // Step start: every sensor must register again to count as fresh.
  virtual void markStale(float tolerance, bool jumping) = 0;
  // parentToUnit: the Viewpoint's parent coordinates to the pass's unit coordinates;
  // unitToSensor: the inverse of the collision matrix at the sensor.
  virtual void track(ZpNode* sensor, ZptMatrix const& parentToUnit, ZptMatrix const& unitToSensor) = 0;
  virtual bool isTracked(ZpNode* sensor) const = 0;
  // Step end: the eye's path in order; parentToUnit of the last pass.
  virtual void update(Segment const* segments, int count, ZptMatrix const& parentToUnit) = 0;
  virtual void clear() = 0;
  // A sensor whose isActive FALSE fell on its TRUE's event time and that no entry will
  // settle (it left the scene): settled at the next step.
  virtual void owe(ZpNode* sensor) = 0;
};
