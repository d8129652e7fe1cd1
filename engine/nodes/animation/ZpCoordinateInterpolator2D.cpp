/*
 * Gives the shared list evaluation its 2D points: a registered factory, the warning for uneven
 * counts and the blend of two points.
 */
#include "ZpCoordinateInterpolator2D.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpCoordinateInterpolator2D", &createZpCoordinateInterpolator2D};

}  // namespace

ZpNode* createZpCoordinateInterpolator2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpCoordinateInterpolator2D::create(data, proto, sceneManager);
}

// Seven key values for three keys warn here; the blocks are then 2 long and the seventh value goes
// unused.
void ZpCoordinateInterpolator2D::reportBlocks(int32_t keyValues, int32_t keys) {
  ZpLog::postWarn(0x40000505u, "CoordinateInterpolator2D: The number of keyValues (%d)  is not an integer multiple of the number of keys (%d)",
                  keyValues, keys);
}

ZptVec2f ZpCoordinateInterpolator2D::combine(ZptVec2f const& lower, ZptVec2f const& upper, float w) {
  return (1.0f - w) * upper + w * lower;
}
