#include "ZpNormalInterpolator.h"

#include <array>
#include <cmath>

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpNormalInterpolator", &createZpNormalInterpolator};

double length(std::array<double, 3> const& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

ZpNode* createZpNormalInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpNormalInterpolator::create(data, proto, sceneManager);
}

void ZpNormalInterpolator::reportBlocks(int32_t keyValues, int32_t keys) {
  ZpLog::postWarn(0x40000543u, "NormalInterpolator: The number of keyValues (%d)  is not an integer multiple of the number of keys (%d)",
                  keyValues, keys);
}

ZptVec3f ZpNormalInterpolator::combine(ZptVec3f const& lower, ZptVec3f const& upper, float w) {
  std::array<double, 3> a{lower[0], lower[1], lower[2]};
  std::array<double, 3> b{upper[0], upper[1], upper[2]};
  double const lengthA = length(a);
  double const lengthB = length(b);
  if (!(lengthA > 0.0) || !(lengthB > 0.0) || !std::isfinite(lengthA) || !std::isfinite(lengthB)) {
    // No direction to turn from or to: the straight blend.
    ZptVec3f normal = (1.0f - w) * upper + w * lower;
    normal.normalize();
    return normal;
  }
  for (int i = 0; i < 3; ++i) {
    a[i] /= lengthA;
    b[i] /= lengthB;
  }
  // Along the great circle from a towards b: p is the unit direction in which b lies, at
  // right angles to a, and the arc is the angle between them.
  double const cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  std::array<double, 3> p{b[0] - cosine * a[0], b[1] - cosine * a[1], b[2] - cosine * a[2]};
  double sine = length(p);
  double const angle = std::atan2(sine, cosine);
  if (sine < 1e-6) {
    if (cosine > 0.0) return ZptVec3f(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]));
    // Opposite normals lie on every great circle through a: the turn goes by a fixed
    // perpendicular, the coordinate axis least along a with its part along a taken off.
    int axis = 0;
    for (int i = 1; i < 3; ++i)
      if (std::fabs(a[i]) < std::fabs(a[axis])) axis = i;
    p = {-a[axis] * a[0], -a[axis] * a[1], -a[axis] * a[2]};
    p[axis] += 1.0;
    sine = length(p);
  }
  for (double& c : p) c /= sine;
  double const arc = angle * (1.0 - static_cast<double>(w));
  double const along = std::cos(arc);
  double const across = std::sin(arc);
  return ZptVec3f(static_cast<float>(along * a[0] + across * p[0]), static_cast<float>(along * a[1] + across * p[1]),
                  static_cast<float>(along * a[2] + across * p[2]));
}
