#pragma once

class ZpSceneManager;

// Keeps the nodes a build found inside reference loops and cuts loose those that can no
// longer reach the root. Only the scene's side (clear at reset, stop at shutdown) is here
// so far; the list and its 20-second sweep come with the time-sensor work.
class ZpLoopTimer {
public:
  explicit ZpLoopTimer(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  ZpLoopTimer(ZpLoopTimer const&) = delete;
  ZpLoopTimer& operator=(ZpLoopTimer const&) = delete;

  // Drops every kept node (a world going away).
  void clear() {}
  void stop() {}
  ZpSceneManager* getSceneManager() const { return sceneManager_; }

private:
  ZpSceneManager* sceneManager_;
};
