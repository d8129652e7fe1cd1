/*
 * Builds a flat disc by scaling a shared unit circle, and answers bounds and collision queries
 * from it. Both queries build the face set first and do nothing further when there is none.
 */
#include "ZpCircle.h"

#include "SField.h"
#include "ZpCollisionManager.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerCircle{"createZpCircle", &ZpCircle::create};
constexpr uint32_t kInvalidRadiusWarning = 0x80000554u;
}  // namespace

void ZpCircle::buildGeometry() {
  if (isFaceSetCurrent() != 0) return;
  float const radius = get<"radius">().getLocalValue();
  if (!isValidExtent(radius)) {
    ZpLog::postWarn(kInvalidRadiusWarning, "Circle has invalid radius (%f)", radius);
    return;
  }
  ZpPrimitiveTable const& unit = zpCircleTable();
  float const* points = unit.coordinates.data();
  if (radius != 1.0f) {
    // The z factor of 0 keeps the disc in its plane; a radius of 1 skips the scaling and uses the
    // shared points. The empty braces below stand where the other primitives pass their normals.
    points = scaledPoints("Circle", unit.coordinates, radius, radius, 0.0f);
    if (points == nullptr) return;
  }
  buildFaceSet("Circle", {points, unit.pointCount(), unit.coordIndex}, {},
               {unit.texCoords.data(), unit.texCoordCount(), unit.texCoordIndex});
}

void ZpCircle::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  float const r = get<"radius">().getLocalValue();
  box.extend(ZptVec3f(r, r, 0));
  box.extend(ZptVec3f(-r, -r, 0));
}

int32_t ZpCircle::collideGeometry(ZpCollisionManager* manager) {
  // Building first makes sure getFaceSet reflects the current radius before the box is tested. The
  // result is 0 even when the boxes overlap.
  buildGeometry();
  if (getFaceSet() != nullptr && manager->avatarIntersectsBox(getColBox()) != 0) manager->updateLocalAvatarBox();
  return 0;
}
