#include "ZpNormalInterpolator.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpNormalInterpolator", &createZpNormalInterpolator};

}  // namespace

ZpNode* createZpNormalInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpNormalInterpolator::create(data, proto, sceneManager);
}

void ZpNormalInterpolator::reportBlocks(int32_t keyValues, int32_t keys) {
  ZpLog::postWarn(0x40000543u, "NormalInterpolator: The number of keyValues (%d)  is not an integer multiple of the number of keys (%d)",
                  keyValues, keys);
}

ZptVec3f ZpNormalInterpolator::combine(ZptVec3f const& lower, ZptVec3f const& upper, float w) {
  ZptVec3f normal = (1.0f - w) * upper + w * lower;
  normal.normalize();
  return normal;
}
