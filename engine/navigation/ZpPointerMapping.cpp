/*
 * Sorts pointer, button, modifier and extent events into sensor calls or camera motion. A press
 * goes to the sensors through pass() first, unless seeking is on or the pointer is outside; if
 * none takes it, userNavigating_ is set and mouseDown() fixes the anchor. From then on drag()
 * rewrites the navigator's state_ from the distance to that anchor, and mouseUp() ends the gesture
 * with a throw, a seek or nothing. updateNavMode() has to run before mouseDown() or drag(), since
 * both read the major and minor modes it settles.
 */
#include "ZpPointerMapping.h"

#include <algorithm>
#include <cmath>

#include "ZpControlPanel.h"
#include "ZpEventHandler.h"
#include "ZpNavController.h"
#include "ZpNavTrace.h"
#include "ZpUserNavigator.h"

namespace {

using Nav = ZpUserNavigator;

char const* seekName(int32_t mode) {
  switch (mode) {
    case Nav::SeekOff: return "OFF";
    case Nav::SeekOneShot: return "ONE-SHOT";
    case Nav::SeekPerpetual: return "PERPETUAL";
    default: return "???";
  }
}

}  // namespace

// Subtracting the zone keeps the result continuous at its edge: 10 gives 0, 15 gives 5 and -15
// gives -5, so a drag starts from rest instead of jumping.
float ZpPointerMapping::deadZone(float d) {
  if (std::fabs(d) < static_cast<float>(kDeadZone)) return 0.0f;
  return d >= 0.0f ? d - static_cast<float>(kDeadZone) : d + static_cast<float>(kDeadZone);
}

// Multiplying by the absolute value keeps the direction: d = -100 with r = 200 gives -0.5, squared
// -0.25. Without clamp the result may pass 1, as 600 over 300 gives 2, or 4 when squared.
float ZpPointerMapping::scaleDragDistance(float d, float r, bool square, bool clamp) {
  // Written as a negated comparison so that a NaN range is turned away together with 0 and
  // negative ones.
  if (!(r > 0.0f)) return 0.0f;
  if (clamp) d = std::clamp(d, -r, r);
  float f = d / r;
  if (square) f = f * std::fabs(f);
  // std::clamp lets a NaN through, so after clamping this test still has a case to catch.
  if (clamp && (f < -1.0f || f > 1.0f || !std::isfinite(f))) {
    ZpNavTrace::post("WARNING: scale_drag_distance had an illegal result!");
    return 0.0f;
  }
  return std::isfinite(f) ? f : 0.0f;
}

// Sends no exit to the sensors; with sensorsInside_ false, the next checkEnterExit() that finds
// the pointer inside sends an enter again.
void ZpPointerMapping::reset() {
  userNavigating_ = false;
  sensorsInside_ = false;
  dragged_ = false;
  lastX_ = lastY_ = 0;
  anchorX_ = anchorY_ = 0;
  velocityX_ = velocityY_ = 0.0f;
  startMajor_ = Nav::NONE;
  startMinor_ = Nav::UNDEFINED;
  startTurbo_ = false;
}

// Without a controller the answer is 0, the same as an event no sensor took, so callers carry on
// with navigation.
uint32_t ZpPointerMapping::pass(int32_t kind) {
  ZpNavController* const nav = nav_.controller();
  return nav != nullptr ? nav->handleInputEvent(kind, nav_.mouseX_, nav_.mouseY_, &nav_) : 0;
}

void ZpPointerMapping::checkEnterExit() {
  int32_t const width = nav_.extentWidth_;
  int32_t const height = nav_.extentHeight_;
  // Returning before sensorsInside_ changes keeps the enter pending until a real extent arrives.
  if (width == 0 || height == 0) {
    ZpNavTrace::post("WARNING: x/y_extent (%d, %d) uninitialized!", static_cast<int>(width),
                     static_cast<int>(height));
    return;
  }
  bool const inside = nav_.pointerInWindow_;
  bool const was = sensorsInside_;
  sensorsInside_ = inside;
  if (was && !inside) pass(ZpEventHandler::kExit);
  if (!was && inside) pass(ZpEventHandler::kEnter);
}

bool ZpPointerMapping::isSeekButton(int32_t button) const {
  if (button == Nav::MID) return nav_.prefs_.mButton == Nav::ActionSeek;
  if (button == Nav::RIGHT) return nav_.prefs_.rButton == Nav::ActionSeek;
  return false;
}

// The button half depends on mouseDown_, so it turns false as soon as buttonChange() clears that
// flag; updateSeekDisplay() then shows the stored seek mode again.
bool ZpPointerMapping::seekGesture() const {
  return nav_.shiftSeek() || (nav_.mouseDown_ && isSeekButton(nav_.activeButton_));
}

void ZpPointerMapping::updateSeekDisplay() {
  sendSeekMode(seekGesture() ? Nav::SeekPerpetual : nav_.seekMode_.load());
}

void ZpPointerMapping::sendSeekMode(int32_t mode) {
  ZpNavTrace::post("QUILLO-> setSeekMode(%s)...", seekName(mode));
  nav_.sendPanel(ZpControlPanel::kSetSeekMode, mode);
}

void ZpPointerMapping::sendNavMode() {
  int32_t const major = nav_.major_.load();
  if (major != Nav::GO && major != Nav::EXAMINE) return;
  int32_t const minor = nav_.minor_.load();
  ZpNavTrace::post("QUILLO-> setNavMode(%s, %s)...", Nav::modeName(major), Nav::modeName(minor));
  nav_.sendPanel(ZpControlPanel::kSetNavMode, major, minor);
}

// The right and bottom edges are exclusive, so at an extent of 0 no position counts as inside.
void ZpPointerMapping::trackWindow() {
  int32_t const x = nav_.mouseX_;
  int32_t const y = nav_.mouseY_;
  nav_.pointerInWindow_ = x >= 0 && y >= 0 && x < nav_.extentWidth_ && y < nav_.extentHeight_;
}

// A resize can move the window's edge across a resting pointer, which is why enter and exit are
// checked here without any move.
void ZpPointerMapping::extentChange(int32_t width, int32_t height) {
  nav_.extentWidth_ = width;
  nav_.extentHeight_ = height;
  trackWindow();
  checkEnterExit();
}

void ZpPointerMapping::modifierChange(bool shiftWas) {
  bool const shift = nav_.shift_;
  if (shift != shiftWas) {
    // mouseShift 2 gives SHIFT to seeking alone, 1 to both turbo and the seek display, and other
    // values to turbo alone.
    bool const turbo = shift && nav_.prefs_.mouseShift != 2;
    nav_.turbo_.store(turbo);
    ZpNavTrace::post("QUILLO-> setUserNavigating(%s)...", turbo ? "TRUE" : "FALSE");
    nav_.sendPanel(ZpControlPanel::kSetUserNavigating, turbo ? 1 : 0);
    if (nav_.prefs_.mouseShift == 1 || nav_.prefs_.mouseShift == 2) {
      bool const seeking = shift || (nav_.mouseDown_ && isSeekButton(nav_.activeButton_));
      sendSeekMode(seeking ? Nav::SeekPerpetual : nav_.seekMode_.load());
    }
  }
  int32_t const major = nav_.major_.load();
  int32_t const minor = nav_.minor_.load();
  nav_.updateNavMode();
  // Keys come and go with every key event: the dashboard hears only a mode they change.
  if (major != nav_.major_.load() || minor != nav_.minor_.load()) sendNavMode();
  // Recomputes the motion from the unchanged position, so new keys act without a move. A time of 0
  // is never later than motionTime_, which leaves the throw velocity alone.
  if (nav_.mouseDown_) drag(0.0);
}

void ZpPointerMapping::pointerMove(int32_t x, int32_t y, double time) {
  nav_.mouseX_ = x;
  nav_.mouseY_ = y;
  // The window reports a pointer that left it with a position outside, during drags too.
  trackWindow();
  if (!nav_.mouseDown_) checkEnterExit();
  // Sensors hear moves only while neither a navigation gesture nor any form of seeking claims the
  // pointer. A held button keeps them listening outside the window too.
  if (!userNavigating_ && !seekGesture() && nav_.seekMode_.load() == Nav::SeekOff &&
      (nav_.mouseDown_ || nav_.pointerInWindow_)) {
    if (pass(ZpEventHandler::kMove) != 0) {
      nav_.updateCursor();
      return;
    }
  }
  // The drag comes before the last position is replaced, because it takes the velocity from the
  // difference between the two.
  if (nav_.mouseDown_) drag(time);
  lastX_ = x;
  lastY_ = y;
}

// Accepts exactly one changed button per event; with none or several, the stored buttons stay as
// they were. The change is then a first press, a chord or the last release.
void ZpPointerMapping::buttonChange(int32_t const* values, int32_t count, double time) {
  bool down[3] = {false, false, false};
  for (int32_t i = 0; values != nullptr && i < count && i < 3; ++i) down[i] = values[i] == 1;
  int32_t changes = 0;
  int32_t button = Nav::LEFT;
  for (int32_t i = 0; i < 3; ++i) {
    if (down[i] != nav_.buttons_[i]) {
      ++changes;
      button = i;
    }
  }
  if (changes == 0) {
    ZpNavTrace::post("WARNING: handle_mouseButtons_event with no state change!");
    return;
  }
  if (changes > 1) {
    ZpNavTrace::post("WARNING: handle_mouseButtons_event with multiple state changes!");
    return;
  }
  // Read before the new value is stored, or a first press could not be told from a chord.
  bool const anyBefore = nav_.buttons_[0] || nav_.buttons_[1] || nav_.buttons_[2];
  nav_.buttons_[button] = down[button];
  bool const anyNow = down[0] || down[1] || down[2];

  if (down[button] && !anyBefore) {
    nav_.mouseDown_ = true;
    nav_.activeButton_ = button;
    checkEnterExit();
    // When a sensor takes the press, userNavigating_ stays false: no undo point is recorded, and
    // drag() ignores the moves that follow.
    if (!userNavigating_ && !nav_.shiftSeek() && !isSeekButton(button) && nav_.seekMode_.load() == Nav::SeekOff &&
        nav_.pointerInWindow_) {
      if (pass(ZpEventHandler::kButtonDown) != 0) {
        nav_.updateCursor();
        return;
      }
    }
    // The mode is settled next because mouseDown() copies it as the start mode and begins an
    // EXAMINE drag only if it says so.
    userNavigating_ = true;
    nav_.updateNavMode();
    sendNavMode();
    if (isSeekButton(button)) updateSeekDisplay();
    mouseDown();
    return;
  }
  if (anyNow) {
    // A chord: another button's action for the same gesture, without a new undo point.
    if (!nav_.mouseDown_) ZpNavTrace::post("WARNING: button chord without mouse_down!");
    // Also reached when one of several held buttons is let go. Right wins over middle and middle
    // over left: with left held, pressing right makes RIGHT active, and releasing it hands the
    // gesture back to LEFT.
    nav_.activeButton_ = down[Nav::RIGHT] ? Nav::RIGHT : down[Nav::MID] ? Nav::MID : Nav::LEFT;
    nav_.updateNavMode();
    sendNavMode();
    if (isSeekButton(button)) updateSeekDisplay();
    drag(0.0);
    return;
  }
  // Cleared first, so that seekGesture() no longer counts the button in the steps below.
  nav_.mouseDown_ = false;
  if (button != nav_.activeButton_)
    ZpNavTrace::post("WARNING: released button %d, active button was %d", static_cast<int>(button),
                     static_cast<int>(nav_.activeButton_));
  checkEnterExit();
  if (!userNavigating_ && !nav_.shiftSeek() && !isSeekButton(nav_.activeButton_) &&
      nav_.seekMode_.load() == Nav::SeekOff) {
    if (pass(ZpEventHandler::kButtonUp) != 0) {
      nav_.updateCursor();
      return;
    }
  }
  bool const wasNavigating = userNavigating_;
  userNavigating_ = false;
  nav_.updateNavMode();
  sendNavMode();
  // Kept as a flag for mouseUp(), which can no longer learn from seekGesture() that the seek
  // button ended this gesture.
  bool const seekReleased = isSeekButton(button);
  if (seekReleased) updateSeekDisplay();
  // A press a sensor took and then let go of (disabled meanwhile) ends no gesture: nothing
  // to throw or seek from.
  if (!wasNavigating) {
    nav_.clearNavigationState();
    return;
  }
  mouseUp(time, seekReleased);
}

void ZpPointerMapping::mouseDown() {
  nav_.recordUndoPoint();
  nav_.restart_ = true;
  dragged_ = false;
  // drag() compares the current modes with these to notice a mode change in mid-gesture.
  startMajor_ = nav_.major_.load();
  startMinor_ = nav_.minor_.load();
  startTurbo_ = nav_.turbo_.load();
  anchorX_ = nav_.mouseX_;
  anchorY_ = nav_.mouseY_;
  velocityX_ = velocityY_ = 0.0f;
  nav_.clearNavigationState();
  // TILT drags write absolute angles, turnAbs and tiltAbs, not speeds, so they need an orientation
  // saved at the point where they begin.
  if (startMinor_ == Nav::TILT) nav_.saveOrientationRequest_ = true;
  if (startMajor_ == Nav::EXAMINE) startExamineDrag();
  if (nav_.isAnimating()) {
    ZpNavTrace::post("mouse_down: aborting a straighten/seek animation!");
    nav_.stopAnimation();
  }
  if (ZpNavController* nav = nav_.controller(); nav != nullptr && nav->isTransitionRunning()) {
    ZpNavTrace::post("mouse_down: aborting a VP binding animation!");
    nav->abortTransition();
  }
}

// Maps the pointer so that the shorter window side spans -1 to 1 with y upward. In an 800 by 600
// window, pixel (700, 150) gives u = 1 and v = 0.5. Without an extent both stay 0.
void ZpPointerMapping::startExamineDrag() {
  int32_t const width = nav_.extentWidth_;
  int32_t const height = nav_.extentHeight_;
  float u = 0.0f;
  float v = 0.0f;
  int32_t const m = std::min(width, height);
  if (m > 0) {
    u = 2.0f / static_cast<float>(m) * (static_cast<float>(nav_.mouseX_) - static_cast<float>(width) / 2.0f);
    v = 2.0f / static_cast<float>(m) * (static_cast<float>(height) / 2.0f - static_cast<float>(nav_.mouseY_));
  }
  nav_.startExamineDrag(u, v);
}

void ZpPointerMapping::drag(double time) {
  // Only a navigation gesture drags the camera: a press a sensor took leaves the anchor
  // of an earlier gesture, which a later unconsumed event must not measure from.
  if (!userNavigating_) return;
  int32_t const seekMode = nav_.seekMode_.load();
  // While a one-shot seek waits for its click the camera holds still; mouseUp() does the seek.
  if (!seekGesture() && seekMode == Nav::SeekOneShot) return;
  int32_t const x = nav_.mouseX_;
  int32_t const y = nav_.mouseY_;

  // Smooths the pointer speed for a throw: from rest, 20 pixels in 0.05 s is 400 per second and
  // gives 120, a second such move 204. A move slow on both axes wipes the history, so slowing down
  // before the release cancels the throw.
  if ((x != lastX_ || y != lastY_) && time > motionTime_) {
    float const dt = static_cast<float>(time - motionTime_);
    float const vx = static_cast<float>(x - lastX_) / dt;
    float const vy = static_cast<float>(y - lastY_) / dt;
    if (std::fabs(vx) >= kThrowSpeed || std::fabs(vy) >= kThrowSpeed) {
      velocityX_ = 0.7f * velocityX_ + 0.3f * vx;
      velocityY_ = 0.7f * velocityY_ + 0.3f * vy;
    } else {
      velocityX_ = velocityY_ = 0.0f;
    }
    motionTime_ = time;
  }

  int32_t const major = nav_.major_.load();
  int32_t const minor = nav_.minor_.load();
  if (major != startMajor_) ZpNavTrace::post("MOUSE_DRAG: major mode changed during the drag");
  // Moving the anchor here keeps the view from jumping when distances get a new meaning. Changes
  // between other GO modes keep the anchor, so the motion goes on at the distance already dragged.
  if (minor != startMinor_) {
    if (minor == Nav::TILT) {
      nav_.saveOrientationRequest_ = true;
      anchorX_ = x;
      anchorY_ = y;
    } else if (startMinor_ == Nav::TILT) {
      anchorX_ = x;
      anchorY_ = y;
    }
    if (major == Nav::EXAMINE) {
      anchorX_ = x;
      anchorY_ = y;
      startExamineDrag();
    }
  }

  float const rawX = static_cast<float>(x - anchorX_);
  float const rawY = static_cast<float>(y - anchorY_);
  float dx = deadZone(rawX);
  float dy = deadZone(rawY);
  // These modes follow the pointer's position from the first pixel, so they skip the dead zone;
  // ROTATE skips it sideways only.
  if (minor == Nav::TILT || minor == Nav::EXPAN || minor == Nav::ZOOM) {
    dx = rawX;
    dy = rawY;
  } else if (minor == Nav::ROTATE) {
    dx = rawX;
  }
  float const t = nav_.turbo_.load() ? 10.0f : 1.0f;
  auto const s = [](float d, float r, bool square, bool clamp) { return scaleDragDistance(d, r, square, clamp); };
  Nav::State& st = nav_.state_;
  float const width = static_cast<float>(nav_.extentWidth_);
  float const height = static_cast<float>(nav_.extentHeight_);
  float const half = static_cast<float>(std::min(nav_.extentWidth_, nav_.extentHeight_)) / 2.0f;
  if (major == Nav::GO) {
    // Cleared on each drag so that no speed from the previous minor mode lives on. In PAN, a raw
    // dy of 110 leaves 100, which over 200 and squared gives 0.25, or 2.5 with turbo.
    st.move = st.floating = st.slide = st.turn = st.turnAbs = st.tiltAbs = 0.0f;
    if (minor == Nav::PAN) {
      st.floating = s(dy, 200.0f, true, true) * t;
      st.slide = -s(dx, 200.0f, true, true) * t;
    } else if (minor == Nav::TILT) {
      // Turning is not clamped and grows with the drag, while tilt stops changing 300 pixels from
      // the anchor.
      st.turnAbs = -2.7488935f * s(dx, 300.0f, false, false);
      st.tiltAbs = -1.3962634f * s(dy, 300.0f, false, true);
    } else {
      st.move = -s(dy, 300.0f, true, true) * t;
      // Turbo speeds up walking but not turning.
      st.turn = -s(dx, 200.0f, true, true);
    }
  } else if (major == Nav::EXAMINE) {
    st.exSlideA = st.exFloatA = st.exZoomA = 0.0f;
    if (minor == Nav::EXPAN) {
      st.exSlideA = s(dx, width, false, false) * t;
      st.exFloatA = -s(dy, height, false, false) * t;
    } else if (minor == Nav::ZOOM) {
      st.exZoomA = -s(dy, 300.0f, true, false) * t;
    } else if (minor == Nav::ROTATE) {
      // The trackball takes the pointer's place in the window, in the same coordinates as
      // startExamineDrag(); the simple drag takes the distance from the anchor as a fraction of
      // half the shorter side.
      if (nav_.prefs_.examine != 0) {
        int32_t const m = std::min(nav_.extentWidth_, nav_.extentHeight_);
        if (m > 0) {
          float const u = 2.0f / static_cast<float>(m) * (static_cast<float>(x) - width / 2.0f);
          float const v = 2.0f / static_cast<float>(m) * (height / 2.0f - static_cast<float>(y));
          nav_.dragTrackball(u, v);
        }
      } else {
        nav_.setSimpleExamineDrag(s(dx, half, false, false), s(dy, half, false, false));
      }
    }
  } else if (major != Nav::NONE) {
    ZpNavTrace::post("MOUSE_DRAG event: bad major_nav_mode: %d", static_cast<int>(major));
  }

  // Once set, this keeps mouseUp() from taking the release for a click, even if the pointer
  // returns to the anchor.
  if (seekGesture() || seekMode == Nav::SeekPerpetual) {
    if (deadZone(dx) != 0.0f || deadZone(dy) != 0.0f) dragged_ = true;
  }
  // The modes just handled become the reference, so a change re-anchors once and not on each later
  // move.
  startMajor_ = major;
  startMinor_ = minor;
  startTurbo_ = nav_.turbo_.load();
}

void ZpPointerMapping::requestSeek() {
  ZpNavTrace::post("ZpUserNavigator::request_seek(%d, %d)...", static_cast<int>(nav_.mouseX_),
                   static_cast<int>(nav_.mouseY_));
  nav_.requestSeek(nav_.mouseX_, nav_.mouseY_);
}

void ZpPointerMapping::mouseUp(double time, bool seekButtonReleased) {
  bool const thrown = nav_.minor_.load() == Nav::ROTATE && time - motionTime_ <= kThrowWindow &&
                      (std::fabs(velocityX_) > kThrowSpeed || std::fabs(velocityY_) > kThrowSpeed);
  // The throw is stored after the clear so that it outlasts it. A velocity of 300 pixels per
  // second gives a turn of -0.5.
  nav_.clearNavigationState();
  if (thrown) {
    nav_.state_.thTurnV = velocityX_ * -0.0033333334f * 0.5f;
    nav_.state_.thTiltV = velocityY_ * -0.0033333334f * 0.5f;
  }
  int32_t const major = nav_.major_.load();
  if (major != Nav::GO && major != Nav::EXAMINE) return;
  int32_t const seekMode = nav_.seekMode_.load();
  bool const inWindow = nav_.pointerInWindow_;
  // One-shot mode ends with this release even outside the window, where no seek is made.
  if (!seekGesture() && seekMode == Nav::SeekOneShot) {
    if (inWindow) requestSeek();
    nav_.seekMode_.store(Nav::SeekOff);
    ZpNavTrace::post("-> new seek_mode: %s", seekName(Nav::SeekOff));
    updateSeekDisplay();
    return;
  }
  // Perpetual mode stays on after the click. A one-shot mode that gets here was overridden by
  // SHIFT, and is used up as well.
  if (nav_.shiftSeek() || seekMode == Nav::SeekPerpetual) {
    if (inWindow && !dragged_) requestSeek();
    dragged_ = false;
    if (seekMode == Nav::SeekOneShot) {
      nav_.seekMode_.store(Nav::SeekOff);
      updateSeekDisplay();
    }
    return;
  }
  // With no seek mode set, only a click of the seek button seeks; one that dragged has already
  // moved the camera.
  if (seekButtonReleased && inWindow && !dragged_) requestSeek();
}
