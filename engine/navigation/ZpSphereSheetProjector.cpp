#include "ZpSphereSheetProjector.h"

#include <algorithm>
#include <cmath>

#include "ZpPointingDeviceSensor.h"

void ZpSphereSheetProjector::start(float u, float v) {
  planeDistance_ = 0.0f;
  planeNormal_ = ZptVec3f(0.0f, 0.0f, 1.0f);
  center_ = ZptVec3f();
  radius_ = kRadius;
  last_ = project(u, v);
}

ZptVec3f ZpSphereSheetProjector::project(float u, float v) const {
  ZptVec3f const p0(u, v, 10.0f);
  ZptVec3f const p1(u, v, -10.0f);
  ZptVec3f q;
  ZpPointingDeviceSensor::intersectLinePlane(p0, p1, planeNormal_, planeDistance_, q);
  float const r = (q - center_).length();
  if (r >= radius_ * 0.70710677f) return q + ZptVec3f(0.0f, 0.0f, radius_ * radius_ / 2.0f / r);
  ZptVec3f w = p1 - p0;
  w.normalize();
  float const b = w.dot(p0);
  float const c = p0.dot(p0) - radius_ * radius_;
  float const discriminant = b * b - c;
  if (discriminant < 0.0f) return q;
  float const root = std::sqrt(discriminant);
  float t = -b - root;
  if (t < 0.0f) t = -b + root;
  if (t < 0.0f) return q;
  return p0 + w * t;
}

ZptRotation ZpSphereSheetProjector::rotate(float u, float v) {
  ZptVec3f const p = project(u, v);
  float const k = (p - last_).length() / (2.0f * radius_);
  ZptRotation result(0.0f, 0.0f, 1.0f, 0.0f);
  if (k >= 1e-6f && k <= 1.0f) {
    // The angle between the two points as seen from the centre. On the sphere it is
    // 2 asin(k); on the sheet, where the chord over the radius would overstate it, it shrinks
    // with the distance, so a drag at the rim turns the view slowly.
    ZptVec3f const from = last_ - center_;
    ZptVec3f const to = p - center_;
    ZptVec3f axis = from.cross(to);
    float const angle = std::atan2(axis.length(), from.dot(to));
    if (axis.normalize() > 0.0f) result = ZptRotation(axis, -angle);
  }
  last_ = p;
  return result;
}
