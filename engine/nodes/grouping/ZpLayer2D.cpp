/*
 * Registers the Layer2D node and settles which of its field changes reach the matrix group's
 * handling.
 */
#include "ZpLayer2D.h"

#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerLayer2D{"createZpLayer2D", &ZpLayer2D::create};
}  // namespace

uint32_t ZpLayer2D::eventInChanged(short index) {
  // These three are accepted without reaching ZpMatrixGroup.
  if (index == static_cast<short>(getID<"size">()) || index == static_cast<short>(getID<"background">()) ||
      index == static_cast<short>(getID<"viewport">()))
    return 1;
  return ZpMatrixGroup::eventInChanged(index);
}
