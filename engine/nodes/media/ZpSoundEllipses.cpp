#include "ZpSoundEllipses.h"

#include <algorithm>
#include <cmath>

#include "ZpLog.h"

namespace {

constexpr uint32_t kRangeWarning = 0x80000685u;

void notNegative(float& value, char const* field) {
  if (value >= 0.0f) return;
  ZpLog::postWarn(kRangeWarning, "Sound %s %g is negative; 0 is used", field, static_cast<double>(value));
  value = 0.0f;
}

void notBelow(float& value, float minimum, char const* field, char const* minimumField) {
  if (value >= minimum) return;
  ZpLog::postWarn(kRangeWarning, "Sound %s %g is below %s; %g is used", field, static_cast<double>(value),
                  minimumField, static_cast<double>(minimum));
  value = minimum;
}

}  // namespace

ZpSoundEllipses::Ranges ZpSoundEllipses::checked(Ranges const& given) {
  Ranges ranges = given;
  notNegative(ranges.minFront, "minFront");
  notNegative(ranges.minBack, "minBack");
  notNegative(ranges.maxFront, "maxFront");
  notNegative(ranges.maxBack, "maxBack");
  notBelow(ranges.maxFront, ranges.minFront, "maxFront", "minFront");
  notBelow(ranges.maxBack, ranges.minBack, "maxBack", "minBack");
  return ranges;
}

ZpSoundEllipses::Ellipse ZpSoundEllipses::make(float front, float back, ZptVec3f const& axis) {
  Ellipse e;
  e.front = front;
  e.back = back;
  e.sum = front + back;
  e.a = e.sum / 2.0f;
  e.c = front - e.a;
  // a^2 - c^2 worked out: exact, never negative by rounding.
  e.b2 = front * back;
  e.focus = axis * (2.0f * e.c);
  return e;
}

void ZpSoundEllipses::update(Ranges const& ranges, ZptVec3f const& direction) {
  axis_ = direction;
  if (axis_.normalize() == 0.0f) axis_.setValue(0.0f, 0.0f, 1.0f);
  min_ = make(ranges.minFront, ranges.minBack, axis_);
  max_ = make(ranges.maxFront, ranges.maxBack, axis_);
}

float ZpSoundEllipses::Ellipse::focusDistance(ZptVec3f const& p, float r) const {
  return round() ? r : (p - focus).length();
}

float ZpSoundEllipses::Ellipse::boundaryDistance(float x, float y) const {
  if (round()) return a;
  if (std::fabs(x) < 0.01f * y) return b2 / a;
  // On the axis the boundary is front or back itself (a flat ellipse has no other
  // points, and the general form would divide 0 by 0 there).
  if (y == 0.0f) return x >= 0.0f ? front : back;
  float const m = y / x;
  float const h = b2 / (b2 + m * m * a * a);
  float const o = a * std::sqrt(1.0f + m * m);
  float const boundaryX = x >= 0.0f ? h * (c + o) : h * (c - o);
  return std::fabs(boundaryX) * std::sqrt(1.0f + m * m);
}

float ZpSoundEllipses::attenuationAt(ZptVec3f const& p) const {
  float const r = p.length();
  if (r > max_.sum) return 0.0f;
  if (r + max_.focusDistance(p, r) > max_.sum) return 0.0f;
  if (r + min_.focusDistance(p, r) < min_.sum) return 1.0f;
  float const x = p.dot(axis_);
  float const y = (p - axis_ * x).length();
  float const f = min_.boundaryDistance(x, y);
  float const g = max_.boundaryDistance(x, y);
  // Equal ellipsoids leave no ring to fade in.
  if (g <= f) return r <= f ? 1.0f : 0.0f;
  // Rounding may put a listener on a boundary a hair outside the ring.
  return std::clamp((g - r) / (g - f), 0.0f, 1.0f);
}

float ZpSoundEllipses::panFor(ZptVec3f const& eye) {
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  // A source at the listener has no side; atan2(0, 0) would put it hard right.
  if (eye[0] == 0.0f && eye[2] == 0.0f) return 0.0f;
  double angle = std::atan2(static_cast<double>(eye[2]), static_cast<double>(eye[0])) * kDegrees + 90.0;
  angle = std::fmod(angle, 360.0);
  if (angle < 0.0) angle += 360.0;
  double const b = angle > 180.0 ? angle - 180.0 : angle;
  double const k = (90.0 - (b > 90.0 ? 180.0 - b : b)) / 90.0;
  return static_cast<float>(angle >= 180.0 ? k - 1.0 : 1.0 - k);
}
