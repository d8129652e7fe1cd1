/*
 * Takes a group's own matrix through each traversal. A change to a field the matrix depends on
 * marks it stale in eventInChanged, and the next traversal or getter that goes through
 * updateMatrix has the subclass rebuild it in buildMatrix. The boxes are derived from the matrix,
 * so a rebuild drops them too and updateBox works them out again on demand. Drawing goes through
 * matrix_; picks, events and collision go through pickMatrix_.
 */
#include "ZpMatrixGroup.h"

#include "ZpCollisionManager.h"
#include "ZpEventHandler.h"
#include "ZpNodeAtWork.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

void ZpMatrixGroup::updateMatrix() {
  if (matrixValid_) return;
  // The overrides of buildMatrix write this flag when they meet a non-positive scale and leave it
  // alone otherwise, so each rebuild has to start from false.
  degenerate_ = false;
  buildMatrix();
  matrixValid_ = true;
  // Boxes are in the parent's coordinates: a given one too follows the new matrix.
  boxValid_ = false;
  colBoxValid_ = false;
}

ZptMatrix const& ZpMatrixGroup::getMatrix() {
  updateMatrix();
  return matrix_;
}

ZptMatrix const& ZpMatrixGroup::getPickMatrix() {
  updateMatrix();
  return pickMatrix_;
}

bool ZpMatrixGroup::isDegenerate() {
  updateMatrix();
  return degenerate_;
}

void ZpMatrixGroup::updateBox(bool collision) {
  // Has to come before the flag is read: a rebuild clears both box flags, and testing first could
  // hand back a box placed by the old matrix.
  updateMatrix();
  bool& valid = collision ? colBoxValid_ : boxValid_;
  if (valid) return;
  WalkGuard guard(this, collision ? kColBoxWalk : kBoxWalk);
  // A refused walk leaves the flag unset, so a later call tries again.
  if (!guard) return;
  ZpBox3f& box = collision ? colBox_ : bbox_;
  computeLocalBox(box, collision);
  box.transform(matrix_);
  valid = true;
}

void ZpMatrixGroup::renderTraverse(ZpRenderer* renderer) {
  WalkGuard guard(this, kRenderWalk);
  if (!guard) return;
  updateMatrix();
  if (degenerate_) return;
  uint32_t savedMask = 0;
  if (isCulled(renderer, savedMask)) return;
  renderChildrenIn(renderer, matrix_);
  // Puts back the mask for whatever is drawn after this group, which must not inherit the one
  // narrowed for this subtree.
  renderer->clipMask = savedMask;
}

void ZpMatrixGroup::preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) {
  WalkGuard guard(this, kPreRenderWalk);
  if (!guard) return;
  // Leaving here keeps transformChanged_ set, so the change is still reported by a later pass that
  // does go down.
  if ((getKidType() & kinds) == 0) return;
  updateMatrix();
  uint32_t const savedMask = renderer->clipMask;
  if (savedMask != 0) {
    // Only narrows the mask: the pre-render pass never skips a subtree.
    uint32_t mask = savedMask;
    // Tested before the push below, because the box is in the parent's coordinates. A box wholly
    // outside leaves the mask as it was.
    if (getBBox().isOutsideView(renderer->getModelViewProjectionMatrix(), mask) == 0) renderer->clipMask = mask;
  }
  renderer->pushMatrixNoLoad(matrix_);
  int32_t const savedChanged = renderer->transformChanged;
  // Raised for the subtree but not lowered: a change above this group still reaches the children
  // when its own matrix is unchanged. The saved value goes back afterwards, so siblings don't see
  // this group's change.
  if (transformChanged_) renderer->transformChanged = 1;
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  for (int32_t i = 0; i < count; ++i) {
    if (children[i] == nullptr) continue;
    ZpNodeAtWork const atWork(children[i]);
    children[i]->preRenderTraverse(renderer, kinds);
  }
  transformChanged_ = false;
  renderer->transformChanged = savedChanged;
  renderer->clipMask = savedMask;
  renderer->popMatrixNoLoad();
}

void ZpMatrixGroup::postRenderTraverse() {
  WalkGuard guard(this, kPostRenderWalk);
  if (!guard) return;
  updateMatrix();
  if (degenerate_) return;
  ZpSceneManager* const manager = getSceneMgr();
  // With no renderer the children are still walked, just without a matrix; push and pop hang on
  // the same test and so stay paired.
  ZpRenderer* const renderer = manager != nullptr ? manager->getRenderer() : nullptr;
  if (renderer != nullptr) renderer->pushMatrix(matrix_);
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  for (int32_t i = 0; i < count; ++i)
    if (children[i] != nullptr) children[i]->postRenderTraverse();
  if (renderer != nullptr) renderer->popMatrix();
}

void ZpMatrixGroup::pick(ZpPickManager* manager) {
  WalkGuard guard(this, kPickWalk);
  if (!guard) return;
  updateMatrix();
  if (degenerate_) return;
  // The box is in the parent's coordinates, so it is tested before the pick matrix is applied for
  // the children.
  ZpBox3f const& box = manager->isCollisionPick() != 0 ? getColBox() : getBBox();
  if (manager->intersect(box) == 0) return;
  pickChildrenIn(manager, pickMatrix_);
}

void ZpMatrixGroup::handleEvent(ZpEventHandler* handler) {
  WalkGuard guard(this, kEventWalk);
  if (!guard) return;
  if (handler->isConsumed()) return;
  updateMatrix();
  dispatchEventIn(handler, pickMatrix_);
}

void ZpMatrixGroup::collide(ZpCollisionManager* manager) {
  WalkGuard guard(this, kCollideWalk);
  if (!guard) return;
  updateMatrix();
  if (degenerate_) return;
  if (manager->avatarIntersectsBox(getColBox()) == 0) return;
  collideChildrenIn(manager, pickMatrix_);
}

uint32_t ZpMatrixGroup::modifyMatrix(ZptMatrix& matrix) {
  updateMatrix();
  // The group's matrix goes on the left; matrix products do not commute, so the order matters.
  matrix = pickMatrix_ * matrix;
  return 1;
}

uint32_t ZpMatrixGroup::eventInChanged(short index) {
  if (!isMatrixField(index)) return ZpGroup::eventInChanged(index);
  // Marking instead of rebuilding lets several field changes between two traversals cost one
  // rebuild. The mark is set before nodeChanged, so anything that asks for the matrix from then on
  // gets the new one.
  matrixValid_ = false;
  degenerate_ = false;
  transformChanged_ = true;
  nodeChanged(ZpNode::eventChange | ZpNode::kindsKept, this);
  requestRedraw();
  return 1;
}
