#include "ZpProximitySensor.h"

#include <cmath>

#include "SField.h"
#include "ZpBox3f.h"
#include "ZpCollisionManager.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpProximitySensor", &createZpProximitySensor};

}  // namespace

ZpNode* createZpProximitySensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpProximitySensor::create(data, proto, sceneManager);
}

int ZpProximitySensor::intersectSegment(ZptVec3f const& p0, ZptVec3f const& p1, float* tEnter, float* tExit) {
  ZpNodeData* const data = getNodeData();
  ZptVec3f const center = get<"center">().getValue(data, static_cast<short>(getID<"center">()));
  ZptVec3f const half = get<"size">().getValue(data, static_cast<short>(getID<"size">())) * 0.5f;
  return intersectBox(center - half, center + half, p0, p1, tEnter, tExit);
}

int ZpProximitySensor::intersectBox(ZptVec3f const& lo, ZptVec3f const& hi, ZptVec3f const& p0, ZptVec3f const& p1,
                                    float* tEnter, float* tExit) {
  for (int axis = 0; axis < 3; ++axis) {
    if (p0[axis] < lo[axis] && p1[axis] < lo[axis]) return 0;
    if (p0[axis] > hi[axis] && p1[axis] > hi[axis]) return 0;
  }
  float enter = -1.0f;
  float exit = 2.0f;
  for (int axis = 0; axis < 3; ++axis) {
    float const a = p0[axis];
    float const b = p1[axis];
    // Not moving along this axis, the segment is within the slab: the rejection said so,
    // and the plane tests would divide 0 by 0.
    if (a == b) continue;
    float axisEnter = -1.0f;
    float axisExit = 2.0f;
    if (a >= lo[axis] && b <= lo[axis]) axisExit = (lo[axis] - a) / (b - a);
    else if (a <= lo[axis] && b >= lo[axis]) axisEnter = (lo[axis] - a) / (b - a);
    if (b >= hi[axis] && a <= hi[axis]) axisExit = (hi[axis] - a) / (b - a);
    else if (b <= hi[axis] && a >= hi[axis]) axisEnter = (hi[axis] - a) / (b - a);
    enter = std::fmax(enter, axisEnter);
    exit = std::fmin(exit, axisExit);
  }
  *tEnter = enter;
  *tExit = exit;
  return exit >= 0.0f && exit >= enter && enter <= 1.0f ? 1 : 0;
}

void ZpProximitySensor::updateViewer(ZptVec3f const& position, ZptRotation const& orientation, float tolerance) {
  ZpNodeData* const data = getNodeData();
  auto& positionField = get<"position_changed">();
  short const positionId = static_cast<short>(getID<"position_changed">());
  ZptVec3f const last = positionField.getValue(data, positionId);
  ZptVec3f const move = position - last;
  if (outside_ || move.dot(move) >= tolerance * tolerance) positionField.setValue(data, positionId, position);
  auto& orientationField = get<"orientation_changed">();
  short const orientationId = static_cast<short>(getID<"orientation_changed">());
  if (outside_ || orientationField.getValue(data, orientationId) != orientation)
    orientationField.setValue(data, orientationId, orientation);
  outside_ = false;
}

void ZpProximitySensor::enter(VbTime const& time) {
  // A FALSE still owed goes out first: this TRUE starts a new stay.
  settle();
  // A TRUE at the FALSE's event time would never arrive: it goes out at the next step.
  if (!isActive() && eventTime() == inactiveSince_) owedTrue_ = true;
  else sendActive(true);
  get<"enterTime">().setValue(getNodeData(), static_cast<short>(getID<"enterTime">()), time);
}

void ZpProximitySensor::exit(VbTime const& time) {
  get<"exitTime">().setValue(getNodeData(), static_cast<short>(getID<"exitTime">()), time);
  outside_ = true;
  // Left before its owed TRUE went out: to the world it never stopped being inactive.
  if (owedTrue_) {
    owedTrue_ = false;
    return;
  }
  // A route carries one event per event time: a FALSE at its TRUE's would never arrive and
  // the world would think the viewer still inside. It goes out at the next step.
  if (isActive() && eventTime() == activeSince_) {
    owed_ = true;
    return;
  }
  sendActive(false);
}

void ZpProximitySensor::settle() {
  if (owedTrue_) {
    owedTrue_ = false;
    if (!isActive()) sendActive(true);
    return;
  }
  if (!owed_) return;
  owed_ = false;
  if (isActive()) sendActive(false);
}

ZptMatrix const* ZpProximitySensor::getInverseMatrix() {
  if (!inverted_) {
    matrix_ = matrix_.inverse();
    inverted_ = true;
  }
  return &matrix_;
}

bool ZpProximitySensor::isEnabled() const {
  // Reading brings the field up to date, which the interface does not count as a change.
  auto* const self = const_cast<ZpProximitySensor*>(this);
  return self->get<"enabled">().getValue(getNodeData(), static_cast<short>(getID<"enabled">()));
}

void ZpProximitySensor::extendColBox(ZpBox3f& box) {
  ZpNodeData* const data = getNodeData();
  ZptVec3f const center = get<"center">().getValue(data, static_cast<short>(getID<"center">()));
  ZptVec3f const half = get<"size">().getValue(data, static_cast<short>(getID<"size">())) * 0.5f;
  box.extend(center + half);
  box.extend(center - half);
}

void ZpProximitySensor::preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) {
  if (renderer == nullptr || (kindMask & kKidType) == 0) return;
  matrix_ = renderer->getCurrentMatrix();
  inverted_ = false;
}

void ZpProximitySensor::collide(ZpCollisionManager* manager) {
  if (manager == nullptr || manager->probe == 0 || !isEnabled() || manager->isProximitySensorTracked(this)) return;
  matrix_ = manager->getInverseMatrix();
  inverted_ = true;
  float enter = -1.0f;
  float exit = 2.0f;
  if (intersectSegment(matrix_.multVecMatrix(manager->probeStart), matrix_.multVecMatrix(manager->probeEnd), &enter,
                       &exit) != 0)
    manager->trackProximitySensor(this);
}

void ZpProximitySensor::activateTraverse(uint32_t active) {
  if (active != 0) {
    ++activations_;
    return;
  }
  if (activations_ <= 0) return;
  if (--activations_ > 0 || !isActive()) return;
  ZpSceneManager* const manager = getSceneMgr();
  uint32_t const status =
      schedule(manager != nullptr ? manager->getTransactionManager() : nullptr, kRemovedPriority);
  if ((status & 0x80000000u) != 0 && ZpLog::theLog.load() != nullptr)
    ZpLog::postTrace("Failed to schedule post-cascade callback!");
}

uint32_t ZpProximitySensor::run(unsigned char) {
  outside_ = true;
  // Removed with a TRUE owed: it never goes out.
  owedTrue_ = false;
  if (!isActive()) return 0x20000000u;
  VbTime const now = eventTime();
  // An exit whose FALSE is owed has already sent its exitTime.
  if (!owed_) get<"exitTime">().setValue(getNodeData(), static_cast<short>(getID<"exitTime">()), now);
  if (now != activeSince_) {
    owed_ = false;
    sendActive(false);
    return 0x20000000u;
  }
  // Removed in the cascade that made it active: out of the graph no entry settles it, so
  // the collision step carries the FALSE to its next step.
  if (!owed_) {
    owed_ = true;
    ZpSceneManager* const manager = getSceneMgr();
    if (ZpCollisionManager* collision = manager != nullptr ? manager->getCollisionManager() : nullptr)
      collision->oweProximityInactive(this);
  }
  return 0x20000000u;
}

bool ZpProximitySensor::isActive() {
  return get<"isActive">().getValue(getNodeData(), static_cast<short>(getID<"isActive">()));
}

void ZpProximitySensor::sendActive(bool active) {
  if (active) activeSince_ = eventTime();
  else inactiveSince_ = eventTime();
  get<"isActive">().setValue(getNodeData(), static_cast<short>(getID<"isActive">()), active);
}

VbTime ZpProximitySensor::eventTime() const {
  ZpSceneManager* const manager = getSceneMgr();
  VbTime const* const time = manager != nullptr ? manager->getEventTime() : nullptr;
  return time != nullptr ? *time : VbTime();
}
