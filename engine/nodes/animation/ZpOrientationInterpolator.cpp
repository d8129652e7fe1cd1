#include "ZpOrientationInterpolator.h"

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

ZptRotation ZpOrientationInterpolator::combine(ZptRotation const& lower, ZptRotation const& upper, float w) {
  return ZptRotation::slerp(lower, upper, 1.0f - w);
}
