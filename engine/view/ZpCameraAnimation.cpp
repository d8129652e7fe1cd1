/*
 * Blends a camera placement from a start to an end as the caller feeds in the time. start arms the
 * move, and each updateAnimation call computes the placement afresh from the elapsed time, so
 * uneven frame intervals build up no error. The move ends itself on the first call at or past its
 * duration.
 */
#include "ZpCameraAnimation.h"

#include <cmath>

#include "ZpLog.h"

void ZpCameraAnimation::start(double startTime, double duration, const ZptVec3f& fromPosition,
                              const ZptRotation& fromOrientation, float fromFieldOfView, const ZptVec3f& toPosition,
                              const ZptRotation& toOrientation, float toFieldOfView, int32_t easing)
{
  mStartTime = startTime;
  mDuration = duration;
  mFromPosition = fromPosition;
  mFromOrientation = fromOrientation;
  mFromFieldOfView = fromFieldOfView;
  mToPosition = toPosition;
  mToOrientation = toOrientation;
  mToFieldOfView = toFieldOfView;
  mEasing = easing;
  mActive = true;
}

// The start placement, start time and easing stay, so the next step blends from the original start
// towards the new end.
void ZpCameraAnimation::setTarget(const ZptVec3f& toPosition, const ZptRotation& toOrientation, float toFieldOfView)
{
  mToPosition = toPosition;
  mToOrientation = toOrientation;
  mToFieldOfView = toFieldOfView;
}

void ZpCameraAnimation::updateAnimation(double time, ZptVec3f& position, ZptRotation& orientation,
                                        float& fieldOfView)
{
  if (!mActive) ZpLog::postTrace("WARNING: updateAnimation: not animating!");
  double t = time - mStartTime;
  // The move stays active here and goes on once the time reaches the start.
  if (t < 0.0) {
    ZpLog::postTrace("WARNING: updateAnimation: time is moving backward (%f -> %f)", mStartTime, time);
    position = mFromPosition;
    orientation = mFromOrientation;
    fieldOfView = mFromFieldOfView;
    return;
  }
  // Tested before the division below, so a zero duration jumps straight to the end placement
  // instead of dividing by zero.
  if (t >= mDuration) {
    mActive = false;
    position = mToPosition;
    orientation = mToOrientation;
    fieldOfView = mToFieldOfView;
    return;
  }
  double f = t / mDuration;
  // Both curves keep 0 and 1 fixed. A quarter of the way through, Cosine gives about 0.146 and
  // EaseOut 0.4375, against 0.25 for linear.
  if (mEasing == Cosine)
    f = 0.5 - std::cos(f * M_PI) * 0.5;
  else if (mEasing == EaseOut)
    f = 1.0 - (1.0 - f) * (1.0 - f);
  float step = static_cast<float>(f);
  position = mFromPosition + step * (mToPosition - mFromPosition);
  orientation = ZptRotation::slerp(mFromOrientation, mToOrientation, step);
  fieldOfView = mFromFieldOfView + (mToFieldOfView - mFromFieldOfView) * step;
}
