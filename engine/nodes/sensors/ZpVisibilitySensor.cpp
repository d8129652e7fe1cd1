#include "ZpVisibilitySensor.h"

#include <algorithm>

#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpVisibilitySensor", &createZpVisibilitySensor};

}  // namespace

ZpNode* createZpVisibilitySensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpVisibilitySensor::create(data, proto, sceneManager);
}

void ZpVisibilitySensor::initialize(ZpSceneManager* sceneManager) {
  ZpNode::initialize(sceneManager);
  computeBox();
}

void ZpVisibilitySensor::computeBox() {
  ZpNodeData* const data = getNodeData();
  ZptVec3f const center = get<"center">().getValue(data, static_cast<short>(getID<"center">()));
  ZptVec3f const size = get<"size">().getValue(data, static_cast<short>(getID<"size">()));
  // A negative size counts as none: the box shrinks to its centre on that axis.
  ZptVec3f const half(std::max(size[0], 0.0f) / 2.0f, std::max(size[1], 0.0f) / 2.0f, std::max(size[2], 0.0f) / 2.0f);
  box_.setBounds(center - half, center + half);
}

uint32_t ZpVisibilitySensor::eventInChanged(short index) {
  ZpSceneManager* const scene = getSceneMgr();
  if (index == static_cast<short>(getID<"center">()) || index == static_cast<short>(getID<"size">())) {
    computeBox();
    if (scene != nullptr) scene->requestRedraw(0);
  } else if (index == static_cast<short>(getID<"enabled">())) {
    if (isEnabled() && scene != nullptr) scene->requestRedraw(0);
  } else {
    return 0;
  }
  // Holders rebuild their kid types and boxes.
  nodeChanged(0, this);
  return 1;
}

void ZpVisibilitySensor::extendBBox(ZpBox3f& box) {
  if (isEnabled()) box.extend(box_);
}

uint32_t ZpVisibilitySensor::getKidType() const { return isEnabled() ? kKidType : 0u; }

void ZpVisibilitySensor::preRenderTraverse(ZpRenderer* renderer, uint32_t) {
  if (renderer == nullptr || !isEnabled()) return;
  uint32_t mask = renderer->clipMask;
  if (mask != 0 && box_.isOutsideView(renderer->getModelViewProjectionMatrix(), mask) != 0) return;
  unseen_ = false;
  if (ZpSceneManager* const scene = getSceneMgr()) scene->addVisibilitySensor(this);
}

void ZpVisibilitySensor::activateTraverse(uint32_t active) {
  if (active != 0) {
    ++activations_;
    return;
  }
  --activations_;
  if (activations_ > 0 || !isActive()) return;
  ZpSceneManager* const manager = getSceneMgr();
  uint32_t const status = schedule(manager != nullptr ? manager->getTransactionManager() : nullptr, kRemovedPriority);
  if ((status & 0x80000000u) != 0 && ZpLog::theLog.load() != nullptr)
    ZpLog::postTrace("Failed to schedule post-cascade callback!");
}

void ZpVisibilitySensor::enterView(VbTime const& time) {
  // Back in view before its owed FALSE went out: as far as routes know it never left.
  if (owed_) {
    owed_ = false;
    return;
  }
  if (!isEnabled() || isActive()) return;
  sendActive(true);
  sendTime(true, time);
}

bool ZpVisibilitySensor::leaveView(VbTime const& time) {
  if (owed_) {
    settle();
    return true;
  }
  // Disabled while seen, it keeps isActive TRUE: nothing is sent.
  if (!isEnabled() || !isActive()) return true;
  // A route carries one event per event time: a FALSE at its TRUE's would never arrive.
  if (eventTime() == activeSince_) {
    owed_ = true;
    owedExit_ = time;
    return false;
  }
  sendActive(false);
  sendTime(false, time);
  return true;
}

void ZpVisibilitySensor::settle() {
  owed_ = false;
  if (!isActive()) return;
  sendActive(false);
  sendTime(false, owedExit_);
}

uint32_t ZpVisibilitySensor::run(unsigned char) {
  if (owed_ || !isEnabled() || !isActive()) return 0x20000000u;
  VbTime const now = eventTime();
  if (now != activeSince_) {
    sendActive(false);
    sendTime(false, now);
    return 0x20000000u;
  }
  // Removed in the cascade that made it active: the next frame, unseen, settles it.
  owed_ = true;
  owedExit_ = now;
  if (ZpSceneManager* const scene = getSceneMgr()) scene->addVisibilitySensor(this);
  return 0x20000000u;
}

VbTime ZpVisibilitySensor::eventTime() const {
  ZpSceneManager* const manager = getSceneMgr();
  VbTime const* const time = manager != nullptr ? manager->getEventTime() : nullptr;
  return time != nullptr ? *time : VbTime();
}

bool ZpVisibilitySensor::isEnabled() const {
  // Reading brings the field up to date; that is no change of the node's.
  auto* const self = const_cast<ZpVisibilitySensor*>(this);
  return self->get<"enabled">().getValue(getNodeData(), static_cast<short>(getID<"enabled">()));
}

bool ZpVisibilitySensor::isActive() const {
  auto* const self = const_cast<ZpVisibilitySensor*>(this);
  return self->get<"isActive">().getValue(getNodeData(), static_cast<short>(getID<"isActive">()));
}

void ZpVisibilitySensor::sendActive(bool active) {
  if (active) activeSince_ = eventTime();
  get<"isActive">().setValue(getNodeData(), static_cast<short>(getID<"isActive">()), active);
}

void ZpVisibilitySensor::sendTime(bool enter, VbTime const& time) {
  if (enter) get<"enterTime">().setValue(getNodeData(), static_cast<short>(getID<"enterTime">()), time);
  else get<"exitTime">().setValue(getNodeData(), static_cast<short>(getID<"exitTime">()), time);
}
