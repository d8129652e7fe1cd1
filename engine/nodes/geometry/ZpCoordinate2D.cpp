/*
 * Widens flat points to three floats each and fills a back-end coordinate array with them. The
 * widened copy is only a staging buffer, emptied once the array is filled, and a valid array is
 * returned without converting again.
 */
#include "ZpCoordinate2D.h"

#include <new>

#include "MFVec2f.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {
ZpNodeFactoryRegistration const registerCoordinate2D{"createZpCoordinate2D", &ZpCoordinate2D::create};
}  // namespace

KelCoordinates* ZpCoordinate2D::getKelCoordinates() {
  if (array_.valid) return array_.as<KelCoordinates>();
  int32_t count = 0;
  ZptVec2f const* points = get<"point">().getValues(getNodeData(), getID<"point">(), 0, &count);
  points3D_.clear();
  if (points == nullptr) count = 0;
  try {
    // Reserving everything at once leaves this as the one allocation that can fail, since the
    // inserts below stay within capacity. On failure the count drops to 0 and an empty array is
    // filled.
    points3D_.reserve(static_cast<size_t>(count) * 3);
  } catch (std::bad_alloc const&) {
    ZpLog::postWarn(static_cast<uint32_t>(-1), "Coordinate2D node out of memory");
    count = 0;
  }
  // Each point gains a zero z: (1.5, 2) becomes 1.5, 2, 0.
  for (int32_t i = 0; i < count; ++i) points3D_.insert(points3D_.end(), {points[i][0], points[i][1], 0.0f});
  KelArray* array = array_.fill(getSceneMgr(), count > 0 ? points3D_.data() : nullptr, count);
  // The array keeps its own copy.
  points3D_.clear();
  return static_cast<KelCoordinates*>(array);
}

uint32_t ZpCoordinate2D::eventInChanged(short) {
  array_.fieldChanged(*this, kChangeBit);
  return 1;
}

void ZpCoordinate2D::destroyKelCaches() { array_.drop(*this, kChangeBit); }
