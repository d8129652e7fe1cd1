#pragma once

#include "ZptVec3f.h"

// What a pick needs of the view's camera: the eye position, which scales the pick
// tolerance with distance, the half-angles of the field of view, which give the tolerance
// its size in pixels, and the ray under a window point.
class ZpPickCamera {
public:
  virtual ~ZpPickCamera() = default;

  // World coordinates.
  virtual ZptVec3f const& getPosition() const = 0;
  // Radians.
  virtual float getHorizontalHalfAngle() const = 0;
  virtual float getVerticalHalfAngle() const = 0;
  // x and y are fractions of the window width and height (0 at the left and top edge);
  // the points lie on the near and far planes, in world coordinates.
  virtual void screenToWorld(float x, float y, ZptVec3f& nearPoint, ZptVec3f& farPoint) = 0;

protected:
  ZpPickCamera() = default;
  ZpPickCamera(ZpPickCamera const&) = default;
  ZpPickCamera& operator=(ZpPickCamera const&) = default;
};
