/*
 * Keeps one of the `level` nodes in use, chosen by the viewer's distance. The draw, pick and event
 * walks each call selectLevel with their own camera and matrix, and the choice they share is
 * current_, with the activation following it. A change of the `level` list takes three steps:
 * eventInAboutToChange saves the old list, eventInChanged schedules one callback, and run moves
 * the activation to the new list after the cascade. Until then getChildren answers with the saved
 * list, while levels gives the present one.
 */
#include "ZpLOD.h"

#include <algorithm>
#include <vector>

#include "ZpEventHandler.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickCamera.h"
#include "ZpPickManager.h"
#include "ZpPickRenderer.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerLOD{"createZpLOD", &ZpLOD::create};

// Share of a band's width the viewer must pass a range by before the level changes.
constexpr float kHysteresis = 0.001f;

}  // namespace

ZpLOD::~ZpLOD() {
  // The snapshot holds nodes whose holder entries name it: it goes while the node lives.
  snapshot_.reset();
}

ZpNode* const* ZpLOD::levels(int32_t& count) {
  count = 0;
  ZpNode* const* values = get<"level">().getValues(getNodeData(), static_cast<short>(getID<"level">()), 0, &count);
  if (values == nullptr) count = 0;
  return values;
}

// The position may have been chosen from the saved list, which can be longer than the present one,
// so it is checked against the present count here.
ZpNode* ZpLOD::drawnLevel(int32_t position) {
  if (position < 0) return nullptr;
  int32_t count = 0;
  ZpNode* const* values = levels(count);
  return position < count ? values[position] : nullptr;
}

ZpNode* const* ZpLOD::getChildren(int32_t& count) {
  if (snapshot_ && snapshot_->getNum() > 0) {
    count = snapshot_->getNum();
    return snapshot_->getLocalValues();
  }
  return levels(count);
}

int32_t ZpLOD::selectLevel(ZpPickCamera const* camera, ZptMatrix const& localToWorld) {
  int32_t n = 0;
  ZpNode* const* children = getChildren(n);
  int32_t const c = current_;
  int32_t result = c;
  if (camera != nullptr) {
    ZpNodeData* const data = getNodeData();
    // The viewer is brought into this node's own coordinates, where `center` and `range` are
    // given. Distances are compared as squares, which spares the square root.
    ZptVec3f const viewer = localToWorld.inverse().multVecMatrix(camera->getPosition());
    ZptVec3f const offset = viewer - get<"center">().getValue(data, static_cast<short>(getID<"center">()));
    float const d2 = offset.dot(offset);
    int32_t m = 0;
    float const* r = get<"range">().getValues(data, static_cast<short>(getID<"range">()), 0, &m);
    if (r == nullptr) m = 0;
    if (m > 0) {
      // Levels and ranges both bound the choice. Two ranges with five levels give limit 2, so
      // distance picks positions 0 to 2; three ranges with two levels give limit 1. With no levels
      // limit is -1, the loop does not run and the result is -1.
      int32_t const limit = std::min(m, n - 1);
      int32_t i = 0;
      for (; i < limit; ++i) {
        if (d2 >= r[i] * r[i]) continue;
        // i is now the first range that the viewer is within. The test on i + 1 also keeps the
        // code below from reading past the ranges in use.
        if (i >= c || i + 1 >= limit) {
          // Back to a finer level only well inside the boundary.
          if (i > c && i > 0) {
            // This is the move outward, to a position above the current one. With ranges 10, 20
            // and 30 and current_ 0, t is 10.01: at distance 10.005 the choice falls back to 0, at
            // 10.02 it becomes 1.
            float const t = r[i - 1] + kHysteresis * (r[i] - r[i - 1]);
            if (d2 < t * t) --i;
          }
          break;
        }
        // On to a coarser level only well beyond the boundary.
        float const t = r[i] - kHysteresis * (r[i + 1] - r[i]);
        // This is the move inward. With the same ranges and current_ 1, t is 9.99: at distance
        // 9.98 the loop stops at 0, at 9.995 it goes on and stays with 1.
        if (d2 < t * t) break;
      }
      result = std::min(i, n - 1);
    } else {
      // Without ranges the distance plays no part and loadLevel_ decides, cut to the last level,
      // or to -1 when there are none.
      result = std::min(loadLevel_, n - 1);
    }
  }
  if (result >= n) result = n - 1;
  // While the node is inactive only current_ is updated, and activateTraverse uses it later.
  // During a list change children is the saved list, whose nodes still hold the activation.
  if (isInActiveSceneGraph() != 0 && result != c) {
    if (c >= 0 && c < n && children[c] != nullptr) children[c]->activateTraverse(0);
    if (result >= 0 && children[result] != nullptr) children[result]->activateTraverse(1);
  }
  current_ = result;
  return result;
}

void ZpLOD::renderTraverse(ZpRenderer* renderer) {
  WalkGuard guard(this, kRenderWalk);
  if (!guard) return;
  uint32_t savedMask = 0;
  if (isCulled(renderer, savedMask)) return;
  int32_t const selected = selectLevel(renderer->getCamera(), renderer->getCurrentMatrix());
  int32_t count = 0;
  ZpNode* const* values = levels(count);
  // Passing the same position as first and last draws that one level.
  if (selected >= 0 && selected < count) renderChildren(renderer, values, selected, selected);
  // The mask that isCulled handed out is put back, so that the one used for this level does not
  // carry over to what is drawn next.
  renderer->clipMask = savedMask;
}

void ZpLOD::preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) {
  WalkGuard guard(this, kPreRenderWalk);
  if (!guard || (getKidType() & kinds) == 0) return;
  if (ZpNode* level = drawnLevel(selectLevel(renderer->getCamera(), renderer->getCurrentMatrix())))
    level->preRenderTraverse(renderer, kinds);
}

void ZpLOD::postRenderTraverse() {
  WalkGuard guard(this, kPostRenderWalk);
  if (!guard) return;
  ZpSceneManager* const manager = getSceneMgr();
  ZpRenderer* const renderer = manager != nullptr ? manager->getRenderer() : nullptr;
  if (renderer == nullptr) return;
  if (ZpNode* level = drawnLevel(selectLevel(renderer->getCamera(), renderer->getCurrentMatrix())))
    level->postRenderTraverse();
}

void ZpLOD::pick(ZpPickManager* manager) {
  WalkGuard guard(this, kPickWalk);
  if (!guard) return;
  ZpBox3f const& box = manager->isCollisionPick() != 0 ? getColBox() : getBBox();
  if (manager->intersect(box) == 0) return;
  manager->pushGroupingNode(this, 0);
  if (ZpNode* level = drawnLevel(selectLevel(manager->getCamera(), manager->getModelMatrix()))) level->pick(manager);
  manager->popGroupingNode(this);
}

void ZpLOD::handleEvent(ZpEventHandler* handler) {
  WalkGuard guard(this, kEventWalk);
  if (!guard || handler->isConsumed()) return;
  ZpPickRenderer* const renderer = handler->getRenderer();
  // Without a renderer there is no camera, and the event goes to the level chosen last.
  int32_t const selected =
      selectLevel(renderer != nullptr ? renderer->getPickCamera() : nullptr, handler->getMatrix());
  int32_t count = 0;
  ZpNode* const* values = levels(count);
  if (selected < 0 || selected >= count) return;
  handler->pushPath(this, 0);
  dispatchEventToChildren(handler, values, selected, selected);
  handler->popPath(this);
}

void ZpLOD::collide(ZpCollisionManager* manager) {
  WalkGuard guard(this, kCollideWalk);
  if (!guard) return;
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  if (count > 0) collideChildren(manager, children, 0, 0);
}

void ZpLOD::activateTraverse(uint32_t on) {
  WalkGuard guard(this, kActivateWalk);
  if (!guard) return;
  if (!countActivation(on)) return;
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  // Before the first choice current_ is -1 and nothing is activated here; selectLevel then does
  // it.
  if (current_ >= 0 && current_ < count && children[current_] != nullptr)
    children[current_]->activateTraverse(on != 0 ? 1 : 0);
}

void ZpLOD::initialize(ZpSceneManager* sceneManager) {
  int32_t count = 0;
  // The count is not used: the call brings `level` up to date from its route before the base class
  // initialises.
  levels(count);
  ZpBoundedGroup::initialize(sceneManager);
}

void ZpLOD::eventInAboutToChange(short index) {
  if (index != static_cast<short>(getID<"level">())) return;
  if (!snapshot_) snapshot_ = std::make_unique<AuditedMFNode>();
  // Several changes in one cascade keep the first saved list, because its nodes are the ones that
  // hold the activation.
  if (snapshot_->getNum() > 0) return;
  int32_t count = 0;
  ZpNode* const* values = levels(count);
  if (count > 0) snapshot_->setLocalValues(0, count, values);
}

uint32_t ZpLOD::eventInChanged(short index) {
  // One callback serves the whole cascade, so later events do not schedule another.
  if (index == static_cast<short>(getID<"level">()) && !isScheduled()) {
    ZpSceneManager* manager = getSceneMgr();
    uint32_t const status = schedule(manager != nullptr ? manager->getTransactionManager() : nullptr);
    if ((status & 0x80000000u) != 0) ZpLog::postError(kScheduleFailed, "Failed to schedule post-cascade callback!");
  }
  return 1;
}

uint32_t ZpLOD::run(unsigned char) {
  int32_t oldCount = 0;
  ZpNode* const* oldList = snapshot_ ? snapshot_->getLocalValues() : nullptr;
  if (oldList != nullptr) oldCount = snapshot_->getNum();
  int32_t newCount = 0;
  ZpNode* const* newList = levels(newCount);
  if (current_ >= 0 && isInActiveSceneGraph() != 0) {
    // The new node is activated before the old one is let go, so a node at this position in both
    // lists is not switched off in between.
    if (current_ < newCount && newList[current_] != nullptr) newList[current_]->activateTraverse(1);
    if (current_ < oldCount && oldList[current_] != nullptr) oldList[current_]->activateTraverse(0);
  }
  // If the new list is too short for current_, the next walk with a camera chooses afresh.
  if (current_ >= newCount) current_ = -1;
  // Emptying the saved list makes getChildren answer with the new one and lets the next change
  // save again.
  if (snapshot_) snapshot_->setLocalNum(0, snapshot_.get());
  nodeChanged(ZpNode::eventChange, this);
  if (ZpSceneManager* manager = getSceneMgr()) manager->requestRedraw(0);
  return 0x20000000u;
}
