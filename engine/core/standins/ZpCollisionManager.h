#pragma once

#include <cstdint>
#include <functional>

#include "ZpBox3f.h"

class KelFaceSet;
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
  // Whether the avatar's box overlaps box (in the coordinates of the node collided);
  // without detection nothing overlaps unless a test says so.
  uint32_t avatarIntersectsBox(ZpBox3f const& box) { return avatarHits ? avatarHits(box) : 0; }
  void updateLocalAvatarBox() {}
  ZpBox3f const& getLocalAvatarBox() const { return localAvatarBox_; }
  // Non-zero on a hit: a face set, or a sphere of radius at the local origin.
  int32_t collideFaceSet(KelFaceSet* faceSet) { return faceSetHits ? faceSetHits(faceSet) : 0; }
  int32_t collideSphere(float radius) { return sphereHits ? sphereHits(radius) : 0; }
  // Tests: the answers of the three tests above.
  std::function<uint32_t(ZpBox3f const&)> avatarHits;
  std::function<int32_t(KelFaceSet*)> faceSetHits;
  std::function<int32_t(float)> sphereHits;

private:
  ZpSceneManager* sceneManager_;
  float paramsA_[2] = {0.25f, 0.9f};
  float paramsB_[2] = {0.7f, 0.1f};
  ZpBox3f localAvatarBox_;
};
