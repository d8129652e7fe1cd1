/*
 * Carries the traversals of a grouping node down to its children: drawing, picking, colliding,
 * events, binding and activation. Most of them first take a WalkGuard, which stops a node from
 * being entered again inside itself and bounds walks over nodes that are used in many places.
 * Children come from the virtual getChildren, so subclasses decide what is walked. Between calls a
 * node keeps the child that holds a pointer grab, the cached kinds of its children and a count of
 * activations.
 */
#include "ZpChildrenNode.h"

#include <atomic>
#include <bit>
#include <utility>

#include "ZpCountSetting.h"
#include "ZpEventHandler.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpPickManager.h"

namespace {

constexpr uint32_t instancesWarning = 0x800007a1u;
constexpr char instanceSetting[] = "HALVORN_INSTANCE_LIMIT";

// One walk along every path on this thread, of each kind: how deep it stands, the group
// instances it entered, its bound, and whether it was cut.
struct PathWalk {
  int depth = 0;
  int64_t entered = 0;
  int64_t limit = 0;
  bool cut = false;
};
// Indexed by the position of the walk's bit, so the walks in kPathWalks must use the six lowest
// bits.
thread_local PathWalk t_pathWalks[6];

// One walk meeting each node once on this thread, of each kind: how deep it stands and its
// number, unique among all the walks of the process.
struct OnceWalk {
  int depth = 0;
  uint32_t serial = 0;
};
thread_local OnceWalk t_onceWalks[2];
std::atomic<uint32_t> g_onceSerial{0};

// The scene told of a cut walk last: a world is told once.
std::atomic<void const*> g_toldScene{nullptr};

}  // namespace

// A node whose bit for this walk is already set is being walked further up the stack, so a cycle
// ends here. The bit is cleared on the way out, which lets a path walk enter the same node again
// through another parent.
ZpChildrenNode::WalkGuard::WalkGuard(ZpChildrenNode const* node, uint32_t walk)
    : node_(node), walk_(walk), entered_((node->walks_ & walk) == 0) {
  if (!entered_) return;
  if ((walk & kPathWalks) != 0) {
    PathWalk& path = t_pathWalks[std::countr_zero(walk)];
    if (path.depth == 0) {
      path.entered = 0;
      path.cut = false;
      path.limit = ZpCountSetting(instanceSetting, kDefaultInstanceLimit).get();
    }
    // entered counts the whole walk, not its depth. Cycles are not needed to make it explode: a
    // chain of 20 groups, each holding the next one twice, makes 2^20 - 1 = 1048575 entries.
    if (path.entered >= path.limit) {
      entered_ = false;
      // cut keeps one walk from warning repeatedly, and g_toldScene keeps the next walks of the
      // same scene quiet.
      if (!std::exchange(path.cut, true) && g_toldScene.exchange(node->getSceneMgr()) != node->getSceneMgr())
        ZpLog::postWarn(instancesWarning,
                        "Nodes used in many places (DEF and USE) make more than %lld group instances in one walk of "
                        "the scene (%s): the instances past them are not drawn, picked or collided with",
                        static_cast<long long>(path.limit), instanceSetting);
      return;
    }
    ++path.entered;
    ++path.depth;
  } else if ((walk & kOnceWalks) != 0) {
    bool const bind = walk == kBindWalk;
    OnceWalk& once = t_onceWalks[bind ? 0 : 1];
    if (once.depth == 0) {
      once.serial = ++g_onceSerial;
      // Skips 0 when the counter wraps round, so no walk carries that number.
      if (once.serial == 0) once.serial = ++g_onceSerial;
    }
    uint32_t& seen = bind ? node->boundIn_ : node->destroyedIn_;
    // The node was already met in this walk by another path. Its mark needs no clearing
    // afterwards, since the next walk has a new serial.
    if (seen == once.serial) {
      entered_ = false;
      return;
    }
    seen = once.serial;
    ++once.depth;
  }
  node_->walks_ |= walk_;
}

// Undoes only what a successful entry did. entered is not lowered, as the limit is on the total;
// it starts again once depth is back to 0.
ZpChildrenNode::WalkGuard::~WalkGuard() {
  if (!entered_) return;
  node_->walks_ &= ~walk_;
  if ((walk_ & kPathWalks) != 0) --t_pathWalks[std::countr_zero(walk_)].depth;
  else if ((walk_ & kOnceWalks) != 0) --t_onceWalks[walk_ == kBindWalk ? 0 : 1].depth;
}

ZpNode* const* ZpChildrenNode::currentChildren(int32_t& count) const {
  return const_cast<ZpChildrenNode*>(this)->getChildren(count);
}

void ZpChildrenNode::renderChildren(ZpRenderer* renderer, ZpNode* const* children, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) {
    if (children[i] == nullptr) continue;
    ZpNodeAtWork const atWork(children[i]);
    children[i]->renderTraverse(renderer);
  }
}

void ZpChildrenNode::collideChildren(ZpCollisionManager* manager, ZpNode* const* children, int32_t first,
                                     int32_t last) {
  for (int32_t i = first; i <= last; ++i)
    if (children[i] != nullptr) children[i]->collide(manager);
}

// Works in one of three states held in grabbingChild_: no grab, where the children are asked in
// order; kSensorGrab, where the active sensors among them hear the event; or an index, where that
// child alone does. The range includes last, so an empty list is passed as 0 to -1.
void ZpChildrenNode::dispatchEventToChildren(ZpEventHandler* handler, ZpNode* const* children, int32_t first,
                                             int32_t last) {
  if (grabbingChild_ == kNoGrab) {
    for (int32_t i = first; i <= last; ++i) {
      ZpNode* const child = children[i];
      if (child == nullptr) continue;
      if (handler->isGrabbingPass()) {
        // A grab began earlier in this pass: only enabled sensors still hear the event.
        if (child->isEnabledPointerSensor() != 0) child->handleEvent(handler);
        continue;
      }
      child->handleEvent(handler);
      // If child 2 is a group and a sensor inside it starts the grab, the group itself is not an
      // active sensor, so 2 is stored and the next event goes straight to it.
      if (handler->isGrabbingPass()) grabbingChild_ = child->isActivePointerSensor() != 0 ? kSensorGrab : i;
    }
    return;
  }
  if (grabbingChild_ == kSensorGrab) {
    // Cleared first, so that finding it set after the loop means a sensor asked again to keep the
    // grab.
    handler->setGrabbingPass(false);
    for (int32_t i = first; i <= last; ++i)
      if (children[i] != nullptr && children[i]->isActivePointerSensor() != 0) children[i]->handleEvent(handler);
    if (!handler->isConsumed()) {
      handler->setGrabbingPass(false);
      grabbingChild_ = kNoGrab;
    } else if (!handler->isGrabbingPass()) {
      grabbingChild_ = kNoGrab;
    }
    return;
  }
  handler->setGrabbingPass(false);
  // The list may have shrunk since the grab began. The grab is dropped and this event reaches no
  // child; the next one is offered to them all.
  if (grabbingChild_ < first || grabbingChild_ > last) {
    grabbingChild_ = kNoGrab;
    return;
  }
  if (children[grabbingChild_] != nullptr) children[grabbingChild_]->handleEvent(handler);
  if (!handler->isGrabbingPass()) grabbingChild_ = kNoGrab;
}

void ZpChildrenNode::renderTraverse(ZpRenderer* renderer) {
  WalkGuard guard(this, kRenderWalk);
  if (!guard) return;
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  if (children != nullptr && count > 0) renderChildren(renderer, children, 0, count - 1);
}

uint32_t ZpChildrenNode::getKidType() const {
  if (kidKinds_ != kKindsUnknown) return kidKinds_;
  WalkGuard guard(this, kKindsWalk);
  if (!guard) return 0;
  uint32_t kinds = 0;
  int32_t count = 0;
  ZpNode* const* children = currentChildren(count);
  for (int32_t i = 0; children != nullptr && i < count; ++i)
    if (children[i] != nullptr) kinds |= children[i]->getKidType();
  // Kept until nodeChanged reports a change without kindsKept. A refused guard returns 0 above
  // without storing it.
  kidKinds_ = kinds;
  return kinds;
}

void ZpChildrenNode::preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) {
  WalkGuard guard(this, kPreRenderWalk);
  if (!guard) return;
  if ((getKidType() & kinds) == 0) return;
  forEachChild([&](ZpNode* child) { child->preRenderTraverse(renderer, kinds); });
}

void ZpChildrenNode::postRenderTraverse() {
  WalkGuard guard(this, kPostRenderWalk);
  if (!guard) return;
  forEachChild([&](ZpNode* child) { child->postRenderTraverse(); });
}

// The guard is taken here and not in pick, so an override that tests its box first is covered too.
// A caller that already holds kPickWalk on this node would be refused.
void ZpChildrenNode::pickChildren(ZpPickManager* manager) {
  WalkGuard guard(this, kPickWalk);
  if (!guard) return;
  manager->pushGroupingNode(this, 0);
  forEachChild([&](ZpNode* child) { child->pick(manager); });
  manager->popGroupingNode(this);
}

void ZpChildrenNode::pick(ZpPickManager* manager) { pickChildren(manager); }

uint32_t ZpChildrenNode::hasActivePointerSensorChild() const {
  int32_t count = 0;
  ZpNode* const* children = currentChildren(count);
  for (int32_t i = 0; children != nullptr && i < count; ++i)
    if (children[i] != nullptr && children[i]->isActivePointerSensor() != 0) return 1;
  return 0;
}

uint32_t ZpChildrenNode::hasEnabledPointerSensorChild() const {
  int32_t count = 0;
  ZpNode* const* children = currentChildren(count);
  for (int32_t i = 0; children != nullptr && i < count; ++i)
    if (children[i] != nullptr && children[i]->isEnabledPointerSensor() != 0) return 1;
  return 0;
}

void ZpChildrenNode::initialBindTraverse(ZpBindingStackMgr* manager) {
  WalkGuard guard(this, kBindWalk);
  if (!guard) return;
  forEachChild([&](ZpNode* child) { child->initialBindTraverse(manager); });
}

void ZpChildrenNode::handleEvent(ZpEventHandler* handler) {
  WalkGuard guard(this, kEventWalk);
  if (!guard) return;
  // Returns before pushPath, so that each push has its pop.
  if (handler->isConsumed()) return;
  handler->pushPath(this, 0);
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  // An empty list still ends a grab held through a child that is gone.
  dispatchEventToChildren(handler, children, 0, count - 1);
  handler->popPath(this);
}

void ZpChildrenNode::collide(ZpCollisionManager* manager) {
  WalkGuard guard(this, kCollideWalk);
  if (!guard) return;
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  if (children != nullptr && count > 0) collideChildren(manager, children, 0, count - 1);
}

// True only when the count leaves 0 or comes back to it. For a node used in two places, on, on,
// off, off gives true, false, false, true; an extra off at 0 changes nothing.
bool ZpChildrenNode::countActivation(uint32_t on) {
  if (on != 0) return ++activations_ == 1;
  return activations_ > 0 && --activations_ == 0;
}

void ZpChildrenNode::activateTraverse(uint32_t on) {
  WalkGuard guard(this, kActivateWalk);
  if (!guard) return;
  if (!countActivation(on)) return;
  forEachChild([&](ZpNode* child) { child->activateTraverse(on != 0 ? 1 : 0); });
}

void ZpChildrenNode::destroyKelCaches() {
  WalkGuard guard(this, kDestroyWalk);
  if (!guard) return;
  forEachChild([&](ZpNode* child) { child->destroyKelCaches(); });
}

void ZpChildrenNode::nodeChanged(uint32_t change, ZpNode* node) {
  // Forgotten before the change travels upwards, so a node above that asks for the kinds again
  // does not get the old ones.
  if ((change & kindsKept) == 0) kidKinds_ = kKindsUnknown;
  ZpNode::nodeChanged(change, node);
}
