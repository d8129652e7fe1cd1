/*
 * Passes traversals on to the one child current_ points at, and answers box and sensor queries
 * from that child. A new whichChoice moves current_ at once, in updateChoice. A new choice list
 * takes three steps: eventInAboutToChange copies the old list into snapshot_, eventInChanged
 * schedules a callback, and run takes the new list, moves the activation and empties the snapshot.
 * While the snapshot has entries getChildren returns it, so current_ goes on indexing the list it
 * was checked against.
 */
#include "ZpSwitch.h"

#include "ZpEventHandler.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerSwitch{"createZpSwitch", &ZpSwitch::create};

}  // namespace

ZpSwitch::~ZpSwitch() {
  // The snapshot holds nodes whose holder entries name it: it goes while the node lives.
  snapshot_.reset();
}

void ZpSwitch::requestRedraw() {
  if (ZpSceneManager* manager = getSceneMgr()) manager->requestRedraw(0);
}

ZpNode* const* ZpSwitch::getChildren(int32_t& count) {
  if (snapshot_ && snapshot_->getNum() > 0) {
    count = snapshot_->getNum();
    return snapshot_->getLocalValues();
  }
  count = 0;
  ZpNode* const* values = get<"choice">().getValues(getNodeData(), static_cast<short>(getID<"choice">()), 0, &count);
  // A null list is reported as empty, so a caller that checks its index against count does not
  // touch the null pointer.
  if (values == nullptr) count = 0;
  return values;
}

ZpNode* ZpSwitch::chosen() const {
  if (current_ < 0) return nullptr;
  int32_t count = 0;
  ZpNode* const* children = currentChildren(count);
  // No choice, an index past the end and an empty slot all give null, so callers need a single
  // test.
  return children != nullptr && current_ < count ? children[current_] : nullptr;
}

int32_t ZpSwitch::whichChoice() {
  return get<"whichChoice">().getValue(getNodeData(), static_cast<short>(getID<"whichChoice">()));
}

void ZpSwitch::updateChoice() {
  int32_t const old = current_;
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  current_ = whichChoice();
  // With three children, whichChoice 2 gives the last one, while 3 or -5 gives -1, the one value
  // used for no choice.
  if (current_ >= count || current_ < 0) current_ = -1;
  // An inactive Switch just records the choice; activateTraverse switches the child on when the
  // Switch itself becomes active.
  if (isInActiveSceneGraph() == 0 || current_ == old) return;
  // On comes before off, so a node that sits under both choices is not switched off in between.
  if (current_ >= 0 && children[current_] != nullptr) children[current_]->activateTraverse(1);
  if (old >= 0 && old < count && children[old] != nullptr) children[old]->activateTraverse(0);
}

void ZpSwitch::renderTraverse(ZpRenderer* renderer) {
  WalkGuard guard(this, kRenderWalk);
  if (!guard || current_ < 0) return;
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  // First and last index are the same, which limits the range to the chosen child.
  if (current_ < count) renderChildren(renderer, children, current_, current_);
}

uint32_t ZpSwitch::getKidType() const {
  if (kidKinds_ != kKindsUnknown) return kidKinds_;
  WalkGuard guard(this, kKindsWalk);
  // A refused walk answers 0 without storing it; otherwise the cache would keep an answer that did
  // not come from the child.
  if (!guard) return 0;
  ZpNode* const child = chosen();
  kidKinds_ = child != nullptr ? child->getKidType() : 0;
  return kidKinds_;
}

void ZpSwitch::preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) {
  WalkGuard guard(this, kPreRenderWalk);
  if (!guard || (getKidType() & kinds) == 0) return;
  if (ZpNode* child = chosen()) child->preRenderTraverse(renderer, kinds);
}

void ZpSwitch::postRenderTraverse() {
  WalkGuard guard(this, kPostRenderWalk);
  if (!guard) return;
  if (ZpNode* child = chosen()) child->postRenderTraverse();
}

uint32_t ZpSwitch::hasActivePointerSensorChild() const {
  ZpNode* const child = chosen();
  return child != nullptr && child->isActivePointerSensor() != 0 ? 1 : 0;
}

uint32_t ZpSwitch::hasEnabledPointerSensorChild() const {
  ZpNode* const child = chosen();
  return child != nullptr && child->isEnabledPointerSensor() != 0 ? 1 : 0;
}

void ZpSwitch::pick(ZpPickManager* manager) {
  WalkGuard guard(this, kPickWalk);
  if (!guard) return;
  ZpNode* const child = chosen();
  // Leaves before the push, so each pushGroupingNode has its matching pop.
  if (child == nullptr) return;
  manager->pushGroupingNode(this, 0);
  child->pick(manager);
  manager->popGroupingNode(this);
}

void ZpSwitch::handleEvent(ZpEventHandler* handler) {
  WalkGuard guard(this, kEventWalk);
  if (!guard || current_ < 0 || handler->isConsumed()) return;
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  if (current_ >= count) return;
  handler->pushPath(this, 0);
  dispatchEventToChildren(handler, children, current_, current_);
  handler->popPath(this);
}

void ZpSwitch::collide(ZpCollisionManager* manager) {
  WalkGuard guard(this, kCollideWalk);
  if (!guard || current_ < 0) return;
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  if (current_ < count) collideChildren(manager, children, current_, current_);
}

ZpBox3f const& ZpSwitch::getBBox() {
  WalkGuard guard(this, kBoxWalk);
  ZpNode* const child = guard ? chosen() : nullptr;
  // The result is a reference, so the box for no child is a member that outlives the call.
  return child != nullptr ? child->getBBox() : empty_;
}

ZpBox3f const& ZpSwitch::getColBox() {
  WalkGuard guard(this, kColBoxWalk);
  ZpNode* const child = guard ? chosen() : nullptr;
  return child != nullptr ? child->getColBox() : empty_;
}

void ZpSwitch::extendBBox(ZpBox3f& box) {
  WalkGuard guard(this, kBoxWalk);
  if (!guard) return;
  // With nothing chosen the caller's box is left untouched, unlike getBBox, which has to return
  // something.
  if (ZpNode* child = chosen()) child->extendBBox(box);
}

void ZpSwitch::extendColBox(ZpBox3f& box) {
  WalkGuard guard(this, kColBoxWalk);
  if (!guard) return;
  if (ZpNode* child = chosen()) child->extendColBox(box);
}

void ZpSwitch::activateTraverse(uint32_t on) {
  WalkGuard guard(this, kActivateWalk);
  if (!guard) return;
  // Goes on to the child only when countActivation says this change is to be passed down.
  if (!countActivation(on)) return;
  if (ZpNode* child = chosen()) child->activateTraverse(on != 0 ? 1 : 0);
}

void ZpSwitch::initialize(ZpSceneManager*) {
  int32_t count = 0;
  getChildren(count);
  updateChoice();
}

void ZpSwitch::eventInAboutToChange(short index) {
  if (index != static_cast<short>(getID<"choice">())) return;
  if (!snapshot_) snapshot_ = std::make_unique<AuditedMFNode>();
  // Only the first change of a cascade is copied. A second copy would hold an intermediate list,
  // while current_ still belongs to the first one.
  if (snapshot_->getNum() > 0) return;
  int32_t count = 0;
  ZpNode* const* values = getChildren(count);
  if (count > 0) snapshot_->setLocalValues(0, count, values);
}

uint32_t ZpSwitch::eventInChanged(short index) {
  if (index == static_cast<short>(getID<"whichChoice">())) {
    // With a list change pending this is checked against the snapshot; run checks whichChoice
    // again against the new list.
    updateChoice();
    requestRedraw();
    ZpChildrenNode::nodeChanged(0, this);
  } else if (index == static_cast<short>(getID<"choice">())) {
    // Several list changes in one cascade share one callback.
    if (!isScheduled()) {
      ZpSceneManager* manager = getSceneMgr();
      uint32_t const status = schedule(manager != nullptr ? manager->getTransactionManager() : nullptr);
      // The top bit of the status marks a failure.
      if ((status & 0x80000000u) != 0) ZpLog::postError(kScheduleFailed, "Failed to schedule post-cascade callback!");
    }
  }
  return 1;
}

uint32_t ZpSwitch::run(unsigned char) {
  int32_t oldCount = 0;
  // The old child is looked up in the snapshot, because the field already holds the new list.
  ZpNode* const* oldList = snapshot_ ? snapshot_->getLocalValues() : nullptr;
  if (oldList != nullptr) oldCount = snapshot_->getNum();
  int32_t newCount = 0;
  ZpNode* const* newList =
      get<"choice">().getValues(getNodeData(), static_cast<short>(getID<"choice">()), 0, &newCount);
  if (newList == nullptr) newCount = 0;
  // The choice is taken again against the new list, so a whichChoice the old list was too
  // short for shows once the list grows.
  int32_t const old = current_;
  int32_t next = whichChoice();
  if (next < 0 || next >= newCount) next = -1;
  if (isInActiveSceneGraph() != 0) {
    if (next >= 0 && newList[next] != nullptr) newList[next]->activateTraverse(1);
    // Say child 1 of A, B was shown and the new list is just A: next becomes -1, nothing is
    // switched on, and B, still found in the snapshot, is switched off.
    if (old >= 0 && old < oldCount && oldList[old] != nullptr) oldList[old]->activateTraverse(0);
  }
  current_ = next;
  // Emptied only now, since oldList points into it. From here getChildren reads the field again,
  // and the next list change can take a fresh copy.
  if (snapshot_) snapshot_->setLocalNum(0, snapshot_.get());
  requestRedraw();
  ZpChildrenNode::nodeChanged(0, this);
  return 0x20000000u;
}
