#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "VbString.h"

class ZpCollisionManager;
class ZpNode;
class ZpSceneManager;
class ZptMatrix;

// The scene's navigation controller. Only what the scene needs is here so far: the input
// switch, scene loaded and reset, viewpoint bind requests carried out at the next frame,
// and the external camera text. Navigation, gravity and collision come with the
// navigation work.
class ZpNavController {
public:
  // Input starts disabled.
  explicit ZpNavController(ZpSceneManager* sceneManager);
  ~ZpNavController();
  ZpNavController(ZpNavController const&) = delete;
  ZpNavController& operator=(ZpNavController const&) = delete;

  // Once per frame on the transaction thread: binds a requested viewpoint.
  void navigate(ZpCollisionManager* collision, ZpNode* root);

  void disableInput() { inputEnabled_.store(false); }
  void enableInput() { inputEnabled_.store(true); }
  bool isInputEnabled() const { return inputEnabled_.load(); }

  void sceneLoaded() { sceneLoaded_.store(true); }
  // Also drops a bind request of the old world.
  void resetScene();
  bool isSceneLoaded() const { return sceneLoaded_.load(); }

  // Transaction thread. A later request before the next frame replaces an earlier one.
  void requestViewpointBind(ZpNode* viewpoint);
  ZpNode* getRequestedViewpoint() const { return requested_; }

  // VRML text holding one Viewpoint; kept for the next frame.
  void externalSetCamera(VbString const& text);
  // The current camera as "#VRML V2.0 utf8" text with one Viewpoint.
  void externalGetCamera(VbString& out) const;

  float getCurrentSpeed() const { return 1.0f; }

  // Binding notifications the scene manager passes on.
  void updateCurrentNavInfo(ZpNode*) {}
  void updateCurrentViewpoint(ZpNode*, int) {}
  void viewpointUnbound(ZpNode*, int) {}
  void updateViewpointActiveStatus(ZpNode*) {}
  void updateCurrentViewpointTransform(ZptMatrix const&) {}

private:
  ZpSceneManager* sceneManager_;
  std::atomic<bool> inputEnabled_{false};
  std::atomic<bool> sceneLoaded_{false};
  ZpNode* requested_ = nullptr;  // one reference; transaction thread
  mutable std::mutex cameraMutex_;
  VbString cameraText_;
};
