// The dashboard's pointer input, its button actions and the drag feedback it draws in the
// render window.
#include "ZpConsole.h"
#include "ZpControlPanel.h"
#include "ZpResource.h"
#include "ZpUserNavigator.h"
#include "ZpView.h"

namespace {

using U = ZpUserNavigator;

// Turns the ids 2 to 7, Go to Zoom, into the navigator's minor modes by position in the table. The
// names don't match one to one: Slide (3) takes entry 1 and gives PAN, while Pan (6) takes entry 4
// and gives EXPAN. An id outside the range gives -1, so the table must keep the order of the ids.
int32_t modeOfButton(int32_t id)
{
  static constexpr int32_t modes[] = {U::WALK, U::PAN, U::TILT, U::ROTATE, U::EXPAN, U::ZOOM};
  return id >= 2 && id <= 7 ? modes[id - 2] : -1;
}

bool isModeButton(int32_t id) { return id >= ZpControlPanel::Go && id <= ZpControlPanel::Zoom; }

}  // namespace

int32_t ZpControlPanel::hitTest(int32_t x, int32_t y)
{
  // The mask is asked last, after the cheaper tests for a shown record and its rectangle.
  auto hits = [&](int32_t id) {
    ZpPanelButton& record = rec(id);
    return record.shown && record.contains(x, y) && hitsMask(record, x, y);
  };
  // The button hit last is tried first, so where two overlap the pointer stays with the one it was
  // on. Otherwise the lowest id wins. A miss leaves mLastHit alone, as it is only a starting point
  // and is tested again each time.
  if (mLastHit >= 0 && hits(mLastHit)) return mLastHit;
  for (int32_t id = 0; id < kButtonCount; ++id) {
    if (hits(id)) {
      mLastHit = id;
      return id;
    }
  }
  return -1;
}

// While the user navigates, these three buttons take the Special look and frames where they would
// otherwise be selected.
bool ZpControlPanel::pressedSpecial(int32_t id) const
{
  return mUserNavigating && (id == Go || id == Slide || id == Seek);
}

void ZpControlPanel::pointerMoved(int32_t x, int32_t y)
{
  // While a press lasts there is no hovering. A press that found no enabled button leaves mPressed
  // at -1, and moves do nothing until the release.
  if (mPressFlag) {
    if (mPressed >= 0) dragModeButton(x, y);
    return;
  }
  const int32_t hit = hitTest(x, y);
  mOverLogo = hit == Logo;
  applyCursor(mOverLogo ? 16 : 9);
  if (hit == mHovered) return;
  // The old button goes back to rest before the new one lights up. Disabled buttons keep their
  // frame, and ViewpointText has no hover frames.
  if (mHovered >= 0) {
    ZpPanelButton& old = rec(mHovered);
    if (old.look != ZpPanelButton::Disabled && old.id != ViewpointText) {
      old.frame = old.restingFrame();
      redraw(old.id);
    }
  }
  mHovered = hit;
  if (hit < 0) {
    if (mNamesRow) clearNameRow(true);
    if (mNamesRow && mHelpRow) clearHelpRow(true);
    return;
  }
  ZpPanelButton& record = rec(hit);
  if (record.look != ZpPanelButton::Disabled && record.id != ViewpointText) {
    record.frame = record.hoverFrame();
    redraw(hit);
  }
  if (mNamesRow) drawButtonName(record, true);
  if (mNamesRow && mHelpRow) drawButtonHelp(&record, true, nullptr);
}

// Sets mHovered to -1, so that coming back to the same button counts as a new hover and draws its
// name and help again.
void ZpControlPanel::pointerLeft()
{
  if (mHovered >= 0) {
    ZpPanelButton& old = rec(mHovered);
    if (old.look != ZpPanelButton::Disabled) {
      old.frame = old.restingFrame();
      redraw(old.id);
    }
    mHovered = -1;
  }
  if (mOverLogo) {
    mOverLogo = false;
    applyCursor(9);
  }
  if (mNamesRow) clearNameRow(true);
  if (mNamesRow && mHelpRow) clearHelpRow(true);
}

void ZpControlPanel::pointerPressed(int32_t x, int32_t y)
{
  mPressFlag = true;
  mPressed = -1;
  const int32_t hit = hitTest(x, y);
  if (hit >= 0) {
    ZpPanelButton& record = rec(hit);
    if (record.look != ZpPanelButton::Disabled) {
      // Kept before the pressed frame replaces it; a release off the button puts this frame back.
      mPressFrame = record.frame;
      record.frame = record.pressedFrame();
      redraw(hit);
      mPressed = hit;
      mPressX = x;
      mPressY = y;
    }
  }
  pressAction(mPressed, x, y);
}

void ZpControlPanel::pressAction(int32_t id, int32_t x, int32_t y)
{
  if (id == ToExamine || id == ToMove) {
    mChangeDrag = false;
    // The vertical middle of the pressed button, which dragModeButton compares the pointer with:
    // top 10 and height 40 give 30. It keeps this value even when the drag swaps mPressed to the
    // partner button.
    mChangeMiddle = button(id).top + button(id).height / 2;
  } else if (id == ViewpointList) {
    showViewpointMenu(x, y);
    rec(id).setNormal();
    redraw(id);
  }
}

// Follows a held button in one of three ways: a mode button pulled off the strip steers the world,
// ToExamine and ToMove switch the major mode up and down, and the others just go up and down under
// the pointer.
void ZpControlPanel::dragModeButton(int32_t x, int32_t y)
{
  ZpPanelButton& pressed = rec(mPressed);
  if (isModeButton(mPressed)) {
    if (!mDashDrag) {
      // Until the pointer leaves the button this may still be a click, so nothing is sent yet.
      if (pressed.contains(x, y) && hitsMask(pressed, x, y)) return;
      mDashDrag = true;
      ZpUserNavigator* nav = navigator();
      mDragSeekOff = mSeekState == U::SeekOneShot;
      if (mDragSeekOff && nav) nav->dashSetSeekMode(U::SeekOff);
      const int32_t mode = modeOfButton(mPressed);
      // The mode to go back to on release. The pressed button's mode is lent for this drag only:
      // with WALK in force, pulling Slide out sends PAN, and pointerReleased sends WALK again.
      // mWalkMinor and mExamineMinor stay unchanged.
      mDragMinor = mMajor == U::GO ? mWalkMinor : mExamineMinor;
      const bool changed = mode != mDragMinor;
      if (changed && nav) nav->dashSetNavMode(mMajor, mode);
      int32_t rx = x, ry = y;
      toRenderCoords(&rx, &ry);
      // Starts the drag in the scene, in render-window coordinates; pointerReleased sends the
      // matching call with 2. Later moves go through inputMove.
      inputButtons(rx, ry, 1, 0, 0);
      if (changed) {
        pressed.frame = pressedSpecial(mPressed) ? ZpPanelButton::FrameSpecialPressed : ZpPanelButton::FrameNormalPressed;
        redraw(mPressed);
        if (mSelectedMode != mPressed) {
          rec(mSelectedMode).frame = ZpPanelButton::FrameNormal;
          redraw(mSelectedMode);
        }
      }
      return;
    }
    int32_t rx = x, ry = y;
    toRenderCoords(&rx, &ry);
    inputMove(rx, ry);
    return;
  }
  if (mPressed == ToExamine || mPressed == ToMove) {
    // Above the middle means examine, below it move. The major mode changes at once while the
    // pointer moves, and mPressed passes to the button that leads back, so crossing the middle
    // again undoes the switch. The navigator hears of the result only in pointerReleased.
    const bool examine = y < mChangeMiddle;
    mChangeDrag = true;
    if (examine && mMajor != U::EXAMINE) {
      setMajorMode(U::EXAMINE, true);
      mPressed = ToMove;
      rec(ToMove).frame = ZpPanelButton::FrameNormalHover;
      rec(ToExamine).frame = ZpPanelButton::FrameNormal;
      redraw(ToMove);
    } else if (!examine && mMajor != U::GO) {
      setMajorMode(U::GO, true);
      mPressed = ToExamine;
      rec(ToExamine).frame = ZpPanelButton::FrameNormalHover;
      rec(ToMove).frame = ZpPanelButton::FrameNormal;
      redraw(ToExamine);
    }
    return;
  }
  // The button comes up when the pointer slides off and goes down again when it returns, with a
  // redraw only when the frame changes.
  const bool on = pressed.contains(x, y) && hitsMask(pressed, x, y);
  const int32_t frame = on ? pressed.pressedFrame() : mPressFrame;
  if (pressed.frame != frame) {
    pressed.frame = frame;
    redraw(mPressed);
  }
}

// Ends a press: as a scene drag, as a click, or as a cancelled press when the pointer is off the
// button. The press state is cleared only after the mode switch has been reported, because that
// still reads mPressed.
void ZpControlPanel::pointerReleased(int32_t x, int32_t y)
{
  const int32_t pressed = mPressed;
  ZpUserNavigator* nav = navigator();
  bool click = false;
  if (mDashDrag) {
    mDashDrag = false;
    if (nav) nav->dashSetNavMode(mMajor, mDragMinor);
    int32_t rx = x, ry = y;
    toRenderCoords(&rx, &ry);
    inputButtons(rx, ry, 2, 0, 0);
    ZpPanelButton& selected = rec(mSelectedMode);
    if (pressedSpecial(mSelectedMode))
      selected.setSpecial();
    else
      selected.setSelected();
    redraw(mSelectedMode);
    // If the pointer is back over the dragged button, the pointerMoved call at the end gives it
    // its hover frame instead.
    if (pressed >= 0 && pressed != mSelectedMode && !(rec(pressed).contains(x, y) && hitsMask(rec(pressed), x, y))) {
      rec(pressed).setNormal();
      redraw(pressed);
    }
    // One-shot seek was switched off for the drag and is armed again once the old mode is back.
    if (mDragSeekOff && nav) nav->dashSetSeekMode(U::SeekOneShot);
    mDragSeekOff = false;
  } else if (pressed >= 0) {
    ZpPanelButton& record = rec(pressed);
    if (record.contains(x, y) && hitsMask(record, x, y) && record.look != ZpPanelButton::Disabled) {
      click = true;
      // Mode buttons work as a radio group: the former one comes up and mSelectedMode moves on.
      // Gravity and Float do the same as a pair.
      if (isModeButton(pressed) && mSelectedMode != pressed) {
        rec(mSelectedMode).setNormal();
        redraw(mSelectedMode);
        mSelectedMode = pressed;
      } else if (pressed == Gravity || pressed == Float) {
        const int32_t other = pressed == Gravity ? Float : Gravity;
        rec(other).setNormal();
        redraw(other);
      }
      if (pressedSpecial(pressed))
        record.setSpecial();
      else if ((pressed == ToExamine || pressed == ToMove) && mChangeDrag)
        record.setNormal();
      else
        record.setSelected();
      redraw(pressed);
      // Runs after the selected look is set, so an action can still bring its button up again.
      buttonAction(pressed);
    } else {
      record.frame = mPressFrame;
      if (pressed != ViewpointText) redraw(pressed);
    }
  }
  // Reports the outcome of an up-and-down drag once, with the minor mode last used in that major
  // mode. mPressed names the button leading away, so ToMove means that examine is now in force.
  if (mChangeDrag) {
    mChangeDrag = false;
    if ((nav = navigator())) {
      if (mPressed == ToMove)
        nav->dashSetNavMode(U::EXAMINE, mExamineMinor);
      else if (mPressed == ToExamine)
        nav->dashSetNavMode(U::GO, mWalkMinor);
    }
  }
  mPressFlag = false;
  mPressed = -1;
  const int32_t hit = hitTest(x, y);
  (void)click;
  // Forgetting the hovered button makes pointerMoved draw the hover frame, name and help afresh.
  // mPressFlag must be false by now, or the call would be taken for a drag. Preferences is left as
  // buttonAction drew it.
  if (hit >= 0 && hit != Preferences) {
    mHovered = -1;
    pointerMoved(x, y);
  }
}

void ZpControlPanel::pointerDoubleClicked(int32_t x, int32_t y)
{
  const int32_t hit = hitTest(x, y);
  if (hit == Seek) {
    if (mSeekState == U::SeekPerpetual) {
      mSeekState = U::SeekOff;
      rec(Seek).setNormal();
    } else {
      mSeekState = U::SeekPerpetual;
      rec(Seek).setSpecial();
    }
    redraw(Seek);
    if (ZpUserNavigator* nav = navigator()) nav->dashSetSeekMode(mSeekState);
    return;
  }
  // Elsewhere a double click stands for a second press and release at the same spot, so quick
  // clicking repeats the action. The pressed frame is not drawn and pressAction is not run.
  mPressFlag = true;
  mPressed = -1;
  if (hit >= 0 && rec(hit).look != ZpPanelButton::Disabled) {
    mPressed = hit;
    mPressFrame = rec(hit).frame;
  }
  pointerReleased(x, y);
}

// Carries out a click. Buttons in the first switch settle their own look and return; those in the
// second act once and come back up. The navigator may be null, and then only the panel's own state
// changes.
void ZpControlPanel::buttonAction(int32_t id)
{
  ZpUserNavigator* nav = navigator();
  ZpPanelButton& record = rec(id);
  switch (id) {
  case Go:
  case Slide:
  case Tilt:
    // Each major mode remembers its own minor mode, which a later switch back picks up.
    mWalkMinor = modeOfButton(id);
    if (nav) nav->dashSetNavMode(U::GO, mWalkMinor);
    return;
  case Rotate:
  case Pan:
  case Zoom:
    mExamineMinor = modeOfButton(id);
    if (nav) nav->dashSetNavMode(U::EXAMINE, mExamineMinor);
    return;
  case Gravity:
  case Float:
    mGravityOn = id == Gravity;
    if (nav) nav->dashSetGravityState(mGravityOn);
    return;
  case ToExamine:
  case ToMove:
    // After a drag the mode is already switched, and pointerReleased tells the navigator.
    if (mChangeDrag) return;
    record.setNormal();
    redraw(id);
    setMajorMode(id == ToExamine ? U::EXAMINE : U::GO, false);
    return;
  case Seek:
    if (mSeekState == U::SeekOneShot) {
      mSeekState = U::SeekOff;
      record.setNormal();
      redraw(id);
      if (nav) nav->dashSetSeekMode(U::SeekOff);
    } else {
      mSeekState = U::SeekOneShot;
      if (nav) nav->dashSetSeekMode(U::SeekOneShot);
    }
    return;
  case ViewpointText:
    record.setNormal();
    if (nav) nav->dashReturnToCurrentVp();
    return;
  case ViewpointList: return;
  case Preferences:
    record.setNormal();
    redraw(id);
    showPreferences(-1);
    return;
  case ErrorLeft:
  case ErrorRight:
  case WarningLeft:
  case WarningRight: {
    // Ids 21 and 22 give kind 0, 23 and 24 give kind 1.
    const int32_t kind = id <= ErrorRight ? 0 : 1;
    record.frame = ZpPanelButton::FrameNormal;
    if (mConsole) {
      if (mConsole->isVisible())
        mConsole->raise(kind);
      else
        mConsole->show(kind);
    }
    return;
  }
  case Minimize: {
    const bool minimize = !mMinimized;
    setMinimized(minimize);
    // The key holds the opposite of the new state: minimizing writes false.
    writePanelKey("PANEL_MAXIMIZED", !minimize);
    return;
  }
  case ShowNames:
  case HideNames: {
    mNamesRow = id == ShowNames;
    rec(ShowNames).shown = mNamesRow ? 0 : 1;
    rec(HideNames).shown = mNamesRow ? 1 : 0;
    rec(ShowNames).setNormal();
    rec(HideNames).setSelected();
    // The help row needs the name row. Hiding the names hides both help buttons but leaves
    // mHelpRow as it was, so the help row returns with the names.
    rec(ShowHelp).shown = mNamesRow && !mHelpRow ? 1 : 0;
    rec(HideHelp).shown = mNamesRow && mHelpRow ? 1 : 0;
    writePanelKey("PANEL_LABELS", mNamesRow);
    if (mView) mView->notifySize();
    return;
  }
  case ShowHelp:
  case HideHelp:
    mHelpRow = id == ShowHelp;
    rec(ShowHelp).shown = mHelpRow ? 0 : 1;
    rec(HideHelp).shown = mHelpRow ? 1 : 0;
    rec(ShowHelp).setNormal();
    rec(HideHelp).setSelected();
    writePanelKey("PANEL_HELPLINE", mHelpRow);
    if (mView) mView->notifySize();
    return;
  default: break;
  }
  // The rest act and come back up.
  switch (id) {
  case Undo: if (nav) nav->dashUndoMove(); break;
  case Redo: if (nav) nav->dashRedoMove(); break;
  case PreviousViewpoint: if (nav) nav->dashPrevVp(); break;
  case NextViewpoint: if (nav) nav->dashNextVp(); break;
  case Straighten: if (nav) nav->dashStraighten(); break;
  case Help:
    if (nav) nav->dashShowHelp();
    showHelpPage();
    break;
  case Logo:
    if (nav) nav->dashShowZanthe();
    showLogoPage();
    break;
  default: break;
  }
  // A button that became disabled in the meantime must keep that look.
  if (record.look != ZpPanelButton::Disabled) record.setNormal();
  redraw(id);
}

// ---- drag feedback ---------------------------------------------------------------------

void ZpControlPanel::beginDrag(int32_t x, int32_t y)
{
  // No feedback while one-shot seek waits for a click, when it is switched off, for a none viewer,
  // or over a sensor, where the drag belongs to the scene.
  bool wanted = mSeekState != U::SeekOneShot && mDragFeedback != 0 && !mNoneViewer;
  if (ZpUserNavigator* nav = wanted ? navigator() : nullptr; nav && nav->isOverSensor()) wanted = false;
  std::mutex* lock = viewMutex();
  if (lock) lock->lock();
  mFeedbackOn = wanted;
  mFeedbackX = mFeedbackLastX = x;
  mFeedbackY = mFeedbackLastY = y;
  // The crosshair waits for the first dragTo, so a plain click draws nothing.
  mCrossPending = wanted;
  mCrossDrawn = mBandDrawn = false;
  if (lock) lock->unlock();
}

void ZpControlPanel::dragTo(int32_t x, int32_t y)
{
  if (!mFeedbackOn) return;
  std::mutex* lock = viewMutex();
  if (lock) lock->lock();
  if (mCrossPending) {
    viewDrawCrosshair(mFeedbackX, mFeedbackY);
    mCrossPending = false;
    mCrossDrawn = true;
  }
  if (mDragFeedback == 2 && mMajor == U::GO && (mWalkMinor == U::WALK || mWalkMinor == U::PAN)) {
    // Drawing the same line a second time takes it away, so the band to the last point is drawn
    // again before the new one. The last point must therefore be exactly the one drawn before.
    if (mBandDrawn) viewDrawRubberBand(mFeedbackX, mFeedbackY, mFeedbackLastX, mFeedbackLastY);
    viewDrawRubberBand(mFeedbackX, mFeedbackY, x, y);
    mBandDrawn = true;
  }
  mFeedbackLastX = x;
  mFeedbackLastY = y;
  if (lock) lock->unlock();
}

void ZpControlPanel::endDrag()
{
  if (!mFeedbackOn) return;
  std::mutex* lock = viewMutex();
  if (lock) lock->lock();
  // Removes what is on screen by drawing it once more, and only then clears the flags.
  if (mBandDrawn) viewDrawRubberBand(mFeedbackX, mFeedbackY, mFeedbackLastX, mFeedbackLastY);
  if (mCrossDrawn) viewDrawCrosshair(mFeedbackX, mFeedbackY);
  mBandDrawn = mCrossDrawn = mCrossPending = false;
  mFeedbackOn = false;
  if (lock) lock->unlock();
}

// Takes no lock itself: the caller holds the view's mutex, and locking a std::mutex twice on one
// thread is not allowed.
void ZpControlPanel::redrawDragFeedback()
{
  // A frame wrote over the window: what was shown is drawn again (the view holds its lock).
  if (!mFeedbackOn) return;
  if (mCrossDrawn) viewDrawCrosshair(mFeedbackX, mFeedbackY);
  if (mBandDrawn) viewDrawRubberBand(mFeedbackX, mFeedbackY, mFeedbackLastX, mFeedbackLastY);
}

void ZpControlPanel::stepAnimation()
{
  ZpPanelButton& record = rec(Animation);
  int32_t left = record.left + record.width;
  // Moves on by its own width and starts again at 1 when it would pass the right edge. With width
  // 20 on a strip of 100 it stands at 1, 21, 41 and 61; 81 would end at 101, so it wraps.
  if (left + record.width > mWidth) left = 1;
  record.left = static_cast<int16_t>(left);
  drawButton(record, true);
}
