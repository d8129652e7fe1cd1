#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VbString.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

class ZpCameraLocus;
class ZpCollisionManager;
class ZpEventHandler;
class ZpNode;
class ZpPickRenderer;
class ZpSceneManager;
class ZpViewpoint;

// The scene's navigation controller. Only what the scene needs is here so far: the input
// switch, scene loaded and reset, viewpoint bind requests carried out at the end of a
// frame, the external camera text, the pointer events for pointing-device sensors, and
// the camera cut to the bound Viewpoint (riding along with its parent transform) passed
// through the collision step and written into the bound CameraLocus, with the bound
// NavigationInfo's headlight and clip limits. User navigation, gravity and transitions come
// with the navigation work.
class ZpNavController {
public:
  // Input starts disabled.
  explicit ZpNavController(ZpSceneManager* sceneManager);
  ~ZpNavController();
  ZpNavController(ZpNavController const&) = delete;
  ZpNavController& operator=(ZpNavController const&) = delete;

  // Once per frame on the transaction thread: places the camera, then binds a requested
  // viewpoint.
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

  float getCurrentSpeed() const { return speed_; }
  // After the last frame's collision step: the avatar stands on nothing.
  bool isFalling() const { return falling_; }

  static constexpr uint32_t kInputEventWarning = 0x80000570u;
  // A pointer event for the pointing-device sensors (ZpEventHandler kinds, window
  // pixels), run on the transaction thread while the caller waits; 1 when a sensor
  // consumed it. Dropped (0) while input is disabled or a flush runs. navigator is the
  // user navigator passing it on, null until that exists.
  uint32_t handleInputEvent(int32_t kind, int32_t x, int32_t y, ZpNode* navigator);
  // Whether the pointer was over a sensor at the last event handled.
  bool isOverSensor() const { return overSensor_.load(); }
  ZpEventHandler* getEventHandler() const { return eventHandler_.get(); }
  // The renderer events are picked through instead of the view's; null for the view's.
  void setPickRenderer(ZpPickRenderer* renderer) { pickRenderer_.store(renderer); }

  // Binding notifications the scene manager passes on (transaction thread).
  void updateCurrentNavInfo(ZpNode* navigationInfo);
  void updateCurrentViewpoint(ZpNode* viewpoint, int reason);
  void viewpointUnbound(ZpNode* viewpoint, int reason);
  void updateViewpointActiveStatus(ZpNode* viewpoint);
  void updateCurrentViewpointTransform(ZptMatrix const& parent);

  // The headlight switch, copied into the renderer at the next frame.
  void setHeadlight(bool on);
  bool getHeadlight() const { return headlight_; }
  ZpNode* getCurrentViewpoint() const { return currentVp_; }
  // The Viewpoints in the active scene graph, in the order they entered it.
  std::vector<ZpNode*> const& getActiveViewpoints() const { return activeViewpoints_; }

private:
  // The cut path of one frame: the camera pose in the bound CameraLocus.
  void placeCamera(ZpViewpoint* viewpoint, ZpCameraLocus* locus, ZpCollisionManager* collision, ZpNode* root);
  // The frame's collision step from the last pose to the desired one; answers whether the
  // allowed pose differs from the desired one.
  bool collide(ZpCollisionManager* collision, ZpNode* root, ZptVec3f& position, ZptRotation& rotation, bool jumped);
  ZptMatrix viewpointGlobal(ZptVec3f const& position, ZptRotation const& orientation) const;
  void storeClipLimits();

  ZpSceneManager* sceneManager_;
  // Viewpoints are compared, never read, through these: the stacks give the live one.
  ZpNode* currentVp_ = nullptr;
  ZpNode* previousVp_ = nullptr;
  ZpNode* lastVp_ = nullptr;
  std::vector<ZpNode*> activeViewpoints_;
  bool expectingTransform_ = false;
  bool transformChanged_ = false;
  bool jump_ = true;
  bool keepOffset_ = false;
  bool savedJump_ = true;
  bool headlight_ = true;
  bool rebindCurrent_ = false;
  ZptMatrix parent_;
  ZptMatrix inverseParent_;
  ZptRotation parentRotation_{0.0f, 0.0f, 0.1f, 0.0f};
  float parentScale_ = 1.0f;
  ZptMatrix vpGlobal_;
  ZptVec3f globalCamPos_;
  ZptRotation globalCamRot_{0.0f, 0.0f, 0.1f, 0.0f};
  // The pose the last collision step allowed (the Viewpoint's parent coordinates).
  bool havePose_ = false;
  ZptVec3f lastPos_;
  ZptRotation lastRot_{0.0f, 0.0f, 0.1f, 0.0f};
  bool falling_ = false;
  float radius_ = 0.25f;
  float visibilityLimit_ = 0.0f;
  float speed_ = 1.0f;
  std::atomic<bool> inputEnabled_{false};
  std::atomic<bool> sceneLoaded_{false};
  ZpNode* requested_ = nullptr;  // one reference; transaction thread
  mutable std::mutex cameraMutex_;
  VbString cameraText_;
  std::unique_ptr<ZpEventHandler> eventHandler_;
  std::atomic<bool> overSensor_{false};
  std::atomic<ZpPickRenderer*> pickRenderer_{nullptr};
};
