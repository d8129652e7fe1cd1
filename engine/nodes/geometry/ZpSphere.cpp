/*
 * Scales the shared unit sphere to a radius and passes it on as a face set. The box and collision
 * queries build first and give up when no face set exists, so a sphere that was never built adds
 * no extent and stops nobody.
 */
#include "ZpSphere.h"

#include "SField.h"
#include "ZpCollisionManager.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerSphere{"createZpSphere", &ZpSphere::create};
constexpr uint32_t kInvalidRadiusWarning = 0x80000554u;
}  // namespace

void ZpSphere::buildGeometry() {
  if (isFaceSetCurrent() != 0) return;
  float const radius = get<"radius">().getLocalValue();
  if (!isValidExtent(radius)) {
    ZpLog::postWarn(kInvalidRadiusWarning, "Sphere has invalid radius (%f)", radius);
    return;
  }
  ZpPrimitiveTable const& unit = zpSphereTable();
  float const* points = unit.coordinates.data();
  if (radius != 1.0f) {
    points = scaledPoints("Sphere", unit.coordinates, radius, radius, radius);
    if (points == nullptr) return;
  }
  // Scaling by one factor on all axes keeps directions, so the unit normals serve every radius.
  buildFaceSet("Sphere", {points, unit.pointCount(), unit.coordIndex},
               {unit.normals.data(), unit.normalCount(), unit.normalIndex},
               {unit.texCoords.data(), unit.texCoordCount(), unit.texCoordIndex});
}

void ZpSphere::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  float const r = get<"radius">().getLocalValue();
  box.extend(ZptVec3f(r, r, r));
  box.extend(ZptVec3f(-r, -r, -r));
}

int32_t ZpSphere::collideGeometry(ZpCollisionManager* manager) {
  buildGeometry();
  if (getFaceSet() == nullptr) return 0;
  // The cheaper box test comes first; past it, the radius alone describes the shape to the
  // manager.
  if (manager->avatarIntersectsBox(getColBox()) == 0) return 0;
  manager->updateLocalAvatarBox();
  return manager->collideSphere(get<"radius">().getLocalValue());
}
