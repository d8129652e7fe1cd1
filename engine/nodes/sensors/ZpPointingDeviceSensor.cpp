/*
 * Drives the press, drag and release cycle shared by the pointing sensors. handleEvent tracks
 * whether the pointer is over the sensor, claims the pointer on a press and passes moves and the
 * release to the virtual methods. A release at the same event time as its press is kept in owed_
 * and paid by settle, from a later tick or before the next press. Disabling the sensor or removing
 * it from the scene ends a drag through letGo, which does not call release. The rest turns the
 * pointer's pixel into a ray in local coordinates.
 */
#include "ZpPointingDeviceSensor.h"

#include <cmath>

#include "SField.h"
#include "ZpEventHandler.h"
#include "ZpLog.h"
#include "ZpPickCamera.h"
#include "ZpPickRenderer.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"

bool isFiniteVec(ZptVec3f const& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

ZpPointingDeviceSensor::ZpPointingDeviceSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                               unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

ZpPointingDeviceSensor::~ZpPointingDeviceSensor() = default;

// Returns 1 with the crossing point of the line and the plane x.n = d, or 0 for a parallel line,
// with p0 moved along n onto the plane; that needs n of length 1. For p0 = (1, 2, 5), p1 = (1, 2,
// 3), n = +z and d = 1 the factor is (1 - 5) / -2 = 2, so hit is (1, 2, 1).
uint32_t ZpPointingDeviceSensor::intersectLinePlane(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f const& n,
                                                    float d, ZptVec3f& hit) {
  ZptVec3f const v = p1 - p0;
  float const along = v.dot(n);
  if (along != 0.0f) {
    hit = p0 + v * ((d - p0.dot(n)) / along);
    return 1;
  }
  hit = p0 + n * (d - p0.dot(n));
  return 0;
}

bool ZpPointingDeviceSensor::isEnabled() const {
  // Reading brings the field up to date from its routes.
  auto* const self = const_cast<ZpPointingDeviceSensor*>(this);
  return self->get<"enabled">().getValue(getNodeData(), static_cast<short>(getID<"enabled">()));
}

uint32_t ZpPointingDeviceSensor::isEnabledPointerSensor() const { return isEnabled() ? 1 : 0; }

uint32_t ZpPointingDeviceSensor::isActivePointerSensor() const { return isEnabled() && (active_ || over_) ? 1 : 0; }

VbTime ZpPointingDeviceSensor::sceneEventTime() const {
  ZpSceneManager* const manager = getSceneMgr();
  VbTime const* const time = manager != nullptr ? manager->getEventTime() : nullptr;
  return time != nullptr ? *time : VbTime();
}

void ZpPointingDeviceSensor::sendActive(bool active) {
  active_ = active;
  // The time of the press is kept because a release at that same time has to wait.
  if (active) activeSince_ = sceneEventTime();
  get<"isActive">().setValue(getNodeData(), static_cast<short>(getID<"isActive">()), active);
}

// A route carries one event per event time, so isActive FALSE sent at the time of its TRUE would
// not get through.
bool ZpPointingDeviceSensor::releaseWouldBeLost() const {
  ZpSceneManager* const manager = getSceneMgr();
  // Without a clock the routes keep no event time, and lose nothing.
  if (manager == nullptr || manager->getEventTime() == nullptr || manager->getTimeManager() == nullptr) return false;
  return sceneEventTime() == activeSince_;
}

// active_ drops at once, so later moves no longer drag, while the isActive field stays TRUE until
// settle runs. Without a time manager no tick comes, and the debt waits for the next press.
void ZpPointingDeviceSensor::owe(Owed what) {
  active_ = false;
  owed_ = what;
  if (ZpSceneManager* manager = getSceneMgr())
    if (ZpTimeManager* time = manager->getTimeManager()) time->addTimer(this);
}

void ZpPointingDeviceSensor::oweRelease() { owe(Owed::Release); }

// Ends the drag without calling release, so offset is not updated.
void ZpPointingDeviceSensor::letGo() {
  if (!active_) return;
  if (releaseWouldBeLost()) {
    owe(Owed::Inactive);
    return;
  }
  sendActive(false);
}

void ZpPointingDeviceSensor::tick(VbTime const& now) {
  // Waits until the clock has passed the time of the press, when the routes can carry another
  // event.
  if (owed_ != Owed::Nothing && now <= activeSince_) return;
  if (owed_ != Owed::Nothing) {
    settle();
  } else if (ZpSceneManager* manager = getSceneMgr()) {
    if (ZpTimeManager* time = manager->getTimeManager()) time->removeTimer(this);
  }
}

void ZpPointingDeviceSensor::settle() {
  Owed const owed = owed_;
  if (owed == Owed::Nothing) return;
  // Cleared before anything is sent, so a nested call finds nothing left to pay.
  owed_ = Owed::Nothing;
  if (ZpSceneManager* manager = getSceneMgr())
    if (ZpTimeManager* time = manager->getTimeManager()) time->removeTimer(this);
  if (owed == Owed::Release) {
    payRelease();
  } else {
    get<"isActive">().setValue(getNodeData(), static_cast<short>(getID<"isActive">()), false);
  }
}

// Keeps the order of an ordinary release: the drag's values, then what release stores, then
// isActive FALSE. release gets a null handler, because the button event is long over.
void ZpPointingDeviceSensor::payRelease() {
  resendDrag();
  release(nullptr);
  get<"isActive">().setValue(getNodeData(), static_cast<short>(getID<"isActive">()), false);
}

uint32_t ZpPointingDeviceSensor::eventInChanged(short index) {
  if (index == static_cast<short>(getID<"enabled">()) && !isEnabled()) {
    // A disabled sensor lets go at once, without a release: the drag's result is dropped.
    letGo();
    over_ = false;
  }
  return ZpNode::eventInChanged(index);
}

void ZpPointingDeviceSensor::handleEvent(ZpEventHandler* handler) {
  if (handler == nullptr) return;
  int32_t const kind = handler->getKind();
  if (!isEnabled()) {
    // Covers a sensor found disabled only when the pointer event arrives; letGo does nothing if no
    // drag is on.
    letGo();
    over_ = false;
    return;
  }
  over_ = handler->isLowestSensorHit(1) != 0;
  if (kind == ZpEventHandler::kButtonDown) {
    if (!over_) return;
    // A release still owed from the last press is paid first, as the new press replaces
    // activeSince_.
    settle();
    sendActive(true);
    handler->setGrabbingPass(true);
    handler->setConsumed();
    handler->setOverSensor();
    // Forces the matrix to be set up anew for this press; the drag then keeps using it.
    screenSet_ = false;
    press(handler);
    return;
  }
  // While the button is held, moves count as drags even when the pointer has left the geometry.
  if (active_) {
    if (kind == ZpEventHandler::kButtonUp) {
      handler->setConsumed();
      handler->setGrabbingPass(false);
      // The button event is consumed and the grab ended before this, so only the sensor's own
      // events are put off.
      if (releaseWouldBeLost()) {
        oweRelease();
        return;
      }
      release(handler);
      sendActive(false);
    } else if (kind == ZpEventHandler::kMove) {
      drag(handler, 0);
      handler->setGrabbingPass(true);
      handler->setConsumed();
      handler->setOverSensor();
    }
    return;
  }
  if (over_) handler->setOverSensor();
}

// Counts how often the sensor is in the scene, since it may be reached by several paths. When the
// last one goes during a drag, the drag is not ended here but in run, after the cascade, in case
// the sensor is put back by then.
void ZpPointingDeviceSensor::activateTraverse(uint32_t on) {
  if (on != 0) {
    ++activations_;
    return;
  }
  if (activations_ <= 0) return;
  if (--activations_ > 0 || !active_) return;
  ZpSceneManager* const manager = getSceneMgr();
  // The top bit of the status marks a failure.
  uint32_t const status = schedule(manager != nullptr ? manager->getTransactionManager() : nullptr, kRemovedPriority);
  if ((status & 0x80000000u) != 0 && ZpLog::theLog.load() != nullptr)
    ZpLog::postTrace("Failed to schedule post-cascade callback!");
}

uint32_t ZpPointingDeviceSensor::run(unsigned char) {
  // Back in the scene meanwhile: the drag goes on.
  if (activations_ > 0) return 0x20000000u;
  over_ = false;
  letGo();
  return 0x20000000u;
}

void ZpPointingDeviceSensor::press(ZpEventHandler*) {}
void ZpPointingDeviceSensor::drag(ZpEventHandler*, unsigned long) {}
void ZpPointingDeviceSensor::release(ZpEventHandler*) {}

// Stores the inverse of the handler's matrix for the whole drag, so local points stay comparable
// even if the geometry moves with the sensor's own output. A matrix without an inverse is
// remembered in screenSingular_.
bool ZpPointingDeviceSensor::setUpScreenMatrix(ZpEventHandler* handler) {
  screenSet_ = true;
  screenSingular_ = !handler->getMatrix().inverse(worldToLocal_);
  return !screenSingular_;
}

ZptVec3f ZpPointingDeviceSensor::getLocalHitPoint(ZpEventHandler* handler) const {
  ZptVec3f point;
  ZptVec3f normal;
  ZptVec2f texCoord;
  handler->getHitInfo(point, normal, texCoord);
  return handler->getMatrix().inverse().multVecMatrix(point);
}

// Falls back to the origin, so a press always starts from usable numbers.
ZptVec3f ZpPointingDeviceSensor::getFiniteLocalHitPoint(ZpEventHandler* handler) const {
  ZptVec3f const point = getLocalHitPoint(handler);
  return isFiniteVec(point) ? point : ZptVec3f();
}

// Gives the pointer's line from the near to the far point in local coordinates. It returns false
// without a camera, with an empty window, with a singular matrix, or when the points are not
// finite or coincide, so callers can rely on a direction.
bool ZpPointingDeviceSensor::getLocalRay(ZpEventHandler* handler, ZptVec3f& p0, ZptVec3f& p1) {
  if (!screenSet_) setUpScreenMatrix(handler);
  ZpPickRenderer* const renderer = handler->getRenderer();
  ZpPickCamera* const camera = renderer != nullptr ? renderer->getPickCamera() : nullptr;
  if (screenSingular_ || camera == nullptr || renderer->getWidth() <= 0 || renderer->getHeight() <= 0) return false;
  ZptVec3f nearPoint;
  ZptVec3f farPoint;
  // Through the pixel's centre, as the pick that found the press went.
  camera->screenToWorld((static_cast<float>(handler->getX()) + 0.5f) / static_cast<float>(renderer->getWidth()),
                        (static_cast<float>(handler->getY()) + 0.5f) / static_cast<float>(renderer->getHeight()),
                        nearPoint, farPoint);
  p0 = worldToLocal_.multVecMatrix(nearPoint);
  p1 = worldToLocal_.multVecMatrix(farPoint);
  return isFiniteVec(p0) && isFiniteVec(p1) && (p1 - p0).length() > 0.0f;
}

// Uses worldToLocal_ as it stands, so setUpScreenMatrix or getLocalRay has to run earlier in the
// same press.
bool ZpPointingDeviceSensor::getLocalEye(ZpEventHandler* handler, ZptVec3f& eye) const {
  ZpPickRenderer* const renderer = handler->getRenderer();
  ZpPickCamera* const camera = renderer != nullptr ? renderer->getPickCamera() : nullptr;
  if (camera == nullptr || screenSingular_) return false;
  eye = worldToLocal_.multVecMatrix(camera->getPosition());
  return isFiniteVec(eye);
}
