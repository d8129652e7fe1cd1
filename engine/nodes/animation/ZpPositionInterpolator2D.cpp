/*
 * Blends two neighbouring 2D key values by weight for the shared single-value evaluation, and
 * registers the factory that creates the node by name.
 */
#include "ZpPositionInterpolator2D.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpPositionInterpolator2D", &createZpPositionInterpolator2D};

}  // namespace

ZpNode* createZpPositionInterpolator2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpPositionInterpolator2D::create(data, proto, sceneManager);
}

void ZpPositionInterpolator2D::reportCounts(int32_t keys, int32_t keyValues) {
  ZpLog::postWarn(0x40000549u, "PositionInterpolator2D: # keys (%d)  !=  # keyValues (%d)", keys, keyValues);
}

ZptVec2f ZpPositionInterpolator2D::combine(ZptVec2f const& lower, ZptVec2f const& upper, float w) {
  // The weights add up to 1 and w belongs to lower, so w = 1 gives lower and w = 0 gives upper.
  return (1.0f - w) * upper + w * lower;
}
