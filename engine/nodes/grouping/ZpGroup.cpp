/*
 * Keeps a child list that events can replace, extend or shorten, and applies the changes once per
 * cascade. eventInAboutToChange saves the old list before a replacement, eventInChanged gathers
 * the result in a pending list and schedules run, and run moves activation from the old nodes to
 * the new, writes the field and drops the cached state. Drawing goes through an order that puts
 * scoped lights first. The methods ending in `In` do the walks inside a matrix for subclasses.
 */
#include "ZpGroup.h"

#include <algorithm>

#include "ZpCollisionManager.h"
#include "ZpEventHandler.h"
#include "ZpLight.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerGroup{"createZpGroup", &ZpGroup::create};

// The top bit marks failure, so the 0x20000000 that run returns counts as success.
bool failed(uint32_t status) { return (status & 0x80000000u) != 0; }

ZpLight* scopedLight(ZpNode* node) {
  auto* light = dynamic_cast<ZpLight*>(node);
  return light != nullptr && light->isScopedByGroup() != 0 ? light : nullptr;
}

}  // namespace

ZpGroup::~ZpGroup() {
  // Lists hold nodes whose holder entries name the lists: they go while the node lives.
  pending_.reset();
  snapshot_.reset();
}

void ZpGroup::requestRedraw() {
  if (ZpSceneManager* manager = getSceneMgr()) manager->requestRedraw(0);
}

uint32_t ZpGroup::nodeFieldChanged(short index) {
  uint32_t const accepted = ZpNode::eventInChanged(index);
  requestRedraw();
  return accepted;
}

ZpNode* const* ZpGroup::childrenValues(int32_t& count) {
  count = 0;
  ZpNode* const* values = get<"children">().getValues(getNodeData(), static_cast<short>(getID<"children">()), 0, &count);
  if (values == nullptr) count = 0;
  return values;
}

AuditedMFNode& ZpGroup::pendingList() {
  if (!pending_) pending_ = std::make_unique<AuditedMFNode>();
  return *pending_;
}

// Writes straight into the field, past the pending list and run, and activates nothing.
// renderChildren notices the added child by the list's new length.
void ZpGroup::addChild(ZpNode* node) {
  if (node == nullptr) return;
  MFNode& children = get<"children">();
  children.set1LocalValue(children.getNum(), node, this);
  getNodeData()->setSpecified(getID<"children">(), 0);
}

ZpNode* const* ZpGroup::getChildren(int32_t& count) {
  // Between a set_children and its run the field already holds the new list, but the old nodes are
  // the activated ones; the snapshot keeps the walks that ask here on those. An empty snapshot
  // counts as none.
  if (snapshot_ && snapshot_->getNum() > 0) {
    count = snapshot_->getNum();
    return snapshot_->getLocalValues();
  }
  return childrenValues(count);
}

void ZpGroup::initialize(ZpSceneManager* sceneManager) {
  int32_t count = 0;
  childrenValues(count);
  ZpBoundedGroup::initialize(sceneManager);
}

void ZpGroup::renderTraverse(ZpRenderer* renderer) {
  WalkGuard guard(this, kRenderWalk);
  if (!guard) return;
  uint32_t savedMask = 0;
  if (isCulled(renderer, savedMask)) return;
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  if (count > 0) renderChildren(renderer, children, 0, count - 1);
  // The mask isCulled left for the children is narrower than the siblings of this group may use,
  // so the former one is put back.
  renderer->clipMask = savedMask;
}

// Fills the order from both ends in one backward pass; before each step the free slots run from
// `scopedLights_` to `scopedLights_ + i`. For shape, light, shape, light: 3 goes to slot 0, 2 to
// slot 3, 1 to slot 1 and 0 to slot 2, giving 3, 1, 0, 2. Lights thus stand in reverse list order
// and the rest in list order; null entries keep a slot, so the order is as long as the list.
void ZpGroup::buildLightOrder(ZpNode* const* children, int32_t count) {
  order_.assign(static_cast<size_t>(count), 0);
  scopedLights_ = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    if (scopedLight(children[i]) != nullptr) order_[static_cast<size_t>(scopedLights_++)] = i;
    else order_[static_cast<size_t>(scopedLights_ + i)] = i;
  }
  orderBuilt_ = true;
}

void ZpGroup::renderChildren(ZpRenderer* renderer, ZpNode* const* children, int32_t first, int32_t last) {
  if (first < 0 || last < first) return;
  // The order belongs to one list length; a list of another length (set_children before
  // its run) gets a fresh one, so the order is never read past its end.
  if (!orderBuilt_ || static_cast<int32_t>(order_.size()) != last + 1) buildLightOrder(children, last + 1);
  // first and last count positions in the order, not in the list.
  for (int32_t k = first; k <= last; ++k) {
    ZpNode* const child = children[order_[static_cast<size_t>(k)]];
    if (child == nullptr) continue;
    ZpNodeAtWork const atWork(child);
    child->renderTraverse(renderer);
  }
  for (int32_t k = scopedLights_ - 1; k >= 0; --k) {
    // A light outside the drawn range was not rendered by this call, so it must not be taken out
    // of scope here.
    if (k < first || k > last) continue;
    if (ZpLight* light = scopedLight(children[order_[static_cast<size_t>(k)]])) light->goOutOfScope(renderer);
  }
}

void ZpGroup::eventInAboutToChange(short index) {
  // One snapshot serves the whole cascade: a second set_children would find the first one's list
  // in the field, not the list whose nodes are active.
  if (index != static_cast<short>(getID<"children">()) || (changed_ & kChildren) != 0) return;
  if (!snapshot_) snapshot_ = std::make_unique<AuditedMFNode>();
  if (snapshot_->getNum() > 0) return;
  int32_t count = 0;
  ZpNode* const* values = childrenValues(count);
  if (count > 0) snapshot_->setLocalValues(0, count, values);
}

uint32_t ZpGroup::eventInChanged(short index) {
  short const childrenId = static_cast<short>(getID<"children">());
  short const addId = static_cast<short>(getID<"addChildren">());
  short const removeId = static_cast<short>(getID<"removeChildren">());
  if (index != childrenId && index != addId && index != removeId) return nodeFieldChanged(index);

  // Taken before `changed_` is set below: the first event of a cascade schedules run, and later
  // ones just add to the pending list.
  bool const idle = changed_ == 0;
  AuditedMFNode& pending = pendingList();
  if (index == childrenId) {
    int32_t count = 0;
    ZpNode* const* values = childrenValues(count);
    // The list may hold the pending nodes themselves: keep them while it is replaced.
    std::vector<ZpNode*> copy(values, values + count);
    // A replacement discards what earlier addChildren and removeChildren events gathered; later
    // ones work on the new list.
    pending.setLocalNum(0, &pending);
    if (count > 0) pending.setLocalValues(0, count, copy.data());
    changed_ |= kChildren;
  } else {
    // The first add or remove starts from the current children. With nodes 1 and 2 in place,
    // adding 2 and 3 gives 1, 2, 3, as a node already present is not added again; removing 1
    // afterwards gives 2, 3.
    if (changed_ == 0) {
      int32_t count = 0;
      ZpNode* const* values = childrenValues(count);
      pending.setLocalNum(0, &pending);
      if (count > 0) pending.setLocalValues(0, count, values);
      changed_ |= index == addId ? kAdd : kRemove;
    }
    MFNode& event = index == addId ? get<"addChildren">() : get<"removeChildren">();
    int32_t count = 0;
    ZpNode* const* nodes = event.getValues(getNodeData(), index, 0, &count);
    std::vector<ZpNode*> given(nodes, nodes + (nodes != nullptr ? count : 0));
    for (ZpNode* node : given) {
      if (node == nullptr) continue;
      if (index == addId) {
        ZpNode* const* current = pending.getLocalValues();
        if (current == nullptr || std::find(current, current + pending.getNum(), node) == current + pending.getNum())
          pending.append(node);
      } else {
        pending.removeFirst(node, &pending);
      }
    }
    // The event field is emptied once used, so it does not go on holding the nodes it delivered.
    event.setLocalNum(0, this);
  }
  if (idle) {
    ZpSceneManager* manager = getSceneMgr();
    uint32_t const status = schedule(manager != nullptr ? manager->getTransactionManager() : nullptr);
    if (failed(status)) ZpLog::postError(kScheduleFailed, "Failed to schedule post-cascade callback!");
  }
  return 1;
}

uint32_t ZpGroup::run(unsigned char) {
  if (changed_ == 0) return 0x20000000u;
  int32_t oldCount = 0;
  // After a set_children the old list is in the snapshot, since the field has been overwritten;
  // after adds and removes alone the field still holds it.
  ZpNode* const* oldValues =
      (changed_ & kChildren) != 0 && snapshot_ ? snapshot_->getLocalValues() : childrenValues(oldCount);
  if ((changed_ & kChildren) != 0 && snapshot_) oldCount = snapshot_->getNum();
  std::vector<ZpNode*> oldList(oldValues, oldValues + (oldValues != nullptr ? oldCount : 0));
  AuditedMFNode& pending = pendingList();
  std::vector<ZpNode*> newList(pending.getLocalValues(), pending.getLocalValues() + pending.getNum());
  // Has to run before the field is written and the lists are emptied: the two vectors are plain
  // pointers, and the pending list and the snapshot are what hold the nodes meanwhile.
  swapChildren(oldList.data(), static_cast<int32_t>(oldList.size()), newList.data(),
               static_cast<int32_t>(newList.size()));

  short const childrenId = static_cast<short>(getID<"children">());
  MFNode& children = get<"children">();
  bool quiet = false;
  if (changed_ == kChildren) {
    // Only set_children: its list went out already, unless later events of the cascade
    // changed it.
    int32_t count = 0;
    ZpNode* const* sent = childrenValues(count);
    quiet = static_cast<size_t>(count) == newList.size() &&
            (count == 0 || std::equal(sent, sent + count, newList.begin()));
  }
  uint32_t const wasNotifying = isNotifying(childrenId);
  // Raising the flag during the write keeps a list that was already sent from going out twice. It
  // gets its former value back, not 0, in case it was set before.
  if (quiet) setNotifying(childrenId, 1);
  children.setAllValues(getNodeData(), childrenId, static_cast<int32_t>(newList.size()), newList.data());
  if (quiet) setNotifying(childrenId, wasNotifying);

  pending.setLocalNum(0, &pending);
  if (snapshot_) snapshot_->setLocalNum(0, snapshot_.get());
  changed_ = 0;
  // Comes after the write, so that boxes and kinds rebuilt from here on see the new children.
  nodeChanged(0, this);
  requestRedraw();
  return 0x20000000u;
}

// New nodes are activated before old ones are deactivated, so a node in both lists goes from 1 to
// 2 and back to 1 and never drops out of the scene. The extra references keep old nodes alive
// until their turn. Outside the active graph just the draw order is reset.
void ZpGroup::swapChildren(ZpNode* const* oldList, int32_t oldCount, ZpNode* const* newList, int32_t newCount) {
  if (isInActiveSceneGraph() != 0) {
    if (grabbingChild_ >= oldCount) grabbingChild_ = kNoGrab;
    for (int32_t i = 0; i < oldCount; ++i)
      if (oldList[i] != nullptr) oldList[i]->ref();
    for (int32_t i = 0; i < newCount; ++i)
      if (newList[i] != nullptr) newList[i]->activateTraverse(1);
    // The grab follows the node, not the position: if the grabbing child moves from 2 to 0, so
    // does the grab, and if it is gone the grab ends. A sensor grab is negative and stays as it
    // is.
    if (grabbingChild_ >= 0) {
      ZpNode* const grabbing = oldList[grabbingChild_];
      grabbingChild_ = kNoGrab;
      if (grabbing != nullptr) {
        ZpNode* const* found = std::find(newList, newList + newCount, grabbing);
        if (found != newList + newCount) grabbingChild_ = static_cast<int32_t>(found - newList);
      }
    }
    for (int32_t i = 0; i < oldCount; ++i) {
      if (oldList[i] == nullptr) continue;
      oldList[i]->activateTraverse(0);
      oldList[i]->unref();
    }
    requestRedraw();
  }
  // Needed even when the length stays the same, which renderChildren could not notice by itself.
  orderBuilt_ = false;
}

// Neither this method nor the next three take a walk mark or test a box; the caller does that
// before it comes here.
void ZpGroup::renderChildrenIn(ZpRenderer* renderer, ZptMatrix const& matrix) {
  renderer->pushMatrix(matrix);
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  if (count > 0) renderChildren(renderer, children, 0, count - 1);
  renderer->popMatrix();
}

void ZpGroup::pickChildrenIn(ZpPickManager* manager, ZptMatrix const& matrix) {
  // The path entry goes outside the matrix, and the two come off in the reverse order.
  manager->pushGroupingNode(this, 0);
  manager->push(matrix);
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  for (int32_t i = 0; i < count; ++i)
    if (children[i] != nullptr) children[i]->pick(manager);
  manager->pop();
  manager->popGroupingNode(this);
}

void ZpGroup::dispatchEventIn(ZpEventHandler* handler, ZptMatrix const& matrix) {
  handler->pushPath(this, 0);
  handler->pushMatrix(matrix);
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  // Called for an empty list too, with last = -1, so an override has to accept an empty range.
  dispatchEventToChildren(handler, children, 0, count - 1);
  handler->popMatrix();
  handler->popPath(this);
}

void ZpGroup::collideChildrenIn(ZpCollisionManager* manager, ZptMatrix const& matrix) {
  manager->pushMatrix(matrix);
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  if (count > 0) collideChildren(manager, children, 0, count - 1);
  manager->popMatrix();
}
