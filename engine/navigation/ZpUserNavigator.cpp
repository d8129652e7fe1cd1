/*
 * Turns keys, pointer, joystick and panel commands into camera motion, one frame at a time. Input
 * handlers leave rates, drags and request flags behind and ask for a redraw; updateFrameTime then
 * fixes the tick length, and applyUserNavigation spends it on the pose it is given. Panel commands
 * wait in a locked queue until serveDashboardRequests runs them. The requested modes hold the
 * user's choice, while major_ and minor_ hold what is in force once modifier keys and buttons are
 * counted. In EXAMINE the eye orbits examineCenter_; in GO it moves freely or under gravity.
 */
#include "ZpUserNavigator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "MFInt32.h"
#include "SField.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpBindingStackMgr.h"
#include "ZpBox3f.h"
#include "ZpCameraLocus.h"
#include "ZpCollisionManager.h"
#include "ZpControlPanel.h"
#include "ZpFetchList.h"
#include "ZpLog.h"
#include "ZpNavController.h"
#include "ZpNavTrace.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpPickRenderer.h"
#include "ZpResource.h"
#include "ZpSceneManager.h"
#include "ZpPanelPrefs.h"
#include "ZpUndoManager.h"
#include "ZpView.h"

namespace {

ZpNodeFactoryRegistration const registerUserNavigator{"createZpUserNavigator", &ZpUserNavigator::create};

constexpr float kPiTenth = 0.31415927f;
constexpr float kPi = 3.14159265f;
ZptVec3f const kX(1.0f, 0.0f, 0.0f);
ZptVec3f const kY(0.0f, 1.0f, 0.0f);
ZptVec3f const kZ(0.0f, 0.0f, 1.0f);
ZptRotation const kIdentity(0.0f, 0.0f, 0.1f, 0.0f);

}  // namespace

bool ZpUserNavigator::State::isIdle() const {
  // The comparison is exact, so a rate must be set to zero, not merely become small, before the
  // navigator counts as idle. A negative zero from a centred joystick axis still compares equal.
  for (float value : {move, floating, slide, tilt, turn, bank, turnAbs, tiltAbs, exZoomV, exFloatV, exSlideV, exZoomA,
                      exFloatA, exSlideA, exTiltV, exTurnV, thTiltV, thTurnV, exBankV}) {
    if (value != 0.0f) return false;
  }
  return true;
}

// The undo manager reports its button states through sendPanel, which looks the panel up at each
// call, so a message sent while there is none is dropped.
ZpUserNavigator::ZpUserNavigator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                 unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder),
      undo_(std::make_unique<ZpUndoManager>([this](int32_t command, bool on) { sendPanel(command, on ? 1 : 0); })),
      pointer_(std::make_unique<ZpPointerMapping>(*this)) {
  resetInputState();
}

// Defined here, where ZpUndoManager is a complete type, as unique_ptr needs for deleting it.
ZpUserNavigator::~ZpUserNavigator() = default;

void ZpUserNavigator::sendPanel(int32_t command, int32_t first, int32_t second) {
  if (ZpControlPanel* dashboard = panel()) dashboard->processMessage(command, first, second);
}

// Without a controller the pose and Viewpoint stay at their defaults, while gravity and mode are
// still filled in.
UndoPoint ZpUserNavigator::currentUndoPoint() const {
  UndoPoint point;
  if (ZpNavController* nav = controller()) {
    nav->getFinalPose(point.position, point.orientation);
    point.viewpoint = nav->getCurrentViewpoint();
  }
  point.gravity = gravity_.load() ? 1 : 0;
  point.majorMode = major_.load();
  return point;
}

void ZpUserNavigator::recordUndoPoint() { undo_->recordUndoPoint(currentUndoPoint()); }

void ZpUserNavigator::restoreUndoPoint(UndoPoint const& point) {
  // The pose is only requested here and is picked up through takeAbsoluteCamera. The mode change
  // below clears the motion rates but leaves this request standing.
  setAbsoluteCamera(point.position, point.orientation);
  gravity_.store(point.gravity != 0);
  ZpNavTrace::post("QUILLO-> setGravityState(%s)...", point.gravity != 0 ? "TRUE" : "FALSE");
  sendPanel(ZpControlPanel::kSetGravityState, point.gravity != 0 ? 1 : 0);
  if (point.gravity != 0) {
    requestRedraw();
    restart_ = true;
  }
  updateCursor();
  if (point.majorMode != major_.load()) {
    // An undo point holds no minor mode, so each major mode comes back in its basic one: GO in
    // WALK, EXAMINE in ROTATE.
    int32_t const minor = point.majorMode == GO ? WALK : point.majorMode == EXAMINE ? ROTATE : UNDEFINED;
    initializeNavModeState(point.majorMode, minor);
  }
}

void ZpUserNavigator::doUndo() {
  if (!undo_->isUndoAvailable()) {
    ZpNavTrace::post("WARNING: do_undo called while button was disabled!");
    return;
  }
  // The present state goes on the redo stack before the pop, so that a redo can return to it.
  undo_->pushRedoPoint(currentUndoPoint());
  UndoPoint point;
  if (!undo_->popUndoPoint(point)) {
    ZpNavTrace::post("WARNING: do_undo: Empty Undo stack!");
    return;
  }
  restoreUndoPoint(point);
}

void ZpUserNavigator::doRedo() {
  if (!undo_->isRedoAvailable()) {
    ZpNavTrace::post("WARNING: do_redo called while button was disabled!");
    return;
  }
  // This must be the plain push: recordUndoPoint would empty the redo stack that is popped next.
  undo_->pushUndoPoint(currentUndoPoint());
  UndoPoint point;
  if (!undo_->popRedoPoint(point)) {
    ZpNavTrace::post("WARNING: do_redo: Empty Redo stack!");
    return;
  }
  restoreUndoPoint(point);
}

void ZpUserNavigator::clearThrowState() {
  ZpNavTrace::post("clear_throw_state()...");
  // applyUserNavigation adds these two rates to the examine turn in each frame without reducing
  // them, so a spin goes on until something sets them to zero.
  state_.thTiltV = 0.0f;
  state_.thTurnV = 0.0f;
}

void ZpUserNavigator::startExamineDrag(float u, float v) {
  startExamineRequest_ = true;
  // Zero marks the view plane's size as unknown, so the next absolute pan works it out again from
  // the current field of view and window shape.
  viewPlaneH_ = viewPlaneV_ = 0.0f;
  if (prefs_.examine != 0) {
    trackball_.start(u, v);
  } else {
    examineDrag_ = kIdentity;
    lastExamineDrag_ = kIdentity;
  }
}

void ZpUserNavigator::dragTrackball(float u, float v) {
  // Several pointer moves may arrive before one frame. Their rotations are multiplied together
  // here, and the frame that uses the product resets it to identity.
  examineDrag_ = examineDrag_ * trackball_.rotate(u, v);
  examineDragPending_ = true;
}

void ZpUserNavigator::setSimpleExamineDrag(float a, float b) {
  // The result is the whole turn since the drag began, not a step. A drag of (0.5, 0) gives the
  // axis (0, -1, 0) and about 0.785 radians, or 45 degrees. A zero drag has no axis to normalize
  // and gives the identity.
  ZptVec3f axis(-b, -a, 0.0f);
  float const length = axis.length();
  if (length != 0.0f) {
    axis.normalize();
    examineDrag_ = ZptRotation(axis, 1.57079f * length);
  } else {
    examineDrag_ = kIdentity;
  }
  examineDragPending_ = true;
}

void ZpUserNavigator::handleKeyEvent(int32_t key, bool pressed) {
  bool const arrow = key >= 37 && key <= 40;
  // Auto-repeat sends the press again and again.
  if (arrow && key == lastKey_ && pressed == lastKeyPressed_) return;
  lastKey_ = key;
  lastKeyPressed_ = pressed;
  ZpNavController* const nav = controller();
  bool const arrowOrClear = arrow || key == 12;
  // Releases matter just for the keys that hold a motion flag; for the others the press does the
  // work.
  if (!pressed && !arrowOrClear) return;
  bool undoOrRedo = false;
  switch (key) {
    case 8:
    case 45:
    case 46: {
      // Key 45, or key 8 with SHIFT, redoes; the other combinations undo. With nothing on the
      // stack the key is ignored altogether, so a running spin goes on.
      bool const redo = key == 45 || (key == 8 && shift_);
      if (redo ? !undo_->isRedoAvailable() : !undo_->isUndoAvailable()) return;
      if (redo) {
        doRedo();
      } else {
        doUndo();
      }
      undoOrRedo = true;
      break;
    }
    case 9:
    case 107: {
      // Gravity has meaning in GO alone, and the controller can forbid the switch.
      if (major_.load() != GO || nav == nullptr || !nav->isGravitySwitchEnabled()) return;
      bool const on = !gravity_.load();
      gravity_.store(on);
      ZpNavTrace::post("QUILLO-> setGravityState(%s)...", on ? "TRUE" : "FALSE");
      sendPanel(ZpControlPanel::kSetGravityState, on ? 1 : 0);
      if (on) {
        requestRedraw();
        restart_ = true;
      }
      updateCursor();
      ZpNavTrace::post("ZpUserNavigator: keyboard shortcut turned Gravity %s", on ? "ON" : "OFF");
      break;
    }
    case 12:
    case 40:
    case 37:
    case 38:
    case 39: {
      // Key 12 shares the flag of key 40. A flag stays set until the release, and
      // updateArrowKeyNavigation reads it in each frame.
      bool& flag = key == 37 ? arrowLeft_ : key == 38 ? arrowUp_ : key == 39 ? arrowRight_ : arrowDown_;
      flag = pressed;
      if (pressed) restart_ = true;
      break;
    }
    case 16:
    case 17:
    case 18: return;
    case 33:
    case 34:
      if (nav != nullptr) nav->doViewpointSwitch(key == 34);
      break;
    case 35: straightenRequest_.store(true); break;
    case 36:
      if (nav != nullptr) nav->gotoHomeViewpoint();
      break;
    case 68:
      if (alt_ && debugKeyEnabled_) {
        // SHIFT raises the level by one, otherwise it falls by one but not below zero.
        int const level = std::max(0, ZpNavTrace::level().load() + (shift_ ? 1 : -1));
        ZpNavTrace::level().store(level);
        ZpNavTrace::post("***** NAV_DEBUG_LEVEL now: %d *****", level);
      }
      return;
    case 106: {
      if (nav == nullptr) return;
      bool const on = !nav->getHeadlight();
      nav->setHeadlight(on);
      ZpLog::postLog(kHeadlightLog, "Headlight now %s.", on ? "ON" : "OFF");
      requestRedraw();
      // Cases that return instead of breaking skip the common ending, so they neither record an
      // undo point nor stop a spin.
      return;
    }
    case 109:
    case 192:
      if (nav == nullptr || !nav->isModeSwitchEnabled()) return;
      toggleModeByKey();
      break;
    case 111:
    case 220:
      ZpNavTrace::post("QUILLO-> showConsole(%s)...", shift_ ? "FALSE" : "TRUE");
      sendPanel(ZpControlPanel::kShowConsole, shift_ ? 0 : 1);
      return;
    case 187: {
      bool const frameTime = shift_;
      if (ZpSceneManager* manager = getSceneMgr()) {
        // One display is flipped while the other is passed back as it stands, since the call sets
        // both.
        manager->withView([frameTime](ZpView* view) {
          if (frameTime) {
            view->setRateDisplay(view->isRateShown(), !view->isFrameTimeShown());
          } else {
            view->setRateDisplay(!view->isRateShown(), view->isFrameTimeShown());
          }
        });
      }
      requestRedraw();
      return;
    }
    case 189:
      // Keys arrive on the transaction thread, where the switch cannot run: the view posts it.
      if (ZpSceneManager* manager = getSceneMgr()) manager->withView([](ZpView* view) { view->toggleFullScreen(); });
      return;
    default: ZpNavTrace::post("handleKeyEvent: Unhandled key %d (%s).", static_cast<int>(key), pressed ? "down" : "up"); return;
  }
  // Undo and redo have already arranged both stacks, and recording a point here would empty the
  // redo stack.
  if (pressed && !undoOrRedo) recordUndoPoint();
  clearThrowState();
  requestRedraw();
}

void ZpUserNavigator::toggleModeByKey() {
  int32_t const major = major_.load();
  int32_t newMajor = major;
  int32_t newMinor = minor_.load();
  if (major == EXAMINE) {
    newMajor = GO;
    newMinor = WALK;
  } else if (major == GO) {
    newMajor = EXAMINE;
    newMinor = ROTATE;
  } else {
    return;
  }
  // Walking has moved the eye since the centre was last found, so the next examine start must pick
  // a new one.
  if (newMajor == EXAMINE) examineCenterInvalid_ = true;
  if (newMajor == GO) {
    gravityVelocity_ = 0.0f;
    restart_ = true;
    if (ZpNavController* nav = controller()) nav->setJustSwitchedToWalk();
    // Examining can leave the view rolled, so a short animation levels it on the way back to
    // walking.
    unrollRequest_.store(true);
    ZpNavTrace::post("Switched from EXAMINE to WALK! (~/- key)");
  }
  major_.store(newMajor);
  minor_.store(newMinor);
  // The requested modes must change too, or the next updateNavMode would put the old major mode
  // back.
  requestedMajor_.store(newMajor);
  requestedMinor_.store(newMinor);
  ZpNavTrace::post("QUILLO-> setNavMode(%s, %s)...", modeName(newMajor), modeName(newMinor));
  sendPanel(ZpControlPanel::kSetNavMode, newMajor, newMinor);
  updateCursor();
  clearNavigationState();
}

bool ZpUserNavigator::updateArrowKeyNavigation(double interval) {
  float const dt = static_cast<float>(interval);
  // Remembering whether momentum was running lets the frame in which it dies set the rates to zero
  // once. Later frames leave them alone, so rates set by pointer or joystick are not wiped.
  bool const xWas = xMomentum_ != 0.0f;
  bool const yWas = yMomentum_ != 0.0f;
  int32_t const major = major_.load();
  int32_t const minor = minor_.load();
  bool const anyArrow = arrowLeft_ || arrowRight_ || arrowUp_ || arrowDown_;
  // The first arrow press in EXAMINE asks for an examine start, so that a centre exists before the
  // orbit uses it.
  if (!xWas && !yWas && anyArrow && major == EXAMINE) startExamineRequest_ = true;

  // Held keys gain, released ones lose; turning the other way first stops.
  auto const drive = [dt](float& momentum, bool negative, bool positive, float gain, float loss) {
    if (negative && positive) {
      momentum = 0.0f;
    } else if (negative) {
      if (momentum > 0.0f) momentum = 0.0f;
      momentum = std::max(-1.0f, momentum - gain * dt);
    } else if (positive) {
      if (momentum < 0.0f) momentum = 0.0f;
      momentum = std::min(1.0f, momentum + gain * dt);
    } else if (momentum > 0.0f) {
      momentum = std::max(0.0f, momentum - loss * dt);
    } else if (momentum < 0.0f) {
      momentum = std::min(0.0f, momentum + loss * dt);
    }
  };
  // Momentum stays within -1 to 1. Sideways it fills in 0.5 s and fades in 0.1 s; up and down it
  // takes 0.8 s and 0.3 s. As gain and loss are scaled by dt, the build-up does not depend on the
  // frame rate.
  drive(xMomentum_, arrowLeft_, arrowRight_, 2.0f, 10.0f);
  drive(yMomentum_, arrowDown_, arrowUp_, 1.25f, 3.3333333f);

  float kx = 1.0f;
  float ky = 1.0f;
  if (turbo_.load()) {
    bool const vertical = arrowUp_ || arrowDown_;
    if (major == GO) {
      if (minor == PAN) {
        kx = ky = 5.0f;
      } else if (minor == TILT) {
        kx = ky = 2.0f;
      } else {
        kx = vertical ? 1.0f : 2.0f;
        ky = 5.0f;
      }
    } else if (major == EXAMINE) {
      if (minor == EXPAN || minor == ZOOM) {
        kx = ky = 5.0f;
      } else if (minor == ROTATE) {
        kx = ky = 2.0f;
      }
    }
    // An axis whose keys are up coasts at the plain factor, so turbo does not stretch the
    // fade-out.
    if (!arrowLeft_ && !arrowRight_) kx = 1.0f;
    if (!vertical) ky = 1.0f;
  }
  float const x = kx * xMomentum_;
  float const y = ky * yMomentum_;
  ZpNavTrace::post("  actual x_momentum %f, y_momentum %f", x, y);
  State& st = state_;
  if (x != 0.0f) {
    if (major == GO && minor == PAN) {
      st.slide = -x / 3.0f;
    } else if (major == GO) {
      st.turn = -x * 0.5f;
    } else if (major == EXAMINE && minor == EXPAN) {
      // The sign is opposite to PAN's: there the right arrow moves the eye right, here it moves
      // the eye left, so the examined object appears to go right. Up and down differ in the same
      // way.
      st.exSlideV = x / 3.0f;
    } else if (major == EXAMINE && minor == ROTATE) {
      st.exTurnV = -x * 0.5f;
    }
  } else if (xWas) {
    st.slide = st.turn = st.exSlideV = st.exSlideA = st.exTurnV = 0.0f;
  }
  if (y != 0.0f) {
    if (major == GO && minor == PAN) {
      st.floating = -y / 3.0f;
    } else if (major == GO && minor == TILT) {
      st.tilt = y * 0.5f;
    } else if (major == GO) {
      st.move = y / 3.0f;
    } else if (major == EXAMINE && minor == EXPAN) {
      st.exFloatV = y / 3.0f;
    } else if (major == EXAMINE && minor == ZOOM) {
      st.exZoomV = y / 3.0f;
    } else if (major == EXAMINE && minor == ROTATE) {
      st.exTiltV = y * 0.5f;
    }
  } else if (yWas) {
    st.floating = st.tilt = st.move = st.exFloatV = st.exFloatA = st.exTiltV = st.exZoomV = st.exZoomA = 0.0f;
  }
  // The frame in which momentum reaches zero also counts as active, so the stopped state is drawn.
  return x != 0.0f || y != 0.0f || xWas || yWas;
}

int32_t ZpUserNavigator::cursorKind() const {
  // A press of the seek button is no sensor's: it seeks as SHIFT does.
  bool const seeking = pointer_ ? pointer_->seekGesture() : shiftSeek();
  int32_t const seek = seekMode_.load();
  // A sensor under the pointer wins over the navigation cursors unless a seek is under way. A
  // one-shot seek has its own cursor, and outside the window falls back to 9.
  if (isOverSensor() && !seeking && seek == SeekOff) return mouseDown_ ? 8 : 7;
  if (!seeking && seek == SeekOneShot) return pointerInWindow_ ? 6 : 9;
  bool const seekable = seeking || seek == SeekPerpetual;
  int32_t const minor = minor_.load();
  switch (major_.load()) {
    // GO uses 0 for walking, 1 for tilt and 2 for pan, and 10 to 12 for the same three when a
    // click would seek.
    case GO: return (seekable ? 10 : 0) + (minor == PAN ? 2 : minor == TILT ? 1 : 0);
    case EXAMINE:
      if (minor == EXPAN) return seekable ? 13 : 4;
      if (minor == ZOOM) return seekable ? 15 : 5;
      return seekable ? 14 : 3;
    default: return 9;
  }
}

void ZpUserNavigator::updateCursor() {
  // With the pointer outside and no button down the cursor is not the navigator's to set; a drag
  // that leaves the window still updates it.
  if (!mouseDown_ && !pointerInWindow_) return;
  int32_t const kind = cursorKind();
  ZpNavTrace::post("QUILLO-> setCursor(%d)...", static_cast<int>(kind));
  sendPanel(ZpControlPanel::kSetCursor, kind);
}

ZpNavController* ZpUserNavigator::controller() const {
  ZpSceneManager* const manager = getSceneMgr();
  // The controller is looked up afresh each time and is null without a scene manager, so callers
  // must test it.
  return manager != nullptr ? manager->getNavController() : nullptr;
}

ZpControlPanel* ZpUserNavigator::panel() const {
  ZpSceneManager* const manager = getSceneMgr();
  return manager != nullptr ? manager->getControlPanel() : nullptr;
}

void ZpUserNavigator::requestRedraw() {
  if (ZpSceneManager* manager = getSceneMgr()) manager->requestRedraw(reinterpret_cast<uintptr_t>(this));
}

char const* ZpUserNavigator::modeName(int32_t mode) {
  switch (mode) {
    case GO: return "GO";
    case EXAMINE: return "EXAMINE";
    case NONE: return "NONE";
    case WALK: return "WALK";
    case PAN: return "PAN";
    case TILT: return "TILT";
    case ROTATE: return "ROTATE";
    case EXPAN: return "EXPAN";
    case ZOOM: return "ZOOM";
    case UNDEFINED: return "UNDEFINED";
    default:
      ZpNavTrace::post("nav_mode_to_string: ILLEGAL MODE %d!", static_cast<int>(mode));
      return "???";
  }
}

uint32_t ZpUserNavigator::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  auto const is = [index](unsigned short id) { return index == static_cast<short>(id); };
  if (is(getID<"mousePosition">())) {
    ZptVec2f const value = get<"mousePosition">().getValue(data, getID<"mousePosition">());
    int32_t const x = static_cast<int32_t>(value[0]);
    int32_t const y = static_cast<int32_t>(value[1]);
    // Values out of range are traced but still passed on.
    if (x < -2000 || x > 2000 || y < -2000 || y > 2000) {
      ZpNavTrace::post("WARNING: ZpUserNavigator: bad mousePosition data: %d %d", static_cast<int>(x),
                       static_cast<int>(y));
    }
    pointer_->pointerMove(x, y, eventSeconds());
  } else if (is(getID<"mouseButtons">())) {
    MFInt32& list = get<"mouseButtons">();
    list.pullValues(data, getID<"mouseButtons">());
    int32_t values[3] = {0, 0, 0};
    int const count = list.getNum();
    if (count != 3) ZpNavTrace::post("WARNING: %d buttons[] values (!= 3)!", count);
    // Missing buttons stay at zero, that is released, and entries past the third are ignored.
    for (int i = 0; i < count && i < 3; ++i) values[i] = list.get1LocalValue(i);
    pointer_->buttonChange(values, 3, eventSeconds());
  } else if (is(getID<"mouseExtent">())) {
    ZptVec2f const value = get<"mouseExtent">().getValue(data, getID<"mouseExtent">());
    pointer_->extentChange(static_cast<int32_t>(value[0]), static_cast<int32_t>(value[1]));
  } else if (is(getID<"keyboardKey">())) {
    // The key code is just stored here. The keyPressed event carries no code and acts on this
    // value, so keyboardKey has to arrive first.
    keyboardKey_ = get<"keyboardKey">().getValue(data, getID<"keyboardKey">());
  } else if (is(getID<"keyPressed">())) {
    handleKeyEvent(keyboardKey_, get<"keyPressed">().getValue(data, getID<"keyPressed">()));
  } else if (is(getID<"keyboardModifiers">())) {
    MFInt32& list = get<"keyboardModifiers">();
    list.pullValues(data, getID<"keyboardModifiers">());
    int const count = list.getNum();
    if (count != 3) ZpNavTrace::post("WARNING: %d key_mod values (!= 3)!", count);
    // The old SHIFT state is saved before being overwritten, because the pointer mapping is told
    // what it was.
    bool const shiftWas = shift_;
    // The list is read in the order ALT, CTRL, SHIFT, and a missing entry counts as released.
    alt_ = count > 0 && list.get1LocalValue(0) != 0;
    ctrl_ = count > 1 && list.get1LocalValue(1) != 0;
    shift_ = count > 2 && list.get1LocalValue(2) != 0;
    handleModifiers(shiftWas);
  } else if (is(getID<"joystickPosition">())) {
    ZptVec3f const value = get<"joystickPosition">().getValue(data, getID<"joystickPosition">());
    // Joystick values are scaled so that 5000 gives a rate of 0.5. They overwrite the rates, so a
    // centred stick stops the motion it started.
    state_.slide = -value[0] / 10000.0f;
    state_.floating = value[2] / 10000.0f;
    state_.move = -value[1] / 10000.0f;
  } else if (is(getID<"joystickOrientation">())) {
    ZptVec3f const value = get<"joystickOrientation">().getValue(data, getID<"joystickOrientation">());
    state_.turn = -value[2] / 10000.0f;
    state_.tilt = value[1] / 10000.0f;
    state_.bank = value[0] / 10000.0f;
  } else if (is(getID<"joystickButtons">())) {
    // Read, no effect.
  } else {
    ZpNavTrace::post("ZpUserNavigator::eventInChanged: bogus fieldNum %d", static_cast<int>(index));
  }
  // Whatever this event left set needs a frame to carry it out, and without a redraw request it
  // would wait for some other cause.
  if (!state_.isIdle() || saveOrientationRequest_ || restoreOrientationRequest_ || startExamineRequest_ ||
      absoluteCameraRequest_ || examineDragPending_) {
    ZpNavTrace::post("ZpUserNavigator: navigation_active");
    requestRedraw();
  }
  return 1;
}

void ZpUserNavigator::handleModifiers(bool shiftWas) { pointer_->modifierChange(shiftWas); }

double ZpUserNavigator::eventSeconds() const {
  ZpSceneManager* const manager = getSceneMgr();
  VbTime const* const time = manager != nullptr ? manager->getEventTime() : nullptr;
  return time != nullptr ? time->getValue() : 0.0;
}

void ZpUserNavigator::resetInputState() {
  alt_ = ctrl_ = shift_ = false;
  mouseX_ = mouseY_ = 0;
  buttons_[0] = buttons_[1] = buttons_[2] = false;
  mouseDown_ = false;
  activeButton_ = LEFT;
  pointerInWindow_ = false;
  keyboardKey_ = 0;
  lastKey_ = 0;
  lastKeyPressed_ = false;
  if (pointer_) pointer_->reset();
}

void ZpUserNavigator::clearNavigationState() {
  // The absolute camera, seek, unroll and straighten requests are left alone. Callers rely on
  // this: restoreUndoPoint and toggleModeByKey make such a request first and clear the rates
  // afterwards.
  state_ = State{};
  saveOrientationRequest_ = false;
  restoreOrientationRequest_ = false;
  startExamineRequest_ = false;
}

void ZpUserNavigator::resetForScene() {
  major_.store(NONE);
  requestedMajor_.store(NONE);
  minor_.store(UNDEFINED);
  requestedMinor_.store(UNDEFINED);
  turbo_.store(false);
  resetInputState();
}

void ZpUserNavigator::sceneLoaded() { ZpNavTrace::post("ZpUserNavigator::sceneLoaded()"); }

int32_t ZpUserNavigator::getSpecialMinorMode(int32_t button, bool examine, int32_t fallback) const {
  // A seek button leaves the minor mode as it is, since seeking is possible in all of them. The
  // slide and tilt actions translate to EXPAN and ZOOM in EXAMINE, and to PAN and TILT otherwise.
  int32_t action = 0;
  if (button == LEFT) {
    ZpNavTrace::post("WARNING: get_special_minor_mode called with LEFT button!");
    return fallback;
  }
  if (button == MID) {
    action = prefs_.mButton;
  } else if (button == RIGHT) {
    action = prefs_.rButton;
  } else {
    ZpNavTrace::post("WARNING: get_special_minor_mode: bad button %d", static_cast<int>(button));
    return fallback;
  }
  switch (action) {
    case ActionSeek: return fallback;
    case ActionSlide: return examine ? EXPAN : PAN;
    case ActionTilt: return examine ? ZOOM : TILT;
    default:
      ZpNavTrace::post("get_special_minor_mode: bad action value (%d)!", static_cast<int>(action));
      return fallback;
  }
}

void ZpUserNavigator::updateNavMode() {
  // With preference 1 ALT and CTRL trade places.
  bool const slideKey = prefs_.mouse == 1 ? ctrl_ : alt_;
  bool const tiltKey = prefs_.mouse == 1 ? alt_ : ctrl_;
  int32_t const major = requestedMajor_.load();
  int32_t const requestedMinor = requestedMinor_.load();
  major_.store(major);
  bool const special = mouseDown_ && activeButton_ != LEFT && buttons_[activeButton_];
  if (major == NONE) {
    minor_.store(UNDEFINED);
  } else if (major == GO || major == EXAMINE) {
    bool const examine = major == EXAMINE;
    int32_t minor = requestedMinor;
    // The slide key comes before the tilt key, and both come before a held middle or right button.
    // The requested minor mode is not altered, so WALK becomes PAN while the slide key is down and
    // is WALK again at the next call after its release.
    if (slideKey) {
      minor = examine ? EXPAN : PAN;
    } else if (tiltKey) {
      minor = examine ? ZOOM : TILT;
    } else if (special) {
      minor = getSpecialMinorMode(activeButton_, examine, requestedMinor);
    }
    minor_.store(minor);
  } else {
    ZpNavTrace::post("WARNING: update_nav_mode: bad major_nav_mode: %d", static_cast<int>(major));
  }
}

void ZpUserNavigator::applyModeTransition(int32_t major) {
  // This compares with the mode requested so far, so it must run before requestedMajor_ is
  // overwritten.
  int32_t const before = requestedMajor_.load();
  if (major == EXAMINE && before != EXAMINE) examineCenterInvalid_ = true;
  if (major == GO && before != GO) {
    // Fall speed gathered in an earlier walk would otherwise carry over into the first step, and
    // the restart keeps that step short.
    gravityVelocity_ = 0.0f;
    restart_ = true;
    if (ZpNavController* nav = controller()) nav->setJustSwitchedToWalk();
  }
  if (major == GO && before == EXAMINE) {
    unrollRequest_.store(true);
    requestRedraw();
  }
}

void ZpUserNavigator::initializeNavModeState(int32_t major, int32_t minor) {
  applyModeTransition(major);
  major_.store(major);
  minor_.store(minor);
  requestedMajor_.store(major);
  requestedMinor_.store(minor);
  if (major == GO || major == EXAMINE) {
    ZpNavTrace::post("QUILLO-> setNavMode(%s, %s)...", modeName(major), modeName(minor));
    if (ZpControlPanel* dashboard = panel()) dashboard->processMessage(ZpControlPanel::kSetNavMode, major, minor);
  }
  clearNavigationState();
}

void ZpUserNavigator::setDashboardRequestedNavMode(int32_t major, int32_t minor) {
  // A change of minor mode alone keeps the current motion; a new major mode would read the old
  // rates wrongly, so they are cleared.
  if (major != requestedMajor_.load()) {
    ZpNavTrace::post("Major mode is changing!");
    clearNavigationState();
    requestRedraw();
  }
  applyModeTransition(major);
  requestedMajor_.store(major);
  requestedMinor_.store(minor);
  // The modes in force are derived rather than copied, so a modifier key held at this moment still
  // counts.
  updateNavMode();
}

void ZpUserNavigator::postDashRequest(DashRequest const& request) {
  {
    // The lock covers just the queue and is released before the redraw is asked for.
    std::lock_guard<std::mutex> guard(dashMutex_);
    dashRequests_.push_back(request);
  }
  requestRedraw();
}

void ZpUserNavigator::serveDashboardRequests() {
  std::vector<DashRequest> requests;
  {
    std::lock_guard<std::mutex> guard(dashMutex_);
    // The swap lets the requests run without the lock. One that posts another request does not
    // block on the mutex, and the new one waits for the next call.
    requests.swap(dashRequests_);
  }
  for (DashRequest const& request : requests) serveDashRequest(request);
}

void ZpUserNavigator::serveDashRequest(DashRequest const& request) {
  ZpNavController* const nav = controller();
  switch (request.op) {
    case DashGravity: applySetGravityState(request.first != 0); break;
    case DashNavMode: applySetNavMode(request.first, request.second); break;
    case DashStraighten:
      straightenRequest_.store(true);
      // The point is recorded before the command moves anything, so that undoing returns to the
      // view the user had. The viewpoint commands below keep the same order.
      recordUndoPoint();
      clearThrowState();
      requestRedraw();
      break;
    case DashUndo:
      // No point is recorded for undo and redo, since doUndo and doRedo save the present state
      // themselves.
      clearThrowState();
      doUndo();
      break;
    case DashRedo:
      clearThrowState();
      doRedo();
      break;
    case DashSeekMode:
      seekMode_.store(request.first);
      clearThrowState();
      break;
    case DashPrevVp:
    case DashNextVp:
      recordUndoPoint();
      clearThrowState();
      if (nav != nullptr) nav->doViewpointSwitch(request.op == DashNextVp);
      break;
    case DashReturnVp:
      recordUndoPoint();
      clearThrowState();
      if (nav != nullptr) nav->rebindCurrentViewpoint();
      break;
    case DashGotoVp:
      recordUndoPoint();
      clearThrowState();
      if (nav != nullptr) nav->gotoViewpoint(request.first);
      break;
    case DashPrefs: applyPrefsChanged(request.prefs); break;
  }
}

void ZpUserNavigator::dashSetGravityState(bool on) { postDashRequest({DashGravity, on ? 1 : 0}); }

void ZpUserNavigator::applySetGravityState(bool on) {
  ZpNavController* const nav = controller();
  if (nav == nullptr || !nav->isGravitySwitchEnabled()) {
    ZpNavTrace::post("WARNING: dashSetGravityState: float/gravity should be disabled!");
    return;
  }
  // Recorded ahead of the change, so the point carries the old gravity setting.
  recordUndoPoint();
  gravity_.store(on);
  ZpNavTrace::post("QUILLO-> setGravityState(%s)...", on ? "TRUE" : "FALSE");
  sendPanel(ZpControlPanel::kSetGravityState, on ? 1 : 0);
  if (on) {
    requestRedraw();
    restart_ = true;
  }
  updateCursor();
}

void ZpUserNavigator::dashSetNavMode(int32_t major, int32_t minor) { postDashRequest({DashNavMode, major, minor}); }

void ZpUserNavigator::applySetNavMode(int32_t major, int32_t minor) {
  // The comparison uses the requested modes, because a held modifier can make the minor mode in
  // force differ from the one chosen.
  if (major == requestedMajor_.load() && minor == requestedMinor_.load()) {
    ZpNavTrace::post("WARNING: dashSetNavMode() with no changed info!");
    return;
  }
  recordUndoPoint();
  setDashboardRequestedNavMode(major, minor);
  // The strip hears the mode it asked for once it is served, after any it heard on the way.
  if (major_.load() == GO || major_.load() == EXAMINE) sendPanel(ZpControlPanel::kSetNavMode, major_.load(), minor_.load());
}

void ZpUserNavigator::dashStraighten() { postDashRequest({DashStraighten}); }

void ZpUserNavigator::dashUndoMove() { postDashRequest({DashUndo}); }

void ZpUserNavigator::dashRedoMove() { postDashRequest({DashRedo}); }

void ZpUserNavigator::dashSetSeekMode(int32_t mode) { postDashRequest({DashSeekMode, mode}); }

void ZpUserNavigator::dashPrevVp() { postDashRequest({DashPrevVp}); }

void ZpUserNavigator::dashNextVp() { postDashRequest({DashNextVp}); }

void ZpUserNavigator::dashReturnToCurrentVp() { postDashRequest({DashReturnVp}); }

std::vector<VbString> ZpUserNavigator::dashGetViewpointList(int32_t& current) const {
  // Answered at once instead of queued, as the caller needs the list back. Without a controller
  // current is -1 and the list empty.
  current = -1;
  ZpNavController* const nav = controller();
  return nav != nullptr ? nav->getViewpointList(current) : std::vector<VbString>{};
}

void ZpUserNavigator::dashGotoViewpoint(int32_t index) { postDashRequest({DashGotoVp, index}); }

void ZpUserNavigator::dashInitPrefs(ZpPanelPrefs* prefs) {
  ZpNavController* const nav = controller();
  if (nav == nullptr) {
    ZpNavTrace::post("WARNING: dashInitPrefs: null navController!");
    return;
  }
  if (prefs == nullptr) return;
  prefs->headlight = nav->getHeadlight() ? 1 : 0;
  prefs->headlightAllowed = 1;
  // Collision is reported as on or changeable in GO alone; in the other modes both values are 0
  // whatever the controller's setting.
  bool const go = major_.load() == GO;
  prefs->collision = go && nav->getCollisionDetection() ? 1 : 0;
  prefs->collisionAllowed = go && nav->isAnyAllowed() ? 1 : 0;
  prefs->speedChoice = speedChoice_.load();
  prefs->customSpeed = speedFactor_.load();
  prefs->speedAllowed = major_.load() != NONE ? 1 : 0;
}

void ZpUserNavigator::dashPrefsChanged(ZpPanelPrefs* prefs) {
  if (controller() == nullptr) {
    ZpNavTrace::post("WARNING: dashPrefsChanged: null navController!");
    return;
  }
  if (prefs == nullptr) return;
  DashRequest request{DashPrefs};
  request.prefs = *prefs;
  // The queued copy outlives this call, so it does not keep the caller's pointer.
  request.prefs.playerPrefs = nullptr;
  postDashRequest(request);
}

void ZpUserNavigator::applyPrefsChanged(ZpPanelPrefs const& prefs) {
  ZpNavController* const nav = controller();
  if (nav == nullptr) return;
  if (prefs.headlightAllowed != 0) {
    nav->setHeadlight(prefs.headlight != 0);
  } else {
    ZpNavTrace::post("WARNING: dashPrefsChanged: headlight not allowed");
  }
  // The request was queued earlier, so the mode and permission are tested again at the moment it
  // is applied.
  if (prefs.collisionAllowed != 0 && major_.load() == GO && nav->isAnyAllowed()) {
    nav->setCollisionDetection(prefs.collision != 0);
  } else {
    ZpNavTrace::post("WARNING: dashPrefsChanged: collision not allowed");
  }
  if (prefs.speedAllowed != 0) {
    setSpeedChoice(prefs.speedChoice, prefs.customSpeed);
  } else {
    ZpNavTrace::post("WARNING: dashPrefsChanged: speed settings not allowed");
  }
  requestRedraw();
}

void ZpUserNavigator::dashShowHelp() {
  char* const path = ZpResource::findFile(ZpResource::kHelpFile);
  if (path == nullptr) {
    // No installed page: the web site's, when there is one.
    ZpNavTrace::post("WARNING: dashShowHelp: fileFile() failed");
    showWebPage("/player/help_en.html", "Showing help file from URL '%s'...");
    return;
  }
  // The overload with an error code reports failure without throwing, so path is still freed
  // afterwards.
  std::error_code error;
  std::string const absolute = std::filesystem::absolute(path, error).string();
  // The text has been copied into absolute by now, so the found path can be released.
  ZpResource::freeString(path);
  std::string const url = "file://" + absolute;
  ZpNavTrace::post("Showing local help file '%s'...", url.c_str());
  showHtmlPage(VbString(url.c_str()));
}

void ZpUserNavigator::dashShowZanthe() { showWebPage("/player/", "Showing the player page '%s'..."); }

void ZpUserNavigator::showWebPage(char const* path, char const* trace) {
  char const* const home = std::getenv("HALVORN_WEB_HOME");
  std::string site = home != nullptr ? home : "";
  if (site.empty()) {
    ZpLog::postTrace("No web site to open '%s' on: HALVORN_WEB_HOME is not set", path);
    return;
  }
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test.
  if (site.rfind("http://", 0) != 0 && site.rfind("https://", 0) != 0) {
    ZpLog::postTrace("No web site to open '%s' on: HALVORN_WEB_HOME '%s' is not an http or https address", path,
                     site.c_str());
    return;
  }
  while (!site.empty() && site.back() == '/') site.pop_back();
  // The paths handed in begin with a slash, so the site's trailing ones were stripped above to
  // avoid doubling them.
  std::string const url = site + path;
  ZpNavTrace::post(trace, url.c_str());
  showHtmlPage(VbString(url.c_str()));
}

void ZpUserNavigator::showHtmlPage(VbString const& url) {
  ZpSceneManager* const manager = getSceneMgr();
  auto* const globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  ZpFetchList* const list = globals != nullptr ? globals->getFetchList() : nullptr;
  if (manager == nullptr || list == nullptr) return;
  list->openInBrowser(url, VbString("newwindow"), manager->getContainer());
}

void ZpUserNavigator::setSpeedChoice(int32_t choice, float customFactor) {
  float factor = 1.0f;
  switch (choice) {
    // The steps differ by a factor of five around -3, which is normal speed. Choice 0 takes the
    // custom factor, and an unknown choice runs at normal speed although its number is still
    // stored.
    case -5: factor = 25.0f; break;
    case -4: factor = 5.0f; break;
    case -3: factor = 1.0f; break;
    case -2: factor = 0.2f; break;
    case -1: factor = 0.04f; break;
    case 0: factor = customFactor; break;
    default: ZpNavTrace::post("WARNING: dashPrefsChanged: bogus getSpeed() value: %d", static_cast<int>(choice));
  }
  speedChoice_.store(choice);
  speedFactor_.store(factor);
}

void ZpUserNavigator::updateFrameTime(double now) {
  now_ = now;
  // The first call has no earlier frame to measure from and counts as a tick of 0.1 s.
  if (lastTickTime_ == 0.0) lastTickTime_ = now - 0.1;
  lastTickInterval_ = now - lastTickTime_;
  // Frames may have paused while nothing moved. If 5 s went by before a key press, the real
  // interval would make the first step a leap of 5 s, so a restart counts as 0.1 s.
  if (restart_) {
    lastTickInterval_ = 0.1;
    restart_ = false;
  }
  if (lastTickInterval_ == 0.0) {
    ZpNavTrace::post("********** updateFrameTime: same time (%f) for two successive frames! **********", now);
    lastTickInterval_ = 0.01;
  }
  // A clock that ran backwards or jumped by more than 1000 s would throw the camera away, so such
  // a tick also becomes 0.1 s.
  if (lastTickInterval_ <= 0.0 || lastTickInterval_ > 1000.0) {
    ZpNavTrace::post("WARNING: updateFrameTime: insane last_tick_interval value: %f!", lastTickInterval_);
    lastTickInterval_ = 0.1;
  }
  previousTick_ = lastTickTime_;
  lastTickTime_ = now;
}

void ZpUserNavigator::applyGravity(ZptVec3f const& start, bool& applied, ZptVec3f& end) {
  end = start;
  applied = false;
  if (!gravity_.load() || major_.load() != GO) return;
  // A running animation sets the whole pose, and pulling it down would bend its path.
  if (animation_.isActive()) {
    ZpNavTrace::post("applyGravity: animator is running, so skipping gravity...");
    return;
  }
  // The speed grows first and the drop uses the new value. From rest, ticks of 0.1 s give speeds
  // of 1.96 and 3.92 and drops of 0.196 and 0.392. The cap of one second limits the fall after a
  // slow frame.
  float const dt = static_cast<float>(std::min(lastTickInterval_, 1.0));
  gravityVelocity_ += 9.8f * dt * 2.0f;
  end[1] = start[1] - dt * gravityVelocity_;
  applied = true;
}

void ZpUserNavigator::setOverTerrainState(bool over, bool reset) {
  if (over != overTerrain_) ZpNavTrace::post("%s over terrain", over ? "Now" : "No longer");
  overTerrain_ = over;
  if (reset) gravityVelocity_ = 0.0f;
}

bool ZpUserNavigator::takeAbsoluteCamera(ZptVec3f& pos, ZptRotation& rot) {
  if (!absoluteCameraRequest_) return false;
  // The request is used once. When there is none, pos and rot are left untouched.
  absoluteCameraRequest_ = false;
  pos = absolutePos_;
  rot = absoluteRot_;
  return true;
}

void ZpUserNavigator::setAbsoluteCamera(ZptVec3f const& pos, ZptRotation const& rot) {
  absolutePos_ = pos;
  absoluteRot_ = rot;
  absoluteCameraRequest_ = true;
  requestRedraw();
}

void ZpUserNavigator::requestSeek(int32_t x, int32_t y) {
  // The coordinates are stored before the flag, so a frame that sees the flag finds them in place.
  seekX_.store(x);
  seekY_.store(y);
  seekRequest_.store(true);
  requestRedraw();
}

float ZpUserNavigator::getCurrentSpeed() const {
  ZpNavController* const nav = controller();
  // The factor 10 turns the per-tick steps of applyUserNavigation into units per second. A fully
  // pressed forward arrow gives move = 1/3, and 1/3 x 0.3 x 10 makes 1 unit per second at speed 1.
  float const s = (nav != nullptr ? nav->getNavInfoSpeed() : 1.0f) * speedFactor_.load() * 10.0f;
  switch (major_.load()) {
    case GO: return ZptVec3f(state_.slide * 0.2f, state_.floating * 0.2f, state_.move * 0.3f).length() * s;
    case EXAMINE:
      return ZptVec3f(state_.exSlideV * 0.2f, state_.exFloatV * 0.2f, state_.exZoomV * 0.3f).length() * s;
    default: return 0.0f;
  }
}

bool ZpUserNavigator::isOverSensor() const {
  ZpNavController* const nav = controller();
  return nav != nullptr && nav->isOverSensor();
}

bool ZpUserNavigator::shiftSeek() const { return shift_ && (prefs_.mouseShift == 1 || prefs_.mouseShift == 2); }

ZptVec3f ZpUserNavigator::viewDirection(ZptRotation const& rot) {
  ZptVec3f dir = -rot.multVec(kZ);
  dir.normalize();
  return dir;
}

ZptRotation ZpUserNavigator::headingOf(ZptRotation const& rot) {
  ZptVec3f const b = rot.multVec(kZ);
  // The arctangent covers just -90 to 90 degrees, so a back axis with negative z needs half a turn
  // added: (0, 0, -1) gives pi, a camera that faces the other way.
  float theta = b[2] != 0.0f ? std::atan(b[0] / b[2]) : 0.0f;
  if (b[2] < 0.0f) theta += kPi;
  return ZptRotation(kY, theta);
}

ZptRotation ZpUserNavigator::getNonRolledRot(ZptRotation const& rot) {
  ZptVec3f const x = rot.multVec(kX);
  // Roll shows in the height of the camera's x axis. Up to 0.001 the view counts as level and is
  // returned unchanged.
  if (std::fabs(x[1]) <= 0.001f) {
    ZpNavTrace::post("get_non_rolled_rot: not rolled!");
    return rot;
  }
  // The axis is turned onto its own horizontal projection, so x = (0.8, 0.6, 0) goes to (1, 0, 0).
  ZptVec3f level(x[0], 0.0f, x[2]);
  level.normalize();
  ZptRotation unroll;
  unroll.setValue(x, level);
  ZptRotation result = rot * unroll;
  if (result.multVec(kY)[1] < 0.0f) result = result * ZptRotation(kZ, kPi);
  return result;
}

void ZpUserNavigator::updateAbsoluteTurnAndTilt(ZptRotation& rot, float turnAbs, float tiltAbs) const {
  // Both angles are measured from the saved orientation, so holding them steady does not add up
  // over frames. The tilt turns about the camera's own x axis and the turn about the upright axis.
  // Below 0.13, about 7.5 degrees from level, the tilt is dropped below.
  ZptRotation const r = ZptRotation(kX, tiltAbs) * (savedOrientation_ * ZptRotation(kY, turnAbs));
  if (r.multVec(kY)[1] < 0.0f) ZpNavTrace::post("update_absolute_turn_and_tilt: tilted upside down!");
  rot = r;
  // Views close to the horizon snap to level.
  if (std::fabs(rot.multVec(kZ)[1]) < 0.13f && rot.multVec(kY)[1] > 0.0f) rot = headingOf(rot);
}

ZptVec3f ZpUserNavigator::recomputeExamineCenter(ZptVec3f const& pos, ZptRotation const& rot) {
  ZpSceneManager* const manager = getSceneMgr();
  ZpNavController* const nav = controller();
  ZpNode* const root = manager != nullptr ? manager->getSceneRoot() : nullptr;
  ZpPickRenderer* const renderer = nav != nullptr ? nav->pickRenderer() : nullptr;
  ZptMatrix inverseParent;
  if (nav != nullptr) nav->getInverseViewpointParentMatrix(inverseParent);
  // A negative distance stands for no hit so far.
  float distance = -1.0f;
  if (renderer != nullptr && root != nullptr) {
    // The points spread from the middle outwards, and three hits end the search. In a window 800
    // wide the first and third lie 5 pixels apart, so an object in the middle settles it at once
    // and the outer points serve for near misses.
    static constexpr float kPoints[9][2] = {{0.5f, 0.5f},   {0.5f, 0.507f}, {0.507f, 0.5f},
                                            {0.5f, 0.403f}, {0.403f, 0.5f}, {0.5f, 0.3f},
                                            {0.5f, 0.7f},   {0.3f, 0.5f},   {0.7f, 0.5f}};
    int hits = 0;
    for (auto const& point : kPoints) {
      if (hits >= 3) break;
      int32_t const x = static_cast<int32_t>(point[0] * static_cast<float>(renderer->getWidth()));
      int32_t const y = static_cast<int32_t>(point[1] * static_cast<float>(renderer->getHeight()));
      if (renderer->pick(x, y, root) != 0) {
        ++hits;
        // The pick point is global while pos is in the Viewpoint's parent coordinates, so it is
        // converted before measuring. The nearest hit wins.
        ZptVec3f const local = inverseParent.multVecMatrix(renderer->getPickManager()->getGlobalPickPoint());
        float const d = (local - pos).length();
        if (distance < 0.0f || d < distance) distance = d;
      }
      renderer->finalizePick();
    }
  }
  if (distance < 0.0f) {
    ZpNavTrace::post("recompute_examine_center: missed everything!");
    // With nothing hit, the distance to the middle of the scene's box is used; without a root the
    // origin stands in for it.
    ZptVec3f center;
    if (root != nullptr) center = inverseParent.multVecMatrix(root->getBBox().getCenter());
    distance = (center - pos).length();
  }
  // The centre lies on the line of sight, not on the surface that was hit, so starting to examine
  // does not turn the view.
  return pos + viewDirection(rot) * distance;
}

bool ZpUserNavigator::computeSeekTarget(ZptVec3f const& hitGlobal, ZptVec3f const& centerGlobal, ZptVec3f const& pos,
                                        ZptRotation const& rot, ZptVec3f& targetPos, ZptRotation& targetRot,
                                        ZptVec3f& seekPoint) {
  ZpNavController* const nav = controller();
  ZptMatrix inverseParent;
  if (nav != nullptr) nav->getInverseViewpointParentMatrix(inverseParent);
  ZptVec3f const hit = inverseParent.multVecMatrix(hitGlobal);
  ZptVec3f const center = inverseParent.multVecMatrix(centerGlobal);
  ZptVec3f const u = hit - pos;
  targetPos = pos;
  targetRot = rot;
  int32_t const major = major_.load();
  if (major == EXAMINE) {
    // The eye covers 70 percent of the way: a point 10 units off is seen from 3 units afterwards.
    targetPos = pos + u * 0.7f;
    targetRot = rot * ZptRotation(viewDirection(rot), u);
  } else if (major == GO) {
    if (gravity_.load()) {
      ZptVec3f const p = pos + u * 0.7f;
      ZptVec3f ground;
      ZpSceneManager* const manager = getSceneMgr();
      if (nav != nullptr && manager != nullptr &&
          nav->isOverCollideableGeometry(p, manager->getSceneRoot(), ground)) {
        // The ground point is global: into the Viewpoint's parent coordinates first.
        ZptVec3f const local = inverseParent.multVecMatrix(ground);
        // Under gravity the target is set at standing eye height, torso plus knee above the
        // ground, so the avatar neither drops nor pops up on arrival.
        targetPos = ZptVec3f(local[0], local[1] + nav->getTorsoHeight() + nav->getKneeHeight(), local[2]);
      } else {
        targetPos = p;
      }
    } else if ((u[0] * u[0] + u[2] * u[2]) * 100.0f >= u[1] * u[1]) {
      targetPos = ZptVec3f(pos[0] + 0.7f * u[0], hit[1], pos[2] + 0.7f * u[2]);
    } else {
      targetPos = pos + u * 0.7f;
    }
    ZptVec3f w = hit - targetPos;
    // The camera looks along negative z, hence the signs: a target straight ahead gives heading 0,
    // and one along positive x a quarter turn to the right. Directly above or below there is no
    // heading, so 0 is used.
    float const heading = (w[0] == 0.0f && w[2] == 0.0f) ? 0.0f : std::atan2(-w[0], -w[2]);
    float pitch = 0.0f;
    if (w[1] != 0.0f) {
      w.normalize();
      // Rounding can push a unit vector's component slightly past 1, where asin gives no number.
      pitch = std::asin(std::clamp(w[1], -1.0f, 1.0f));
    }
    targetRot = ZptRotation(kX, pitch) * ZptRotation(kY, heading);
  } else {
    return false;
  }
  // The seek point lies on the ray to the hit, as far from the old eye as the picked node's box
  // centre. In EXAMINE it becomes the new orbit centre.
  ZptVec3f direction = u;
  direction.normalize();
  seekPoint = pos + direction * (center - pos).length();
  return true;
}

bool ZpUserNavigator::doSeek(int32_t x, int32_t y, ZptVec3f const& pos, ZptRotation const& rot,
                             ZptVec3f& targetPos, ZptRotation& targetRot, ZptVec3f& seekPoint) {
  ZpNavController* const nav = controller();
  ZpSceneManager* const manager = getSceneMgr();
  ZpPickRenderer* const renderer = nav != nullptr ? nav->pickRenderer() : nullptr;
  ZpNode* const root = manager != nullptr ? manager->getSceneRoot() : nullptr;
  if (renderer == nullptr || renderer->getPickManager() == nullptr || root == nullptr ||
      renderer->pick(x, y, root) == 0) {
    // The pick is finalized on a miss too, as long as there is a renderer.
    if (renderer != nullptr) renderer->finalizePick();
    ZpNavTrace::post("do_seek: missed!");
    return false;
  }
  ZpPickManager* const picks = renderer->getPickManager();
  ZptVec3f const hit = picks->getGlobalPickPoint();
  // The hit itself serves as the centre when the picked path has no usable last node. The point,
  // path and matrix are all read before finalizePick ends the pick.
  ZptVec3f center = hit;
  ZpPath const& path = picks->getPickedPath();
  if (!path.empty() && path.back().node != nullptr) {
    center = picks->getLocalToGlobalMatrix().multVecMatrix(path.back().node->getBBox().getCenter());
  }
  renderer->finalizePick();
  return computeSeekTarget(hit, center, pos, rot, targetPos, targetRot, seekPoint);
}

void ZpUserNavigator::applyUserNavigation(ZptVec3f const& inPos, ZptRotation const& inRot, bool& moved,
                                          ZptVec3f& pos, ZptRotation& rot) {
  pos = inPos;
  rot = inRot;
  moved = false;
  // This comes first because it writes the rates that the steps below read.
  if (updateArrowKeyNavigation(lastTickInterval_)) requestRedraw();
  ZpNavController* const nav = controller();
  // Time is counted in tenths of a second, so c is 1 for a tick of 0.1 s and the steps below are
  // sizes per tenth.
  float const c = static_cast<float>(lastTickInterval_ * 10.0);
  float const s = (nav != nullptr ? nav->getNavInfoSpeed() : 1.0f) * speedFactor_.load();
  bool const gravity = gravity_.load();
  int32_t const major = major_.load();
  State& st = state_;

  if (st.move != 0.0f) {
    float const height = pos[1];
    pos += rot.multVec(ZptVec3f(0.0f, 0.0f, -st.move * 0.3f * s * c));
    // Level walking: the step keeps the height.
    if (gravity) pos[1] = height;
    moved = true;
  }
  if (st.floating != 0.0f) {
    bool apply = true;
    // A negative rate moves the eye up. Gravity over terrain holds back gentle lifts, but a rate
    // beyond -0.33 switches gravity off and lets go. The up arrow in PAN reaches -1/3 at full
    // momentum, so it has to be held nearly until full.
    if (st.floating < 0.0f && gravity && overTerrain_) {
      apply = false;
      if (st.floating < -0.33f && nav != nullptr && nav->isGravitySwitchEnabled()) {
        gravity_.store(false);
        ZpNavTrace::post("QUILLO-> setGravityState(%s)...", "FALSE");
        if (ZpControlPanel* dashboard = panel()) dashboard->processMessage(ZpControlPanel::kSetGravityState, 0, 0);
        apply = true;
      }
    }
    if (apply) {
      pos += rot.multVec(ZptVec3f(0.0f, -st.floating * 0.2f * s * c, 0.0f));
      moved = true;
    }
  }
  if (st.slide != 0.0f) {
    pos += rot.multVec(ZptVec3f(-st.slide * 0.2f * s * c, 0.0f, 0.0f));
    moved = true;
  }
  if (st.tilt != 0.0f) {
    // The tilt is multiplied on the left, about the camera's own x axis, and the turn below on the
    // right, about the upright axis, so turning keeps the horizon level. An arrow's rate of 0.5
    // turns 45 degrees per second and tilts 9.
    rot = ZptRotation(kX, st.tilt * 0.1f * c * kPiTenth) * rot;
    moved = true;
  }
  if (st.turn != 0.0f) {
    rot = rot * ZptRotation(kY, st.turn * 0.5f * c * kPiTenth);
    moved = true;
  }
  if (st.bank != 0.0f) {
    rot = ZptRotation(kZ, st.bank * 0.2f * c * kPiTenth) * rot;
    moved = true;
  }
  // Saving comes ahead of the absolute turn and tilt, which start from the saved orientation and
  // may be asked for in the same frame.
  if (saveOrientationRequest_) {
    savedOrientation_ = rot;
    saveOrientationRequest_ = false;
  }
  if (restoreOrientationRequest_) {
    rot = savedOrientation_;
    restoreOrientationRequest_ = false;
    moved = true;
  }
  if (st.turnAbs != 0.0f || st.tiltAbs != 0.0f) {
    updateAbsoluteTurnAndTilt(rot, st.turnAbs, st.tiltAbs);
    moved = true;
  }
  if (startExamineRequest_) {
    startExamineRequest_ = false;
    ZpNavTrace::post("ZpUserNavigator::start_examine()...");
    // A centre that is still valid is kept, so successive drags orbit the same point. The start
    // pose and centre are noted for the absolute drags below.
    if (examineCenterInvalid_) {
      if (major != EXAMINE) ZpNavTrace::post("WARNING: start_examine outside EXAMINE mode");
      examineCenter_ = recomputeExamineCenter(pos, rot);
      examineCenterInvalid_ = false;
    }
    dragStartPos_ = pos;
    dragStartCenter_ = examineCenter_;
  }
  if (st.exZoomV != 0.0f) {
    // Zooming leaves the centre where it is, so the orbit radius changes; the two pans that follow
    // shift eye and centre together and keep it.
    pos += rot.multVec(ZptVec3f(0.0f, 0.0f, -st.exZoomV * 0.3f * s * c));
    moved = true;
  }
  if (st.exFloatV != 0.0f) {
    ZptVec3f const d = rot.multVec(ZptVec3f(0.0f, -st.exFloatV * 0.2f * s * c, 0.0f));
    pos += d;
    examineCenter_ += d;
    moved = true;
  }
  if (st.exSlideV != 0.0f) {
    ZptVec3f const d = rot.multVec(ZptVec3f(-st.exSlideV * 0.2f * s * c, 0.0f, 0.0f));
    pos += d;
    examineCenter_ += d;
    moved = true;
  }
  if (st.exZoomA != 0.0f) {
    // This is an offset from the start of the drag, not a rate, so the tick length plays no part
    // and moving the pointer back returns the eye.
    pos = dragStartPos_ + rot.multVec(ZptVec3f(0.0f, 0.0f, -st.exZoomA * s * 10.0f));
    moved = true;
  }
  if (st.exFloatA != 0.0f || st.exSlideA != 0.0f) {
    if (viewPlaneH_ == 0.0f || viewPlaneV_ == 0.0f) {
      float fieldOfView = 0.785398f;
      ZpSceneManager* const manager = getSceneMgr();
      ZpBindingStackMgr* const stacks = manager != nullptr ? manager->getBindingStackMgr() : nullptr;
      if (auto* locus = dynamic_cast<ZpCameraLocus*>(stacks != nullptr ? stacks->getBoundCameraLocus() : nullptr))
        fieldOfView = locus->getFieldOfView();
      float const aspect = extentHeight_ > 0 ? static_cast<float>(extentWidth_) / extentHeight_ : 1.0f;
      // The size of the visible plane at distance 1: the default angle of 0.785398 gives about
      // 0.83 high. At a distance of 10 a drag of 0.5 then moves by about 4.1, half the visible
      // height there, so the centre keeps up with the pointer.
      viewPlaneV_ = 2.0f * std::tan(fieldOfView * 0.5f);
      viewPlaneH_ = viewPlaneV_ * aspect;
    }
    float const dist = (pos - examineCenter_).length();
    ZptVec3f const d = rot.multVec(ZptVec3f(0.0f, -dist * viewPlaneV_ * st.exFloatA, 0.0f)) +
                       rot.multVec(ZptVec3f(-dist * viewPlaneH_ * st.exSlideA, 0.0f, 0.0f));
    pos = dragStartPos_ + d;
    examineCenter_ = dragStartCenter_ + d;
    moved = true;
  }
  float const t = st.exTurnV + st.thTurnV;
  float const u = st.exTiltV + st.thTiltV;
  if (t != 0.0f || u != 0.0f) {
    // Per frame, not per second: a throw spins the same at any frame rate.
    ZptVec3f q(u * 0.2f, t * 0.2f, 0.0f);
    float const angle = q.length();
    q.normalize();
    float const dist = (pos - examineCenter_).length();
    rot = ZptRotation(q, angle) * rot;
    // The eye is put back at its old distance, with the centre straight ahead, which makes the
    // turn an orbit. The drag below ends the same way.
    pos = examineCenter_ - viewDirection(rot) * dist;
    moved = true;
  }
  if (examineDragPending_) {
    examineDragPending_ = false;
    ZptRotation const delta = examineDrag_;
    float const dist = (pos - examineCenter_).length();
    if (prefs_.examine != 0) {
      examineDrag_ = kIdentity;
      rot = delta * rot;
    } else {
      // The simple drag gives the total turn since its start, so the part already applied is taken
      // out first: after 30 degrees, a total of 40 about the same axis adds 10. The trackball
      // gives steps, which are applied whole and reset.
      rot = (delta * lastExamineDrag_.inverse()) * rot;
      lastExamineDrag_ = delta;
    }
    pos = examineCenter_ - viewDirection(rot) * dist;
    moved = true;
  }
  // The exchange reads and clears the flag in one step, so a request made at the same moment on
  // another thread is not lost.
  if (unrollRequest_.exchange(false)) {
    if (std::fabs(rot.multVec(kX)[1]) > 0.001f) {
      animation_.start(now_, 0.75, pos, rot, 0.0f, pos, getNonRolledRot(rot), 0.0f, ZpCameraAnimation::Cosine);
    } else {
      ZpNavTrace::post("Got an unroll_request, but we weren't rolled...");
    }
  }
  if (straightenRequest_.exchange(false)) {
    ZptRotation const target = headingOf(rot);
    if (major == GO) {
      animation_.start(now_, 0.75, pos, rot, 0.0f, pos, target, 0.0f, ZpCameraAnimation::EaseOut);
    } else if (major == EXAMINE) {
      // In EXAMINE the eye has to travel as well as turn, or levelling the view would swing the
      // centre out of sight.
      ZptVec3f const to = examineCenter_ - viewDirection(target) * (pos - examineCenter_).length();
      animation_.start(now_, 0.75, pos, rot, 0.0f, to, target, 0.0f, ZpCameraAnimation::EaseOut);
    }
  }
  if (seekRequest_.exchange(false)) {
    ZptVec3f targetPos;
    ZptRotation targetRot;
    ZptVec3f seekPoint;
    if (doSeek(seekX_.load(), seekY_.load(), pos, rot, targetPos, targetRot, seekPoint)) {
      animation_.start(now_, 1.5, pos, rot, 0.0f, targetPos, targetRot, 0.0f, ZpCameraAnimation::EaseOut);
      // The orbit centre moves at once, while the eye is still on its way for 1.5 s.
      if (major == EXAMINE) examineCenter_ = seekPoint;
    }
  }
  if (animation_.isActive()) {
    float unused = 0.0f;
    animation_.updateAnimation(now_, pos, rot, unused);
    moved = true;
    // Each animated frame asks for the next, so the motion runs on without further input.
    requestRedraw();
  }
  bool straight = true;
  if (major == GO || major == EXAMINE) {
    ZptVec3f axis;
    float angle = 0.0f;
    rot.getValue(axis, angle);
    axis.normalize();
    // The view counts as straight when it is unrotated or turned purely about the upright axis,
    // either way round. Modes other than GO and EXAMINE also count as straight, which turns the
    // button off.
    straight = (angle > -0.001f && angle < 0.001f) || axis.equals(kY, 1e-6f) || axis.equals(-kY, 1e-6f);
  }
  int32_t const tilted = straight ? 0 : 1;
  // The panel hears about the button just when its state changes, not in each frame.
  if (tilted != straightenSent_) {
    ZpNavTrace::post("QUILLO-> setStraightenEnabled(%s)...", tilted != 0 ? "TRUE" : "FALSE");
    if (ZpControlPanel* dashboard = panel())
      dashboard->processMessage(ZpControlPanel::kSetStraightenEnabled, tilted, 0);
    straightenSent_ = tilted;
  }
}
