#pragma once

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

private:
  ZpSceneManager* sceneManager_;
  float paramsA_[2] = {0.25f, 0.9f};
  float paramsB_[2] = {0.7f, 0.1f};
};
