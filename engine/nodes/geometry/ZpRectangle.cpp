/*
 * Turns a width and height into a face set by scaling the shared unit square, and reports the same
 * extent as a box. A size event marks the coordinates changed and asks for a frame; buildGeometry
 * does the work later and returns at once while the face set is current.
 */
#include "ZpRectangle.h"

#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneRedraw.h"

namespace {
ZpNodeFactoryRegistration const registerRectangle{"createZpRectangle", &ZpRectangle::create};
constexpr uint32_t kInvalidSizeWarning = 0x80000627u;
}  // namespace

ZptVec2f const& ZpRectangle::currentSize() { return get<"size">().getValue(getNodeData(), getID<"size">()); }

// Called for its effect: the routed size is brought up to date and the result dropped.
void ZpRectangle::initialize(ZpSceneManager*) { currentSize(); }

uint32_t ZpRectangle::eventInChanged(short index) {
  if (index != static_cast<short>(getID<"size">())) return ZpPrimitiveGeometry::eventInChanged(index);
  // New coordinates: a rebuild that also drops the box.
  nodeChanged(kCoordinates, this);
  zpRequestRedraw(this);
  return 1;
}

void ZpRectangle::buildGeometry() {
  if (isFaceSetCurrent() != 0) return;
  ZptVec2f const size = currentSize();
  if (!isValidExtent(size[0]) || !isValidExtent(size[1])) {
    ZpLog::postWarn(kInvalidSizeWarning, "Rectangle has invalid size (%g %g)", size[0], size[1]);
    return;
  }
  ZpPrimitiveTable const& unit = zpRectangleTable();
  ZptVec2f const half = size * 0.5f;
  float const* points = unit.coordinates.data();
  // The unit square runs from -1 to 1, so half the size is the scale. Size 2 2 gives 1 and 1 and
  // uses the table's points directly; 4 1 gives 2 and 0.5.
  if (half[0] != 1.0f || half[1] != 1.0f) {
    points = scaledPoints("Rectangle", unit.coordinates, half[0], half[1], 0.0f, true);
    if (points == nullptr) return;
  }
  buildFaceSet("Rectangle", {points, unit.pointCount(), unit.coordIndex},
               {unit.normals.data(), unit.normalCount(), unit.normalIndex},
               {unit.texCoords.data(), unit.texCoordCount(), unit.texCoordIndex});
}

void ZpRectangle::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  ZptVec2f const half = currentSize() * 0.5f;
  box.extend(ZptVec3f(half[0], half[1], 0));
  box.extend(ZptVec3f(-half[0], -half[1], 0));
}
