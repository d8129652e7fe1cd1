/*
 * Keeps a stack of accumulated matrices and works out the inverse and the local avatar box from it
 * on demand. A push or pop marks both as stale, a new avatar box just the local one.
 * getLocalAvatarBox does not refresh anything, so updateLocalAvatarBox has to be called first.
 */
#include "RecordingCollisionManager.h"

namespace nodetest {

RecordingCollisionManager::RecordingCollisionManager() = default;

void RecordingCollisionManager::setAvatarBox(ZpBox3f const& box) {
  avatarBox_ = box;
  localBoxValid_ = false;
}

void RecordingCollisionManager::pushMatrix(ZptMatrix const& m) {
  // Each entry holds the whole product, so a pop restores the earlier matrix exactly: after
  // pushing a and then b, the top is b * a.
  ZptMatrix const top = matrices_.empty() ? m : m * matrices_.back();
  matrices_.push_back(top);
  inverseValid_ = false;
  localBoxValid_ = false;
}

void RecordingCollisionManager::popMatrix() {
  if (!matrices_.empty()) matrices_.pop_back();
  inverseValid_ = false;
  localBoxValid_ = false;
}

ZptMatrix const& RecordingCollisionManager::getMatrix() const {
  return matrices_.empty() ? identity_ : matrices_.back();
}

ZptMatrix const& RecordingCollisionManager::getInverseMatrix() {
  if (!inverseValid_) {
    inverse_ = getMatrix().inverse();
    inverseValid_ = true;
  }
  return inverse_;
}

uint32_t RecordingCollisionManager::avatarIntersectsBox(ZpBox3f const& box) {
  // The test's answer wins, even for an empty box.
  if (avatarHits) return avatarHits(box);
  if (box.isEmpty()) return 0;
  ZpBox3f probeBox = box;
  // The box comes in local coordinates and the avatar box in those of the root, so the box is
  // moved to the root first.
  probeBox.transform(getMatrix());
  return probeBox.intersects(avatarBox_) ? 1 : 0;
}

void RecordingCollisionManager::updateLocalAvatarBox() {
  if (localBoxValid_) return;
  localAvatarBox_ = avatarBox_;
  localAvatarBox_.transform(getInverseMatrix());
  localBoxValid_ = true;
}

void RecordingCollisionManager::pushCollisionNode(ZpNode* node) {
  collisionNodes_.push_back(node);
  if (collisionNodeMoved) collisionNodeMoved(node, true);
}

void RecordingCollisionManager::popCollisionNode() {
  if (collisionNodes_.empty()) return;
  // Called before the removal, so the callback finds the node on top of the stack, as it does
  // after a push.
  if (collisionNodeMoved) collisionNodeMoved(collisionNodes_.back(), false);
  collisionNodes_.pop_back();
}

}  // namespace nodetest
