#include "ZpClipSphere.h"

#include <cmath>

#include "ZpLog.h"

namespace {

// Box points on a boundary count as inside: the faces are planes of float products.
constexpr float kSlack = 1e-5f;

bool finite(ZptMatrix const& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

}  // namespace

ZpClipSphere::ZpClipSphere(float radius, ZptMatrix const& m) : radius_(radius), radius2_(radius * radius) {
  if (!(radius > 0.0f) || !std::isfinite(radius2_) || !finite(m)) return;
  if (!m.inverse(inverse_) || !finite(inverse_)) return;
  corner_ = inverse_.multVecMatrix(ZptVec3f(-0.5f, -0.5f, -0.5f));
  for (int i = 0; i < 3; ++i) {
    ZptVec3f unit;
    unit[i] = 1.0f;
    edge_[i] = inverse_.multDirMatrix(unit);
  }
  for (int i = 0; i < 3; ++i) {
    normal_[i] = edge_[(i + 1) % 3].cross(edge_[(i + 2) % 3]);
    // Oriented so that the low value belongs to the face through the low corner.
    if (normal_[i].dot(edge_[i]) < 0.0f) normal_[i].negate();
    low_[i] = normal_[i].dot(corner_);
    high_[i] = normal_[i].dot(corner_ + edge_[i]);
    if (!(high_[i] > low_[i])) return;
  }
  usable_ = true;
  hit_ = true;
}

float ZpClipSphere::along(ZptVec3f const& p) const {
  float const value = (normal_[axis_].dot(p) - low_[axis_]) / (high_[axis_] - low_[axis_]);
  return std::fmin(std::fmax(value, 0.0f), 1.0f);
}

bool ZpClipSphere::insideBox(ZptVec3f const& p, int skipAxis) const {
  for (int i = 0; i < 3; ++i) {
    if (i == skipAxis) continue;
    float const slack = (high_[i] - low_[i]) * kSlack;
    float const v = normal_[i].dot(p);
    if (v < low_[i] - slack || v > high_[i] + slack) return false;
  }
  return true;
}

bool ZpClipSphere::insideSphere(ZptVec3f const& p) const { return p.dot(p) <= radius2_ * (1.0f + 4.0f * kSlack); }

void ZpClipSphere::consider(ZptVec3f const& p, float value) {
  hit_ = true;
  if (wantEntry_ && value < entry_) {
    entry_ = value;
    entryPoint_ = p;
  }
  if (wantExit_ && value > exit_) {
    exit_ = value;
    exitPoint_ = p;
  }
}

bool ZpClipSphere::test(int axis, bool wantExit, bool wantEntry) {
  if (!usable_ || !hit_ || (!wantExit && !wantEntry) || axis < 0 || axis > 2) return false;
  axis_ = axis;
  hit_ = false;
  wantEntry_ = wantEntry;
  wantExit_ = wantExit;
  entry_ = 1.0f;
  exit_ = 0.0f;
  // A slab whose plane lies farther than r from the centre leaves no room for a contact.
  for (int i = 0; i < 3; ++i) {
    float const a = normal_[i].dot(normal_[i]);
    if (high_[i] < 0.0f && a * radius2_ < high_[i] * high_[i]) return false;
    if (low_[i] > 0.0f && a * radius2_ < low_[i] * low_[i]) return false;
  }
  // The least and greatest of a linear value over the box and the ball lie at the ball's
  // extreme points, on a face (where the face plane cuts the ball), or on an edge.
  ZptVec3f unitNormal = normal_[axis_];
  unitNormal.normalize();
  for (float side : {-1.0f, 1.0f}) {
    ZptVec3f const p = unitNormal * (side * radius_);
    if (insideBox(p, -1)) consider(p, along(p));
  }
  for (int i = 0; i < 3; ++i) considerFaces(i);
  considerEdges();
  return hit_;
}

void ZpClipSphere::considerFaces(int axis) {
  ZptVec3f const& n = normal_[axis];
  float const n2 = n.dot(n);
  for (bool high : {false, true}) {
    // The circle where the face plane cuts the sphere.
    ZptVec3f const centre = projectOntoPlane(axis, high, ZptVec3f(), n);
    float const rest = radius2_ - centre.dot(centre);
    if (rest < 0.0f) continue;
    if (axis == axis_) {
      // The whole face has one value: any of its points inside the sphere will do.
      if (insideBox(centre, axis)) consider(centre, high ? 1.0f : 0.0f);
      continue;
    }
    ZptVec3f toward = normal_[axis_] - n * (normal_[axis_].dot(n) / n2);
    if (toward.normalize() == 0.0f) continue;
    float const reach = std::sqrt(rest);
    for (float side : {-1.0f, 1.0f}) {
      ZptVec3f const p = centre + toward * (side * reach);
      if (insideBox(p, axis)) consider(p, along(p));
    }
  }
}

void ZpClipSphere::considerEdges() {
  for (int e = 0; e < 3; ++e) {
    int const u = (e + 1) % 3;
    int const v = (e + 2) % 3;
    for (int corner = 0; corner < 4; ++corner) {
      ZptVec3f const p0 = corner_ + ((corner & 1) != 0 ? edge_[u] : ZptVec3f()) +
                          ((corner & 2) != 0 ? edge_[v] : ZptVec3f());
      ZptVec3f const p1 = p0 + edge_[e];
      float first = 0.0f;
      float last = 0.0f;
      if (!intersectWithLine(p0, p1, first, last)) continue;
      ZptVec3f const a = p0 + edge_[e] * first;
      ZptVec3f const b = p0 + edge_[e] * last;
      consider(a, along(a));
      consider(b, along(b));
    }
  }
}

bool ZpClipSphere::intersectWithLine(ZptVec3f const& p0, ZptVec3f const& p1, float& first, float& last) const {
  ZptVec3f const d = p1 - p0;
  float const dd = d.dot(d);
  if (dd == 0.0f) {
    ZpLog::postTrace("ZpClipSphere::intersectWithLine: p0 == p1!!!!");
    return false;
  }
  float const b = -p0.dot(d);
  float const p00 = p0.dot(p0);
  if (b < 0.0f && p00 > radius2_) return false;
  if (b > dd && p1.dot(p1) > radius2_) return false;
  // The squared half-chord: r^2 less the squared distance of the centre from the line;
  // through the centre the cross product is noise.
  ZptVec3f const c = d.cross(-p0);
  float const c2 = c.dot(c);
  float const h = dd * p00 * 1e-5f > c2 ? radius2_ : radius2_ - c2 / dd;
  if (h < 0.0f) return false;
  float const t = b / dd;
  float const delta = std::sqrt(h / dd);
  if (t + delta < 0.0f || t - delta > 1.0f) return false;
  first = std::fmax(t - delta, 0.0f);
  last = std::fmin(t + delta, 1.0f);
  return true;
}

ZptVec3f ZpClipSphere::projectOntoPlane(int axis, bool high, ZptVec3f const& p, ZptVec3f const& dir) const {
  ZptVec3f const& n = normal_[axis];
  float const across = n.dot(dir);
  if (across == 0.0f) {
    ZpLog::postTrace("ZpClipSphere::projectOntoPlane: direction parallel to plane!");
    return p;
  }
  float const value = high ? high_[axis] : low_[axis];
  return p + dir * ((value - n.dot(p)) / across);
}

ZptVec3f ZpClipSphere::getContactNormal(bool entry) const {
  return inverse_.transpose().multDirMatrix(entry ? entryPoint_ : exitPoint_);
}
