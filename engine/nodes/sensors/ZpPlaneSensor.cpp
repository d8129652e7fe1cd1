/*
 * Turns pointer drags into a translation in the local plane z = distance_. A press fixes the plane
 * from the touched point and calls drag, which sets origin_ so that the translation starts at
 * offset. Later drags send the track point and its limited distance from origin_, and release
 * stores the last translation in offset when autoOffset is set.
 */
#include "ZpPlaneSensor.h"

#include <algorithm>

#include "SField.h"
#include "ZpEventHandler.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpPlaneSensor", &createZpPlaneSensor};

}  // namespace

ZpNode* createZpPlaneSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpPlaneSensor::create(data, proto, sceneManager);
}

// A component whose min exceeds its max is left free, as both are with the defaults 0 and -1. z is
// not limited.
ZptVec3f ZpPlaneSensor::clampTranslation(ZptVec3f translation, ZptVec2f const& min, ZptVec2f const& max) {
  for (int i = 0; i < 2; ++i)
    if (min[i] <= max[i]) translation[i] = std::clamp(translation[i], min[i], max[i]);
  return translation;
}

void ZpPlaneSensor::press(ZpEventHandler* handler) {
  distance_ = normal_.dot(getFiniteLocalHitPoint(handler));
  // Cleared before drag, so an origin left from an earlier press cannot be used.
  dragging_ = false;
  setUpScreenMatrix(handler);
  drag(handler, 1);
}

void ZpPlaneSensor::drag(ZpEventHandler* handler, unsigned long first) {
  ZpNodeData* const data = getNodeData();
  ZptVec3f const offset = get<"offset">().getValue(data, static_cast<short>(getID<"offset">()));
  ZptVec3f p0;
  ZptVec3f p1;
  ZptVec3f track;
  if (!getLocalRay(handler, p0, p1)) {
    // Nothing measurable (a singular matrix, no camera): the drag stands where it is.
    if (first == 0) return;
    // A press still needs a track point to set the origin and send its first values.
    track = ZptVec3f(0.0f, 0.0f, distance_);
  } else if (intersectLinePlane(p0, p1, normal_, distance_, track) == 0) {
    // Parallel to the plane: p0 brought onto it, which the answer already is.
  }
  if (!isFiniteVec(track)) return;
  // Removes the rounding error of the intersection, so z stays exactly on the plane.
  track[2] = distance_;
  // If the press gave no finite point, the first move that does sets the origin instead.
  if (first != 0 || !dragging_) {
    // With the track at (3, 2) and offset (1, 0), the origin is (2, 2) in x and y. A move to (5,
    // 2) then gives (3, 0), which is the offset plus the 2 moved.
    origin_ = track - offset;
    dragging_ = true;
  }
  ZptVec2f const min = get<"minPosition">().getValue(data, static_cast<short>(getID<"minPosition">()));
  ZptVec2f const max = get<"maxPosition">().getValue(data, static_cast<short>(getID<"maxPosition">()));
  ZptVec3f const translation = clampTranslation(track - origin_, min, max);
  if (!isFiniteVec(translation)) return;
  get<"trackPoint_changed">().setValue(data, static_cast<short>(getID<"trackPoint_changed">()), track);
  get<"translation_changed">().setValue(data, static_cast<short>(getID<"translation_changed">()), translation);
}

void ZpPlaneSensor::resendDrag() {
  resendValue(get<"trackPoint_changed">(), getID<"trackPoint_changed">());
  resendValue(get<"translation_changed">(), getID<"translation_changed">());
}

void ZpPlaneSensor::release(ZpEventHandler*) {
  dragging_ = false;
  ZpNodeData* const data = getNodeData();
  if (!get<"autoOffset">().getValue(data, static_cast<short>(getID<"autoOffset">()))) return;
  // This is the limited value, so the next drag starts where this one visibly ended.
  ZptVec3f const translation =
      get<"translation_changed">().getValue(data, static_cast<short>(getID<"translation_changed">()));
  get<"offset">().setValue(data, static_cast<short>(getID<"offset">()), translation);
}
