#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "VbString.h"
#include "ZpDisplayModeChoice.h"
#include "ZpFrameRate.h"
#include "ZpSwitchTransaction.h"
#include "ZpView.h"
#include "ZsWin32Types.h"

class IDirectDraw;
class ZmWin32Window;
class ZpHeadContainer;
class ZpInputManager;
class ZpNode;
class ZpScene;
class ZpSceneManager;
class ZpWin32ControlPanel;
class ZpWin32RenderTarget;

// The view of a scene in its host window: a parent window inside the host's, holding the
// render window (and the dashboard's), the renderer that draws into the render window, the
// render window's input handed to the scene, and frames drawn on the transaction thread.
// Also the window classes of the player's windows ("ZpWin32ControlPanel",
// "ZpWin32RenderWindow", "ZpWin32ParentWindow"), registered once per process.
class ZpWin32View : public ZpView {
public:
  static constexpr uint32_t kRegistered = 0x21000001u;
  static constexpr uint32_t kRegisterFailed = 0xffffffffu;  // -1
  // Posted to the render window: the dashboard processes (command wParam, page lParam).
  static constexpr UINT kPanelCommand = WM_USER + 2;
  // Posted to the render window: full screen switches over.
  static constexpr UINT kToggleFullScreen = WM_USER + 3;

  // The view of scene inside the container's window; owned by the scene.
  static ZpView* create(ZpScene* scene, ZpHeadContainer* container);
  ~ZpWin32View() override;

  // The host control's operations (user-interface thread).
  void destroyWindows() override;
  int32_t createWindows(ZpWindowInfo* info) override;
  uint32_t handleHostMessage(ZpHostMessage* message) override;

  ZpControlPanel* getControlPanel() const override;
  ZpNode* getUserNavigator() const override;
  ZpWin32ControlPanel* getPanel() const { return mPanel.get(); }
  void invalidate() override;
  float getFrameRate() const override { return mFrameRate.rate(); }
  ZpRenderer* getRenderer() const override { return mRenderer.load(); }
  ZpPickRenderer* getPickRenderer() const override;
  void destroyRenderer() override;
  ZmWindow* getMediaWindow() const override;

  // Frame work (transaction thread).
  bool canDraw() const override;
  void preRenderScene(ZpNode* root, uint32_t mask) override;
  void updateClipPlanes(ZpBox3f& box, float nearLimit, float farLimit, float ratio) override;
  void renderScene(ZpNode* root, ZpNode* background, ZpNode* fog, ZpNode* frontToBack) override;
  void renderFrame() override;

  // User-interface thread: enters (1) or leaves (0) full screen; the new state.
  int32_t setFullScreen(int32_t on) override;
  void toggleFullScreen() override;
  // Re-creates the windows in the current full-screen state; previous is the state before.
  int32_t switchWindows(int32_t previous);
  // Transaction thread, inside the switch.
  void txnCallback(ZpSwitchTransaction::Handshake& handshake);

  // On the transaction thread, waited for (not during a full-screen switch, whose thread
  // waits for this one).
  int onDrawingThread(std::function<int()> call) override;

  // User-interface thread.
  void readPreferences();
  // A changed renderer, software-only choice or (in full screen) full-screen size makes the
  // windows and the back-end anew; the copies follow the preferences in every case.
  void preferencesChanged(ZpPanelPrefs* prefs) override;
  // Moves the render window within the window area, less the inset and the dashboard.
  void layout();
  // The render window's size went to the renderer and the input manager; the extent's answer.
  uint32_t resize();
  // Transaction thread: the viewport and the extent for a new render-window size.
  uint32_t applySize(int32_t width, int32_t height);
  // XOR drawings on the render window; drawing one again erases it.
  void drawRubberBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void drawCrosshair(int32_t x, int32_t y);
  // A dashboard-window point in render-window coordinates.
  void panelToRenderCoords(int32_t* x, int32_t* y);
  // The lock of frame presentation, which the dashboard's drag feedback also takes.
  std::mutex& viewMutex() { return mViewMutex; }
  // A dashboard drag's pointer, in render-window coordinates, handed to the scene's input.
  void sendPointerButtons(int32_t x, int32_t y, int32_t left, int32_t middle, int32_t right);
  void sendPointerMove(int32_t x, int32_t y);
  void notifySize() override { layout(); }
  ZpHeadContainer* getContainer() const { return mContainer; }
  // Switches the frame-rate overlay and its frame-time part; the rate switch empties the
  // ring of frame ends.
  void setRateDisplay(bool rate, bool frameTime) override;
  bool isRateShown() const override { return mShowRate.load(); }
  bool isFrameTimeShown() const override { return mShowFrameTime.load(); }

  HWND getRenderWindow() const { return mRenderWindow.load(); }
  HWND getParentWindow() const { return mParentWindow; }
  int32_t getRenderWidth() const { return mRenderWidth.load(); }
  int32_t getRenderHeight() const { return mRenderHeight.load(); }
  int32_t getFullScreen() const override { return mFullScreen; }
  // Frames presented so far, and those of them that showed a world (not a frame of the
  // empty scene drawn while its world loads).
  uint64_t getFramesPresented() const { return mFramesPresented.load(); }
  uint64_t getWorldFramesPresented() const { return mWorldFramesPresented.load(); }
  int32_t getInvalidateCount() const { return mInvalidates.load(); }
  ZpScene* getScene() const { return mScene; }
  const ZpDisplayModeChoice& getDisplayModes() const { return mModes; }

  // kRegistered, or kRegisterFailed (nothing stays registered then).
  static uint32_t registerWindowClasses();
  // 0x20000000 when all three classes were unregistered, else 0xe0000000.
  static uint32_t unregisterWindowClasses();
  static bool windowClassesRegistered();
  // Tests only: makes the next registrations fail (true) or work again (false).
  static void setRegisterFailureForTesting(bool fail);

private:
  ZpWin32View(ZpScene* scene, ZpHeadContainer* container);

  static LRESULT renderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT parentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT renderMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  ZpSceneManager* sceneManager() const;
  bool createParentWindow(DWORD style, HWND owner, int32_t width, int32_t height);
  bool createRenderWindow(int32_t width, int32_t height);
  void enumerateModes();
  void fillParentBackground();
  bool loadNoRender(ZpWin32RenderTarget* target, int32_t fullScreen);
  void deleteRenderer();
  void updateModifiers();
  void sendInput(std::function<void(ZpInputManager*)> call);
  // Runs call on the transaction thread (waiting for its answer when wait is set).
  int toBackEnd(bool wait, std::function<int()> call);
  void drawRateText(uint64_t frameMs);
  void releaseWindows();

  ZpScene* mScene;
  ZpHeadContainer* mContainer;
  std::unique_ptr<ZpWin32ControlPanel> mPanel;
  std::atomic<ZpRenderer*> mRenderer{nullptr};
  std::unique_ptr<ZpWin32RenderTarget> mTarget;
  ZpNode* mHeadlight = nullptr;
  // Frame ends and the dashboard's drawing.
  std::mutex mViewMutex;
  int32_t mWindowWidth = 0;
  int32_t mWindowHeight = 0;
  std::atomic<int32_t> mRenderWidth{0};
  std::atomic<int32_t> mRenderHeight{0};
  std::unique_ptr<ZmWin32Window> mMediaWindow;
  ZpFrameRate mFrameRate;
  std::atomic<bool> mShowRate{false};
  std::atomic<bool> mShowFrameTime{false};
  std::atomic<uint64_t> mFramesPresented{0};
  std::atomic<uint64_t> mWorldFramesPresented{0};
  std::atomic<int32_t> mInvalidates{0};

  int32_t mButtons[3] = {0, 0, 0};
  int32_t mModifierMask = 0;
  int32_t mModifiers[3] = {0, 0, 0};
  HDC mRenderDC = nullptr;
  HRGN mClipRegion = nullptr;
  std::atomic<HWND> mRenderWindow{nullptr};
  HPEN mWhitePen = nullptr;
  HPEN mGreyPen = nullptr;
  HFONT mFont = nullptr;
  HWND mHostWindow = nullptr;
  HWND* mCreating = nullptr;
  HWND mParentWindow = nullptr;
  HDC mParentDC = nullptr;
  int32_t mWindowedWidth = 0;
  int32_t mWindowedHeight = 0;
  int32_t mColourDepth = 0;
  std::atomic<bool> mSwitching{false};
  IDirectDraw* mDirectDraw = nullptr;
  ZpDisplayModeChoice mModes;
  int32_t mFullScreenWidth = 1024;
  int32_t mFullScreenHeight = 768;
  VbString mRendererName;
  int32_t mForceSoftware = 0;
  std::atomic<bool> mRepaintPending{false};
  int32_t mFullScreen = 0;
};
