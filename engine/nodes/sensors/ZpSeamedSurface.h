#pragma once

#include <cmath>

#include "ZpPointingDeviceSensor.h"
#include "ZptVec3f.h"

// The drag surface of the rotating sensors: a curved part of radius r through the touched
// point, continued beyond its silhouette by the plane x . n = d that faces the viewer. The
// plane's centre C lies d along n; the curved part meets the plane at the seams, W from C.
// Curve, the surface that derives from this, finds the line's point on its curved part:
// curvedHit(p0, p1, hit), false when the line misses it or meets it outside the seams.
template <typename Curve>
struct ZpSeamedSurface {
  ZptVec3f n{0.0f, 0.0f, 1.0f};
  float d = 0.0f;
  float r = 0.0f;
  float w = 0.0f;
  ZptVec3f c;
  // Whether the surface has its curved part in this drag, or is the plane alone.
  bool curved = false;

  // Turns the plane to face along toward; where that has no length, along fallback, and
  // where neither has, along +z.
  void face(ZptVec3f toward, ZptVec3f const& fallback) {
    if (toward.length() == 0.0f) toward = fallback;
    if (toward.length() == 0.0f) toward = ZptVec3f(0.0f, 0.0f, 1.0f);
    toward.normalize();
    n = toward;
  }

  // The seams of a curved part of the given radius, n already set: W is 0.9 r, and the plane
  // stands where it cuts the curved part at that distance from the middle.
  void placeSeams(float radius) {
    r = radius;
    w = 0.9f * r;
    d = std::sqrt(std::fmax(0.0f, r * r - w * w));
    c = n * d;
  }

  // x moved along n onto the plane.
  ZptVec3f ontoPlane(ZptVec3f const& x) const { return x - n * (n.dot(x) - d); }

  // The point of the line p0-p1 on the surface: on the curved part (on set) when there is one
  // and the line meets it between the seams, else on the plane. False when that point is not
  // finite.
  bool project(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f& point, bool& on) const {
    on = false;
    ZpPointingDeviceSensor::intersectLinePlane(p0, p1, n, d, point);
    ZptVec3f hit;
    if (curved && static_cast<Curve const&>(*this).curvedHit(p0, p1, hit)) {
      point = hit;
      on = true;
    }
    return isFiniteVec(point);
  }
};
