#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZpConsoleCallback.h"
#include "ZpLog.h"
#include "ZpPanelButton.h"
#include "ZpPanelPrefs.h"
#include "ZpPrefSheetClient.h"

class ZpConsole;
class ZpPreferences;
class ZpUserNavigator;
class ZpView;

// The dashboard of a view: the strip of buttons under the world, its state and the
// commands the navigation side sends it, the console of the scene and the feedback
// request. Drawing, the window and the cursors belong to the window layer's subclass;
// here they do nothing, so the strip's state can live without a window.
class ZpControlPanel : public ZpConsoleCallback, public ZpPrefSheetClient {
public:
  static constexpr int32_t kButtonCount = 36;
  // Buttons.
  enum Id : int32_t {
    Gravity = 0,
    Float = 1,
    Go = 2,
    Slide = 3,
    Tilt = 4,
    Rotate = 5,
    Pan = 6,
    Zoom = 7,
    ToExamine = 8,
    ToMove = 9,
    Undo = 10,
    Redo = 11,
    Seek = 12,
    ViewpointText = 13,
    ViewpointList = 14,
    PreviousViewpoint = 15,
    NextViewpoint = 16,
    Straighten = 17,
    Preferences = 18,
    Help = 19,
    Logo = 20,
    ErrorLeft = 21,
    ErrorRight = 22,
    WarningLeft = 23,
    WarningRight = 24,
    Animation = 25,
    Minimize = 26,
    ShowNames = 27,
    HideNames = 28,
    ShowHelp = 29,
    HideHelp = 30,
    CentreBackground = 31,
    RightBackground = 32,
    ButtonRowTile = 33,
    NameRowTile = 34,
    HelpRowTile = 35,
  };
  // Commands, as processMessage numbers them; 0..17 come from the navigation side.
  enum Command : int32_t {
    kSetViewpointString = 0,
    kSetNumberOfViewpoints,
    kSetCameraOnViewpoint,
    kSetModeSwitchEnabled,
    kSetGravityEnabled,
    kSetStraightenEnabled,
    kSetUndoEnabled,
    kSetRedoEnabled,
    kSetVisible,
    kSetGravityState,
    kSetNavMode,
    kSetCursor,
    kResetSeekMode,
    kSetSeekMode,
    kShowConsole,
    kShowHelpLine,
    kSetUserNavigating,
    kSetNoneViewer,
    kConsoleMessage,
    kShowPreferences,
    kCommandCount,
    kLastNavigationCommand = kSetNoneViewer,
  };
  // Graphics size classes.
  enum SizeClass : int32_t { Large = 0, Medium = 1, Small = 2 };
  static constexpr uint32_t kGraphicsMissing = 0xc00005b7u;
  static constexpr uint32_t kWelcomeId = 0x400006c6u;
  static constexpr const char* kFeedbackPath = "/cgi-bin/zp_feedback.cgi";
  static constexpr size_t kFeedbackLogLimit = 3072;
  static constexpr const char* kCopyConsole = "Please copy the contents of the Halvorn Player console here.";

  // Where the dashboard's window goes: a rectangle of the parent window.
  struct Placement {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    void* parent;
  };

  // A dashboard for view (null: one that only keeps the console).
  explicit ZpControlPanel(ZpView* view = nullptr);
  ~ZpControlPanel() override;
  ZpControlPanel(const ZpControlPanel&) = delete;
  ZpControlPanel& operator=(const ZpControlPanel&) = delete;

  // ---- console callback ----
  void consoleStateChanged(int32_t kind) override;
  void getConsoleGeometry(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
  void setConsoleGeometry(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void sendFeedback() override;

  // ---- window (user-interface thread) ----
  virtual int32_t attach(Placement const& placement);
  virtual void destroyWindow() { mShutDown.store(true); }
  virtual void* getWindow() const { return nullptr; }
  virtual void setSize(int32_t width, int32_t height);
  int32_t panelHeight() const;
  // Whether the viewpoint popup menu is open (key input is then the menu's).
  virtual bool isPopupMenuOpen() const { return false; }

  // ---- commands (any thread) ----
  // Hands a command to the user-interface thread; first and second are its arguments (a
  // text's pointer for codes 0 and 15, copied before this returns).
  virtual int32_t processMessage(int32_t code, intptr_t first, intptr_t second);
  void setViewpointString(const char* text) { processMessage(kSetViewpointString, reinterpret_cast<intptr_t>(text), 0); }
  void setNumberOfViewpoints(int32_t count) { processMessage(kSetNumberOfViewpoints, count, 0); }
  void setCameraOnViewpoint(bool on) { processMessage(kSetCameraOnViewpoint, on, 0); }
  void setModeSwitchEnabled(bool on) { processMessage(kSetModeSwitchEnabled, on, 0); }
  void setGravityEnabled(bool on) { processMessage(kSetGravityEnabled, on, 0); }
  void setStraightenEnabled(bool on) { processMessage(kSetStraightenEnabled, on, 0); }
  void setUndoEnabled(bool on) { processMessage(kSetUndoEnabled, on, 0); }
  void setRedoEnabled(bool on) { processMessage(kSetRedoEnabled, on, 0); }
  void setVisible(bool on) { processMessage(kSetVisible, on, 0); }
  void setGravityState(bool on) { processMessage(kSetGravityState, on, 0); }
  void setNavMode(int32_t major, int32_t minor) { processMessage(kSetNavMode, major, minor); }
  void setCursor(int32_t kind) { processMessage(kSetCursor, kind, 0); }
  void resetSeekMode() { processMessage(kResetSeekMode, 0, 0); }
  void setSeekMode(int32_t mode) { processMessage(kSetSeekMode, mode, 0); }
  void showConsole(bool on) { processMessage(kShowConsole, on, 0); }
  void showHelpLine(const char* text) { processMessage(kShowHelpLine, reinterpret_cast<intptr_t>(text), 0); }
  void setUserNavigating(bool on) { processMessage(kSetUserNavigating, on, 0); }
  void setNoneViewer(bool on, int32_t mode) { processMessage(kSetNoneViewer, on, mode); }
  // A world has loaded (transaction thread).
  virtual void sceneLoaded();
  // One log line, on the thread that logged.
  virtual void postConsoleMessage(ZpLevel level, const char* text);

  // ---- pointer on the strip (user-interface thread) ----
  int32_t hitTest(int32_t x, int32_t y);
  void pointerMoved(int32_t x, int32_t y);
  void pointerPressed(int32_t x, int32_t y);
  void pointerReleased(int32_t x, int32_t y);
  void pointerDoubleClicked(int32_t x, int32_t y);
  void pointerLeft();
  void blinkStep();
  void stepAnimation();
  // ---- drag feedback in the render window (render-window pixels) ----
  void beginDrag(int32_t x, int32_t y);
  void dragTo(int32_t x, int32_t y);
  void endDrag();
  // Transaction thread, under the view's lock, after a frame was presented.
  void redrawDragFeedback();

  // ---- preference sheet client ----
  void showConsoleNow() override { showConsole(true); }
  void setCollision(int32_t on) override { mPanelPrefs.collision = on; }
  int32_t getCollision() override { return mPanelPrefs.collision; }
  void setHeadlight(int32_t on) override { mPanelPrefs.headlight = on; }
  int32_t getHeadlight() override { return mPanelPrefs.headlight; }
  int32_t getSpeedChoice() override { return mPanelPrefs.speedChoice; }
  float getCustomSpeedFactor() override { return mPanelPrefs.customSpeed; }
  void setSpeedChoice(int32_t choice) override { mPanelPrefs.speedChoice = choice; }
  void setCustomSpeedFactor(float factor) override { mPanelPrefs.customSpeed = factor; }
  int32_t getCollisionAllowed() override { return mPanelPrefs.collisionAllowed; }
  int32_t getSpeedSettingsAllowed() override { return mPanelPrefs.speedAllowed; }
  int32_t getHeadlightAllowed() override { return mPanelPrefs.headlightAllowed; }
  void setFullScreen(int32_t on) override;
  int32_t isFullScreen() override;

  // A host's status in the help row while no button's help is asked for (how much of the
  // world arrived while it loads); null or "" clears the row. Until the world's navigation
  // has said whether the strip shows, a status shows it. On the window's thread.
  void showStatus(const char* text);
  const std::string& statusText() const { return mStatusText; }

  // ---- state, for the window layer and tests ----
  const ZpPanelButton& button(int32_t id) const { return mButtons[static_cast<size_t>(id)]; }
  int32_t getWidth() const { return mWidth; }
  int32_t getCentreOrigin() const { return mCentre; }
  bool isVisible() const { return mVisible; }
  bool isMinimized() const { return mMinimized; }
  bool namesShown() const { return mNamesRow; }
  bool helpShown() const { return mHelpRow; }
  int32_t getMajorMode() const { return mMajor; }
  int32_t getWalkMode() const { return mWalkMinor; }
  int32_t getExamineMode() const { return mExamineMinor; }
  int32_t getSeekState() const { return mSeekState; }
  int32_t getSizeClass() const { return mSizeClass; }
  bool isErrorShown() const { return mErrorShown; }
  bool isWarningPending() const { return mWarningPending; }
  bool isNoneViewer() const { return mNoneViewer; }
  bool isShutDown() const { return mShutDown.load(); }
  bool isOnViewpoint() const { return mOnViewpoint; }
  bool isUserNavigating() const { return mUserNavigating; }
  const std::string& viewpointText() const { return mViewpointText; }
  bool hasViewpointText() const { return mHasViewpointText; }
  ZpConsole* getConsole() const { return mConsole.get(); }
  ZpPanelPrefs* getPanelPrefs() { return &mPanelPrefs; }
  int32_t getHandedness() const { return mHandedness; }
  int32_t getDragFeedback() const { return mDragFeedback; }
  // The name and description texts of a record (free with ZpResource::freeString).
  char* buttonName(const ZpPanelButton& record) const;
  virtual char* buttonHelp(const ZpPanelButton& record) const;
  // Where a record's name of this width starts in the name row.
  int32_t nameTextX(const ZpPanelButton& record, int32_t textWidth) const;
  // The feedback address for a system description and console text (null: none).
  static std::string feedbackAddress(const std::string& host, const std::string& specs, const char* consoleText,
                                     bool* tooLong);
  static std::string escapeFeedback(const std::string& text);

protected:
  // ---- the window layer's part ----
  virtual int32_t createWindow(Placement const&) { return 0; }
  virtual void attached() {}
  virtual void drawButton(const ZpPanelButton&, bool /*toScreen*/) {}
  virtual void refresh() {}
  virtual void drawBackground() {}
  virtual void drawViewpointText(bool /*toScreen*/) {}
  virtual void showViewpointMenu(int32_t, int32_t) {}
  virtual void drawButtonName(const ZpPanelButton&, bool) {}
  // A null record draws text.
  virtual void drawButtonHelp(const ZpPanelButton*, bool, const char*) {}
  virtual void clearNameRow(bool) {}
  virtual void clearHelpRow(bool) {}
  virtual void flushRect(int32_t, int32_t, int32_t, int32_t) {}
  virtual void setBlinking(bool) {}
  virtual bool hitsMask(const ZpPanelButton&, int32_t, int32_t) { return true; }
  virtual void loadGraphics() {}
  virtual void selectGraphics() {}
  virtual void applyCursor(int32_t) {}
  // The view's part: coordinates, its drawings and the scene's input.
  virtual void toRenderCoords(int32_t*, int32_t*) {}
  virtual void viewDrawCrosshair(int32_t, int32_t) {}
  virtual void viewDrawRubberBand(int32_t, int32_t, int32_t, int32_t) {}
  virtual std::mutex* viewMutex() { return nullptr; }
  virtual void inputButtons(int32_t, int32_t, int32_t, int32_t, int32_t) {}
  virtual void inputMove(int32_t, int32_t) {}
  virtual void openInBrowser(const std::string& address);
  virtual void systemDescription(std::string& out);
  virtual bool hostHidesDashboard() const;
  // The help and home pages of the Help button and the logo.
  virtual void showHelpPage() {}
  virtual void showLogoPage() {}

  // ---- handlers, on the user-interface thread ----
  void handle(int32_t code, intptr_t first, intptr_t second);
  virtual void onSetVisible(bool on);
  void onConsoleMessage(int32_t level);
  void showPreferences(int32_t page);

  void drawAllButtons();
  void applySizes();
  void applyPositions();
  void layout();
  void centreOrigin();
  void fitGroups();
  void showRightGroup(bool on);
  void showViewpointGroup(bool on);
  void setMajorMode(int32_t mode, bool quiet);
  // Gravity and Float as the two gravity states say: the one in force selected, both
  // disabled while the switch is.
  void showGravityStates();
  void setMinimized(bool on);
  void pressAction(int32_t id, int32_t x, int32_t y);
  void buttonAction(int32_t id);
  void dragModeButton(int32_t x, int32_t y);
  ZpUserNavigator* navigator() const;
  // Texts that cross threads by number, so nothing is read after it is gone.
  intptr_t keepText(const char* text);
  std::string takeText(intptr_t token);
  void dropTexts();

  ZpPanelButton& rec(int32_t id) { return mButtons[static_cast<size_t>(id)]; }
  void redraw(int32_t id) { drawButton(rec(id), true); }

  ZpView* mView;
  std::array<ZpPanelButton, kButtonCount> mButtons{};
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mCentre = 0;
  int32_t mViewpointCount = 0;
  std::string mViewpointText;
  bool mHasViewpointText = false;
  bool mOnViewpoint = true;
  bool mModeSwitchEnabled = true;
  bool mGravityEnabled = true;
  bool mUndoEnabled = false;
  bool mRedoEnabled = false;
  bool mStraightenEnabled = false;
  bool mVisible = false;
  bool mGravityOn = true;
  int32_t mExamineMinor = 6;
  int32_t mWalkMinor = 3;
  int32_t mMajor = 0;
  int32_t mNoneViewerMode = 99;
  bool mNamesRow = true;
  bool mHelpRow = true;
  bool mMinimized = false;
  bool mSavedMinimized = false;
  int32_t mSeekState = 0;
  int32_t mSizeClass = Large;
  bool mPaletteMode = false;
  bool mErrorShown = false;
  bool mWarningPending = false;
  int32_t mBlinkPhase = 0;
  int32_t mDragFeedback = 1;
  int32_t mConsoleType = 0;
  int32_t mHandedness = 0;
  std::atomic<bool> mShutDown{false};
  bool mUserNavigating = false;
  bool mHostHides = false;
  bool mNoneViewer = false;
  // The world's navigation has said whether the strip shows (setNoneViewer).
  bool mViewerKnown = false;
  std::string mStatusText;
  std::atomic<uint32_t> mUiThread{0};
  // Pointer state.
  int32_t mHovered = -1;
  int32_t mLastHit = -1;
  int32_t mPressed = -1;
  int32_t mPressX = 0;
  int32_t mPressY = 0;
  int32_t mPressFrame = 0;
  bool mPressFlag = false;
  int32_t mSelectedMode = Go;
  bool mDashDrag = false;
  int32_t mDragMinor = 0;
  bool mDragSeekOff = false;
  bool mChangeDrag = false;
  int32_t mChangeMiddle = 0;
  bool mOverLogo = false;
  bool mRightGroup = true;
  bool mViewpointGroup = true;
  // Drag feedback.
  bool mFeedbackOn = false;
  int32_t mFeedbackX = 0;
  int32_t mFeedbackY = 0;
  int32_t mFeedbackLastX = 0;
  int32_t mFeedbackLastY = 0;
  bool mCrossDrawn = false;
  bool mBandDrawn = false;
  bool mCrossPending = false;
  std::unique_ptr<ZpConsole> mConsole;
  ZpPanelPrefs mPanelPrefs;
  std::unique_ptr<ZpPreferences> mSection;
  // Position tables (entries of 32 bits: high vertical, low horizontal).
  std::vector<uint32_t> mSpritePositions;
  std::vector<uint32_t> mMaskPositions;
  std::vector<uint32_t> mSizes;
  std::vector<uint32_t> mPositions;

private:
  void readPanelKeys();
  void copyPlayerPrefs();
  void writePanelKey(const char* key, bool value);
  void moveSelection(int32_t oldId, int32_t newId, bool walking);
  void indicatorDown(int32_t first);
  bool pressedSpecial(int32_t id) const;

  std::mutex mTextLock;
  std::map<intptr_t, std::string> mTexts;
  intptr_t mNextText = 1;
};
