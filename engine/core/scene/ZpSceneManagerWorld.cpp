// ZpSceneManager's side of worlds: installing and replacing them, reset, DEF names and
// waiting for a world.
#include <algorithm>
#include <vector>

#include "AuditedSFNode.h"
#include "MFNode.h"
#include "VbNameEntry.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpCallDeadline.h"
#include "ZpCollisionManager.h"
#include "ZpGroup.h"
#include "ZpLog.h"
#include "ZpLoopTimer.h"
#include "ZpNavController.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpNodeHeap.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpSearchMgr.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

// The queued half of replaceWorld: holds the new root Group until it runs or is dropped.
class ZpSceneManager::ReplaceTransaction : public ZpTransaction {
public:
  ReplaceTransaction(ZpSceneManager* sceneManager, VbString const& url, ZpNode* group)
      : sceneManager_(sceneManager), url_(url), group_(group) {
    group_->ref();
  }
  ~ReplaceTransaction() override { group_->unref(); }
  uint32_t execute() override {
    sceneManager_->installWorld(url_, group_);
    return ZP_SUCCESS;
  }

private:
  ZpSceneManager* sceneManager_;
  VbString url_;
  ZpNode* group_;
};

namespace {

MFNode* childrenOf(ZpNode* group, unsigned short& index) {
  ZpNodeData* const data = group->getNodeData();
  index = data != nullptr ? data->getFieldIndex(VbString("children"), 0, 0) : 0xFFFF;
  ZpField* const field = index != 0xFFFF ? data->getField(static_cast<int>(index)) : nullptr;
  return field != nullptr && field->getType() == ZpField::MFNode ? static_cast<MFNode*>(field) : nullptr;
}

}  // namespace

ZpNode* ZpSceneManager::makeGroup(ZpNode* const* nodes, int32_t count) {
  ZpNode* const group = createNode("Group");
  if (group == nullptr) {
    ZpLog::postError(0xc0000000u, "ZpSceneManager: \"Group\" is not a built-in type; no world root can be made");
    return nullptr;
  }
  group->ref();
  for (int32_t i = 0; nodes != nullptr && i < count; ++i) {
    // A script call's deadline ends the gathering; no part of a world is installed.
    if (ZpCallDeadline::passed()) {
      group->unref();
      return nullptr;
    }
    appendToRoot(group, nodes[i]);
  }
  return group;
}

void ZpSceneManager::appendToRoot(ZpNode* group, ZpNode* node) {
  if (node == nullptr) return;
  if (auto* real = dynamic_cast<ZpGroup*>(group)) {
    real->addChild(node);
    return;
  }
  // A stand-in type in place of the built-in Group: its children field directly.
  unsigned short index = 0;
  if (MFNode* const children = childrenOf(group, index)) {
    children->set1LocalValue(children->getNum(), node, group);
    group->getNodeData()->setSpecified(index, 0);
  }
}

void ZpSceneManager::setRoot(ZpNode* root) {
  std::lock_guard<std::recursive_mutex> lock(sceneLock_);
  if (root != nullptr) root->ref();
  if (root_ != nullptr) root_->unref();
  root_ = root;
}

void ZpSceneManager::bindInitialNodes() {
  bindingStacks_->setInitialBinding(1);
  root_->initialBindTraverse(bindingStacks_);
  bindingStacks_->setInitialBinding(0);
  bindingStacks_->bindInitialNodes();
}

uint32_t ZpSceneManager::installFetchedWorld(VbString const& url, ZpNode* const* nodes, int32_t count, VbDict* defs) {
  worldGate_.close();
  worldGate_.setExpected(true);
  ZpNode* const group = makeGroup(nullptr, 0);
  if (group == nullptr) return 0;
  bool const replacing = root_ != nullptr;

  if (defs != nullptr) {
    // The holders move over: the scene deletes them at its next reset.
    defs->applyToAll(
        [](uintptr_t key, void* value, void* target) {
          auto* names = static_cast<VbDict*>(target);
          void* old = nullptr;
          if (names->find(key, old)) delete static_cast<ZpField*>(old);
          names->enter(key, value);
        },
        &defNames_);
    defs->clear();
  }

  for (int32_t i = 0; nodes != nullptr && i < count; ++i) {
    if (nodes[i] == nullptr) continue;
    appendToRoot(group, nodes[i]);
    nodes[i]->initializeTraverse(this);
  }

  setRoot(group);
  group->unref();
  root_->activateTraverse(1);
  navController_->sceneLoaded();
  bindInitialNodes();
  jumpToViewpointOf(url);

  worldGate_.open();
  requestRedraw(0);
  navController_->enableInput();
  // The world this one replaced went with its root: its memory goes back to the system.
  if (replacing) {
    if (ZpRenderer* const renderer = getRenderer()) renderer->dropUnusedTextures();
    ZpNodeHeap::returnFreeMemory();
  }
  return 1;
}

void ZpSceneManager::installWorld(VbString const& url, ZpNode* group) {
  // The new world was built before the old one goes: its own reference loops stay.
  reset(group);
  addBaseURL(url);
  if (group == nullptr) return;
  group->ref();
  // A root still waiting for its type is built now; the node built takes its place.
  ZpNode* const built = group->buildTraverse(this, nullptr);
  setRoot(built != nullptr ? built : group);
  group->unref();
  // The root was initialised when it was made, before it held the world, so its walk
  // would stop at once: the world's nodes are initialised one by one.
  unsigned short index = 0;
  if (MFNode* const children = childrenOf(root_, index)) {
    for (int32_t i = 0; i < children->getNum(); ++i) {
      if (ZpNode* const child = children->get1LocalValue(i)) child->initializeTraverse(this);
    }
  }
  root_->initializeTraverse(this);
  root_->activateTraverse(1);
  navController_->sceneLoaded();
  bindInitialNodes();
  worldGate_.open();
  requestRedraw(0);
}

void ZpSceneManager::replaceWorld(ZpNode** nodes, int32_t count) {
  ZpLog::postTrace("===== ZpSceneManager::replaceWorld()...  (numNodes %d)", static_cast<int>(count));
  // With no current base (an invalid index was set) the new world has no URL of its own.
  VbString const url = baseURLs_.getURL(baseURLs_.getCurrent());
  ZpNode* const group = makeGroup(nodes, count < 0 ? 0 : count);
  if (group == nullptr) return;
  worldGate_.setExpected(true);
  auto* transaction = new ReplaceTransaction(this, url, group);
  group->unref();
  transaction->ref();
  if (transactionManager_ != nullptr)
    transactionManager_->submitTransaction(transaction, 0, ZpTransactionManager::kRender);
  transaction->unref();
}

void ZpSceneManager::reset(ZpNode* keep) {
  {
    std::lock_guard<std::recursive_mutex> lock(sceneLock_);
    deleteDictEntries(&defNames_);
    if (root_ != nullptr) {
      root_->activateTraverse(0);
      root_->unref();
      root_ = nullptr;
    }
    loopTimer_->clear(keep);
    removeTimersOutside(keep);
    redrawPending_.store(false);
    nearLimit_ = 0.0f;
    farLimit_ = 0.0f;
    loadFigure_ = 0.0f;
    worldGate_.close();
    collisionManager_->clearProximitySensors();
    navController_->resetScene();
  }
  addedNames_.clear();
  clearObservers();
  baseURLs_.keepFirst();
  // The old world's memory goes back to the system, not only to the next world.
  if (ZpRenderer* const renderer = getRenderer()) renderer->dropUnusedTextures();
  ZpNodeHeap::returnFreeMemory();
}

void ZpSceneManager::removeTimersOutside(ZpNode* keep) {
  ZpTimeManager* const time = getTimeManager();
  if (time == nullptr) return;
  std::vector<ZpNode*> timers = time->getActiveNodes();
  std::vector<ZpNode*> const waiting = time->getWaitingNodes();
  timers.insert(timers.end(), waiting.begin(), waiting.end());
  // Held until all are out: a timer let go may take others with it.
  for (ZpNode* node : timers) node->ref();
  for (ZpNode* node : timers)
    if (keep == nullptr || node->findRoot(keep) == 0) time->removeTimer(node);
  for (ZpNode* node : timers) node->unref();
}

uint32_t ZpSceneManager::run(void* data) { return worldFetched(static_cast<ZpFetchVrml*>(data)); }

void ZpSceneManager::jumpToViewpointOf(VbString const& url) {
  int32_t const hash = url.find('#');
  if (hash < 0) return;
  // Everything after the first '#', further '#' included, is the name.
  VbString const name = url.getSubString(hash + 1);
  ZpNode* const node = getNode(name);
  ZpBindableNode* const viewpoint = ZpBindingStackMgr::asKind(node, ZpBindingStackMgr::kViewpoint);
  if (node == nullptr) {
    ZpLog::postWarn(0x80000584u, "Viewpoint node named '%s' not found", name.getString());
  } else if (viewpoint == nullptr) {
    ZpLog::postWarn(0x80000583u, "Anchor tried to jump to non-Viewpoint node named %s", name.getString());
  } else {
    bindingStacks_->bindNode(viewpoint, 0);
  }
}

// DEF names.

ZpNode* ZpSceneManager::getNode(VbString const& name) {
  void* record = nullptr;
  if (!defNames_.find(VbNameEntry::insert(name.getString(), name.getLength()), record)) return nullptr;
  return static_cast<AuditedSFNode*>(record)->getLocalValue();
}

uint32_t ZpSceneManager::addDefName(VbNameEntry const* key, AuditedSFNode* record) {
  return addedNames_.enter(key, record) ? 1 : 0;
}

ZpNode* ZpSceneManager::findNodeByDefName(VbString const& name) {
  ZpNode* const root = root_;
  if (root == nullptr) return nullptr;
  ZpSearchMgr search(name);
  root->ref();
  root->searchForDefName(&search);
  root->unref();
  return search.getFoundNode();
}

// Waiting for the world.

uint32_t ZpSceneManager::waitForWorld(uint32_t ms, uint32_t once) {
  // The world is installed by the transaction thread, so it must never wait for it.
  if (transactionManager_ != nullptr && transactionManager_->isCurrentThreadActive()) ms = 0;

  if (once != 0) {
    if (worldGate_.wait(ms) != ZpWorldGate::kPassed) return ZP_WORLD_NOT_BUILT;
  } else {
    if (ms == 0) return ZP_WORLD_NOT_BUILT;
    for (;;) {
      uint32_t const step = std::min(ms, worldWaitStep_.load());
      ZpWorldGate::Wait const result = worldGate_.wait(step);
      if (result == ZpWorldGate::kPassed) break;
      if (ms != kWaitForever) ms -= step;
      if (!worldGate_.isExpected()) return ZP_FAILURE;
      if (ms == 0) return ZP_WORLD_NOT_BUILT;
    }
  }
  return worldGate_.isExpected() ? ZP_SUCCESS : ZP_FAILURE;
}

void ZpSceneManager::setWorldExpected(uint32_t expected) { worldGate_.setExpected(expected != 0); }
