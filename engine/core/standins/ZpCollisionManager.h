#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ZpBox3f.h"
#include "ZptMatrix.h"
#include "ZptVec3f.h"

class KelFaceSet;
class ZpNode;
class ZpSceneManager;

// Collision detection against the scene. Only what the scene manager needs is here so far:
// the two parameter pairs handed out through the browser interface and the ProximitySensor
// list dropped at reset; detection itself comes with the navigation work.
class ZpCollisionManager {
public:
  explicit ZpCollisionManager(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  ZpCollisionManager(ZpCollisionManager const&) = delete;
  ZpCollisionManager& operator=(ZpCollisionManager const&) = delete;

  float* getParamsA() { return paramsA_; }
  float* getParamsB() { return paramsB_; }
  // Forgets every tracked ProximitySensor (a world going away).
  void clearProximitySensors() {}
  ZpSceneManager* getSceneManager() const { return sceneManager_; }

  // Geometry below collides with the avatar only while the switch is non-zero.
  uint32_t collisionSwitch = 1;
  // Non-zero on a hit: a face set, or a sphere of radius at the local origin.
  int32_t collideFaceSet(KelFaceSet* faceSet) { return faceSetHits ? faceSetHits(faceSet) : 0; }
  int32_t collideSphere(float radius) { return sphereHits ? sphereHits(radius) : 0; }
  // Tests: the answers of the face-set and sphere tests, and of the box test when set.
  std::function<uint32_t(ZpBox3f const&)> avatarHits;
  std::function<int32_t(KelFaceSet*)> faceSetHits;
  std::function<int32_t(float)> sphereHits;

  // ---- what the grouping nodes use while colliding ----
  // The probe flag is set by the per-move step before its traversals.
  int32_t probe = 0;
  ZptVec3f probeStart;
  ZptVec3f probeEnd;

  // The matrix stack from the probe coordinates at the root of the traversal into the
  // coordinates of the node being collided.
  void pushMatrix(ZptMatrix const& m) {
    ZptMatrix const top = matrices_.empty() ? m : m * matrices_.back();
    matrices_.push_back(top);
    inverseValid_ = false;
    localBoxValid_ = false;
  }
  void popMatrix() {
    if (!matrices_.empty()) matrices_.pop_back();
    inverseValid_ = false;
    localBoxValid_ = false;
  }
  ZptMatrix const& getMatrix() const { return matrices_.empty() ? identity_ : matrices_.back(); }
  int32_t getStackDepth() const { return static_cast<int32_t>(matrices_.size()); }
  // Kept until the stack changes.
  ZptMatrix const& getInverseMatrix() {
    if (!inverseValid_) {
      inverse_ = getMatrix().inverse();
      inverseValid_ = true;
    }
    return inverse_;
  }
  // The avatar's box, kept in the probe coordinates.
  void setAvatarBox(ZpBox3f const& box) {
    avatarBox_ = box;
    localBoxValid_ = false;
  }
  ZpBox3f const& getAvatarBox() const { return avatarBox_; }
  // Non-zero when box (in the coordinates of the node collided), carried into the probe
  // coordinates, overlaps the avatar's box.
  uint32_t avatarIntersectsBox(ZpBox3f const& box) const {
    if (avatarHits) return avatarHits(box);
    if (box.isEmpty()) return 0;
    ZpBox3f probeBox = box;
    probeBox.transform(getMatrix());
    return probeBox.intersects(avatarBox_) ? 1 : 0;
  }
  // The avatar's box in the local coordinates, once per matrix change.
  void updateLocalAvatarBox() {
    if (localBoxValid_) return;
    localAvatarBox_ = avatarBox_;
    localAvatarBox_.transform(getInverseMatrix());
    localBoxValid_ = true;
  }
  ZpBox3f const& getLocalAvatarBox() const { return localAvatarBox_; }
  void setAvatarToWorld(ZptMatrix const& m) { avatarToWorld_ = m; }
  void avatarToWorld(ZptVec3f const& in, ZptVec3f& out) const { out = avatarToWorld_.multVecMatrix(in); }

  // ---- the innermost enclosing Collision node, whose collideTime a hit sets ----
  void pushCollisionNode(ZpNode* node) {
    collisionNodes_.push_back(node);
    if (collisionNodeMoved) collisionNodeMoved(node, true);
  }
  void popCollisionNode() {
    if (collisionNodes_.empty()) return;
    if (collisionNodeMoved) collisionNodeMoved(collisionNodes_.back(), false);
    collisionNodes_.pop_back();
  }
  ZpNode* getCollisionNode() const { return collisionNodes_.empty() ? nullptr : collisionNodes_.back(); }
  // Tests: called at every push and pop.
  std::function<void(ZpNode*, bool)> collisionNodeMoved;

private:
  std::vector<ZpNode*> collisionNodes_;
  ZpSceneManager* sceneManager_;
  float paramsA_[2] = {0.25f, 0.9f};
  float paramsB_[2] = {0.7f, 0.1f};

  std::vector<ZptMatrix> matrices_;
  ZptMatrix identity_;
  ZptMatrix inverse_;
  bool inverseValid_ = false;
  ZpBox3f avatarBox_;
  ZpBox3f localAvatarBox_;
  bool localBoxValid_ = false;
  ZptMatrix avatarToWorld_;
};
