#pragma once

#include <cstdint>

#include "ZptRotation.h"
#include "ZptVec3f.h"

// Moves a camera between two placements (position, orientation, field of view) over a
// time span, for animated viewpoint transitions.
class ZpCameraAnimation {
public:
  enum Easing : int32_t { Linear = 0, Cosine = 1, EaseOut = 2 };

  ZpCameraAnimation() = default;

  // Stores both placements and becomes active; an easing other than 1 or 2 is linear.
  void start(double startTime, double duration, const ZptVec3f& fromPosition, const ZptRotation& fromOrientation,
             float fromFieldOfView, const ZptVec3f& toPosition, const ZptRotation& toOrientation,
             float toFieldOfView, int32_t easing);
  // Replaces the end placement of the running or next move.
  void setTarget(const ZptVec3f& toPosition, const ZptRotation& toOrientation, float toFieldOfView);
  // The placement at time; a step at or after the end answers the end placement and ends
  // the move, one before the start answers the start placement.
  void updateAnimation(double time, ZptVec3f& position, ZptRotation& orientation, float& fieldOfView);

  bool isActive() const { return mActive; }
  // The navigator aborts a move by clearing it.
  void setActive(bool active) { mActive = active; }

private:
  bool mActive = false;
  double mDuration = 0.0;
  double mStartTime = 0.0;
  ZptVec3f mFromPosition;
  ZptRotation mFromOrientation;
  float mFromFieldOfView = 0.0f;
  ZptVec3f mToPosition;
  ZptRotation mToOrientation;
  float mToFieldOfView = 0.0f;
  int32_t mEasing = Linear;
};
