/*
 * Turns a pointer drag into a rotation by adding up one small turn per step. press fixes the
 * surface's facing and radius for the whole drag, then calls drag itself. Each later drag that
 * finds a point turns from the last point to it and sends offset combined with the accumulated
 * turn. release can store that result in offset, where the next drag starts.
 */
#include "ZpSphereSensor.h"

#include <cmath>

#include "SField.h"
#include "ZpEventHandler.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpSphereSensor", &createZpSphereSensor};

ZptRotation const kNoRotation(0.0f, 0.0f, 0.1f, 0.0f);

ZptVec3f unit(ZptVec3f v) {
  if (v.length() > 0.0f) v.normalize();
  return v;
}

bool isFiniteRotation(ZptRotation const& r) {
  return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

}  // namespace

ZpNode* createZpSphereSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpSphereSensor::create(data, proto, sceneManager);
}

bool ZpSphereSensor::Surface::isOnSphere(ZptVec3f const& x) const {
  // Measured within the plane, so height along n plays no part: for r = 1, W is 0.9 and the limit
  // 0.891.
  return (ontoPlane(x) - c).length() < 0.99f * w;
}

bool ZpSphereSensor::Surface::intersectSphere(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f& hit) const {
  ZptVec3f const u = unit(p1 - p0);
  ZptVec3f s = p0;
  // Far starts come closer first, where the numbers still tell the sphere apart.
  float const k = -u.dot(p0);
  if (k - 1.01f * r > 0.0f) s = p0 + u * (k - 1.01f * r);
  float const b = 2.0f * u.dot(s);
  // u has unit length, so the quadratic's leading coefficient is 1: r = 1, s = (0, 0, 1.01), u =
  // (0, 0, -1) give b = -2.02, disc = 4, t = 0.01 and a hit at z = 1.
  float const disc = b * b - 4.0f * (s.dot(s) - r * r);
  // Written negated so that NaN fails as well.
  if (!(disc >= 0.0f)) return false;
  float const root = std::sqrt(disc);
  float t = (-b - root) / 2.0f;
  // From inside the sphere the near root lies behind the start; the seam search, which starts at
  // C, needs the far one.
  if (!(t >= 0.0f)) t = (root - b) / 2.0f;
  if (!(t >= 0.0f)) return false;
  hit = s + u * t;
  return isFiniteVec(hit);
}

ZptRotation ZpSphereSensor::Surface::rotationBetween(ZptVec3f const& a, bool aOn, ZptVec3f const& b,
                                                     bool bOn) const {
  if (aOn && bOn) return ZptRotation(a, b);
  if (!aOn && !bOn) {
    ZptVec3f const m = b - a;
    ZptVec3f const axis = n.cross(m);
    // No motion along the plane (a re-sent position): no turn, and no axis to normalise.
    if (axis.length() == 0.0f || r <= 0.0f) return kNoRotation;
    // A move of 0.5 r turns by 0.5 radians; with n = +z, moving along +x turns about +y.
    return ZptRotation(unit(axis), m.length() / r);
  }
  ZptVec3f seam;
  // The seam lies from C toward whichever point is on the plane. Both halves then have equal
  // flags, so the recursion stops one level down.
  if (!intersectSphere(c, aOn ? b : a, seam)) {
    ZpLog::postWarn(kNoSeamWarning, "SphereSensor: could not intersect plane line with sphere");
    return kNoRotation;
  }
  return rotationBetween(a, aOn, seam, aOn) * rotationBetween(seam, bOn, b, bOn);
}

void ZpSphereSensor::press(ZpEventHandler* handler) {
  // Must come first: the ray and the eye below are measured in the coordinates it sets.
  setUpScreenMatrix(handler);
  ZptVec3f eye;
  ZptVec3f p0;
  ZptVec3f p1;
  bool const hasRay = getLocalRay(handler, p0, p1);
  surface_ = Surface{};
  // A viewer at the centre looks along the ray: the plane faces back along it.
  surface_.face(getLocalEye(handler, eye) ? eye : ZptVec3f(), hasRay ? p0 - p1 : ZptVec3f());
  surface_.placeSeams(getFiniteLocalHitPoint(handler).length());
  // A touch at the origin gives r = 0: the plane alone is tracked and no step turns.
  surface_.curved = surface_.r > 0.0f;
  drag(handler, 1);
}

void ZpSphereSensor::drag(ZpEventHandler* handler, unsigned long first) {
  ZpNodeData* const data = getNodeData();
  ZptVec3f track;
  bool on = false;
  if (!getDragPoint(handler, first, surface_, track, on)) return;
  if (first != 0) {
    accumulated_ = kNoRotation;
  } else {
    ZptRotation const step = surface_.rotationBetween(last_, lastOn_, track, on);
    if (isFiniteRotation(step)) {
      ZptRotation const next = accumulated_ * step;
      if (isFiniteRotation(next)) accumulated_ = next;
    }
  }
  // Moves on even when a non-finite step was dropped, so the next step starts from a fresh point.
  last_ = track;
  lastOn_ = on;
  ZptRotation const offset = get<"offset">().getValue(data, static_cast<short>(getID<"offset">()));
  ZptRotation rotation = offset * accumulated_;
  if (!isFiniteRotation(rotation)) rotation = offset;
  get<"trackPoint_changed">().setValue(data, static_cast<short>(getID<"trackPoint_changed">()), track);
  get<"rotation_changed">().setValue(data, static_cast<short>(getID<"rotation_changed">()), rotation);
}

void ZpSphereSensor::resendDrag() {
  resendValue(get<"trackPoint_changed">(), getID<"trackPoint_changed">());
  resendValue(get<"rotation_changed">(), getID<"rotation_changed">());
}

void ZpSphereSensor::release(ZpEventHandler*) {
  ZpNodeData* const data = getNodeData();
  // Without autoOffset, offset stays and the next press sends the old starting rotation again.
  if (!get<"autoOffset">().getValue(data, static_cast<short>(getID<"autoOffset">()))) return;
  ZptRotation const rotation =
      get<"rotation_changed">().getValue(data, static_cast<short>(getID<"rotation_changed">()));
  get<"offset">().setValue(data, static_cast<short>(getID<"offset">()), rotation);
}
