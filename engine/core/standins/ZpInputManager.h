#pragma once

class ZpSceneManager;

// The scene's input-device sensors. Only the scene's side (made at start, nodes made on
// the transaction thread, released at reset) is here so far; the sensors come with the
// input-sensor nodes.
class ZpInputManager {
public:
  static ZpInputManager* create(ZpSceneManager* sceneManager) { return new ZpInputManager(sceneManager); }
  virtual ~ZpInputManager() = default;
  ZpInputManager(ZpInputManager const&) = delete;
  ZpInputManager& operator=(ZpInputManager const&) = delete;

  // Transaction thread.
  virtual void createInputNodes() {}
  virtual void releaseInputNodes() {}

protected:
  explicit ZpInputManager(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  ZpSceneManager* sceneManager_;
};
