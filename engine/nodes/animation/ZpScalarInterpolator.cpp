/*
 * Blends two neighbouring numbers by weight for the shared single-value evaluation, and registers
 * the factory that creates the node by name.
 */
#include "ZpScalarInterpolator.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpScalarInterpolator", &createZpScalarInterpolator};

}  // namespace

ZpNode* createZpScalarInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpScalarInterpolator::create(data, proto, sceneManager);
}

void ZpScalarInterpolator::reportCounts(int32_t keys, int32_t keyValues) {
  ZpLog::postWarn(0x4000054fu, "ScalarInterpolator: # keys (%d)  !=  # keyValues (%d)", keys, keyValues);
}

float ZpScalarInterpolator::combine(float const& lower, float const& upper, float w) {
  // w counts towards lower: lower 10, upper 20 and w = 0.75 give 0.25 * 20 + 0.75 * 10 = 12.5.
  return (1.0f - w) * upper + w * lower;
}
