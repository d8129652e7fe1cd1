/*
 * Blends two neighbouring 3D key values by weight for the shared single-value evaluation, and
 * registers the factory that creates the node by name.
 */
#include "ZpPositionInterpolator.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpPositionInterpolator", &createZpPositionInterpolator};

}  // namespace

ZpNode* createZpPositionInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpPositionInterpolator::create(data, proto, sceneManager);
}

void ZpPositionInterpolator::reportCounts(int32_t keys, int32_t keyValues) {
  ZpLog::postWarn(0x40000549u, "PositionInterpolator: # keys (%d)  !=  # keyValues (%d)", keys, keyValues);
}

ZptVec3f ZpPositionInterpolator::combine(ZptVec3f const& lower, ZptVec3f const& upper, float w) {
  // w weighs lower: with w = 0.25, a component going from 0 to 8 gives 0.75 * 8 + 0.25 * 0 = 6.
  return (1.0f - w) * upper + w * lower;
}
