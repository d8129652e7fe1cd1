#pragma once

#include <cstdint>

class ZpNode;
class ZpTransactionManager;

// What the time manager and the loop timer need of the scene they serve. The scene
// manager implements it; tests use a small stand-in, so the clocks can run without a
// whole scene.
class ZpSceneTimeHost {
public:
  // The scene's worker queue; null once there is none. Any thread.
  virtual ZpTransactionManager* getTransactionManager() = 0;
  // Non-zero while a frame has been asked for and not yet drawn. Read on the media
  // timer thread, so it must be safe on any thread.
  virtual uint32_t isRedrawPending() = 0;
  // The installed world's root, null without one. Transaction thread.
  virtual ZpNode* getSceneRoot() = 0;

protected:
  ~ZpSceneTimeHost() = default;
};
