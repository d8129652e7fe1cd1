#include "ZpNormal.h"

#include "MFVec3f.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerNormal{"createZpNormal", &ZpNormal::create};
}  // namespace

KelNormals* ZpNormal::getKelNormals() {
  if (array_.valid) return array_.as<KelNormals>();
  int32_t count = 0;
  ZptVec3f const* values = get<"vector">().getValues(getNodeData(), getID<"vector">(), 0, &count);
  return static_cast<KelNormals*>(array_.fill(getSceneMgr(), values != nullptr ? values->getValue() : nullptr, count));
}

uint32_t ZpNormal::eventInChanged(short) {
  array_.fieldChanged(*this, kChangeBit);
  return 1;
}

// Holders are not told: they find the normals gone only at their next rebuild.
void ZpNormal::destroyKelCaches() { array_.drop(*this, 0); }
