/*
 * Carries a bindable node's bound state from binding requests to its isBound event. A set_bind
 * event goes to the binding stack manager, which calls back into bind and unbind on the nodes
 * whose place on the stack changes. Those set the bound bit and either send isBound at once, when
 * this node has just received set_bind, or leave it to a scheduled callback. The callback also
 * ends the set_bind phase, so each cascade starts afresh.
 */
#include "ZpBindableNode.h"

#include "ZpBindingStackMgr.h"
#include "ZpLog.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"

namespace {

// The top bit of a status marks failure; a value such as 0x20000000, which run returns, has it
// clear and counts as success.
bool failed(uint32_t status) { return (status & 0x80000000u) != 0; }

}  // namespace

ZpBindableNode::ZpBindableNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                               unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  manager_ = sceneManager != nullptr ? sceneManager->getBindingStackMgr() : nullptr;
  // manager_ stays set only when the manager accepted the node, so a non-null pointer means there
  // is a registration to undo.
  if (manager_ != nullptr && manager_->addNode(this) == 0) manager_ = nullptr;
}

ZpBindableNode::~ZpBindableNode() {
  // A node deleted without its last unref (never referenced) still leaves the manager.
  if (manager_ != nullptr) manager_->removeNode(this);
}

unsigned char ZpBindableNode::priorityOf(int reason) {
  switch (reason) {
    case ZpBindingStackMgr::kRemoved:
      return 7;
    case ZpBindingStackMgr::kInitial:
      return 11;
    default:
      return ZpTransactionManager::kPostCascade;
  }
}

int ZpBindableNode::scheduleCallback() {
  // A callback already pending keeps the priority it was scheduled with, even if reason_ has
  // changed since.
  if (isCallbackPending()) return 1;
  state_ |= kCallbackPending;
  ZpSceneManager* const scene = getSceneMgr();
  uint32_t const status = schedule(scene != nullptr ? scene->getTransactionManager() : nullptr, priorityOf(reason_));
  if (failed(status)) {
    ZpLog::postTrace("Failed to schedule post-cascade callback!");
    return 0;
  }
  return 1;
}

bool ZpBindableNode::getIsBound() {
  if (getNodeData() == nullptr || getProto() == nullptr) return isBoundBit();
  return get<"isBound">().getValue(getNodeData(), getID<"isBound">());
}

void ZpBindableNode::sendIsBound() {
  if (getNodeData() == nullptr || getProto() == nullptr) return;
  SField<bool>& isBound = get<"isBound">();
  short const index = static_cast<short>(getID<"isBound">());
  bool const bound = isBoundBit();
  // Writing only on a difference keeps a repeated bind, or a bind undone before the callback runs,
  // from sending an event.
  if (isBound.getValue(getNodeData(), index) != bound) isBound.setValue(getNodeData(), index, bound);
}

void ZpBindableNode::setBoundBit(bool on, int reason) {
  state_ = on ? (state_ | kBound) : (state_ & ~kBound);
  // Stored before scheduling, since scheduleCallback derives the priority from it.
  reason_ = reason;
  if (setBindSeen_ != 0) {
    sendIsBound();
  } else {
    scheduleCallback();
  }
}

int ZpBindableNode::bind(int reason) {
  if (isInActiveSceneGraph() == 0) return 0;
  setBoundBit(true, reason);
  return 1;
}

void ZpBindableNode::unbind(int reason) {
  if (isInActiveSceneGraph() == 0) return;
  setBoundBit(false, reason);
}

uint32_t ZpBindableNode::run(unsigned char) {
  // When set_bind was seen, isBound was already handled inside the cascade and is not sent again
  // here.
  if (setBindSeen_ == 0) sendIsBound();
  state_ &= ~kCallbackPending;
  setBindSeen_ = 0;
  return 0x20000000u;
}

void ZpBindableNode::unref() {
  // A count below 2 means this call gives up the last reference. manager_ is cleared first so that
  // the destructor does not remove the node a second time.
  if (getRefCount() < 2 && manager_ != nullptr) {
    ZpBindingStackMgr* const manager = manager_;
    manager_ = nullptr;
    manager->removeNode(this);
  }
  ZpNodeClass::unref();
}

void ZpBindableNode::initialize(ZpSceneManager* sceneManager) {
  if (manager_ != nullptr || sceneManager == nullptr) return;
  manager_ = sceneManager->getBindingStackMgr();
  if (manager_ != nullptr && manager_->addNode(this) == 0) manager_ = nullptr;
}

uint32_t ZpBindableNode::eventInChanged(short index) {
  // Scheduled for every eventIn, so that run follows and resets setBindSeen_.
  scheduleCallback();
  if (index == static_cast<short>(getID<"set_bind">()) && isInActiveSceneGraph() != 0) {
    // Must precede the manager call, which reaches setBoundBit through bind. With A on top and B
    // receiving TRUE, A only schedules its FALSE, while B sends TRUE at once.
    setBindSeen_ = 1;
    bool const on = get<"set_bind">().getValue(getNodeData(), index);
    state_ = on ? (state_ | kBound) : (state_ & ~kBound);
    if (manager_ != nullptr) {
      if (on) {
        manager_->bindNode(this, 0);
      } else {
        manager_->unbindNode(this);
      }
    }
  }
  return ZpNodeClass::eventInChanged(index);
}

void ZpBindableNode::initialBindTraverse(ZpBindingStackMgr* manager) {
  // Offers the node only to the manager it is registered with, not to that of another scene.
  if (isInActiveSceneGraph() != 0 && manager != nullptr && manager == manager_) manager->addFirstBindable(this);
}

void ZpBindableNode::activateTraverse(uint32_t on) {
  if (on != 0) {
    // Counts activations rather than keeping a flag: a node activated twice and deactivated once
    // is still in the active graph, and leaves its stack only when the count reaches 0.
    ++activations_;
    return;
  }
  if (activations_ <= 0) return;
  --activations_;
  if (isInActiveSceneGraph() != 0) return;
  // Outside the graph unbind changes nothing: the node leaves its stack quietly and keeps
  // its bound bit.
  if (getIsBound() && manager_ != nullptr) manager_->unbindNode(this);
}

uint32_t ZpBindableNode::isInActiveSceneGraph() const { return activations_ > 0 ? 1 : 0; }
