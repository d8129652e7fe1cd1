#pragma once

#include "ZptRotation.h"
#include "ZptVec3f.h"

// The virtual trackball: pointer positions (the shorter window side spanning -1 to 1,
// y up) go onto a sphere near the centre and onto a hyperbolic sheet further out, so the
// rim turns the view gently instead of jumping; successive points give the rotation.
class ZpSphereSheetProjector {
public:
  static constexpr float kRadius = 0.7f;

  ZpSphereSheetProjector() = default;

  void start(float u, float v);
  // The rotation from the last point to (u, v), which becomes the last point.
  ZptRotation rotate(float u, float v);
  ZptVec3f project(float u, float v) const;

private:
  float planeDistance_ = 0.0f;
  float radius_ = kRadius;
  ZptVec3f last_;
  ZptVec3f planeNormal_{0.0f, 0.0f, 1.0f};
  ZptVec3f center_;
};
