/*
 * Builds a cylinder from a shared unit table, drawing any choice of side, bottom and top as one
 * unbroken run of the index lists. The bounds follow the same switches, after building the face
 * set, and nothing is added when there is none.
 */
#include "ZpCylinder.h"

#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerCylinder{"createZpCylinder", &ZpCylinder::create};
constexpr uint32_t kInvalidSizeWarning = 0x800006CAu;

// The index lists' blocks: bottom, side, top, and the bottom again, so that any choice of
// parts is one run (the caps alone top first).
constexpr size_t kCapEntries = 17;
constexpr size_t kSideEntries = 80;
constexpr size_t kSideStart = kCapEntries;
constexpr size_t kTopStart = kSideStart + kSideEntries;
// The blocks start at 0, 17, 97 and 114. The side's 80 entries are five for each of its 16 quads.
constexpr size_t kLastBottomStart = kTopStart + kCapEntries;

}  // namespace

void ZpCylinder::buildGeometry() {
  if (isFaceSetCurrent() != 0) return;
  float const r = get<"radius">().getLocalValue();
  float const h = get<"height">().getLocalValue();
  if (!isValidExtent(r) || !isValidExtent(h)) {
    ZpLog::postWarn(kInvalidSizeWarning, "Cylinder has invalid radius (%f) or height (%f)", r, h);
    return;
  }
  bool const side = get<"side">().getLocalValue();
  bool const bottom = get<"bottom">().getLocalValue();
  bool const top = get<"top">().getLocalValue();
  if (!side && !bottom && !top) return;

  ZpPrimitiveTable const& unit = zpCylinderTable();
  float const* points = unit.coordinates.data();
  // The unit cylinder has radius 1 and height 2, so the height factor is h / 2. Its normals fit
  // every size, because the side stays upright and x and z scale alike.
  if (r != 1.0f || h != 2.0f) {
    points = scaledPoints("Cylinder", unit.coordinates, r, h / 2, r);
    if (points == nullptr) return;
  }
  size_t const count = (side ? kSideEntries : 0) + (bottom ? kCapEntries : 0) + (top ? kCapEntries : 0);
  // The default suits the bottom alone, entries 114 to 130. Side and top start at 17 and run to
  // 113, all three parts cover 0 to 113, and both caps without the side take 97 to 130, using the
  // repeated bottom.
  size_t first = kLastBottomStart;
  if (side)
    first = bottom ? 0 : kSideStart;
  else if (top)
    first = kTopStart;
  buildFaceSet("Cylinder", {points, unit.pointCount(), unit.coordIndex.subspan(first, count)},
               {unit.normals.data(), unit.normalCount(), unit.normalIndex.subspan(first, count)},
               {unit.texCoords.data(), unit.texCoordCount(), unit.texCoordIndex.subspan(first, count)});
}

void ZpCylinder::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  float const r = get<"radius">().getLocalValue();
  float const half = get<"height">().getLocalValue() / 2;
  // The side, or both caps together, span the full height. With height 2, the top alone gives 1
  // for both high and low, and the bottom alone gives -1 for both.
  bool const whole = get<"side">().getLocalValue() || (get<"top">().getLocalValue() && get<"bottom">().getLocalValue());
  // A single cap is a flat box at its end.
  float const high = whole || get<"top">().getLocalValue() ? half : -half;
  float const low = whole || get<"bottom">().getLocalValue() ? -half : half;
  box.extend(ZptVec3f(r, high, r));
  box.extend(ZptVec3f(-r, low, -r));
}
