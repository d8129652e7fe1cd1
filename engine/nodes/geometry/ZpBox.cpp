/*
 * Builds a box by scaling a shared table of points with half the size along each axis, and reports
 * its bounds from the same half size. Asking for the bounds builds the face set first, and without
 * a face set the box adds nothing to them.
 */
#include "ZpBox.h"

#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerBox{"createZpBox", &ZpBox::create};
constexpr uint32_t kInvalidSizeWarning = 0x80000627u;
}  // namespace

void ZpBox::buildGeometry() {
  if (isFaceSetCurrent() != 0) return;
  ZptVec3f const& size = get<"size">().getLocalValue();
  if (!isValidExtent(size[0]) || !isValidExtent(size[1]) || !isValidExtent(size[2])) {
    ZpLog::postWarn(kInvalidSizeWarning, "Box has invalid size (%g %g %g)", size[0], size[1], size[2]);
    return;
  }
  ZpPrimitiveTable const& unit = zpBoxTable();
  ZptVec3f const half = size * 0.5f;
  float const* points = unit.coordinates.data();
  // The table's cube reaches from -1 to 1, so size 2 2 2 gives half 1 1 1 and uses the shared
  // points directly, while 4 2 6 scales them by 2, 1 and 3. The normals are shared for any size,
  // since stretching along the axes does not turn a face.
  if (half[0] != 1.0f || half[1] != 1.0f || half[2] != 1.0f) {
    points = scaledPoints("Box", unit.coordinates, half[0], half[1], half[2]);
    if (points == nullptr) return;
  }
  buildFaceSet("Box", {points, unit.pointCount(), unit.coordIndex},
               {unit.normals.data(), unit.normalCount(), unit.normalIndex},
               {unit.texCoords.data(), unit.texCoordCount(), unit.texCoordIndex});
}

void ZpBox::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  ZptVec3f const half = get<"size">().getLocalValue() * 0.5f;
  box.extend(half);
  box.extend(half * -1.0f);
}
