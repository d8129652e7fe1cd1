/*
 * Turns pointer events into the output events of a touch sensor. handleEvent works out from one
 * event whether the button is held and whether the pointer is over the geometry, compares both
 * with the state before, and sends what changed. Hit values go out first, while the event is
 * sorted, then isActive, touchTime and isOver. A release that cannot be sent at once leaves its
 * click in owedTouch_, which payRelease later turns into events.
 */
#include "ZpTouchSensor.h"

#include <cmath>

#include "SField.h"
#include "ZpEventHandler.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpTouchSensor", &createZpTouchSensor};

}  // namespace

ZpNode* createZpTouchSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpTouchSensor::create(data, proto, sceneManager);
}

uint32_t ZpTouchSensor::isActivePointerSensor() const {
  return isEnabled() && (isActiveNow() || touchOver_) ? 1 : 0;
}

void ZpTouchSensor::sendOver(bool over) {
  touchOver_ = over;
  get<"isOver">().setValue(getNodeData(), static_cast<short>(getID<"isOver">()), over);
}

// Brings the hit into the sensor's coordinates and sends its three values. With a matrix that only
// scales by 2, a hit at (4, 0, 0) goes out as (2, 0, 0). If the point or the normal is not finite,
// none of the three is sent.
void ZpTouchSensor::sendHit(ZpEventHandler* handler) {
  ZptVec3f point;
  ZptVec3f normal;
  ZptVec2f texCoord;
  handler->getHitInfo(point, normal, texCoord);
  ZptMatrix const& toWorld = handler->getMatrix();
  ZptMatrix toLocal;
  // Geometry under a matrix of scale 0 is never hit; nothing to tell.
  if (!toWorld.inverse(toLocal)) return;
  ZptVec3f const localPoint = toLocal.multVecMatrix(point);
  // A normal stays perpendicular to the surface under a non-uniform scale only through the
  // transpose of the local-to-world matrix.
  ZptVec3f localNormal = toWorld.transpose().multDirMatrix(normal);
  // A zero normal has no direction to scale to length 1, so it goes out as zero.
  if (localNormal.length() > 0.0f) localNormal.normalize();
  if (!isFiniteVec(localPoint) || !isFiniteVec(localNormal)) return;
  ZpNodeData* const data = getNodeData();
  get<"hitPoint_changed">().setValue(data, static_cast<short>(getID<"hitPoint_changed">()), localPoint);
  get<"hitNormal_changed">().setValue(data, static_cast<short>(getID<"hitNormal_changed">()), localNormal);
  get<"hitTexCoord_changed">().setValue(data, static_cast<short>(getID<"hitTexCoord_changed">()), texCoord);
}

void ZpTouchSensor::handleEvent(ZpEventHandler* handler) {
  if (handler == nullptr) return;
  bool const wasActive = isActiveNow();
  bool const wasOver = touchOver_;
  if (!isEnabled()) {
    letGo();
    return;
  }
  int32_t const kind = handler->getKind();
  bool active = wasActive;
  bool over = false;
  // The sensor that holds the button takes its release wherever the pointer is; over then decides
  // whether this was a click. Released off the geometry, isActive goes FALSE without a touchTime.
  if (kind == ZpEventHandler::kButtonUp && wasActive) {
    active = false;
    handler->setConsumed();
    handler->setOverSensor();
    over = handler->isInWindow() && handler->isLowestSensorHit(1) != 0;
  } else if (handler->isLowestSensorHit(1) == 0) {
    over = false;
    if (wasActive) {
      handler->setConsumed();
      handler->setOverSensor();
    }
  } else {
    over = handler->isInWindow();
    if (kind == ZpEventHandler::kButtonDown) {
      handler->setConsumed();
      handler->setOverSensor();
      active = true;
    }
    if (kind == ZpEventHandler::kButtonDown || kind == ZpEventHandler::kMove) {
      if (handler->isInWindow()) sendHit(handler);
      handler->setConsumed();
      handler->setOverSensor();
    }
  }
  if (active != wasActive) {
    if (active) {
      settle();
      sendActive(true);
    } else if (releaseWouldBeLost()) {
      // The click is noted now, because payRelease has no handler to ask whether the pointer was
      // over.
      owedTouch_ = over;
      oweRelease();
    } else {
      sendActive(false);
      if (over) get<"touchTime">().setValue(getNodeData(), static_cast<short>(getID<"touchTime">()),
                                            handler->getEventTime());
    }
  }
  if (over != wasOver) sendOver(over);
  if (over || active) handler->setGrabbingPass(true);
}

// Sends isActive FALSE before touchTime, the same order as an immediate release, but with the
// scene's event time at payment. Clearing the flag keeps this click out of the next payment.
void ZpTouchSensor::payRelease() {
  ZpNodeData* const data = getNodeData();
  get<"isActive">().setValue(data, static_cast<short>(getID<"isActive">()), false);
  if (owedTouch_) get<"touchTime">().setValue(data, static_cast<short>(getID<"touchTime">()), sceneEventTime());
  owedTouch_ = false;
}
