#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "VbString.h"
#include "VbTime.h"
#include "ZpCameraAnimation.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

class ZpBindingStackMgr;
class ZpCameraLocus;
class ZpCollisionManager;
class ZpControlPanel;
class ZpEventHandler;
class ZpNode;
class ZpPickRenderer;
class ZpSceneManager;
class ZpUserNavigator;
class ZpViewpoint;

// The scene's navigation controller: once per frame it turns the bound Viewpoint (cut or
// animated), the motion of its parent, the user's navigation, gravity and collision into
// one camera pose, written into the bound CameraLocus. It also keeps the world's
// Viewpoints for the dashboard, the bind requests, the bound NavigationInfo's settings,
// the external camera text and the pointer events for pointing-device sensors.
class ZpNavController {
public:
  static constexpr uint32_t kInputEventWarning = 0x80000570u;
  static constexpr uint32_t kViewpointListWarning = 0x80000571u;
  static constexpr uint32_t kEmptyTypeWarning = 0x80000572u;
  static constexpr uint32_t kDefaultTypeLog = 0x40000573u;
  static constexpr uint32_t kUnknownTypeLog = 0x40000574u;
  static constexpr uint32_t kNoTypeWarning = 0x80000575u;
  // Seconds a user-requested viewpoint change takes.
  static constexpr double kTransitionTime = 2.0;

  // Made by the scene manager; input starts disabled.
  static ZpNavController* create(ZpSceneManager* sceneManager);
  explicit ZpNavController(ZpSceneManager* sceneManager);
  virtual ~ZpNavController();
  ZpNavController(ZpNavController const&) = delete;
  ZpNavController& operator=(ZpNavController const&) = delete;

  // One frame on the transaction thread; at most one step per scene time.
  virtual uint32_t navigate(ZpCollisionManager* collision, ZpNode* root);

  void disableInput() { inputEnabled_.store(false); }
  void enableInput() { inputEnabled_.store(true); }
  bool isInputEnabled() const { return inputEnabled_.load(); }

  void sceneLoaded();
  // Also drops a bind request of the old world and returns the navigator to NONE.
  void resetScene();
  bool isSceneLoaded() const { return sceneLoaded_.load(); }

  // ---- bind requests and the viewpoint list (any thread) ----
  // A later request before the next frame replaces an earlier one.
  void requestViewpointBind(ZpNode* viewpoint);
  ZpNode* getRequestedViewpoint() const;
  // The descriptions of the eligible Viewpoints (["[Entry]"] for a world without any),
  // copied; current is the bound one's index or -1.
  std::vector<VbString> getViewpointList(int32_t& current) const;
  int32_t getNumberOfViewpoints() const;
  void gotoViewpoint(int32_t index);
  void gotoHomeViewpoint();
  // next true: the following one; false: the one before (first back to the current one
  // after the user walked away from it).
  void doViewpointSwitch(bool next);
  void rebindCurrentViewpoint();
  // The Viewpoints reported so far that are in the active scene graph, described or not.
  std::vector<ZpNode*> getActiveViewpoints() const;
  // The text the dashboard shows for the bound Viewpoint.
  VbString getViewpointString() const;

  // ---- the external camera ----
  // VRML text holding one Viewpoint; placed by the next frame.
  void externalSetCamera(VbString const& text);
  // The current camera as "#VRML V2.0 utf8" text with one Viewpoint.
  void externalGetCamera(VbString& out) const;

  // The navigator's current speed.
  float getCurrentSpeed() const;
  float getNavInfoSpeed() const { return navInfoSpeed_.load(); }

  // A pointer event for the pointing-device sensors (ZpEventHandler kinds, window
  // pixels), run on the transaction thread while the caller waits; 1 when a sensor
  // consumed it. Dropped (0) while input is disabled or a flush runs.
  uint32_t handleInputEvent(int32_t kind, int32_t x, int32_t y, ZpNode* navigator);
  bool isOverSensor() const { return overSensor_.load(); }
  ZpEventHandler* getEventHandler() const { return eventHandler_.get(); }
  // The renderer events are picked through instead of the view's; null for the view's.
  void setPickRenderer(ZpPickRenderer* renderer) { pickRenderer_.store(renderer); }
  ZpPickRenderer* pickRenderer() const;

  // ---- binding notifications (transaction thread) ----
  void updateCurrentNavInfo(ZpNode* navigationInfo);
  // The NavigationInfo `type` list turned into modes and permissions.
  // reported: the node whose words are told about (unknown ones, none known); null
  // when they were told already.
  void updateNavTypes(std::vector<VbString> const& types, ZpNode const* reported);
  void updateCurrentViewpoint(ZpNode* viewpoint, int reason);
  void viewpointUnbound(ZpNode* viewpoint, int reason);
  void updateViewpointActiveStatus(ZpNode* viewpoint);
  // A Viewpoint going away leaves every list.
  void forgetViewpoint(ZpNode* viewpoint);
  void updateCurrentViewpointTransform(ZptMatrix const& parent);

  // ---- switches ----
  // Copied into the renderer now and at the next frame.
  void setHeadlight(bool on);
  bool getHeadlight() const { return headlight_.load(); }
  void setCollisionDetection(bool on);
  bool getCollisionDetection() const { return collisionDetection_.load(); }
  bool isAnyAllowed() const { return anyAllowed_.load(); }
  bool isModeSwitchEnabled() const { return modeSwitchEnabled_.load(); }
  bool isGravitySwitchEnabled() const { return gravityEnabled_.load(); }
  bool isCameraOnViewpoint() const { return cameraOnViewpoint_.load(); }

  ZpNode* getCurrentViewpoint() const { return currentVp_; }
  // The user navigator of the scene's view; null without one.
  ZpUserNavigator* getUserNavigator() const;
  ZpControlPanel* getControlPanel() const;
  // The navigator asks for the terrain probe after a switch to WALK.
  void setJustSwitchedToWalk() { justSwitchedToWalk_ = true; }
  bool isTransitionRunning() const { return transitionRunning_.load(); }
  // After a step, on the transaction thread: the camera stayed where it was and nothing but
  // the user would move it at the next step (no transition, bind or jump under way, the
  // bound Viewpoint and its parents still). A walking avatar stands still when the step left
  // it as it found it: at rest on the ground, or over none; while the geometry around it
  // (readsGround) stays as it is, so does the avatar.
  bool stoodStill() const { return stoodStill_; }
  // Where a walking avatar's step reads the world around it (gravity and collision): a
  // column in the Viewpoint's parent coordinates, around the eye to halfWidth across and
  // from top down to the depths. The ground below and what the avatar would bump into lie
  // in it.
  struct GroundColumn {
    ZptMatrix worldToLocal;
    ZptVec3f eye;
    float halfWidth = 0.0f;
    float top = 0.0f;
  };
  // After a step that stood still (stoodStill), on the transaction thread: whether the next
  // steps read the world's geometry around the avatar, and where.
  bool readsGround(GroundColumn& column) const;
  // Steps of world time up to last were left out while the camera stood still: the next
  // step goes on from there as if it had taken them.
  void leaveOutStepsTo(VbTime const& last);
  // A mouse press stops the transition.
  void abortTransition() {
    transition_.setActive(false);
    transitionRunning_.store(false);
  }
  void getInverseViewpointParentMatrix(ZptMatrix& out) const { out = inverseParent_; }
  // The last frame's global camera pose.
  void getFinalPose(ZptVec3f& pos, ZptRotation& rot) const {
    std::lock_guard<std::mutex> guard(poseMutex_);
    pos = globalCamPos_;
    rot = globalCamRot_;
  }
  ZptMatrix const& getViewpointParentMatrix() const { return parent_; }
  // Ground below pos (Viewpoint parent coordinates); hit is the world point met.
  bool isOverCollideableGeometry(ZptVec3f const& pos, ZpNode* root, ZptVec3f& hit);
  // The avatar's torso and knee heights, as the collision manager holds them.
  float getTorsoHeight() const { return torso_; }
  float getKneeHeight() const { return knee_; }
  float getAvatarRadius() const { return radius_; }
  float getFootHeight() const { return foot_; }

private:
  void requestRedraw();
  // Callers hold listMutex_ and release the request it answers, the one displaced, once they
  // have let go of the lock: the last reference to a Viewpoint calls forgetViewpoint.
  [[nodiscard]] ZpNode* requestBind(ZpNode* viewpoint);
  void serveBindRequest(ZpBindingStackMgr* stacks);
  // Callers hold listMutex_.
  void findEligibleViewpoints();
  void updateNumberOfViewpoints();
  bool isRebindableLocked(ZpNode* viewpoint) const;
  void sendPanel(int32_t command, int32_t first, int32_t second = 0) const;
  void applyExternalCamera(ZpCameraLocus* locus);
  void terrainCheck(ZpUserNavigator* navigator, ZpCollisionManager* collision, ZpNode* root,
                    ZptVec3f const& localPos, bool full);
  void recomputeViewpointGlobal(ZptVec3f const& position, ZptRotation const& orientation);
  void storeClipLimits();

  ZpSceneManager* sceneManager_;
  std::unique_ptr<ZpEventHandler> eventHandler_;
  ZpCameraAnimation transition_;
  // The transition's state for the dashboard's thread.
  std::atomic<bool> transitionRunning_{false};
  std::atomic<bool> shutDown_{false};
  std::atomic<bool> sceneLoaded_{false};
  // Compared, never read, through these: the stacks give the live one. currentVp_ is
  // written under listMutex_.
  ZpNode* currentVp_ = nullptr;
  ZpNode* previousVp_ = nullptr;
  std::atomic<bool> cameraOnViewpoint_{false};
  std::atomic<bool> rebindable_{false};
  std::atomic<bool> anyAllowed_{false};
  std::atomic<float> navInfoSpeed_{1.0f};
  std::atomic<bool> modeSwitchEnabled_{false};
  std::atomic<bool> gravityEnabled_{false};
  std::atomic<bool> headlight_{true};
  std::atomic<bool> headlightChanged_{false};
  std::atomic<bool> collisionDetection_{true};

  // The Viewpoints ever reported, those the user may choose and the bind request; the
  // dashboard reads them on the user-interface thread.
  mutable std::mutex listMutex_;
  // Not referenced: a released Viewpoint must go (its binding stack pops it), and tells
  // forgetViewpoint when it does.
  std::vector<ZpNode*> vpCache_;
  std::vector<ZpNode*> eligible_;    // within vpCache_
  // Each node of vpCache_, and whether it is in eligible_: a world of many Viewpoints tells
  // each one's change without going over all the others.
  std::unordered_map<ZpNode*, bool> vpEligible_;
  ZpNode* requested_ = nullptr;      // one reference
  VbString viewpointString_;

  ZpNode* lastVp_ = nullptr;
  ZptVec3f lastVpPos_;
  ZptRotation lastVpRot_{0.0f, 0.0f, 0.1f, 0.0f};
  ZptVec3f finalPos_;
  ZptRotation finalRot_{0.0f, 0.0f, 0.1f, 0.0f};
  bool overTerrain_ = false;
  bool justSwitchedToWalk_ = false;
  bool stoodStill_ = false;
  bool readsGround_ = false;
  GroundColumn groundColumn_;
  std::atomic<bool> cameraRequest_{false};
  mutable std::mutex cameraMutex_;
  VbString cameraText_;

  ZptMatrix parent_;
  ZptMatrix inverseParent_;
  ZptMatrix vpGlobal_;
  ZptRotation parentRotation_{0.0f, 0.0f, 0.1f, 0.0f};
  float parentScale_ = 1.0f;
  bool userBind_ = false;
  bool rebindCurrent_ = false;
  bool expectingTransform_ = false;
  bool transformChanged_ = false;
  bool jump_ = true;
  bool keepOffset_ = false;
  bool savedJump_ = true;
  bool lastNoCollisionTransition_ = false;
  std::atomic<bool> inputEnabled_{false};
  bool firstFrameAfterLoad_ = false;
  VbTime lastRun_ = VbTime::smallest();
  int32_t lastCameraOnViewpointSent_ = -1;

  // The last frame's camera, read by externalGetCamera from any thread.
  mutable std::mutex poseMutex_;
  ZptVec3f globalCamPos_{0.0f, 0.0f, 10.0f};
  ZptRotation globalCamRot_{0.0f, 0.0f, 1.0f, 0.0f};
  float fieldOfView_ = 0.785398f;

  float radius_ = 0.25f;
  float torso_ = 0.85f;
  float knee_ = 0.75f;
  float foot_ = 0.04f;
  float visibilityLimit_ = 0.0f;
  std::atomic<bool> overSensor_{false};
  std::atomic<ZpPickRenderer*> pickRenderer_{nullptr};
};
