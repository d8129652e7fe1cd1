/*
 * Turns pointer drags into a rotation about the local y axis. A press picks disk or cylinder mode
 * from the viewing direction, builds the surface for it and sends the first values through drag.
 * Each later drag adds the step from last_ to the new track point to angle_, holds the sum within
 * the limits and sends offset plus angle_. With autoOffset set, release stores the final angle in
 * offset, from which the next drag goes on.
 */
#include "ZpCylinderSensor.h"

#include <cmath>
#include <numbers>

#include "SField.h"
#include "ZpEventHandler.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpCylinderSensor", &createZpCylinderSensor};

constexpr float kPi = std::numbers::pi_v<float>;
ZptVec3f const kY(0.0f, 1.0f, 0.0f);
ZptRotation const kNoRotation(0.0f, 0.0f, 0.1f, 0.0f);

ZptVec3f horizontal(ZptVec3f const& x) { return ZptVec3f(x[0], 0.0f, x[2]); }

// A zero vector comes back unchanged, since it has no direction to normalise.
ZptVec3f unit(ZptVec3f v) {
  if (v.length() > 0.0f) v.normalize();
  return v;
}

// The turn about +y a rotation about a vertical axis makes.
float turnOf(ZptRotation const& rotation) {
  ZptVec3f const axis(rotation[0], rotation[1], rotation[2]);
  if (axis.length() == 0.0f || !std::isfinite(rotation[3])) return 0.0f;
  // A turn about an axis pointing down is the opposite turn about +y.
  return rotation[1] >= 0.0f ? rotation[3] : -rotation[3];
}

}  // namespace

ZpNode* createZpCylinderSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpCylinderSensor::create(data, proto, sceneManager);
}

bool ZpCylinderSensor::Surface::isOnCylinder(ZptVec3f const& x) const {
  // The seams are vertical lines: the height plays no part.
  return horizontal(ontoPlane(x) - c).length() < 0.99f * w;
}

// Dividing by r reduces the problem to the unit cylinder, a quadratic in the distance t along the
// line. Of its two roots the one nearer p0 is taken, written so that no two close numbers are
// subtracted. With r = 1 and a line from (0, 0, 5) toward the origin, b = -10, k = 24 and root =
// 2, so t = 48 / 12 = 4 and the hit is (0, 0, 1).
bool ZpCylinderSensor::Surface::intersectCylinder(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f& hit) const {
  if (r <= 0.0f) return false;
  ZptVec3f const a = p0 / r;
  ZptVec3f const u = unit(p1 - p0);
  float const spread = u[0] * u[0] + u[2] * u[2];
  // A vertical line runs along the cylinder or misses it.
  if (spread == 0.0f) return false;
  float const b = 2.0f * (a[0] * u[0] + a[2] * u[2]);
  float const k = a[0] * a[0] + a[2] * a[2] - 1.0f;
  float const disc = b * b - 4.0f * spread * k;
  // Written as a negation so that a NaN counts as a miss too.
  if (!(disc >= 0.0f)) return false;
  float const root = std::sqrt(disc);
  float const t = b > 0.0f ? -2.0f * k / (b + root) : 2.0f * k / (root - b);
  // When b and root are both zero the division gives NaN, which is caught here.
  if (!std::isfinite(t)) return false;
  hit = (a + u * t) * r;
  return isFiniteVec(hit);
}

// Two points on the cylinder give the angle between their directions from the axis. Two on the
// plane give their horizontal distance divided by r, as if the cylinder rolled along it: with r =
// 2, a move of 1 turns 0.5 radians. Any other pair is split at the seams into steps of these two
// kinds, and the rotations are multiplied.
ZptRotation ZpCylinderSensor::Surface::rotationBetween(ZptVec3f const& a, bool aOn, ZptVec3f const& b,
                                                       bool bOn) const {
  if (aOn && bOn) {
    ZptVec3f u = horizontal(a);
    ZptVec3f v = horizontal(b);
    if (u.length() == 0.0f || v.length() == 0.0f) return kNoRotation;
    u.normalize();
    v.normalize();
    float const cosine = u.dot(v);
    // Rounding can push the cosine past 1, where acos gives NaN; such a step counts as no turn.
    if (cosine < -1.0f || cosine > 1.0f) return kNoRotation;
    return ZptRotation(u.cross(v), std::acos(cosine));
  }
  auto const foot = [this](ZptVec3f const& x) { return c + n * ((horizontal(x) - c).dot(n)); };
  if (!aOn && !bOn) {
    ZptVec3f const footA = foot(a);
    ZptVec3f const footB = foot(b);
    ZptVec3f const sideA = horizontal(a) - footA;
    ZptVec3f const sideB = horizontal(b) - footB;
    if (sideA.dot(sideB) < 0.0f) {
      // From one side of the plane to the other: along the plane to the seam, round the
      // cylinder to the other seam, and on along the plane.
      ZptVec3f const seamA = footA + unit(sideA) * w;
      ZptVec3f const seamB = footB + unit(sideB) * w;
      return rotationBetween(a, false, seamA, false) * rotationBetween(seamA, true, seamB, true) *
             rotationBetween(seamB, false, b, false);
    }
    float angle = r > 0.0f ? (sideB - sideA).length() / r : 0.0f;
    // Moving in toward the axis turns the opposite way from moving out on the same side.
    if (sideA.dot(sideA) >= sideB.dot(sideB)) angle = -angle;
    return ZptRotation(n.cross(sideA), angle);
  }
  ZptVec3f const off = aOn ? b : a;
  ZptVec3f const footOff = foot(off);
  // The seam is taken on the side of the point off the cylinder, so the plane part of the path
  // does not cross the middle.
  ZptVec3f const seam = footOff + unit(horizontal(off) - footOff) * w;
  return rotationBetween(a, aOn, seam, aOn) * rotationBetween(seam, bOn, b, bOn);
}

void ZpCylinderSensor::press(ZpEventHandler* handler) {
  setUpScreenMatrix(handler);
  ZptVec3f const p = getFiniteLocalHitPoint(handler);
  ZptVec3f eye;
  ZptVec3f p0;
  ZptVec3f p1;
  bool const hasRay = getLocalRay(handler, p0, p1);
  if (!getLocalEye(handler, eye)) eye = hasRay ? p0 : p + ZptVec3f(0.0f, 0.0f, 1.0f);
  ZptVec3f const toEye = unit(eye - p);
  float const diskAngle = get<"diskAngle">().getValue(getNodeData(), static_cast<short>(getID<"diskAngle">()));
  float const c = std::cos(diskAngle);
  // With the default diskAngle of 0.262, c is about 0.966, so a viewer within about 15 degrees of
  // the axis gets a disk.
  mode_ = toEye[1] > c ? DiskAbove : toEye[1] < -c ? DiskBelow : Cylinder;
  surface_ = Surface{};
  if (mode_ != Cylinder) {
    surface_.n = kY;
    surface_.d = p[1];
  } else {
    // Toward the viewer, level; a viewer on the axis still sees the point from one side.
    surface_.face(horizontal(eye - p), hasRay ? horizontal(p0 - p1) : ZptVec3f());
    surface_.placeSeams(horizontal(p).length());
    surface_.curved = true;
  }
  drag(handler, 1);
}

void ZpCylinderSensor::drag(ZpEventHandler* handler, unsigned long first) {
  ZpNodeData* const data = getNodeData();
  ZptVec3f track;
  bool on = false;
  // last_ stays as it was, so the next measurable move is counted from the last good point.
  if (!getDragPoint(handler, first, surface_, track, on)) return;
  if (first != 0) {
    angle_ = 0.0f;
  } else if (mode_ != Cylinder) {
    // The difference jumps by a full turn where atan2 wraps. From 3.1 to -3.1 it is -6.2, which is
    // corrected to about 0.083.
    float delta = std::atan2(track[0], track[2]) - std::atan2(last_[0], last_[2]);
    if (delta > kPi) {
      delta -= 2.0f * kPi;
    } else if (delta < -kPi) {
      delta += 2.0f * kPi;
    }
    if (std::isfinite(delta)) angle_ += delta;
  } else {
    float const step = turnOf(surface_.rotationBetween(last_, lastOn_, track, on));
    if (std::isfinite(step)) angle_ += step;
  }
  float const offset = get<"offset">().getValue(data, static_cast<short>(getID<"offset">()));
  float const min = get<"minAngle">().getValue(data, static_cast<short>(getID<"minAngle">()));
  float const max = get<"maxAngle">().getValue(data, static_cast<short>(getID<"maxAngle">()));
  // The accumulated angle itself is held at the limit, so that turning back acts at once.
  if (min <= max) {
    // With offset 0.25 and maxAngle 1, angle_ stops at 0.75 and the rotation sent is 1.
    if (offset + angle_ < min) {
      angle_ = min - offset;
    } else if (offset + angle_ > max) {
      angle_ = max - offset;
    }
  }
  last_ = track;
  lastOn_ = on;
  get<"trackPoint_changed">().setValue(data, static_cast<short>(getID<"trackPoint_changed">()), track);
  get<"rotation_changed">().setValue(data, static_cast<short>(getID<"rotation_changed">()),
                                     ZptRotation(kY, offset + angle_));
}

void ZpCylinderSensor::resendDrag() {
  resendValue(get<"trackPoint_changed">(), getID<"trackPoint_changed">());
  resendValue(get<"rotation_changed">(), getID<"rotation_changed">());
}

// The handler is unused because a release paid later arrives with a null one.
void ZpCylinderSensor::release(ZpEventHandler*) {
  ZpNodeData* const data = getNodeData();
  if (!get<"autoOffset">().getValue(data, static_cast<short>(getID<"autoOffset">()))) return;
  ZptRotation const rotation =
      get<"rotation_changed">().getValue(data, static_cast<short>(getID<"rotation_changed">()));
  float const angle = rotation[1] < 0.0f ? -rotation[3] : rotation[3];
  get<"offset">().setValue(data, static_cast<short>(getID<"offset">()), angle);
}
