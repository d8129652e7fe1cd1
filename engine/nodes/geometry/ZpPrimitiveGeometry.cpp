/*
 * Fills a primitive's face set from scaled unit points and decides what each failure costs.
 * Missing points leave no face set, while missing normals or texture coordinates cost a warning
 * and the shape stays. A null from scaledPoints() can be passed on as the points' values.
 */
#include "ZpPrimitiveGeometry.h"

#include <new>

#include "ZpLog.h"

void ZpPrimitiveGeometry::warnAllocation(char const* name) {
  ZpLog::postWarn(static_cast<uint32_t>(-1), "%s could not allocate memory", name);
}

void ZpPrimitiveGeometry::buildFaceSet(char const* name, Part points, Part normals, Part texCoords) {
  // Tested before anything is created; an older face set goes too.
  if (!withinVertexLimit(name, points.count)) {
    releaseFaceSet();
    return;
  }
  switch (createFaceSet(kPrimitiveFlags, kPrimitiveMask)) {
  case Creation::Made: break;
  // Having no renderer is no allocation failure, so no warning is logged.
  case Creation::NoRenderer: return;
  case Creation::Refused: warnAllocation(name); return;
  }
  if (points.values == nullptr ||
      !setFaceCoordinates(points.values, points.count, points.index.data(), static_cast<int>(points.index.size()))) {
    warnAllocation(name);
    releaseFaceSet();
    return;
  }
  bool warned = false;
  if (normals.values != nullptr &&
      !setFaceNormals(normals.values, normals.count, normals.index.data(), static_cast<int>(normals.index.size()))) {
    warnAllocation(name);
    warned = true;
  }
  // Normals and texture coordinates that both fail are reported once.
  if (texCoords.values != nullptr &&
      !setFaceTexCoords(texCoords.values, texCoords.count, texCoords.index.data(),
                        static_cast<int>(texCoords.index.size())) &&
      !warned)
    warnAllocation(name);
}

float const* ZpPrimitiveGeometry::scaledPoints(char const* name, std::span<float const> unit, float sx, float sy,
                                               float sz, bool again) {
  // The sizes are ignored once points exist: after a call with sx = 1, one with sx = 2 returns the
  // old points unless again is set.
  if (!scaled_.empty() && !again) return scaled_.data();
  try {
    scaled_.resize(unit.size());
  } catch (std::bad_alloc const&) {
    warnAllocation(name);
    return nullptr;
  }
  for (size_t i = 0; i + 2 < unit.size(); i += 3) {
    scaled_[i] = unit[i] * sx;
    scaled_[i + 1] = unit[i + 1] * sy;
    scaled_[i + 2] = unit[i + 2] * sz;
  }
  return scaled_.data();
}
