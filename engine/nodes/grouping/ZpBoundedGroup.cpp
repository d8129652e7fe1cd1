#include "ZpBoundedGroup.h"

#include "ZpCollisionManager.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"

void ZpBoundedGroup::invalidateBoxes() {
  if (fixedBox_) return;
  boxValid_ = false;
  colBoxValid_ = false;
}

void ZpBoundedGroup::initialize(ZpSceneManager*) {
  ZptVec3f const& size = bboxSize();
  fixedBox_ = size[0] > 0.0f && size[1] > 0.0f && size[2] > 0.0f;
  if (fixedBox_) {
    boxValid_ = false;
    colBoxValid_ = false;
  }
}

void ZpBoundedGroup::computeLocalBox(ZpBox3f& box, bool collision) {
  box.makeEmpty();
  if (fixedBox_) {
    ZptVec3f const centre = bboxCenter();
    ZptVec3f const half = bboxSize() * kGivenBoxFactor;
    box.extend(centre + half);
    box.extend(centre - half);
    return;
  }
  forEachChild([&](ZpNode* child) {
    if (collision) child->extendColBox(box);
    else child->extendBBox(box);
  });
}

void ZpBoundedGroup::updateBox(bool collision) {
  bool& valid = collision ? colBoxValid_ : boxValid_;
  if (valid) return;
  WalkGuard guard(this, collision ? kColBoxWalk : kBoxWalk);
  if (!guard) return;
  computeLocalBox(collision ? colBox_ : bbox_, collision);
  valid = true;
}

void ZpBoundedGroup::extendBBox(ZpBox3f& box) { box.extend(getBBox()); }

ZpBox3f const& ZpBoundedGroup::getBBox() {
  updateBox(false);
  return bbox_;
}

void ZpBoundedGroup::extendColBox(ZpBox3f& box) { box.extend(getColBox()); }

ZpBox3f const& ZpBoundedGroup::getColBox() {
  updateBox(true);
  return colBox_;
}

void ZpBoundedGroup::pick(ZpPickManager* manager) {
  ZpBox3f const& box = manager->isCollisionPick() != 0 ? getColBox() : getBBox();
  if (manager->intersect(box) != 0) pickChildren(manager);
}

void ZpBoundedGroup::collide(ZpCollisionManager* manager) {
  if (manager->avatarIntersectsBox(getColBox()) != 0) ZpChildrenNode::collide(manager);
}

ZpNode* const* ZpBoundedGroup::getChildren(int32_t& count) {
  count = 0;
  return nullptr;
}

void ZpBoundedGroup::nodeChanged(uint32_t change, ZpNode* node) {
  // Boxes found already out of date here are so above too: the change that put them out
  // of date went all the way up, and no box above is worked out again without these. What
  // leaves the kinds below as they were has nothing more to tell the nodes above; an
  // animated world moves hundreds of Transforms, each twice, at every step.
  bool const told = !boxValid_ && !colBoxValid_ && !fixedBox_ && (change & kindsKept) != 0;
  invalidateBoxes();
  if (told) return;
  ZpChildrenNode::nodeChanged(change, node);
}

bool ZpBoundedGroup::isCulled(ZpRenderer* renderer, uint32_t& savedMask) {
  savedMask = renderer->clipMask;
  if (savedMask == 0) return false;
  uint32_t mask = savedMask;
  if (getBBox().isOutsideView(renderer->getModelViewProjectionMatrix(), mask) != 0) return true;
  renderer->clipMask = mask;
  return false;
}
