#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ZpBox3f.h"
#include "ZpCollisionManager.h"

namespace nodetest {

// A collision manager for the nodes' collide overrides: a matrix stack and an avatar box
// as the real one keeps them, and geometry tests answered by the test. Without answers it
// reports no hit; the controller's side does nothing.
class RecordingCollisionManager : public ZpCollisionManager {
public:
  RecordingCollisionManager();

  // What the face-set and sphere tests answer, and the box test when set.
  std::function<uint32_t(ZpBox3f const&)> avatarHits;
  std::function<int32_t(KelFaceSet*)> faceSetHits;
  std::function<int32_t(float)> sphereHits;
  // Called at every push and pop of a Collision node.
  std::function<void(ZpNode*, bool)> collisionNodeMoved;
  // The eye of the pass, in the coordinates avatarToWorld takes to the world.
  ZptVec3f avatarPosition;

  // In the coordinates at the root of the traversal.
  void setAvatarBox(ZpBox3f const& box);
  int32_t getStackDepth() const { return static_cast<int32_t>(matrices_.size()); }
  ZpNode* getCollisionNode() const { return collisionNodes_.empty() ? nullptr : collisionNodes_.back(); }
  void setSweepMode(bool on) { sweepMode_ = on; }

  void setBaseMatrix(ZptMatrix const& parent) override { avatarToWorld_ = parent; }
  void setStartPose(Pose const&) override {}
  void setIntermediatePose(Pose const&) override {}
  void setDesiredPose(Pose const& pose) override { allowed_ = pose; }
  void setCollide(bool) override {}
  void setGravity(bool) override {}
  void setJumping(bool) override {}
  void computeAllowedMotion(ZpNode*, VbTime const&) override {}
  Pose const& getAllowedPose() const override { return allowed_; }
  bool isFalling() const override { return false; }
  float* getParamsA() override { return paramsA_; }
  float* getParamsB() override { return paramsB_; }
  void clearProximitySensors() override {}
  void setProximityTracker(ZpProximityTracker*) override {}

  bool isSweepMode() const override { return sweepMode_; }
  void pushMatrix(ZptMatrix const& m) override;
  void popMatrix() override;
  ZptMatrix const& getMatrix() const override;
  ZptMatrix const& getInverseMatrix() override;
  uint32_t avatarIntersectsBox(ZpBox3f const& box) override;
  void updateLocalAvatarBox() override;
  ZpBox3f const& getLocalAvatarBox() const override { return localAvatarBox_; }
  void avatarToWorld(ZptVec3f const& in, ZptVec3f& out) const override { out = avatarToWorld_.multVecMatrix(in); }
  // The root of the traversal is the world here.
  ZptVec3f const& getAvatarPosition() const override { return avatarPosition; }
  ZptMatrix getWorldToLocal() override { return getInverseMatrix(); }
  int32_t collideFaceSet(KelFaceSet* faceSet) override { return faceSetHits ? faceSetHits(faceSet) : 0; }
  int32_t collideSphere(float radius) override { return sphereHits ? sphereHits(radius) : 0; }
  void pushCollisionNode(ZpNode* node) override;
  void popCollisionNode() override;
  bool isProximitySensorTracked(ZpNode*) const override { return false; }
  void trackProximitySensor(ZpNode*) override {}
  void oweProximityInactive(ZpNode*) override {}

private:
  std::vector<ZpNode*> collisionNodes_;
  float paramsA_[2] = {0.25f, 0.9f};
  float paramsB_[2] = {0.7f, 0.1f};
  Pose allowed_;
  bool sweepMode_ = true;
  std::vector<ZptMatrix> matrices_;
  ZptMatrix identity_;
  ZptMatrix inverse_;
  bool inverseValid_ = false;
  ZpBox3f avatarBox_;
  ZpBox3f localAvatarBox_;
  bool localBoxValid_ = false;
  ZptMatrix avatarToWorld_;
};

}  // namespace nodetest
