#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VbTime.h"
#include "ZpBox3f.h"
#include "ZpCollisionManager.h"
#include "ZptMatrix.h"
#include "ZptVec3f.h"

class KelView;
class ZpSceneManager;

// The scene's collision manager. Each step runs the scene's collide traversal up to three
// times against a box around the volume the avatar sweeps: along the horizontal motion,
// along the wall that stopped it, and up or down to find ground, steps and ceilings. Each
// pass maps its box to the unit box, which is what the nodes meet.
class ZpSceneCollisionManager final : public ZpCollisionManager {
public:
  ZpSceneCollisionManager();
  ~ZpSceneCollisionManager() override;

  void setBaseMatrix(ZptMatrix const& parent) override;
  void setStartPose(Pose const& pose) override { start_ = pose; }
  void setIntermediatePose(Pose const& pose) override { mid_ = pose; }
  void setDesiredPose(Pose const& pose) override { desired_ = pose; }
  void setCollide(bool on) override { collide_ = on; }
  void setGravity(bool on) override { gravity_ = on; }
  void setJumping(bool on) override { jumping_ = on; }
  void computeAllowedMotion(ZpNode* root, VbTime const& time) override;
  Pose const& getAllowedPose() const override { return allowed_; }
  bool isFalling() const override { return falling_; }
  float* getParamsA() override { return paramsA_; }
  float* getParamsB() override { return paramsB_; }
  void clearProximitySensors() override;
  void setProximityTracker(ZpProximityTracker* tracker) override;

  bool isSweepMode() const override { return sweepMode_; }
  void pushMatrix(ZptMatrix const& m) override;
  void popMatrix() override;
  ZptMatrix const& getMatrix() const override { return matrices_[top_]; }
  ZptMatrix const& getInverseMatrix() override;
  uint32_t avatarIntersectsBox(ZpBox3f const& box) override;
  void updateLocalAvatarBox() override;
  ZpBox3f const& getLocalAvatarBox() const override { return localAvatarBox_; }
  void avatarToWorld(ZptVec3f const& in, ZptVec3f& out) const override;
  ZptVec3f const& getAvatarPosition() const override { return eye_; }
  ZptMatrix getWorldToLocal() override;
  int32_t collideFaceSet(KelFaceSet* faceSet) override;
  int32_t collideSphere(float radius) override;
  void pushCollisionNode(ZpNode* node) override;
  void popCollisionNode() override;
  bool isProximitySensorTracked(ZpNode* sensor) const override;
  void trackProximitySensor(ZpNode* sensor) override;
  void oweProximityInactive(ZpNode* sensor) override;

private:
  static constexpr int kPasses = 3;
  using NodeStack = std::vector<ZpNode*>;  // each entry referenced

  // The avatar's sizes for one step, none below a sliver so that every box has volume.
  struct Avatar {
    float radius;
    float torso;
    float knee;
    float foot;
    float diagonal;  // radius x sqrt 2: how far short of a wall the eye stops
  };
  // A horizontal pass: the box runs from `from` forward length + diagonal along heading,
  // from the eye down to the knees, width wide.
  bool sweep(int pass, Avatar const& avatar, ZptVec3f const& from, float heading, float length, float width);
  // Point of the last sweep's box where the eye stops short of the nearest contact; false
  // when the contact lies too close to move at all.
  bool stopShort(Avatar const& avatar, float length, ZptVec3f& at) const;
  void vertical(Avatar const& avatar, ZptVec3f& at, float heading, float rise, ZptVec3f const& lastMove);
  void trackingSweep(Avatar const& avatar);
  // Runs the traversal with box as the pass's unit box; nothing is met when the box has no
  // finite inverse.
  // eye: where the pass starts, in the parent coordinates.
  void traverse(int pass, ZptMatrix const& box, ZptVec3f const& eye);
  void matrixChanged();
  void record(float value);
  void takePendingStack();
  // The vertical pass's reading of a geometry between low and high in unit y; obstacle
  // says whether it reaches the front of the box.
  void classify(float low, float high, bool obstacle);
  void sendCollideTimes();
  void updateProximitySensors();
  void resetStepState();
  // Nothing to search for: no gravity, the avatar stands where the last step left it, and no
  // ProximitySensor could see it. Geometry that morphs meanwhile is then not even boxed.
  bool standsStill(ZpNode* root) const;
  KelView* backEndView() const;
  ZptVec3f contactNormalInParent() const;

  ZpSceneManager* sceneManager_ = nullptr;  // of the step's root
  ZpNode* root_ = nullptr;
  ZpProximityTracker* tracker_ = nullptr;

  bool collide_ = false;
  bool gravity_ = false;
  // The last traversal registered a ProximitySensor: the next step must see it again.
  bool trackedAny_ = false;
  bool hit_ = false;
  bool sweepMode_ = true;
  bool falling_ = false;
  bool rising_ = false;
  bool jumping_ = false;
  bool firstStep_ = true;
  bool matrixChanged_ = true;
  bool inverseValid_ = false;
  bool localBoxValid_ = false;
  bool found_ = false;  // the vertical pass met geometry
  float paramsA_[2] = {0.25f, 0.9f};
  float paramsB_[2] = {0.7f, 0.1f};

  float nearest_ = 0.5f;
  ZptVec3f contactNormal_;
  float ground_ = -0.50001f;
  float ceiling_ = 0.5f;
  float eyeLevel_ = 0.0f;
  float kneeLevel_ = 0.0f;
  float feetLevel_ = 0.0f;
  float footprint_ = -0.5f;

  Pose start_;
  Pose mid_;
  Pose desired_;
  Pose allowed_;

  std::vector<ZptMatrix> matrices_;
  size_t top_ = 0;
  ZptMatrix inverse_;
  ZptMatrix base_;  // world to unit coordinates of the pass
  ZptMatrix parent_;
  ZptMatrix parentInverse_;
  ZptMatrix passBox_;  // unit box to parent coordinates
  ZptVec3f eye_;
  ZpBox3f const unitBox_;
  ZpBox3f localAvatarBox_;

  VbTime previousTime_;
  VbTime currentTime_;

  // Step state.
  int pass_ = 0;
  std::array<float, kPasses> smallest_{};
  float offset_ = -0.5f;
  float scale_ = 1.0f;
  bool pending_ = false;
  bool proximityOnly_ = false;
  bool blocked_[kPasses] = {};
  NodeStack collisionNodes_;
  std::array<NodeStack, kPasses> hitStacks_;
};
