/*
 * Hands the point field to the back-end as a coordinate array, filled on the first request and
 * reused while it is valid.
 */
#include "ZpCoordinate.h"

#include "MFVec3f.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerCoordinate{"createZpCoordinate", &ZpCoordinate::create};
}  // namespace

KelCoordinates* ZpCoordinate::getKelCoordinates() {
  if (array_.valid) return array_.as<KelCoordinates>();
  int32_t count = 0;
  ZptVec3f const* points = get<"point">().getValues(getNodeData(), getID<"point">(), 0, &count);
  return static_cast<KelCoordinates*>(array_.fill(getSceneMgr(), points != nullptr ? points->getValue() : nullptr, count));
}

uint32_t ZpCoordinate::eventInChanged(short) {
  // The property array does all the work of a change here; unlike the colour node, nothing is
  // dropped beforehand.
  array_.fieldChanged(*this, kChangeBit);
  return 1;
}

void ZpCoordinate::destroyKelCaches() { array_.drop(*this, kChangeBit); }
