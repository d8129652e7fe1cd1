/*
 * Turns a rotation interpolator's two neighbouring key values into one output by slerp, reusing
 * their quaternions from the previous call while the rotations stay the same, and registers the
 * node's factory by name.
 */
#include "ZpOrientationInterpolator.h"

#include <cstring>

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpOrientationInterpolator", &createZpOrientationInterpolator};

}  // namespace

ZpNode* createZpOrientationInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpOrientationInterpolator::create(data, proto, sceneManager);
}

void ZpOrientationInterpolator::reportCounts(int32_t keys, int32_t keyValues) {
  ZpLog::postWarn(0x40000544u, "OrientationInterpolator: # keys (%d)  !=  # keyValues (%d)", keys, keyValues);
}

ZptRotation ZpOrientationInterpolator::combineKept(ZptRotation const& lower, ZptRotation const& upper, float w) {
  // Each end has its own slot, so filling the second cannot overwrite the quaternion that a still
  // refers to.
  ZptRotation::Quaternion const& a = quaternionOf(lower_, lower);
  ZptRotation::Quaternion const& b = quaternionOf(upper_, upper);
  // w is the weight of lower, so the slerp gets its complement: w = 0.25 goes 0.75 of the way from
  // lower to upper.
  return ZptRotation::slerp(lower, a, upper, b, 1.0f - w);
}

ZptRotation::Quaternion const& ZpOrientationInterpolator::quaternionOf(Kept& kept, ZptRotation const& rotation) {
  // Bit for bit: -0 and 0 compare equal, yet their quaternions differ in the sign of a zero.
  if (!kept.known || std::memcmp(kept.rotation.getValue(), rotation.getValue(), 4 * sizeof(float)) != 0) {
    // Rotation and quaternion are replaced together, since the rotation is the key that the next
    // comparison trusts.
    kept.rotation = rotation;
    kept.quaternion = rotation.toQuaternion();
    kept.known = true;
  }
  return kept.quaternion;
}
