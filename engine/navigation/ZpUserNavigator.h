#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VbString.h"

#include "ZpCameraAnimation.h"
#include "ZpNodeClass.h"
#include "ZpPanelPrefs.h"
#include "ZpPointerMapping.h"
#include "ZpSphereSheetProjector.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"

class ZpControlPanel;
class ZpNavController;
class ZpUndoManager;
class ZpView;
struct UndoPoint;

// The UserNavigator node: the user's own navigation. The input manager routes the pointer
// and keyboard sensors into its eventIns; each frame the navigation controller asks it for
// the frame time, the user's motion and gravity. Everything runs on the transaction
// thread except the words the dashboard writes, which are atomic.
class ZpUserNavigator : public ZpNodeClass<ZpUserNavigator, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0801, 0x0103, 0x554e, 0x80, 0x00, 0x5a, 0x70, 0x55, 0x4e, 0x61, 0x76};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"mousePosition", ZpField::SFVec2f, ZpField::EventIn},
      {"mouseButtons", ZpField::MFInt32, ZpField::EventIn},
      {"mouseExtent", ZpField::SFVec2f, ZpField::EventIn},
      {"keyboardKey", ZpField::SFInt32, ZpField::EventIn},
      {"keyPressed", ZpField::SFBool, ZpField::EventIn},
      {"keyboardModifiers", ZpField::MFInt32, ZpField::EventIn},
      {"joystickPosition", ZpField::SFVec3f, ZpField::EventIn},
      {"joystickOrientation", ZpField::SFVec3f, ZpField::EventIn},
      {"joystickButtons", ZpField::SFInt32, ZpField::EventIn},
  };

  // Major and minor modes share one numbering.
  enum Mode : int32_t {
    GO = 0,
    EXAMINE = 1,
    NONE = 2,
    WALK = 3,
    PAN = 4,
    TILT = 5,
    ROTATE = 6,
    EXPAN = 7,
    ZOOM = 8,
    UNDEFINED = 99,
  };
  enum SeekMode : int32_t { SeekOff = 0, SeekOneShot = 1, SeekPerpetual = 2 };
  enum MouseAction : int32_t { ActionSeek = 0, ActionSlide = 1, ActionTilt = 2 };
  enum Button : int32_t { LEFT = 0, MID = 1, RIGHT = 2 };

  // The player preferences the navigator reads; the defaults are those of a view without
  // a preference set.
  struct Prefs {
    bool animate = true;
    int32_t mouse = 0;
    int32_t mButton = 2;
    int32_t rButton = 1;
    int32_t mouseShift = 1;
    int32_t examine = 0;
  };

  // The per-frame navigation values; all 0 while idle.
  struct State {
    float move = 0, floating = 0, slide = 0, tilt = 0, turn = 0, bank = 0;
    float turnAbs = 0, tiltAbs = 0;
    float exZoomV = 0, exFloatV = 0, exSlideV = 0;
    float exZoomA = 0, exFloatA = 0, exSlideA = 0;
    float exTiltV = 0, exTurnV = 0, thTiltV = 0, thTurnV = 0, exBankV = 0;
    bool isIdle() const;
  };

  ZpUserNavigator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpUserNavigator() override;

  uint32_t eventInChanged(short index) override;

  // ---- the controller's frame ----
  void updateFrameTime(double now);
  // Steps of world time up to last were left out, the camera standing still through them:
  // the next frame's interval is the one it would have after a frame at last.
  void leaveOutFramesTo(double last) {
    if (lastTickTime_ != 0.0 && last > lastTickTime_) lastTickTime_ = last;
  }
  // The user's motion of one frame from the working pose (Viewpoint parent coordinates).
  void applyUserNavigation(ZptVec3f const& pos, ZptRotation const& rot, bool& moved, ZptVec3f& outPos,
                           ZptRotation& outRot);
  void applyGravity(ZptVec3f const& start, bool& applied, ZptVec3f& end);
  void setOverTerrainState(bool over, bool reset);
  bool isOverTerrain() const { return overTerrain_; }
  // Taken by the controller once: an undo or redo pose (global).
  bool takeAbsoluteCamera(ZptVec3f& pos, ZptRotation& rot);
  void setAbsoluteCamera(ZptVec3f const& pos, ZptRotation const& rot);

  // ---- modes ----
  void initializeNavModeState(int32_t major, int32_t minor);
  void setDashboardRequestedNavMode(int32_t major, int32_t minor);
  void updateNavMode();
  int32_t getSpecialMinorMode(int32_t button, bool examine, int32_t fallback) const;
  int32_t getMajorMode() const { return major_.load(); }
  int32_t getMinorMode() const { return minor_.load(); }
  int32_t getRequestedMajorMode() const { return requestedMajor_.load(); }
  int32_t getRequestedMinorMode() const { return requestedMinor_.load(); }
  // A world going away: modes NONE, input forgotten.
  void resetForScene();
  void sceneLoaded();
  void clearNavigationState();
  void resetInputState();
  static char const* modeName(int32_t mode);

  // ---- gravity, seek, examine ----
  void setGravity(bool on) { gravity_.store(on); }
  bool getGravity() const { return gravity_.load(); }
  float getGravityVelocity() const { return gravityVelocity_; }
  void invalidateExamineCenter() { examineCenterInvalid_ = true; }
  ZptVec3f const& getExamineCenter() const { return examineCenter_; }
  void setSeekMode(int32_t mode) { seekMode_.store(mode); }
  // Asks for a seek toward window point (x, y) at the next frame.
  void requestSeek(int32_t x, int32_t y);
  void requestStraighten() { straightenRequest_.store(true); }
  void requestUnroll() { unrollRequest_.store(true); }
  void requestSaveOrientation() { saveOrientationRequest_ = true; }
  void requestStartExamine() { startExamineRequest_ = true; }
  // An EXAMINE rotation drag: the trackball style starts at (u, v) (normalised pointer)
  // and adds each step; the simple style takes the drag from the press as a whole.
  void startExamineDrag(float u, float v);
  void dragTrackball(float u, float v);
  void setSimpleExamineDrag(float a, float b);
  // The navigator's own moves (straighten, unroll, seek); a mouse press stops them.
  bool isAnimating() const { return animation_.isActive(); }
  void stopAnimation() { animation_.setActive(false); }

  float getCurrentSpeed() const;
  bool isOverSensor() const;
  ZpPointerMapping const& pointer() const { return *pointer_; }
  bool isMouseDown() const { return mouseDown_; }
  bool isPointerInWindow() const { return pointerInWindow_; }

  // ---- keys ----
  static constexpr uint32_t kHeadlightLog = 0x40000563u;
  // A key event (virtual-key code); arrows start or stop their momentum.
  void handleKeyEvent(int32_t key, bool pressed);
  // One frame of the arrow keys' momentum into the navigation state; whether it moves.
  bool updateArrowKeyNavigation(double interval);
  float getXMomentum() const { return xMomentum_; }
  float getYMomentum() const { return yMomentum_; }
  void setTurbo(bool on) { turbo_.store(on); }

  // ---- the dashboard's calls (user-interface thread) ----
  // Each stores a request and asks for a frame; the next frame serves the requests in the
  // order they came, on the transaction thread that owns the navigation state. Reading the
  // viewpoint list and the preference words answers at once.
  void dashSetGravityState(bool on);
  void dashSetNavMode(int32_t major, int32_t minor);
  void dashStraighten();
  void dashUndoMove();
  void dashRedoMove();
  void dashSetSeekMode(int32_t mode);
  void dashPrevVp();
  void dashNextVp();
  void dashReturnToCurrentVp();
  std::vector<VbString> dashGetViewpointList(int32_t& current) const;
  void dashGotoViewpoint(int32_t index);
  void dashInitPrefs(ZpPanelPrefs* prefs);
  void dashPrefsChanged(ZpPanelPrefs* prefs);
  // The help page in a new browser window: the installed one, else the web site's. These
  // two open at once: they touch no navigation state, and they work before a world is in.
  void dashShowHelp();
  // The player's page of the web site.
  void dashShowZanthe();
  int32_t getSpeedChoice() const { return speedChoice_.load(); }
  // Transaction thread, at the start of the navigation frame.
  void serveDashboardRequests();

  // ---- undo ----
  // The camera's state as an undo point; recorded before every move the user starts.
  void recordUndoPoint();
  void doUndo();
  void doRedo();
  ZpUndoManager& undoManager() { return *undo_; }
  // The throw of an EXAMINE drag stops.
  void clearThrowState();
  // The cursor kind for the pointer's situation, sent to the dashboard.
  void updateCursor();
  int32_t cursorKind() const;

  // The frame time as the last updateFrameTime left it.
  double getNow() const { return now_; }
  double getLastTickInterval() const { return lastTickInterval_; }

  State& state() { return state_; }
  State const& state() const { return state_; }
  void setPrefs(Prefs const& prefs) { prefs_ = prefs; }
  Prefs const& getPrefs() const { return prefs_; }
  // The dashboard's speed choice (-5 ... 0) and custom factor.
  void setSpeedChoice(int32_t choice, float customFactor);
  float getSpeedFactor() const { return speedFactor_.load(); }
  int32_t getExtentWidth() const { return extentWidth_; }
  int32_t getExtentHeight() const { return extentHeight_; }
  bool isAltDown() const { return alt_; }
  bool isCtrlDown() const { return ctrl_; }
  bool isShiftDown() const { return shift_; }

  // Target computations, public for the controller and for checks.
  void updateAbsoluteTurnAndTilt(ZptRotation& rot, float turnAbs, float tiltAbs) const;
  static ZptRotation getNonRolledRot(ZptRotation const& rot);
  // The heading about Y of the direction the camera's Z axis takes.
  static ZptRotation headingOf(ZptRotation const& rot);
  static ZptVec3f viewDirection(ZptRotation const& rot);
  // The seek's target pose toward the world point hit (global) with the bounding-box
  // centre of the node hit (global); false when nothing moves.
  bool computeSeekTarget(ZptVec3f const& hitGlobal, ZptVec3f const& centerGlobal, ZptVec3f const& pos,
                         ZptRotation const& rot, ZptVec3f& targetPos, ZptRotation& targetRot, ZptVec3f& seekPoint);

private:
  friend class ZpPointerMapping;

  ZpNavController* controller() const;
  ZpControlPanel* panel() const;
  void handleModifiers(bool shiftWas);
  // The event time of the eventIn being delivered, in seconds; 0 without a clock.
  double eventSeconds() const;
  void requestRedraw();
  bool shiftSeek() const;
  bool doSeek(int32_t x, int32_t y, ZptVec3f const& pos, ZptRotation const& rot, ZptVec3f& targetPos,
              ZptRotation& targetRot, ZptVec3f& seekPoint);
  ZptVec3f recomputeExamineCenter(ZptVec3f const& pos, ZptRotation const& rot);
  void applyModeTransition(int32_t major);
  UndoPoint currentUndoPoint() const;
  void toggleModeByKey();
  void restoreUndoPoint(UndoPoint const& point);
  void sendPanel(int32_t command, int32_t first, int32_t second = 0);
  enum DashOp : int32_t { DashGravity, DashNavMode, DashStraighten, DashUndo, DashRedo, DashSeekMode, DashPrevVp,
                          DashNextVp, DashReturnVp, DashGotoVp, DashPrefs };
  struct DashRequest {
    DashOp op;
    int32_t first = 0;
    int32_t second = 0;
    ZpPanelPrefs prefs{};
  };
  void postDashRequest(DashRequest const& request);
  // Opens url in a new browser window through the host.
  void showHtmlPage(VbString const& url);
  // The web site's page at path, when HALVORN_WEB_HOME names the site.
  void showWebPage(char const* path, char const* trace);
  void serveDashRequest(DashRequest const& request);
  void applySetGravityState(bool on);
  void applySetNavMode(int32_t major, int32_t minor);
  void applyPrefsChanged(ZpPanelPrefs const& prefs);

  ZpCameraAnimation animation_;
  std::unique_ptr<ZpUndoManager> undo_;
  std::unique_ptr<ZpPointerMapping> pointer_;
  Prefs prefs_;
  std::atomic<int32_t> major_{NONE};
  std::atomic<int32_t> minor_{UNDEFINED};
  std::atomic<int32_t> requestedMajor_{NONE};
  std::atomic<int32_t> requestedMinor_{UNDEFINED};
  std::atomic<bool> turbo_{false};

  bool alt_ = false;
  bool ctrl_ = false;
  bool shift_ = false;
  int32_t mouseX_ = 0;
  int32_t mouseY_ = 0;
  bool buttons_[3] = {false, false, false};
  bool mouseDown_ = false;
  int32_t activeButton_ = LEFT;
  bool pointerInWindow_ = false;
  int32_t keyboardKey_ = 0;
  // The arrow keys held and their momentum in [-1, 1].
  bool arrowLeft_ = false, arrowRight_ = false, arrowUp_ = false, arrowDown_ = false;
  float xMomentum_ = 0.0f;
  float yMomentum_ = 0.0f;
  bool debugKeyEnabled_ = true;
  int32_t lastKey_ = 0;
  bool lastKeyPressed_ = false;
  int32_t extentWidth_ = 0;
  int32_t extentHeight_ = 0;

  ZptRotation savedOrientation_{0.0f, 0.0f, 0.1f, 0.0f};
  bool examineCenterInvalid_ = true;
  ZptVec3f examineCenter_;
  ZptVec3f dragStartPos_;
  ZptVec3f dragStartCenter_;
  float viewPlaneH_ = 0.0f;
  float viewPlaneV_ = 0.0f;
  ZptRotation examineDrag_{0.0f, 0.0f, 0.1f, 0.0f};
  ZptRotation lastExamineDrag_{0.0f, 0.0f, 0.1f, 0.0f};
  bool examineDragPending_ = false;
  ZpSphereSheetProjector trackball_;

  float gravityVelocity_ = 0.0f;
  std::atomic<int32_t> speedChoice_{-3};
  std::atomic<float> speedFactor_{1.0f};
  State state_;

  bool saveOrientationRequest_ = false;
  bool restoreOrientationRequest_ = false;
  bool startExamineRequest_ = false;
  bool absoluteCameraRequest_ = false;
  ZptVec3f absolutePos_;
  ZptRotation absoluteRot_{0.0f, 0.0f, 0.1f, 0.0f};
  std::atomic<bool> straightenRequest_{false};
  std::atomic<bool> unrollRequest_{false};
  std::atomic<bool> seekRequest_{false};
  std::atomic<int32_t> seekX_{0};
  std::atomic<int32_t> seekY_{0};

  std::mutex dashMutex_;
  std::vector<DashRequest> dashRequests_;

  std::atomic<bool> gravity_{false};
  bool overTerrain_ = false;
  std::atomic<int32_t> seekMode_{SeekOff};
  bool restart_ = false;

  double now_ = 0.0;
  double previousTick_ = 0.0;
  double lastTickTime_ = 0.0;
  double lastTickInterval_ = 0.1;
  int32_t straightenSent_ = -1;
};
