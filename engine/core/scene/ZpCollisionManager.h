#pragma once

#include <cstdint>

#include "VbTime.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

class KelFaceSet;
class ZpBox3f;
class ZpNode;
class ZpProximityTracker;
class ZpSceneManager;

// How far the avatar may move in one frame. The navigation controller fills in the frame's
// poses and runs computeAllowedMotion; the scene's collide traversal calls the services
// below from the nodes' collide overrides. Coordinates seen by the nodes are the unit
// coordinates of the pass: the avatar's swept volume is the box [-0.5, 0.5]^3.
class ZpCollisionManager {
public:
  struct Pose {
    ZptVec3f position;
    ZptRotation rotation{0.0f, 0.0f, 1.0f, 0.0f};
  };

  ZpCollisionManager() = default;
  ZpCollisionManager(ZpCollisionManager const&) = delete;
  ZpCollisionManager& operator=(ZpCollisionManager const&) = delete;
  virtual ~ZpCollisionManager() = default;

  // The navigation layer's manager; defined where it lives, so the scene never names it.
  static ZpCollisionManager* create(ZpSceneManager* sceneManager);

  // ---- the controller's side (transaction thread) ----
  // The bound Viewpoint's parent matrix; poses are in the coordinates it maps to the world.
  virtual void setBaseMatrix(ZptMatrix const& parent) = 0;
  virtual void setStartPose(Pose const& pose) = 0;
  virtual void setIntermediatePose(Pose const& pose) = 0;
  virtual void setDesiredPose(Pose const& pose) = 0;
  // Geometry is met only while set (GO mode with collision on).
  virtual void setCollide(bool on) = 0;
  // The navigation type pulls the avatar down (GO mode with gravity): the ground is searched
  // for even when the avatar stands still.
  virtual void setGravity(bool on) = 0;
  // The frame cut or ended a transition: ProximitySensor times go to the frame's end.
  virtual void setJumping(bool on) = 0;
  virtual void computeAllowedMotion(ZpNode* root, VbTime const& time) = 0;
  virtual Pose const& getAllowedPose() const = 0;
  // After a step: the avatar stands on nothing.
  virtual bool isFalling() const = 0;
  // (radius, torso) and (knee, foot); the controller writes them from the NavigationInfo.
  virtual float* getParamsA() = 0;
  virtual float* getParamsB() = 0;
  // Forgets every tracked ProximitySensor (a world going away).
  virtual void clearProximitySensors() = 0;
  // The tracker that turns the eye's path into ProximitySensor events; null: none.
  virtual void setProximityTracker(ZpProximityTracker* tracker) = 0;

  // ---- what the nodes' collide overrides use ----
  // Geometry below collides with the avatar only while the switch is non-zero; grouping
  // nodes change it for the length of a sub-traversal.
  uint32_t collisionSwitch = 1;
  // ProximitySensors are probed with the eye's path only while non-zero.
  int32_t probe = 0;
  // The eye's path in the pass, in the coordinates at the root of the traversal.
  ZptVec3f probeStart;
  ZptVec3f probeEnd;
  // 1 in the horizontal passes, 0 in the vertical one.
  virtual bool isSweepMode() const = 0;

  // The stack from the root's coordinates into those of the node being collided.
  virtual void pushMatrix(ZptMatrix const& m) = 0;
  virtual void popMatrix() = 0;
  virtual ZptMatrix const& getMatrix() const = 0;
  // Kept until the stack changes.
  virtual ZptMatrix const& getInverseMatrix() = 0;
  // Non-zero when box (local coordinates), carried by the current matrix, overlaps the
  // avatar's box.
  virtual uint32_t avatarIntersectsBox(ZpBox3f const& box) = 0;
  // The avatar's box in the local coordinates, once per matrix change.
  virtual void updateLocalAvatarBox() = 0;
  virtual ZpBox3f const& getLocalAvatarBox() const = 0;
  // A point of the Viewpoint's parent coordinates in the world.
  virtual void avatarToWorld(ZptVec3f const& in, ZptVec3f& out) const = 0;
  // The eye where the pass being traversed starts (the Viewpoint's parent coordinates):
  // through avatarToWorld, the viewer's position.
  virtual ZptVec3f const& getAvatarPosition() const = 0;
  // From the world into the coordinates of the node being collided.
  virtual ZptMatrix getWorldToLocal() = 0;
  // Non-zero when the test hit; the manager keeps the hit. A face set, or a sphere of the
  // radius at the local origin.
  virtual int32_t collideFaceSet(KelFaceSet* faceSet) = 0;
  virtual int32_t collideSphere(float radius) = 0;
  // The enclosing Collision nodes (ZpCollideTimeTarget); a hit sets their collideTime.
  virtual void pushCollisionNode(ZpNode* node) = 0;
  virtual void popCollisionNode() = 0;
  virtual bool isProximitySensorTracked(ZpNode* sensor) const = 0;
  virtual void trackProximitySensor(ZpNode* sensor) = 0;
  // A removed sensor's isActive FALSE owed to the next step.
  virtual void oweProximityInactive(ZpNode* sensor) = 0;
};
