/*
 * Holds the dashboard's state as a table of button records and turns commands into changes of
 * those records. A command enters through processMessage, which stores text arguments under
 * tokens, and handle then changes flags, looks and frames and redraws the buttons concerned.
 * Layout runs in a fixed order: record sizes, the centre origin, positions, then the groups that
 * still fit in the width. Whatever changes the strip's height ends in the view's notifySize, and
 * panelHeight gives the new height. Console messages drive the error and warning indicators, and
 * preferences are copied in, applied by the sheet and passed on to the navigator, the renderer and
 * the view.
 */
#include "ZpControlPanel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VbString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpConsole.h"
#include "ZpFetchList.h"
#include "ZpLogTraces.h"
#include "ZpPlayerPrefs.h"
#include "ZpPreferences.h"
#include "ZpRenderer.h"
#include "ZpResource.h"
#include "ZpUserNavigator.h"
#include "ZpView.h"
#include "ZptPrintSink.h"
#include "ZptSystemInfo.h"
#include "ZsWin32.h"

namespace {

using U = ZpUserNavigator;

// Null when the globals object is not there, so callers test the result before using it.
ZpPlayerPrefs* playerPrefs()
{
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  return globals ? globals->getPlayerPrefs() : nullptr;
}

// A resource id with the built-in wording that is handed to findString along with it.
struct Text {
  uint32_t id;
  const char* text;
};

// Stands in for records without a wording of their own and for ids outside the table.
constexpr Text kEmpty{0x40000498, ""};

// Names and descriptions by record (buttons 3, 4, 6, 7 and the viewpoint ones vary).
constexpr Text kNames[ZpControlPanel::kButtonCount] = {
    {0x4000047c, "Gravity"}, {0x4000047d, "Float"}, {0x4000047e, "Go"}, {0x4000047f, "Slide"},
    {0x40000480, "Tilt"}, {0x40000481, "Rotate"}, {0x40000482, "Pan"}, {0x40000483, "Zoom"},
    {0x40000484, "Change Controls"}, {0x40000484, "Change Controls"}, {0x40000485, "Undo Move"},
    {0x40000486, "Redo Move"}, {0x40000487, "Seek"}, {0x40000488, "Current Viewpoint"},
    {0x40000489, "Viewpoint List"}, {0x4000048a, "Previous Viewpoint"}, {0x4000048c, "Next Viewpoint"},
    {0x4000048d, "Straighten"}, {0x4000048e, "Preferences"}, {0x4000048f, "Help"}, {0x400005f5, "Click Here"},
    {0x40000491, "VRML Error"}, {0x40000491, "VRML Error"}, {0x40000492, "VRML Warning"},
    {0x40000492, "VRML Warning"}, kEmpty, {0x40000493, "Minimize Dashboard"}, {0x40000494, "Show Button Names"},
    {0x40000495, "Hide Button Names"}, {0x40000496, "Show Button Descriptions"},
    {0x40000497, "Hide Button Descriptions"}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};

// Indexed by record id like kNames, so the order must follow the ids. Leaving an entry out still
// compiles: the later ones move up and the last becomes id 0 with a null text. buttonHelp replaces
// some of these wordings according to handedness and state.
constexpr Text kHelps[ZpControlPanel::kButtonCount] = {
    {0x400005f6, "[Tab]  Stay on the ground when you move around."},
    {0x400005f7, "[Tab]  Enable movement up off the ground."},
    {0x400005f8, "Move forward and back, and turn left and right.  (Shift goes faster.)"},
    {0x4000065f, "[ALT]  Move straight up and down, or slide left and right."},
    {0x40000661, "[CTRL]  Tilt up and down, and look around without moving."},
    {0x4000049c, "Spin the object in front of you."},
    {0x40000663, "[ALT]  Move the object in front of you left, right, up, or down."},
    {0x40000665, "[CTRL]  Move the object in front of you closer or farther away."},
    {0x400005f9, "['~'-tilde]  Switch from Movement to Examine controls."},
    {0x40000688, "['~'-tilde]  Switch from Examine to Movement controls."},
    {0x400005fa, "[Delete]  Go back to the last place you stopped moving."},
    {0x400005fb, "[Insert]  Go forward to the next place in the Undo list."},
    {0x400004a2, "Click on an object in the world to move closer to it."},
    {0x400004a3, "You are currently at this location in the world (viewpoint)."},
    {0x400004a5, "Display a list of interesting places in the world (viewpoints)."},
    {0x400005fd, "[Page Up]  Go to the previous viewpoint in the list."},
    {0x400005ff, "[Page Down]  Go to the next viewpoint in the list."},
    {0x40000600, "[End]  Reset to an upright and level orientation."},
    {0x400006c7, "Change Halvorn Player 1.0 settings."},
    {0x400006c8, "Get help on Halvorn Player 1.0."},
    {0x40000603, "X."},
    {0x40000604, "A VRML Error has occurred.  Click to display the VRML console for more information."},
    {0x40000604, "A VRML Error has occurred.  Click to display the VRML console for more information."},
    {0x40000605, "A VRML Warning has occurred.  Click to display the VRML console for more information."},
    {0x40000605, "A VRML Warning has occurred.  Click to display the VRML console for more information."},
    kEmpty,
    {0x400004af, "Hide the control panel to allow a larger view of the world."},
    kEmpty,
    {0x400004b0, "Hide the row of button labels below the controls."},
    kEmpty,
    {0x400004b1, "Hide this row of descriptive text."},
    kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};

// The button of a minor mode.
int32_t buttonOf(int32_t minor)
{
  // The names cross over here: the minor mode PAN belongs to the Slide button, while the Pan
  // button stands for EXPAN. A minor without a button gives -1, which moveSelection ignores but
  // which must not be used as a record index.
  switch (minor) {
  case U::WALK: return ZpControlPanel::Go;
  case U::PAN: return ZpControlPanel::Slide;
  case U::TILT: return ZpControlPanel::Tilt;
  case U::ROTATE: return ZpControlPanel::Rotate;
  case U::EXPAN: return ZpControlPanel::Pan;
  case U::ZOOM: return ZpControlPanel::Zoom;
  default: return -1;
  }
}

// Size and position entries pack two signed 16-bit numbers: height or top in the upper half, width
// or x in the lower. 0x0010fffb, for instance, gives high 16 and low -5.
int16_t high(uint32_t entry) { return static_cast<int16_t>(entry >> 16); }
int16_t low(uint32_t entry) { return static_cast<int16_t>(entry & 0xffff); }

// Collects the system description, each print cut at 2048 bytes.
class DescriptionSink : public ZptPrintSink {
public:
  // Keeps a reference, so the string must outlive the sink; prints are appended to what it already
  // holds.
  explicit DescriptionSink(std::string& out) : mOut(out) {}
  void print(const char* format, ...) override
  {
    // A null format, or one of 2048 bytes or more, is dropped whole rather than cut.
    if (!format || std::strlen(format) >= 2048) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, which can exceed the buffer. A
    // result of 3000 therefore appends the 2047 bytes really written, and a negative result (a
    // format error) appends nothing.
    if (length > 0) mOut.append(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
  }

private:
  std::string& mOut;
};

}  // namespace

ZpControlPanel::ZpControlPanel(ZpView* view) : mView(view)
{
  // A record's id equals its index, which the name and help tables and the position rules rely on.
  for (int32_t i = 0; i < kButtonCount; ++i) rec(i).id = i;
  mConsole.reset(ZpConsole::create(this));
  char* welcome = ZpResource::findString(static_cast<int32_t>(kWelcomeId), "Welcome to Halvorn Player 1.0.");
  if (mConsole) mConsole->add(welcome ? welcome : "", 2);
  // The string came from findString and goes back through freeString once the console has been
  // given it.
  ZpResource::freeString(welcome);
  mPanelPrefs.playerPrefs = playerPrefs();
  mSection.reset(ZpPreferences::create(ZpPlayerPrefs::kSection));
  readPanelKeys();
  // These records are not shown as buttons, but layout still reads the sizes of the background and
  // row tiles.
  for (int32_t id : {Animation, CentreBackground, RightBackground, ButtonRowTile, NameRowTile, HelpRowTile}) {
    rec(id).shown = 0;
    if (id != Animation) rec(id).frame = 0;
  }
  // The indicators wait for a warning or an error.
  for (int32_t id : {Rotate, Pan, Zoom, ToMove, ErrorLeft, ErrorRight, WarningLeft, WarningRight}) rec(id).shown = 0;
  rec(Gravity).setSelected();
  rec(Go).setSelected();
  rec(Rotate).setSelected();
  for (int32_t id : {Undo, Redo, Straighten}) rec(id).setDisabled();
  // readPanelKeys has set mMinimized by now. This must follow the changes above, as it overrides
  // their shown flags.
  if (mMinimized) {
    // Only the restore button while minimized.
    for (auto& record : mButtons) record.shown = 0;
    rec(Minimize).shown = 1;
    rec(Minimize).setSelected();
  }
  copyPlayerPrefs();
  mHostHides = hostHidesDashboard();
  // Starting heights, so that panelHeight has an answer before the sizes are applied: with both
  // text rows on, 62 + 14 + 16 = 92. applySizes overwrites them when a complete size list is
  // there.
  rec(ButtonRowTile).height = 62;
  rec(NameRowTile).height = 14;
  rec(HelpRowTile).height = 16;
}

// An empty or null text clears the help row again. The text is remembered even when the strip or
// the row is not there to show it.
void ZpControlPanel::showStatus(const char* text)
{
  mStatusText = text ? text : "";
  // A window whose world is still loading shows its strip, to say so there.
  if (!mStatusText.empty() && !mVisible && !mViewerKnown) onSetVisible(true);
  // Tested after onSetVisible, which does nothing when the host hides the dashboard. The help row
  // exists only beneath the names row, so both flags are needed.
  if (!mVisible || !mHelpRow || !mNamesRow) return;
  if (!mStatusText.empty())
    drawButtonHelp(nullptr, true, mStatusText.c_str());
  else
    clearHelpRow(true);
}

ZpControlPanel::~ZpControlPanel()
{
  dropTexts();
  // The sheet is closed only if it reports to this panel, which is about to go away; one opened
  // for another client stays open.
  if (mPanelPrefs.playerPrefs && mPanelPrefs.playerPrefs->getSheetClient() == this) mPanelPrefs.playerPrefs->close();
}

void ZpControlPanel::readPanelKeys()
{
  auto read = [this](const char* key) {
    // The value starts at 1, so without a preferences section the dashboard comes up maximized
    // with both text rows.
    int32_t value = 1;
    if (mSection) mSection->getBool(key, value, 1);
    return value != 0;
  };
  mMinimized = !read("PANEL_MAXIMIZED");
  mNamesRow = read("PANEL_LABELS");
  if (mNamesRow) {
    rec(ShowNames).shown = 0;
    rec(ShowNames).setNormal();
    rec(HideNames).shown = 1;
    rec(HideNames).setSelected();
  } else {
    rec(HideNames).shown = 0;
  }
  // mHelpRow keeps the stored choice even when the names row is off. The row itself needs both,
  // which panelHeight and showStatus test.
  mHelpRow = read("PANEL_HELPLINE");
  rec(ShowHelp).setNormal();
  rec(HideHelp).setSelected();
  if (mHelpRow && mNamesRow) {
    rec(HideHelp).shown = 1;
    rec(ShowHelp).shown = 0;
  } else {
    rec(HideHelp).shown = 0;
  }
}

// Runs at construction and after the preferences sheet has made changes. Without preferences the
// members keep the values they have.
void ZpControlPanel::copyPlayerPrefs()
{
  if (ZpPlayerPrefs* prefs = playerPrefs()) {
    mDragFeedback = prefs->get(ZpPlayerPrefs::DragFeedback);
    mConsoleType = prefs->get(ZpPlayerPrefs::ShowConsoleType);
    mHandedness = prefs->get(ZpPlayerPrefs::Mouse);
  }
}

void ZpControlPanel::writePanelKey(const char* key, bool value)
{
  if (mSection) mSection->setBool(key, value);
}

bool ZpControlPanel::hostHidesDashboard() const { return false; }

// Asked of the view at each use; null without a view or when its navigator is of another class.
ZpUserNavigator* ZpControlPanel::navigator() const
{
  return mView ? dynamic_cast<ZpUserNavigator*>(mView->getUserNavigator()) : nullptr;
}

// ---- texts -----------------------------------------------------------------------------

char* ZpControlPanel::buttonName(const ZpPanelButton& record) const
{
  if (record.id < 0 || record.id >= kButtonCount) return ZpResource::findString(kEmpty.id, kEmpty.text);
  Text name = kNames[record.id];
  // Away from the current viewpoint, the button for the previous one leads back to the current one
  // first, so its name changes; buttonHelp makes the same change to the description.
  if (record.id == PreviousViewpoint && !mOnViewpoint) name = {0x4000048b, "Return to Viewpoint"};
  return ZpResource::findString(static_cast<int32_t>(name.id), name.text);
}

// Chooses the wording from the record, the handedness and the current state. With handedness 1 the
// two keys change places: Slide and Pan name CTRL, Tilt and Zoom name ALT.
char* ZpControlPanel::buttonHelp(const ZpPanelButton& record) const
{
  if (record.id < 0 || record.id >= kButtonCount) return ZpResource::findString(kEmpty.id, kEmpty.text);
  Text help = kHelps[record.id];
  const bool left = mHandedness == 1;
  switch (record.id) {
  case Slide:
    if (left) help = {0x40000660, "[CTRL]  Move straight up and down, or slide left and right."};
    break;
  case Tilt:
    if (left) help = {0x40000662, "[ALT]  Tilt up and down, and look around without moving."};
    break;
  case Pan:
    if (left) help = {0x40000664, "[CTRL]  Move the object in front of you left, right, up, or down."};
    break;
  case Zoom:
    if (left) help = {0x40000666, "[ALT]  Move the object in front of you closer or farther away."};
    break;
  case Seek:
    if (record.look == ZpPanelButton::Special)
      help = {0x400004a1, "Click on an object in the world to move closer to it, or drag to navigate."};
    break;
  case ViewpointText:
    if (!mOnViewpoint) help = {0x400005fc, "[Page Up]  Return to this viewpoint."};
    break;
  case PreviousViewpoint:
    if (!mOnViewpoint) help = {0x400005fe, "[Page Up]  Return to the current viewpoint."};
    break;
  default: break;
  }
  return ZpResource::findString(static_cast<int32_t>(help.id), help.text);
}

// Centres a name under its button but keeps it clear of the HideNames button and the right edge.
// With HideNames ending at 20, a button at 100 of width 30 and a text of 50 give (200 + 30) / 2 -
// 25 = 90. In a strip 140 wide the text might not fit, so it goes to 140 - 50 - 3 = 87.
int32_t ZpControlPanel::nameTextX(const ZpPanelButton& record, int32_t textWidth) const
{
  const int32_t least = button(HideNames).right() + 5;
  if (record.left <= least) return least;
  if (mWidth < textWidth + record.left) return mWidth - textWidth - 3;
  const int32_t centred = (2 * record.left + record.width) / 2 - textWidth / 2;
  return centred < 0 ? least : centred;
}

// Copies the text and returns a token for it, so the command does not depend on the caller's
// buffer. Null is stored as an empty string. The lock covers both the token counter and the map.
intptr_t ZpControlPanel::keepText(const char* text)
{
  std::lock_guard<std::mutex> guard(mTextLock);
  const intptr_t token = mNextText++;
  mTexts.emplace(token, text ? text : "");
  return token;
}

// Removes the text as it hands it over, so a token works once; an unknown or used token gives an
// empty string.
std::string ZpControlPanel::takeText(intptr_t token)
{
  std::lock_guard<std::mutex> guard(mTextLock);
  auto found = mTexts.find(token);
  if (found == mTexts.end()) return {};
  std::string text = std::move(found->second);
  mTexts.erase(found);
  return text;
}

// Tokens still outstanding afterwards yield empty strings from takeText.
void ZpControlPanel::dropTexts()
{
  std::lock_guard<std::mutex> guard(mTextLock);
  mTexts.clear();
}

// ---- commands --------------------------------------------------------------------------

int32_t ZpControlPanel::processMessage(int32_t code, intptr_t first, intptr_t second)
{
  // The result is 0 in every case, so a caller cannot tell a handled command from an ignored one.
  if (code < 0 || code >= kCommandCount) return 0;
  if (mShutDown.load()) {
    ZpLog::postTrace("ZpControlPanel::processMessage called after shutdown\n");
    return 0;
  }
  // For these two codes first is a text pointer, and it is swapped for a token here. handle
  // expects the token: given the pointer itself, it would look it up in the map as if it were one.
  if (code == kSetViewpointString || code == kShowHelpLine) first = keepText(reinterpret_cast<const char*>(first));
  handle(code, first, second);
  return 0;
}

// The code decides how first is read: as a flag, a number or a text token. second matters only to
// kSetNavMode and kSetNoneViewer. Many cases compare with the stored state first, so a repeated
// command causes no redraw.
void ZpControlPanel::handle(int32_t code, intptr_t first, intptr_t second)
{
  const bool on = first != 0;
  const int32_t value = static_cast<int32_t>(first);
  switch (code) {
  case kSetViewpointString:
    mViewpointText = takeText(first);
    mHasViewpointText = true;
    drawViewpointText(true);
    break;
  case kSetNumberOfViewpoints:
    mViewpointCount = value;
    // With one viewpoint the list still works but there is nothing to step to; with none all three
    // buttons are disabled.
    if (value > 1) {
      for (int32_t id : {ViewpointList, PreviousViewpoint, NextViewpoint}) rec(id).setNormal();
    } else {
      rec(PreviousViewpoint).setDisabled();
      rec(NextViewpoint).setDisabled();
      if (value == 1)
        rec(ViewpointList).setNormal();
      else
        rec(ViewpointList).setDisabled();
    }
    for (int32_t id : {ViewpointList, PreviousViewpoint, NextViewpoint}) redraw(id);
    break;
  case kSetCameraOnViewpoint:
    if (on != mOnViewpoint) {
      mOnViewpoint = on;
      drawViewpointText(true);
    }
    break;
  case kSetModeSwitchEnabled:
    if (on == mModeSwitchEnabled) break;
    mModeSwitchEnabled = on;
    if (on) {
      // Only the button that leads to the other mode is offered: ToExamine while walking, ToMove
      // while examining.
      ZpPanelButton& change = rec(mMajor == U::GO ? ToExamine : ToMove);
      // Hidden records stay hidden while minimized; restoring shows them.
      if (!mMinimized) change.shown = 1;
      change.setNormal();
    } else {
      rec(ToExamine).shown = 0;
      rec(ToMove).shown = 0;
    }
    refresh();
    break;
  case kSetGravityEnabled:
    if (on == mGravityEnabled) break;
    mGravityEnabled = on;
    // While examining, the gravity buttons are hidden and the flag is just stored; setMajorMode
    // brings their look up to date on the way back to GO.
    if (mMajor == U::GO) {
      showGravityStates();
      redraw(Gravity);
      redraw(Float);
    }
    break;
  case kSetStraightenEnabled:
  case kSetUndoEnabled:
  case kSetRedoEnabled: {
    const int32_t id = code == kSetStraightenEnabled ? Straighten : code == kSetUndoEnabled ? Undo : Redo;
    (code == kSetStraightenEnabled ? mStraightenEnabled : code == kSetUndoEnabled ? mUndoEnabled : mRedoEnabled) = on;
    if (on)
      rec(id).setNormal();
    else
      rec(id).setDisabled();
    redraw(id);
    break;
  }
  case kSetVisible: onSetVisible(on); break;
  case kSetGravityState: {
    if (on == mGravityOn) break;
    mGravityOn = on;
    showGravityStates();
    redraw(Gravity);
    redraw(Float);
    break;
  }
  case kSetNavMode: {
    const int32_t major = value;
    const int32_t minor = static_cast<int32_t>(second);
    // quiet is set because the command reports a mode, and passing it back to the navigator would
    // echo it. The switch also resets the minor mode, which the tests below then correct: EXAMINE
    // with ZOOM arriving in GO first selects Rotate, then moves the selection to Zoom. Minors that
    // belong to the other major mode are ignored.
    if (major != mMajor && (major == U::GO || major == U::EXAMINE)) setMajorMode(major, true);
    if (mMajor == U::GO && minor != mWalkMinor && (minor == U::WALK || minor == U::PAN || minor == U::TILT)) {
      moveSelection(buttonOf(mWalkMinor), buttonOf(minor), true);
      mWalkMinor = minor;
    } else if (mMajor == U::EXAMINE && minor != mExamineMinor &&
               (minor == U::ROTATE || minor == U::EXPAN || minor == U::ZOOM)) {
      moveSelection(buttonOf(mExamineMinor), buttonOf(minor), false);
      mExamineMinor = minor;
    }
    break;
  }
  case kSetCursor: applyCursor(value); break;
  case kResetSeekMode:
    if (rec(Seek).frame != ZpPanelButton::FrameNormal) {
      mSeekState = 0;
      rec(Seek).setNormal();
      redraw(Seek);
    }
    break;
  case kSetSeekMode:
    // Seek states run from 0 to 2; anything outside that, or the current state again, is ignored.
    if (value == mSeekState || value < 0 || value > 2) break;
    mSeekState = value;
    if (value == U::SeekOff)
      rec(Seek).setNormal();
    else if (value == U::SeekOneShot)
      rec(Seek).setSelected();
    else
      rec(Seek).setSpecial();
    redraw(Seek);
    break;
  case kShowConsole:
    if (!mConsole) break;
    // A console already on screen is raised rather than shown again, and in both cases it keeps
    // the kind it had.
    if (!on)
      mConsole->hide();
    else if (mConsole->isVisible())
      mConsole->raise(mConsole->getKind());
    else
      mConsole->show(mConsole->getKind());
    break;
  case kShowHelpLine: {
    const std::string text = takeText(first);
    drawButtonHelp(nullptr, true, text.c_str());
    break;
  }
  case kSetUserNavigating: {
    if (on == mUserNavigating) break;
    mUserNavigating = on;
    // Only Go and Slide have a special look for navigating, so in other modes the flag is merely
    // remembered. This test also keeps buttonOf from returning -1 below.
    if (mMajor != U::GO || (mWalkMinor != U::WALK && mWalkMinor != U::PAN)) break;
    ZpPanelButton& record = rec(buttonOf(mWalkMinor));
    static constexpr int32_t plain[] = {0, 2, 4};
    static constexpr int32_t special[] = {9, 10, 11};
    // The two tables pair frames by position, so the variant in use survives the change: frame 2
    // becomes 10 when navigating starts and goes back to 2 when it ends. A frame in neither table
    // is left alone.
    for (int i = 0; i < 3; ++i) {
      if (on && record.frame == plain[i]) {
        record.set(ZpPanelButton::Special, special[i]);
        break;
      }
      if (!on && record.frame == special[i]) {
        record.set(ZpPanelButton::Selected, plain[i]);
        break;
      }
    }
    redraw(record.id);
    break;
  }
  case kSetNoneViewer: {
    // From the first such command on, showStatus no longer opens the strip by itself.
    mViewerKnown = true;
    const int32_t mode = static_cast<int32_t>(second);
    if (on != mNoneViewer || mode != mNoneViewerMode) {
      if (on) {
        // Only entering the state changes the strip: UNDEFINED hides it, any other mode minimizes
        // it and keeps it visible. A new mode while already in the state is just recorded.
        if (!mNoneViewer) {
          if (mode == U::UNDEFINED) {
            onSetVisible(false);
          } else {
            // Remembered so that leaving the state does not enlarge a dashboard that was minimized
            // beforehand.
            mSavedMinimized = mMinimized;
            mNoneViewerMode = mode;
            setMinimized(true);
            onSetVisible(true);
          }
        }
        mNoneViewerMode = mode;
      } else if (mNoneViewer) {
        if (mNoneViewerMode == U::UNDEFINED) {
          if (!mVisible) onSetVisible(true);
        } else if (mMinimized && !mSavedMinimized) {
          // mNoneViewer and its mode are still set at this point, and setMinimized reads them to
          // choose the major mode to restore. Clearing them earlier would skip that step.
          setMinimized(false);
        }
        mNoneViewerMode = U::UNDEFINED;
      }
      mNoneViewer = on;
    }
    if (!mNoneViewer && !mVisible) onSetVisible(true);
    break;
  }
  case kConsoleMessage: onConsoleMessage(value); break;
  case kShowPreferences: showPreferences(value); break;
  default: break;
  }
}

void ZpControlPanel::moveSelection(int32_t oldId, int32_t newId, bool walking)
{
  // buttonOf gives -1 for a minor without a button, and that must not index the table.
  if (oldId < 0 || newId < 0) return;
  ZpPanelButton& old = rec(oldId);
  ZpPanelButton& fresh = rec(newId);
  if (walking) {
    // A walking button drawn as hovered keeps a hover frame as it loses the selection, so the
    // highlight under the pointer does not drop out.
    const int32_t frame = old.frame == ZpPanelButton::FrameSelectedHover ? ZpPanelButton::FrameNormalHover
                          : old.frame == ZpPanelButton::FrameSpecialHover ? ZpPanelButton::FrameSpecialHover
                                                                          : ZpPanelButton::FrameNormal;
    old.set(ZpPanelButton::Normal, frame);
    if (mUserNavigating && (newId == Go || newId == Slide))
      fresh.setSpecial();
    else
      fresh.setSelected();
  } else {
    old.setNormal();
    fresh.setSelected();
  }
  mSelectedMode = newId;
  redraw(oldId);
  redraw(newId);
}

// panelHeight is 0 for a hidden strip, so the view has to lay its windows out again for the room
// to be given up or taken.
void ZpControlPanel::onSetVisible(bool on)
{
  if (mHostHides || on == mVisible) return;
  mVisible = on;
  if (mView) mView->notifySize();
}

void ZpControlPanel::sceneLoaded()
{
  if (mView) mView->notifySize();
  // mConsoleType is a set of bits: 2 opens the console once a scene has loaded, 1 opens it at a
  // warning or an error, and 3 does both.
  if (mConsoleType & 2) showConsole(true);
}

// ---- layout ----------------------------------------------------------------------------

int32_t ZpControlPanel::attach(Placement const& placement)
{
  mWidth = placement.width;
  mSizeClass = Medium;
  // The window needs a height before any sizes are applied, so this uses the starting heights from
  // the constructor. The end of this method compares again and has the view lay out anew if the
  // real height differs.
  mHeight = panelHeight();
  mUiThread.store(GetCurrentThreadId());
  const int32_t made = createWindow(placement);
  if (made < 0) return made;
  // A dashboard the host never shows needs no pictures.
  if (!mHostHides) loadGraphics();
  // Sizes come before layout, which uses the width of the centre background and the right edges of
  // the buttons.
  applySizes();
  layout();
  drawBackground();
  drawAllButtons();
  drawViewpointText(false);
  attached();
  // The strip's height is known once its sizes are.
  if (panelHeight() != mHeight && mView) mView->notifySize();
  return static_cast<int32_t>(0x20000000);
}

void ZpControlPanel::setSize(int32_t width, int32_t height)
{
  mWidth = width;
  mHeight = height;
  if (mSizeClass == Medium) {
    layout();
    return;
  }
  // Set before notifySize at the end, so a setSize arriving from there takes the short path above
  // instead of loading the graphics again.
  mSizeClass = Medium;
  rec(ViewpointText).shown = 1;
  loadGraphics();
  applySizes();
  layout();
  if (mView) mView->notifySize();
}

// The height for the current state: 0 when hidden, 6 or 7 when minimized, otherwise the sum of the
// rows. With rows of 62, 14 and 16 that is 92 with both text rows, 76 with names alone and 62 with
// neither; the help row does not count without the names row.
int32_t ZpControlPanel::panelHeight() const
{
  if (!mVisible) return 0;
  if (mMinimized) return mSizeClass == Small ? 6 : 7;
  int32_t height = button(ButtonRowTile).height;
  if (mNamesRow) {
    height += button(NameRowTile).height;
    if (mHelpRow) height += button(HelpRowTile).height;
  }
  return height;
}

void ZpControlPanel::drawAllButtons()
{
  for (const ZpPanelButton& record : mButtons) drawButton(record, false);
}

void ZpControlPanel::applySizes()
{
  // A short list is ignored as a whole, so the records keep their former sizes instead of a
  // mixture.
  if (mSizes.size() < kButtonCount) return;
  for (int32_t i = 0; i < kButtonCount; ++i) {
    rec(i).height = high(mSizes[static_cast<size_t>(i)]);
    rec(i).width = low(mSizes[static_cast<size_t>(i)]);
  }
}

void ZpControlPanel::applyPositions()
{
  // Too short a list leaves the positions untouched. fitGroups makes the same test before it reads
  // the RightBackground entry.
  if (mPositions.size() < 33) return;
  const size_t count = std::min<size_t>(mPositions.size(), kButtonCount);
  for (size_t i = 0; i < count; ++i) {
    ZpPanelButton& record = mButtons[i];
    const int32_t x = low(mPositions[i]);
    record.top = high(mPositions[i]);
    int32_t left = x;
    // The stored x is an offset from an anchor that depends on the record: the left edge, the
    // right edge or the centre picture. In a strip 800 wide with mCentre at 301, x 30 puts record
    // 18 at 770, and x 10 puts record 2 at 311. The indicator halves ignore x and sit on either
    // side of the centre picture.
    switch (record.id) {
    case 12: left = mCentre - x; break;
    case 13: case 14: case 15: case 16: case 26: case 27: case 28: case 29: case 30: left = x; break;
    case 18: case 19: case 20: left = mWidth - x; break;
    case 21: case 23: left = mCentre - record.width; break;
    case 22: case 24: left = mCentre + button(CentreBackground).width; break;
    default:
      if (record.id <= 11 || record.id == 17) left = mCentre + x;
      break;
    }
    record.left = static_cast<int16_t>(left);
  }
  // The low strip has no centre picture to flank, so the indicators must clear the restore button
  // instead. If that ends at 15, the least left is 20; a left half at -4 is shifted by 24 to 20,
  // and its right half follows directly after it.
  if (mMinimized || mNoneViewer) {
    const int32_t least = button(Minimize).right() + 5;
    for (int32_t id : {ErrorLeft, WarningLeft}) {
      const int32_t shift = std::max(0, least - rec(id).left);
      rec(id).left = static_cast<int16_t>(rec(id).left + shift);
      rec(id + 1).left = static_cast<int16_t>(rec(id).left + rec(id).width);
    }
    // Relies on the four indicator ids being consecutive, as does the id + 1 used for a right
    // half.
    for (int32_t id = ErrorLeft; id <= WarningRight; ++id) rec(id).top = 1;
  }
}

void ZpControlPanel::centreOrigin()
{
  // Left edge of the centred picture, kept from going negative: 800 wide with a picture of 200
  // gives 301, while a strip of 100 gives 0.
  const int32_t half = (mWidth - button(CentreBackground).width) / 2;
  mCentre = half < -1 ? 0 : half + 1;
}

void ZpControlPanel::layout()
{
  // Each step reads the result of the one before: positions need the origin, and the fit test
  // needs the positions.
  centreOrigin();
  applyPositions();
  fitGroups();
}

void ZpControlPanel::fitGroups()
{
  // While minimized the groups are hidden anyway, and showing them here would bring buttons back
  // into the low strip.
  if (mMinimized || mPositions.size() < 33) return;
  // The entry is a distance from the right edge. A group is shown only if its neighbour ends short
  // of it; touching counts as not fitting.
  const int32_t rightEdge = mWidth - low(mPositions[RightBackground]);
  showRightGroup(button(Straighten).right() < rightEdge);
  showViewpointGroup(button(NextViewpoint).right() < button(Seek).left);
}

void ZpControlPanel::showRightGroup(bool on)
{
  for (int32_t id : {Preferences, Help, Logo}) rec(id).shown = on ? 1 : 0;
  rec(RightBackground).shown = 0;
  mRightGroup = on;
}

void ZpControlPanel::showViewpointGroup(bool on)
{
  for (int32_t id : {ViewpointList, PreviousViewpoint, NextViewpoint}) rec(id).shown = on ? 1 : 0;
  if (mSizeClass != Small) rec(ViewpointText).shown = on ? 1 : 0;
  mViewpointGroup = on;
}

// The state in force stays marked as selected even when gravity cannot be changed; only then both
// buttons are disabled.
void ZpControlPanel::showGravityStates()
{
  ZpPanelButton& current = rec(mGravityOn ? Gravity : Float);
  ZpPanelButton& other = rec(mGravityOn ? Float : Gravity);
  if (mGravityEnabled) {
    current.setSelected();
    other.setNormal();
  } else {
    current.setSelectedDisabled();
    other.setDisabled();
  }
}

void ZpControlPanel::setMajorMode(int32_t mode, bool quiet)
{
  // An unchanged mode returns before anything is reset, so the current minor mode survives.
  if (mode == mMajor) return;
  mMajor = mode;
  // A quiet change does not tell the navigator, for callers that act on its report or inform it
  // themselves.
  ZpUserNavigator* nav = quiet ? nullptr : navigator();
  if (mode == U::EXAMINE) {
    for (int32_t id : {ToExamine, Gravity, Float, Go, Slide, Tilt}) rec(id).shown = 0;
    if (mModeSwitchEnabled && !mMinimized) rec(ToMove).shown = 1;
    for (int32_t id : {Rotate, Pan, Zoom}) {
      if (!mMinimized) rec(id).shown = 1;
      rec(id).setNormal();
    }
    rec(Rotate).setSelected();
    // Entering a major mode starts at its first minor: ROTATE here, WALK in the other branch. The
    // button, the stored minor and the navigator are set together to agree.
    mExamineMinor = U::ROTATE;
    mSelectedMode = Rotate;
    if (nav) nav->dashSetNavMode(U::EXAMINE, U::ROTATE);
  } else {
    for (int32_t id : {ToMove, Rotate, Pan, Zoom}) rec(id).shown = 0;
    for (int32_t id : {Gravity, Float})
      if (!mMinimized) rec(id).shown = 1;
    showGravityStates();
    if (mModeSwitchEnabled && !mMinimized) rec(ToExamine).shown = 1;
    for (int32_t id : {Go, Slide, Tilt}) {
      if (!mMinimized) rec(id).shown = 1;
      rec(id).setNormal();
    }
    if (mUserNavigating)
      rec(Go).setSpecial();
    else
      rec(Go).setSelected();
    mWalkMinor = U::WALK;
    mSelectedMode = Go;
    if (nav) nav->dashSetNavMode(U::GO, U::WALK);
  }
  refresh();
}

void ZpControlPanel::setMinimized(bool on)
{
  if (on == mMinimized) return;
  mMinimized = on;
  // The Minimize record doubles as the restore button, drawn selected. Of the indicators, an error
  // takes precedence over a waiting warning.
  if (on) {
    for (auto& record : mButtons) record.shown = 0;
    rec(Minimize).shown = 1;
    rec(Minimize).setSelected();
    if (mErrorShown) {
      rec(ErrorLeft).shown = rec(ErrorRight).shown = 1;
    } else if (mWarningPending) {
      rec(WarningLeft).shown = rec(WarningRight).shown = 1;
    }
  } else {
    // Restoring shows everything and then hides what does not apply, so a new record that should
    // stay hidden needs a line of its own below.
    for (auto& record : mButtons) record.shown = 1;
    for (int32_t id = CentreBackground; id <= HelpRowTile; ++id) {
      rec(id).shown = 0;
      rec(id).frame = 0;
    }
    if (mNoneViewer && mNoneViewerMode != U::UNDEFINED) {
      const int32_t major = mNoneViewerMode == U::EXAMINE ? U::EXAMINE : U::GO;
      mNoneViewer = false;
      mNoneViewerMode = U::UNDEFINED;
      // Shown buttons of the other mode are hidden below; the selection follows the mode.
      mMajor = major == U::EXAMINE ? U::GO : U::EXAMINE;
      // mMajor was just set to the opposite mode because setMajorMode returns at once when the
      // mode is unchanged. The call is quiet, and the navigator is told in the next line.
      setMajorMode(major, true);
      if (ZpUserNavigator* nav = navigator()) nav->dashSetNavMode(major, major == U::EXAMINE ? U::ROTATE : U::WALK);
    }
    if (!mModeSwitchEnabled) {
      rec(ToExamine).shown = rec(ToMove).shown = 0;
    } else {
      rec(mMajor == U::GO ? ToMove : ToExamine).shown = 0;
    }
    if (mNamesRow) rec(ShowNames).shown = 0;
    if (!mNamesRow) rec(HideNames).shown = 0;
    if (mHelpRow && mNamesRow) rec(ShowHelp).shown = 0;
    if (!mHelpRow || !mNamesRow) rec(HideHelp).shown = 0;
    if (!mNamesRow) rec(ShowHelp).shown = 0;
    const int32_t* other = nullptr;
    static constexpr int32_t walking[] = {Gravity, Float, Go, Slide, Tilt};
    // Rotate is repeated to fill the table to five entries for the shared loop; hiding it more
    // than once changes nothing.
    static constexpr int32_t examining[] = {Rotate, Pan, Zoom, Rotate, Rotate};
    other = mMajor == U::GO ? examining : walking;
    for (int i = 0; i < 5; ++i) rec(other[i]).shown = 0;
    fitGroups();
    if (!mErrorShown) rec(ErrorLeft).shown = rec(ErrorRight).shown = 0;
    if (!mWarningPending || mErrorShown) rec(WarningLeft).shown = rec(WarningRight).shown = 0;
    rec(Animation).shown = 0;
    rec(Minimize).setNormal();
  }
  // The indicators sit beside the restore button when minimized and around the centre picture
  // otherwise, so each switch moves them.
  applyPositions();
  redraw(Minimize);
  if (mView) mView->notifySize();
}

// ---- console link ----------------------------------------------------------------------

void ZpControlPanel::postConsoleMessage(ZpLevel level, const char* text)
{
  static constexpr int32_t consoleLevels[] = {2, 1, 0, 3, 3};
  const auto index = static_cast<int32_t>(level);
  // Keeps the index inside the table, which maps a message level to the console's own numbering,
  // where 0 is errors and 1 is warnings.
  if (index < 0 || index > 4) return;
  // Traces are the developer's: the user sees them when asked for, as in the player's log.
  if (level == ZpLevel::Trace) {
    if (mConsole && ZpLogTraces::isOn()) mConsole->add(text ? text : "", consoleLevels[index]);
    return;
  }
  if (mConsole) mConsole->add(text ? text : "", consoleLevels[index]);
  // The text is already in the console when the command lights the indicator or opens the window.
  processMessage(kConsoleMessage, index, 0);
}

void ZpControlPanel::onConsoleMessage(int32_t level)
{
  const bool warning = level == static_cast<int32_t>(ZpLevel::Warning);
  const bool error = level == static_cast<int32_t>(ZpLevel::Error);
  if (!warning && !error) return;
  // A strip hidden for want of a viewer comes up just to carry the indicator: minimized, and
  // without the restore button that setMinimized would show. consoleStateChanged hides it again
  // when nothing is waiting.
  if (mNoneViewer && !mVisible) {
    mSavedMinimized = mMinimized;
    setMinimized(true);
    rec(Minimize).shown = 0;
    onSetVisible(true);
    applyPositions();
  }
  if (warning) {
    if (!mErrorShown && !mWarningPending) {
      for (int32_t id : {WarningLeft, WarningRight}) {
        rec(id).shown = 1;
        rec(id).frame = 1;
        redraw(id);
      }
    }
    // Remembered even while an error is showing, so that the warning indicator can appear once the
    // error has been dealt with.
    mWarningPending = true;
  } else {
    // An error takes the warning's place on the strip, but mWarningPending stays set.
    if (mWarningPending) rec(WarningLeft).shown = rec(WarningRight).shown = 0;
    if (!mErrorShown) {
      mErrorShown = true;
      for (int32_t id : {ErrorLeft, ErrorRight}) {
        rec(id).shown = 1;
        rec(id).frame = 1;
        redraw(id);
      }
    }
  }
  if (!mConsole) return;
  if (mConsoleType & 1) {
    mConsole->show(warning ? 1 : 0);
    mConsole->raise(warning ? 1 : 0);
  } else if (!mConsole->isVisible()) {
    setBlinking(true);
  }
}

void ZpControlPanel::blinkStep()
{
  const int32_t first = mErrorShown ? ErrorLeft : WarningLeft;
  // Once the console is open the blinking has done its work: it stops with both halves on frame 1,
  // not on whichever phase was reached.
  if (mConsole && mConsole->isVisible()) {
    setBlinking(false);
    rec(first).frame = rec(first + 1).frame = 1;
    redraw(first);
    redraw(first + 1);
    return;
  }
  // Phase 0 draws frame 1 and phase 1 draws frame 3; both halves change together.
  const int32_t frame = mBlinkPhase == 0 ? 1 : 3;
  rec(first).frame = rec(first + 1).frame = frame;
  mBlinkPhase ^= 1;
  redraw(first);
  redraw(first + 1);
}

void ZpControlPanel::indicatorDown(int32_t first)
{
  // Hidden first, so the background drawn next covers the place where the halves were; their
  // rectangles are then flushed.
  rec(first).shown = rec(first + 1).shown = 0;
  drawBackground();
  for (int32_t id : {first, first + 1}) {
    const ZpPanelButton& record = button(id);
    flushRect(record.left, record.top, record.width, record.height);
  }
}

void ZpControlPanel::consoleStateChanged(int32_t kind)
{
  bool down = false;
  // Kind 0 settles errors, 1 warnings and 2 both. When errors alone are settled, a waiting warning
  // takes over the indicator.
  if (mErrorShown && (kind == 0 || kind == 2)) {
    indicatorDown(ErrorLeft);
    down = true;
    if (kind == 0 && mWarningPending) {
      for (int32_t id : {WarningLeft, WarningRight}) {
        rec(id).shown = 1;
        rec(id).frame = 1;
        redraw(id);
      }
    }
  } else if (mWarningPending && !mErrorShown && (kind == 1 || kind == 2)) {
    indicatorDown(WarningLeft);
    down = true;
  }
  // The flags are cleared only now because the branches above still depend on them.
  if (kind == 1 || kind == 2) mWarningPending = false;
  if (kind == 0 || kind == 2) mErrorShown = false;
  if (down && mNoneViewer && mNoneViewerMode == U::UNDEFINED && !mErrorShown && !mWarningPending)
    setVisible(false);
}

// Any of the pointers may be null; without preferences the requested values are 0.
void ZpControlPanel::getConsoleGeometry(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
  ZpPlayerPrefs* prefs = playerPrefs();
  if (x) *x = prefs ? prefs->get(ZpPlayerPrefs::ConsolePosX) : 0;
  if (y) *y = prefs ? prefs->get(ZpPlayerPrefs::ConsolePosY) : 0;
  if (width) *width = prefs ? prefs->get(ZpPlayerPrefs::ConsoleWidth) : 0;
  if (height) *height = prefs ? prefs->get(ZpPlayerPrefs::ConsoleHeight) : 0;
}

void ZpControlPanel::setConsoleGeometry(int32_t x, int32_t y, int32_t width, int32_t height)
{
  if (ZpPlayerPrefs* prefs = playerPrefs()) prefs->writeConsoleGeometry(x, y, width, height);
}

std::string ZpControlPanel::escapeFeedback(const std::string& text)
{
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // At worst each byte becomes three characters.
  out.reserve(text.size() * 3);
  // Read as unsigned, so a byte above 127 gives table indexes from 8 to 15 and not negative ones.
  // "a b" becomes "a%20b", and the two UTF-8 bytes of an accented e become "%c3%a9".
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

std::string ZpControlPanel::feedbackAddress(const std::string& host, const std::string& specs,
                                            const char* consoleText, bool* tooLong)
{
  std::string address = host + kFeedbackPath;
  address += "?version=1.0";
  address += "&specs=" + escapeFeedback(specs);
  if (tooLong) *tooLong = false;
  // A null log leaves the parameter out altogether, while an empty one adds it without a value.
  if (consoleText) {
    address += "&consolelog=";
    // The limit applies to the raw log, before escaping can lengthen it. A longer log is replaced
    // by a fixed text and reported through tooLong; one of exactly the limit is still included.
    if (std::strlen(consoleText) > kFeedbackLogLimit) {
      if (tooLong) *tooLong = true;
      address += escapeFeedback(kCopyConsole);
    } else {
      address += escapeFeedback(consoleText);
    }
  }
  return address;
}

void ZpControlPanel::systemDescription(std::string& out)
{
  DescriptionSink sink(out);
  ZptSystemInfo::describe(sink);
}

void ZpControlPanel::openInBrowser(const std::string& address)
{
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  ZpFetchList* fetches = globals ? globals->getFetchList() : nullptr;
  // Without a fetch list the request is dropped silently.
  if (fetches) fetches->openInBrowser(VbString(address.c_str()), VbString("target=newwindow"), nullptr);
}

void ZpControlPanel::sendFeedback()
{
  const char* home = std::getenv("HALVORN_WEB_HOME");
  if (!home || !*home) {
    ZpLog::postLog(0x40000700u, "No feedback page: HALVORN_WEB_HOME is not set");
    return;
  }
  // Trailing slashes are taken off because the path is appended without adding or checking a
  // separator.
  std::string host(home);
  while (!host.empty() && host.back() == '/') host.pop_back();
  std::string specs;
  systemDescription(specs);
  char* text = mConsole ? mConsole->getText() : nullptr;
  bool tooLong = false;
  const std::string address = feedbackAddress(host, specs, text, &tooLong);
  // The console's text is a malloc'd copy owned here; it is released only after the address has
  // been built from it.
  std::free(text);
  // The log was too long to travel in the address, so the console opens to have its text at hand.
  if (tooLong) showConsole(true);
  openInBrowser(address);
}

// ---- preferences -----------------------------------------------------------------------

void ZpControlPanel::showPreferences(int32_t page)
{
  ZpUserNavigator* nav = navigator();
  // The navigator fills in its part of the settings before the sheet opens, and gets them back
  // through dashPrefsChanged.
  if (nav) nav->dashInitPrefs(&mPanelPrefs);
  ZpPlayerPrefs* prefs = mPanelPrefs.playerPrefs ? mPanelPrefs.playerPrefs : playerPrefs();
  // A result of 0 from the sheet means there is nothing to apply, so no one is notified.
  if (!prefs || prefs->show(this, page) == 0) return;
  copyPlayerPrefs();
  // Looked up again because the view's navigator may have changed while the sheet was open.
  if ((nav = navigator())) nav->dashPrefsChanged(&mPanelPrefs);
  if (mView) {
    // The renderer's modes are the drawing thread's: they change there, between frames.
    ZpView* const view = mView;
    // The call is waited for, so the captured pointers stay valid and the answer can decide on a
    // redraw. Without a renderer it counts as unchanged.
    const int changed = view->onDrawingThread([view, prefs] {
      ZpRenderer* renderer = view->getRenderer();
      return renderer ? static_cast<int>(renderer->applyPreferences(prefs)) : 0;
    });
    if (changed) view->invalidate();
  }
  // Comes last because the view may rebuild its windows and renderer here, after the existing
  // renderer has taken the settings.
  if (mView) mView->preferencesChanged(&mPanelPrefs);
}

void ZpControlPanel::setFullScreen(int32_t on)
{
  if (mView) mView->setFullScreen(on);
}

// Without a view the answer is 0, windowed.
int32_t ZpControlPanel::isFullScreen() { return mView ? mView->getFullScreen() : 0; }
