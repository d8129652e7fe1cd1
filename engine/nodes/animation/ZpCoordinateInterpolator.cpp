/*
 * Holds what the shared list evaluation leaves to 3D points: the registered factory, the warning
 * for uneven counts and the blend formula.
 */
#include "ZpCoordinateInterpolator.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpCoordinateInterpolator", &createZpCoordinateInterpolator};

}  // namespace

ZpNode* createZpCoordinateInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpCoordinateInterpolator::create(data, proto, sceneManager);
}

void ZpCoordinateInterpolator::reportBlocks(int32_t keyValues, int32_t keys) {
  ZpLog::postWarn(0x40000505u, "CoordinateInterpolator: The number of keyValues (%d)  is not an integer multiple of the number of keys (%d)",
                  keyValues, keys);
}

// w is the share of lower: 0.25 between 0 and 8 gives 6. With kBlendsFloats set, fill calls
// blendFloats instead, so both must compute the same.
ZptVec3f ZpCoordinateInterpolator::combine(ZptVec3f const& lower, ZptVec3f const& upper, float w) {
  return (1.0f - w) * upper + w * lower;
}
