/*
 * Registers the Layer3D node and keeps changes of its layer fields away from the matrix group's
 * handling.
 */
#include "ZpLayer3D.h"

#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerLayer3D{"createZpLayer3D", &ZpLayer3D::create};
}  // namespace

uint32_t ZpLayer3D::eventInChanged(short index) {
  // Returning early skips the base class's reaction; other fields still get it.
  if (index == static_cast<short>(getID<"size">()) || index == static_cast<short>(getID<"background">()) ||
      index == static_cast<short>(getID<"fog">()) || index == static_cast<short>(getID<"navigationInfo">()) ||
      index == static_cast<short>(getID<"viewpoint">()))
    return 1;
  return ZpMatrixGroup::eventInChanged(index);
}
