/*
 * Hands the point field to the back-end as one array, refilled when requested after a change.
 */
#include "ZpTextureCoordinate.h"

#include "MFVec2f.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerTextureCoordinate{"createZpTextureCoordinate", &ZpTextureCoordinate::create};
}  // namespace

KelTexCoords* ZpTextureCoordinate::getKelTexCoords() {
  // A valid array may be null after a refusal; that null is returned without another attempt until
  // the field changes.
  if (array_.valid) return array_.as<KelTexCoords>();
  int32_t count = 0;
  ZptVec2f const* values = get<"point">().getValues(getNodeData(), getID<"point">(), 0, &count);
  return static_cast<KelTexCoords*>(array_.fill(getSceneMgr(), values != nullptr ? values->getValue() : nullptr, count));
}

uint32_t ZpTextureCoordinate::eventInChanged(short) {
  array_.fieldChanged(*this, kChangeBit);
  return 1;
}

void ZpTextureCoordinate::destroyKelCaches() { array_.drop(*this, kChangeBit); }
