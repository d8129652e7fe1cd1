/*
 * Builds a cone from a shared unit table, choosing side, base or both by taking a run of its index
 * lists. A set change word triggers the rebuild, and the bounds query goes through the same build.
 * Points are scaled directly, but the side's normals depend on the slope and are computed for this
 * node and kept in normals_.
 */
#include "ZpCone.h"

#include <cmath>
#include <new>

#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerCone{"createZpCone", &ZpCone::create};
constexpr uint32_t kInvalidSizeWarning = 0x80000504u;
// The index lists hold the side's 16 triangles first, then the base.
constexpr size_t kSideEntries = 64;
// The side's 64 entries are four for each of its 16 triangles; the base is a single run of 17.
constexpr size_t kBottomEntries = 17;
}  // namespace

void ZpCone::buildGeometry() {
  if (getChangeWord() == 0) return;
  // Clearing the word and releasing the old face set come before the checks, so a bad size is
  // reported once per change and leaves no outdated shape behind.
  setChangeWord(0);
  releaseFaceSet();
  float const r = get<"bottomRadius">().getLocalValue();
  float const h = get<"height">().getLocalValue();
  if (!isValidExtent(r) || !isValidExtent(h)) {
    ZpLog::postWarn(kInvalidSizeWarning, "Cone has invalid radius (%f) or height (%f)", r, h);
    return;
  }
  bool const side = get<"side">().getLocalValue();
  bool const bottom = get<"bottom">().getLocalValue();
  if (!side && !bottom) return;

  ZpPrimitiveTable const& unit = zpConeTable();
  bool const unitSize = r == 1.0f && h == 2.0f;
  // The unit cone has radius 1 and height 2, hence h / 2: radius 3 and height 4 scale by 3, 2 and
  // 3.
  float const* points = unitSize ? unit.coordinates.data() : scaledPoints("Cone", unit.coordinates, r, h / 2, r);
  if (points == nullptr) return;
  float const* normals = unitSize ? unit.normals.data() : scaledNormals(r, h);

  // Side only takes entries 0 to 63, base only 64 to 80, both 0 to 80. The same run is cut from
  // all three lists so that they stay in step.
  size_t const first = side ? 0 : kSideEntries;
  size_t const count = (side ? kSideEntries : 0) + (bottom ? kBottomEntries : 0);
  buildFaceSet("Cone", {points, unit.pointCount(), unit.coordIndex.subspan(first, count)},
               {normals, unit.normalCount(), unit.normalIndex.subspan(first, count)},
               {unit.texCoords.data(), unit.texCoordCount(), unit.texCoordIndex.subspan(first, count)});
}

float const* ZpCone::scaledNormals(float radius, float height) {
  // The first result is kept and returned without looking at the arguments again.
  if (!normals_.empty()) return normals_.data();
  std::span<float const> const unit = zpConeTable().normals;
  try {
    normals_.resize(unit.size());
  } catch (std::bad_alloc const&) {
    warnAllocation("Cone");
    return nullptr;
  }
  // A side normal points out along the unit normal's direction round the axis and up by
  // the slope: (height * outward, radius), made unit length.
  double const s = 1.0 / std::sqrt(double(height) * height + double(radius) * radius);
  for (size_t i = 0; i + 2 < unit.size(); i += 3) {
    double const across = std::hypot(unit[i], unit[i + 2]);
    // A normal along the axis has no outward part; copying it also avoids dividing by zero below.
    if (across == 0.0) {  // the base's normal
      normals_[i] = unit[i];
      normals_[i + 1] = unit[i + 1];
      normals_[i + 2] = unit[i + 2];
      continue;
    }
    normals_[i] = static_cast<float>(height * s * unit[i] / across);
    normals_[i + 1] = static_cast<float>(radius * s);
    normals_[i + 2] = static_cast<float>(height * s * unit[i + 2] / across);
  }
  return normals_.data();
}

void ZpCone::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  float const r = get<"bottomRadius">().getLocalValue();
  float const h = get<"height">().getLocalValue();
  // Without its side a cone is only its base: a flat box at the bottom.
  float const top = get<"side">().getLocalValue() ? h / 2 : -h / 2;
  box.extend(ZptVec3f(r, top, r));
  box.extend(ZptVec3f(-r, -h / 2, -r));
}
