/*
 * Runs the player's window on Windows: a parent window holding a render window and a control
 * panel, with the renderer that draws into it. The window thread receives messages here, and
 * input, sizes and back-end calls travel as transactions to the thread that draws. createWindows
 * builds the set from the parent inwards and destroyWindows takes it down starting with the
 * renderer. Changing renderer or full-screen state replaces the windows through switchWindows,
 * which meets txnCallback on the drawing thread in a two-semaphore handshake so that the back-end
 * never sees a window vanish under it. The atomic members, among them mRenderer, mRenderWindow and
 * mSwitching, are what the two threads share.
 */
#include "ZpWin32View.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "KelView.h"
#include "VbColor.h"
#include "ZmWin32Window.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpBackEndTransaction.h"
#include "ZpBackgroundSetUp.h"
#include "ZpFogSetUp.h"
#include "ZpFrontToBackSetUp.h"
#include "ZpHeadContainer.h"
#include "ZpHostMessage.h"
#include "ZpInputManager.h"
#include "ZpInputTransaction.h"
#include "ZpLightValues.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpPlayerPrefs.h"
#include "ZpRenderer.h"
#include "ZpResizeTransaction.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpSwitchTransaction.h"
#include "ZpTransactionManager.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32KelManager.h"
#include "ZpWin32RenderTarget.h"
#include "ZpWindowInfo.h"
#include "ZsClock.h"
#include "ZsWin32.h"
#include "ZxDirectDraw.h"

namespace {

constexpr const char* kPanelClass = "ZpWin32ControlPanel";
constexpr const char* kRenderClass = "ZpWin32RenderWindow";
constexpr const char* kParentClass = "ZpWin32ParentWindow";
// Restarted by mouse moves over the render window; its ticks find out that the pointer has left.
constexpr UINT_PTR kExitTimer = 1000;
// WM_USER itself asks the render window to take the focus, so the immediate paint uses the next
// number.
constexpr UINT kPaintNow = WM_USER + 1;

// True only while all three classes are registered, so that unregistering without a registration
// can be told apart.
std::atomic<bool> gRegistered{false};
std::atomic<bool> gFailRegistration{false};

// Null when the application globals are absent; callers then keep their present values or fall
// back to the automatic choice.
ZpPlayerPrefs* appPrefs()
{
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  return globals ? globals->getPlayerPrefs() : nullptr;
}

// Coordinates are signed: with the mouse captured they go negative left of or above the window. An
// lParam of 0xFFFB0010 gives x 16 and y -5.
float lowX(LPARAM lParam) { return static_cast<float>(GET_X_LPARAM(lParam)); }
float highY(LPARAM lParam) { return static_cast<float>(static_cast<SHORT>((lParam >> 16) & 0xffff)); }

// DirectDraw calls this once per display mode. The context is the mModes that enumerateModes
// passed in, and DDENUMRET_OK asks for the next mode.
HRESULT addMode(DDSURFACEDESC* mode, LPVOID context)
{
  static_cast<ZpDisplayModeChoice*>(context)->addMode(static_cast<int32_t>(mode->dwWidth),
                                                      static_cast<int32_t>(mode->dwHeight),
                                                      static_cast<int32_t>(mode->ddpfPixelFormat.dwRGBBitCount));
  return DDENUMRET_OK;
}

}  // namespace

ZpView* ZpWin32View::create(ZpScene* scene, ZpHeadContainer* container) { return new ZpWin32View(scene, container); }

ZpView* ZpView::create(ZpScene* scene, ZpHeadContainer* container) { return ZpWin32View::create(scene, container); }
uint32_t ZpView::registerWindowClasses() { return ZpWin32View::registerWindowClasses(); }
uint32_t ZpView::unregisterWindowClasses() { return ZpWin32View::unregisterWindowClasses(); }

// Only the panel object exists after construction; windows and renderer wait for createWindows.
ZpWin32View::ZpWin32View(ZpScene* scene, ZpHeadContainer* container)
    : mScene(scene), mContainer(container), mPanel(ZpWin32ControlPanel::create(this))
{
}

ZpWin32View::~ZpWin32View()
{
  // The host destroys the windows first; a view dropped without that still lets them go.
  if (mParentWindow || mRenderWindow.load() || mRenderer.load()) destroyWindows();
  // Pens, font and the DirectDraw object outlive window switches and even destroyWindows, so this
  // is where they are released.
  if (mWhitePen) DeleteObject(mWhitePen);
  if (mGreyPen) DeleteObject(mGreyPen);
  if (mFont) DeleteObject(mFont);
  if (mDirectDraw) mDirectDraw->Release();
}

ZpSceneManager* ZpWin32View::sceneManager() const { return mScene ? mScene->getSceneManager() : nullptr; }

ZpControlPanel* ZpWin32View::getControlPanel() const { return mPanel.get(); }

ZpNode* ZpWin32View::getUserNavigator() const {
  ZpSceneManager* const manager = sceneManager();
  ZpInputManager* const input = manager != nullptr ? manager->getInputManager() : nullptr;
  return input != nullptr ? input->getUserNavigator() : nullptr;
}

ZmWindow* ZpWin32View::getMediaWindow() const { return mMediaWindow.get(); }

// Window classes.

uint32_t ZpWin32View::registerWindowClasses()
{
  if (gFailRegistration.load()) {
    ZpLog::postTrace("RegisterClass: %s\n", "registration refused");
    return kRegisterFailed;
  }
  struct Entry {
    const char* name;
    UINT style;
    WNDPROC procedure;
  };
  // CS_OWNDC gives the render window a device context of its own, which is why mRenderDC can be
  // fetched once and held until the window goes. The redraw styles repaint it whole when its width
  // or height changes.
  const Entry entries[] = {{kPanelClass, CS_DBLCLKS | CS_OWNDC, ZpWin32ControlPanel::windowProcedure()},
                           {kRenderClass, CS_HREDRAW | CS_VREDRAW | CS_OWNDC, renderWindowProc},
                           {kParentClass, 0, parentWindowProc}};
  int registered = 0;
  for (const Entry& entry : entries) {
    WNDCLASSA windowClass{};
    windowClass.style = entry.style;
    windowClass.lpfnWndProc = entry.procedure;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = entry.name;
    if (RegisterClassA(&windowClass) == 0) {
      if (registered == 0) ZpLog::postTrace("RegisterClass: %s\n", "the class could not be registered");
      // All or nothing: if the third class fails, the first two are taken back, so a later attempt
      // doesn't meet names already in use.
      for (int i = 0; i < registered; ++i) UnregisterClassA(entries[i].name, nullptr);
      return kRegisterFailed;
    }
    ++registered;
  }
  gRegistered.store(true);
  return kRegistered;
}

uint32_t ZpWin32View::unregisterWindowClasses()
{
  // The exchange lets one caller through per registration; a second call, or one without a
  // registration, reports failure.
  if (!gRegistered.exchange(false)) return ZP_FAILURE;
  // A class that can't be removed, for example because a window of it still exists, doesn't stop
  // the others from being tried.
  bool all = true;
  for (const char* name : {kPanelClass, kRenderClass, kParentClass})
    if (!UnregisterClassA(name, nullptr)) all = false;
  return all ? ZP_SUCCESS : ZP_FAILURE;
}

bool ZpWin32View::windowClassesRegistered() { return gRegistered.load(); }

void ZpWin32View::setRegisterFailureForTesting(bool fail) { gFailRegistration.store(fail); }

// Windows.

void ZpWin32View::readPreferences()
{
  // These members are a snapshot of the settings the present windows were made with;
  // preferencesChanged compares against it.
  ZpPlayerPrefs* prefs = appPrefs();
  if (!prefs) return;
  mRendererName = prefs->getRenderer();
  mForceSoftware = prefs->getBool(ZpPlayerPrefs::ForceSoftwareRendering) ? 1 : 0;
  mFullScreenWidth = prefs->get(ZpPlayerPrefs::FullScreenWidth);
  mFullScreenHeight = prefs->get(ZpPlayerPrefs::FullScreenHeight);
}

// Rebuilds the windows when a setting they depend on differs from the snapshot. The renderer name
// is compared with case, so a mere change of case counts as a change.
void ZpWin32View::preferencesChanged(ZpPanelPrefs*)
{
  ZpPlayerPrefs* prefs = appPrefs();
  if (!prefs) return;
  const VbString renderer = prefs->getRenderer();
  const int32_t software = prefs->getBool(ZpPlayerPrefs::ForceSoftwareRendering) ? 1 : 0;
  bool changed = std::strcmp(renderer.getString(), mRendererName.getString()) != 0 || software != mForceSoftware;
  // The full-screen size matters only while full screen is showing; otherwise it is just
  // remembered for the next switch.
  if (mFullScreen)
    changed = changed || prefs->get(ZpPlayerPrefs::FullScreenWidth) != mFullScreenWidth ||
              prefs->get(ZpPlayerPrefs::FullScreenHeight) != mFullScreenHeight;
  // Taken before the switch, so that the next call compares with the new settings and doesn't
  // switch again for the same change.
  readPreferences();
  // The state itself doesn't change here, so it is also the state to return to if the switch is
  // refused.
  if (changed && mParentWindow) switchWindows(mFullScreen);
}

void ZpWin32View::enumerateModes()
{
  // Emptied first, or a second createWindows would list the modes twice.
  mModes.clear();
  // The DirectDraw object is made once and then kept, because switchWindows sets and restores
  // display modes through it.
  if (!mDirectDraw && (DirectDrawCreate(nullptr, &mDirectDraw, nullptr) != DD_OK || !mDirectDraw)) {
    mDirectDraw = nullptr;
    return;
  }
  mDirectDraw->EnumDisplayModes(0, nullptr, &mModes, addMode);
  mModes.trace();
  DDSURFACEDESC current{};
  // DirectDraw requires the structure size to be filled in before the call.
  current.dwSize = sizeof current;
  if (mDirectDraw->GetDisplayMode(&current) == DD_OK)
    mColourDepth = static_cast<int32_t>(current.ddpfPixelFormat.dwRGBBitCount);
}

// Makes the window that holds the panel and the render window: a child of the host when windowed,
// a popup without owner in full screen. On failure mParentWindow is null and the other members are
// left alone.
bool ZpWin32View::createParentWindow(DWORD style, HWND owner, int32_t width, int32_t height)
{
  // Lets parentWindowProc store the handle during WM_CREATE. Without it, messages sent before
  // CreateWindowExA returns would not match mParentWindow and would go to the default handling.
  mCreating = &mParentWindow;
  HWND parent = CreateWindowExA(0, kParentClass, "Halvorn Player", style, 0, 0, width, height, owner, nullptr, nullptr,
                                this);
  mCreating = nullptr;
  mParentWindow = parent;
  if (!parent) return false;
  mWindowWidth = width;
  mWindowHeight = height;
  mParentDC = GetDC(parent);
  return true;
}

bool ZpWin32View::createRenderWindow(int32_t width, int32_t height)
{
  HWND render = CreateWindowExA(0, kRenderClass, "Render Window", WS_CHILD, 0, 0, width, height, mParentWindow,
                                nullptr, nullptr, this);
  // renderWindowProc has already stored the handle during WM_CREATE; this store matters when
  // creation fails, as it puts null back.
  mRenderWindow.store(render);
  if (!render) return false;
  mRenderDC = GetDC(render);
  return true;
}

void ZpWin32View::fillParentBackground()
{
  // -1 stands for no colour given, and the background is then left as it is.
  int32_t colour = -1;
  if (!mContainer || zpFailed(mContainer->getParameter(3, &colour)) || colour == -1 || !mParentDC) return;
  // 0xRRGGBB from the host; brushes take 0xBBGGRR.
  const COLORREF brushColour = RGB((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff);
  // A host value of 0xFF8000 is split into red 255, green 128 and blue 0, which RGB packs as
  // 0x0080FF.
  HBRUSH brush = CreateSolidBrush(brushColour);
  RECT area{0, 0, mWindowWidth, mWindowHeight};
  FillRect(mParentDC, &area, brush);
  DeleteObject(brush);
}

// Returns the panel's attach result, or -1 as soon as a needed piece can't be made. Pieces made
// before a failure stay in the members, where destroyWindows finds them.
int32_t ZpWin32View::createWindows(ZpWindowInfo* info)
{
  ZpView::createWindows(info);
  readPreferences();
  ZpLog::postTrace("UI Thread is %#x\n", static_cast<unsigned>(GetCurrentThreadId()));
  if (!info) return -1;
  enumerateModes();
  mHostWindow = static_cast<HWND>(info->window);
  mWindowedWidth = info->getWidth();
  mWindowedHeight = info->getHeight();

  // The parent must come first: the panel and the render window are created as its children.
  if (!createParentWindow(WS_CHILD, mHostWindow, mWindowedWidth, mWindowedHeight)) return -1;
  ShowWindow(mParentWindow, SW_SHOW);
  fillParentBackground();
  const int32_t result = mPanel->attach({0, 0, mWindowWidth, mWindowHeight, mParentWindow});

  // The panel is attached by now, so its height is known. With a parent of 480 and a panel of 40
  // the render window gets 440.
  if (!createRenderWindow(mWindowWidth, mWindowHeight - mPanel->panelHeight())) return -1;
  // The depth of the render window's own device context replaces the one enumerateModes read from
  // the display mode.
  mColourDepth = GetDeviceCaps(mRenderDC, BITSPIXEL);
  RECT client{};
  GetClientRect(mRenderWindow.load(), &client);
  // The renderer receives a bare pointer to this target, so the target has to outlive it;
  // destroyWindows resets it after the renderer is gone.
  mTarget = std::make_unique<ZpWin32RenderTarget>(
      ZpRenderTarget::Rect{client.left, client.top, client.right, client.bottom, 0, 0, 0, 0}, mRenderWindow.load(),
      mColourDepth);
  ZpRenderer* renderer = nullptr;
  // A constructor that throws counts the same as a renderer without a view: both lead to
  // loadNoRender.
  try {
    renderer = new ZpRenderer(mTarget.get(), mFullScreen, mContainer);
  } catch (...) {
    renderer = nullptr;
  }
  // Stored before the check because loadNoRender looks at mRenderer to decide between reusing the
  // renderer and making one.
  mRenderer.store(renderer);
  if ((!renderer || !renderer->getView()) && !loadNoRender(mTarget.get(), mFullScreen)) return -1;
  // Read again, since loadNoRender may have put a new renderer in its place.
  renderer = mRenderer.load();

  // The renderer takes the same host colour as fractions: 0xFF8000 becomes 1.0, about 0.502 and
  // 0.0.
  int32_t colour = -1;
  if (renderer && mContainer && !zpFailed(mContainer->getParameter(3, &colour)) && colour != -1)
    renderer->setBackgroundColor(
        VbColor(((colour >> 16) & 0xff) / 255.0f, ((colour >> 8) & 0xff) / 255.0f, (colour & 0xff) / 255.0f));
  if (ZpSceneManager* manager = sceneManager(); manager && renderer) {
    ZpNode* light = manager->createNode("DirectionalLight");
    if (auto* values = dynamic_cast<ZpLightValues*>(light)) {
      // This reference belongs to the view until destroyWindows gives it back, after the renderer
      // that uses the light has been deleted.
      light->ref();
      mHeadlight = light;
      renderer->setHeadlightNode(values);
    } else if (light) {
      // A node that isn't a light is of no use here; taking and dropping a reference lets it go if
      // nobody else holds it.
      light->ref();
      light->unref();
    }
  }
  // Posted so that the render window takes the focus when the message loop next runs, after this
  // setup has finished.
  PostMessageA(mRenderWindow.load(), WM_USER, 0, 0);

  // Created on the first pass only; the drag feedback and the rate text go on using them after a
  // switch.
  if (!mWhitePen) mWhitePen = CreatePen(PS_SOLID, 0, 0xFFFFFF);
  if (!mGreyPen) mGreyPen = CreatePen(PS_SOLID, 0, 0x646464);
  if (!mFont) mFont = CreateFontA(0, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH, nullptr);
  if (!mWhitePen || !mGreyPen || !mFont) return -1;

  mMediaWindow = std::make_unique<ZmWin32Window>(mHostWindow);
  if (ZpSceneManager* manager = sceneManager()) manager->startMediaManager();
  ShowWindow(mRenderWindow.load(), SW_SHOW);
  return result;
}

// Falls back to the back-end that draws nothing, so that the player keeps running. An existing
// renderer is kept and given the new back-end; without one a new renderer is made. False means
// that even this failed, and mRenderer is then null.
bool ZpWin32View::loadNoRender(ZpWin32RenderTarget* target, int32_t fullScreen)
{
  ZpRenderer* renderer = mRenderer.load();
  ZpPlayerPrefs* prefs = appPrefs();
  // Read before the preference is overwritten, because the warning names the renderer that failed.
  const VbString failed = prefs ? prefs->getRenderer() : VbString(ZpWin32KelManager::kAuto);
  // The renderer manager takes the requested name from the preferences, so the change has to
  // precede the attach or construction below.
  if (prefs) prefs->setRenderer(VbString("NoRender"));
  // The reason goes with the fall-back: an empty window says nothing by itself.
  const char* why = renderer && renderer->getFactory() ? "made no view" : "could not be opened";
  if (failed.caseInsensitiveIsEqual(ZpWin32KelManager::kAuto))
    ZpLog::postWarn(0x800006c0u, "Loading Nonrendering Renderer: the automatic renderer choice %s", why);
  else
    ZpLog::postWarn(0x800006c0u, "Loading Nonrendering Renderer: the renderer '%s' %s", failed.getString(), why);
  try {
    if (renderer) {
      // A back-end that opened without a view still holds its factory.
      renderer->detachBackEnd();
      renderer->attachBackEnd(target, fullScreen);
    } else {
      mRenderer.store(new ZpRenderer(target, fullScreen, mContainer));
    }
  } catch (...) {
    // The member is cleared before the delete, so other threads reading mRenderer don't pick up
    // the pointer being destroyed.
    delete mRenderer.exchange(nullptr);
    return false;
  }
  // Posted, not sent: the preferences open once the window work under way is done.
  PostMessageA(mRenderWindow.load(), kPanelCommand, 19, 5);
  return true;
}

// On return the renderer is gone, whichever thread did the work; destroyWindows relies on this
// before it destroys the window being drawn into.
void ZpWin32View::deleteRenderer()
{
  ZpRenderer* renderer = mRenderer.load();
  if (!renderer) return;
  ZpSceneManager* manager = sceneManager();
  ZpTransactionManager* transactions = manager ? manager->getTransactionManager() : nullptr;
  if (transactions && !transactions->isCurrentThreadActive()) {
    // While the scene runs, frames use the renderer on its transaction thread: it goes there.
    struct Drop : ZpTransaction {
      explicit Drop(ZpWin32View* view) : view(view) {}
      uint32_t execute() override
      {
        view->destroyRenderer();
        return ZP_TM_DONE;
      }
      ZpWin32View* view;
    };
    auto* drop = new Drop(this);
    // The reference held here keeps the transaction alive until the submission, which waits, has
    // returned.
    drop->ref();
    transactions->submitTransaction(drop, 1, ZpTransactionManager::kRender);
    drop->unref();
  }
  // Does nothing if the transaction has already run, because mRenderer is null then. It covers a
  // view without transactions, a call on the transaction thread and a submission that was not
  // carried out.
  destroyRenderer();
}

void ZpWin32View::destroyRenderer()
{
  ZpSceneManager* manager = sceneManager();
  ZpTransactionManager* transactions = manager ? manager->getTransactionManager() : nullptr;
  if (!mRenderer.load()) return;
  // The scene's back-end caches are dropped ahead of the renderer, and only on the transaction
  // thread, where they are used.
  if (transactions && transactions->isCurrentThreadActive()) manager->destroyKelCaches();
  delete mRenderer.exchange(nullptr);
}

void ZpWin32View::destroyWindows()
{
  // The destructor calls this, so no exception may leave it.
  try {
    deleteRenderer();
    // The renderer was handed this light, so the reference is given up only after the renderer is
    // gone.
    if (mHeadlight) {
      mHeadlight->unref();
      mHeadlight = nullptr;
    }
    // Cleared before the window is destroyed: renderWindowProc then finds that the handle no
    // longer matches and leaves the closing messages to the default handling.
    HWND render = mRenderWindow.exchange(nullptr);
    if (render) {
      if (mRenderDC) ReleaseDC(render, mRenderDC);
      mRenderDC = nullptr;
    }
    if (mClipRegion) DeleteObject(mClipRegion);
    mClipRegion = nullptr;
    if (render) DestroyWindow(render);
    mPanel->destroyWindow();
    if (mParentWindow) {
      if (mParentDC) ReleaseDC(mParentWindow, mParentDC);
      mParentDC = nullptr;
      DestroyWindow(mParentWindow);
      mParentWindow = nullptr;
    }
    mTarget.reset();
  } catch (...) {
  }
}

// Shares the parent's area between the render window on top and the panel below. With 640 by 480,
// no insets and a panel of 40, the render window is 640 by 440 and the panel sits at y 440.
void ZpWin32View::layout()
{
  HWND render = mRenderWindow.load();
  const int32_t panel = mPanel->panelHeight();
  const int32_t width = mWindowWidth - insetWidth_;
  const int32_t height = mWindowHeight - insetHeight_;
  if (panel > 0) {
    if (render) MoveWindow(render, 0, 0, width, height - panel, TRUE);
    if (HWND dashboard = static_cast<HWND>(mPanel->getWindow())) {
      MoveWindow(dashboard, 0, height - panel, width, panel, TRUE);
      InvalidateRect(dashboard, nullptr, FALSE);
    }
  } else if (render) {
    // With no panel height the render window takes the full height, and the panel's window isn't
    // touched.
    MoveWindow(render, 0, 0, width, height, TRUE);
  }
}

// Handles messages the host window received; kNotHandled leaves a message to the host.
uint32_t ZpWin32View::handleHostMessage(ZpHostMessage* message)
{
  if (!message) return kNotHandled;
  switch (message->message) {
  case WM_SIZE:
    // Remembered in full screen too, where the window isn't moved: switchWindows uses this size on
    // the way back.
    mWindowedWidth = LOWORD(static_cast<uintptr_t>(message->lParam));
    mWindowedHeight = HIWORD(static_cast<uintptr_t>(message->lParam));
    // Moving the parent sends it WM_SIZE, and from there layout sizes its children.
    if (!mFullScreen && mParentWindow) MoveWindow(mParentWindow, 0, 0, mWindowedWidth, mWindowedHeight, TRUE);
    return kHandled;
  case WM_ERASEBKGND:
    return kHandled;
  case WM_SETFOCUS:
    if (HWND render = mRenderWindow.load()) {
      SetFocus(render);
      return 0;
    }
    return kHandled;
  case WM_DISPLAYCHANGE:
    ZpLog::postTrace("WM_DISPLAYCHANGE\n");
    // The mode calls of a switch send it too; that switch is making the windows already.
    if (!mSwitching.load() && mParentWindow) switchWindows(mFullScreen);
    return kHandled;
  case WM_KEYDOWN:
    // Keys that reach the host while it holds the focus take the same path as keys typed into the
    // render window.
    if (HWND render = mRenderWindow.load()) renderMessage(render, WM_KEYDOWN, message->wParam, message->lParam);
    return kHandled;
  default:
    return kNotHandled;
  }
}

// Window procedures.

LRESULT ZpWin32View::renderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_CREATE) {
    auto* view = static_cast<ZpWin32View*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    // The view travels as the creation parameter and is kept in the window's user data, where
    // later messages find it.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    // Messages sent before CreateWindowEx returns are the new window's too.
    if (view) view->mRenderWindow.store(window);
    return 0;
  }
  auto* view = reinterpret_cast<ZpWin32View*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Messages from before WM_CREATE have no view yet, and those of a window being replaced no
  // longer match; both get the default handling.
  if (!view || view->mRenderWindow.load() != window) return DefWindowProcA(window, message, wParam, lParam);
  return view->renderMessage(window, message, wParam, lParam);
}

LRESULT ZpWin32View::parentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_CREATE) {
    auto* view = static_cast<ZpWin32View*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    if (view && view->mCreating) *view->mCreating = window;
    return 0;
  }
  auto* view = reinterpret_cast<ZpWin32View*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!view || view->mParentWindow != window) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
  case WM_SIZE:
    // Stored before layout, which computes from these two members.
    view->mWindowWidth = LOWORD(static_cast<uintptr_t>(lParam));
    view->mWindowHeight = HIWORD(static_cast<uintptr_t>(lParam));
    view->layout();
    break;
  case WM_ERASEBKGND:
    return 0;
  // Windows sends palette messages to top-level windows, which the parent is in full screen. They
  // are passed on with the parent's handle, so the test for a window's own change compares against
  // the parent.
  case WM_PALETTECHANGED:
  case WM_QUERYNEWPALETTE:
    return view->renderMessage(window, message, wParam, lParam);
  default:
    break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Queues a call for the input manager without waiting. The call runs later on another thread, so
// callers capture values and not references to their locals.
void ZpWin32View::sendInput(std::function<void(ZpInputManager*)> call)
{
  ZpSceneManager* manager = sceneManager();
  ZpTransactionManager* transactions = manager ? manager->getTransactionManager() : nullptr;
  if (!transactions) return;
  auto* transaction = new ZpInputTransaction(manager, std::move(call));
  transaction->ref();
  transactions->submitTransaction(transaction, 0, ZpTransactionManager::kRender);
  transaction->unref();
}

// Runs a back-end call on the drawing thread. The result is 0 when there are no transactions, when
// nothing was waited for or when the call didn't run.
int ZpWin32View::toBackEnd(bool wait, std::function<int()> call)
{
  ZpSceneManager* manager = sceneManager();
  ZpTransactionManager* transactions = manager ? manager->getTransactionManager() : nullptr;
  if (!transactions) return 0;
  // Already on the right thread: queueing the call and waiting would make the thread wait for
  // itself.
  if (transactions->isCurrentThreadActive()) return call();
  // The back-end is used by the drawing thread only; during a switch that thread waits
  // for this one, so nothing waits then.
  wait = wait && !mSwitching.load();
  auto* transaction = new ZpBackEndTransaction(std::move(call));
  transaction->ref();
  const uint32_t status = transactions->submitTransaction(transaction, wait ? 1 : 0, ZpTransactionManager::kRender);
  const int result = wait && status == ZP_TM_RAN ? transaction->result() : 0;
  transaction->unref();
  return result;
}

// Differs from toBackEnd when there is no transaction manager: the call then runs here instead of
// being skipped.
int ZpWin32View::onDrawingThread(std::function<int()> call)
{
  ZpSceneManager* manager = sceneManager();
  // A view without a scene thread draws nothing from another thread.
  if (!manager || !manager->getTransactionManager()) return call();
  return toBackEnd(true, std::move(call));
}

void ZpWin32View::updateModifiers()
{
  const int32_t shift = GetKeyState(VK_SHIFT) < 0 ? 1 : 0;
  const int32_t control = GetKeyState(VK_CONTROL) < 0 ? 1 : 0;
  const int32_t alt = GetKeyState(VK_MENU) < 0 ? 1 : 0;
  // One bit per key, to notice a change cheaply: shift with alt gives 1 | 4 = 5. The list sent to
  // the scene has its own order: alt, control, shift.
  const int32_t mask = shift | control << 1 | alt << 2;
  // The scene hears of modifiers only when one has changed.
  if (mask == mModifierMask) return;
  mModifierMask = mask;
  mModifiers[0] = alt;
  mModifiers[1] = control;
  mModifiers[2] = shift;
  sendInput([a = alt, c = control, s = shift](ZpInputManager* input) {
    const int32_t list[3] = {a, c, s};
    input->modifiersEvent(list, 3);
  });
}

// Handles the render window's messages; handleHostMessage and parentWindowProc also call it
// directly for keys and palette changes, so window need not be the render window.
LRESULT ZpWin32View::renderMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  HWND render = mRenderWindow.load();
  ZpSceneManager* manager = sceneManager();
  auto buttonEvent = [this](float x, float y) {
    // The button states are copied at this moment, because mButtons may have changed by the time
    // the transaction runs.
    sendInput([x, y, b0 = mButtons[0], b1 = mButtons[1], b2 = mButtons[2]](ZpInputManager* input) {
      const int32_t buttons[3] = {b0, b1, b2};
      input->mouseButtonEvent(ZptVec2f(x, y), buttons, 3);
    });
  };
  switch (message) {
  case WM_SIZE: {
    mRenderWidth.store(LOWORD(static_cast<uintptr_t>(lParam)));
    mRenderHeight.store(HIWORD(static_cast<uintptr_t>(lParam)));
    // Windows copies a region when it is selected, so this one stays owned by the view and is
    // replaced at every size.
    if (mClipRegion) DeleteObject(mClipRegion);
    mClipRegion = CreateRectRgn(0, 0, mRenderWidth.load(), mRenderHeight.load());
    resize();
    return 0;
  }
  case WM_SETFOCUS:
  case WM_USER:
    // The test avoids setting the focus again when WM_SETFOCUS itself brought us here.
    if (render && GetFocus() != render) SetFocus(render);
    return 0;
  case WM_PAINT:
  case kPaintNow:
    if (render) {
      // Validated before the frame is asked for: the frame runs on the transaction thread
      // and may invalidate the window for the next one before this handler returns.
      ValidateRect(render, nullptr);
      // For a window of no size the region is empty: no frame is requested and the repaint stays
      // pending.
      if (!mClipRegion || SelectClipRgn(mParentDC, mClipRegion) != NULLREGION) {
        mRepaintPending.store(false);
        if (manager) manager->requestRender();
      }
    }
    return 0;
  case kPanelCommand:
    mPanel->processMessage(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam), 0);
    return 0;
  case kToggleFullScreen:
    setFullScreen(mFullScreen ? 0 : 1);
    return 0;
  case WM_SYSCOLORCHANGE:
    toBackEnd(false, [this] {
      if (ZpRenderer* renderer = mRenderer.load(); renderer && renderer->getView()) renderer->getView()->sysColorChanged();
      return 0;
    });
    return 0;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
  case WM_KEYUP:
  case WM_SYSKEYUP: {
    // Bit 30 of lParam is set when the key was already down. While the panel's popup menu is open,
    // presses and releases alike stay away from the scene.
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    // A held key repeats; the scene hears it pressed once.
    if ((down && (lParam & (1 << 30))) || mPanel->isPopupMenuOpen()) return 0;
    // Sent ahead of the key, so that the scene knows the modifiers in force when the key arrives.
    updateModifiers();
    sendInput([key = static_cast<int32_t>(wParam), down, m = mModifiers[0], c = mModifiers[1],
               s = mModifiers[2]](ZpInputManager* input) {
      const int32_t list[3] = {m, c, s};
      input->keyEvent(key, down ? 1 : 0, list, 3);
    });
    return 0;
  }
  case WM_MOUSEMOVE: {
    // WM_PAINT is delivered only when no other messages are waiting, so a stream of mouse moves
    // could hold back the frame. Sending the message paints at once.
    if (mRepaintPending.load() && render) SendMessageA(render, kPaintNow, 0, 0);
    mPanel->dragTo(GET_X_LPARAM(lParam), static_cast<SHORT>((lParam >> 16) & 0xffff));
    sendInput([x = lowX(lParam), y = highY(lParam)](ZpInputManager* input) { input->mouseMoveEvent(ZptVec2f(x, y)); });
    // Setting a timer with the same number restarts it, so it first fires 100 ms after the last
    // move.
    if (render) SetTimer(render, kExitTimer, 100, nullptr);
    return 0;
  }
  case WM_LBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_RBUTTONDOWN: {
    if (render) {
      // With the capture, moves and the release still arrive when the pointer is dragged outside
      // the window.
      SetCapture(render);
      SetFocus(render);
    }
    mPanel->beginDrag(GET_X_LPARAM(lParam), static_cast<SHORT>((lParam >> 16) & 0xffff));
    updateModifiers();
    // 1 means pressed and 2 released; the index is 0 for left, 1 for middle and 2 for right.
    mButtons[message == WM_LBUTTONDOWN ? 0 : message == WM_MBUTTONDOWN ? 1 : 2] = 1;
    buttonEvent(lowX(lParam), highY(lParam));
    return 0;
  }
  case WM_LBUTTONUP:
  case WM_MBUTTONUP:
  case WM_RBUTTONUP: {
    mPanel->endDrag();
    mButtons[message == WM_LBUTTONUP ? 0 : message == WM_MBUTTONUP ? 1 : 2] = 2;
    buttonEvent(lowX(lParam), highY(lParam));
    // The capture is kept while another button is still down, so a drag with two buttons survives
    // the release of one.
    if (mButtons[0] != 1 && mButtons[1] != 1 && mButtons[2] != 1) ReleaseCapture();
    return 0;
  }
  case WM_TIMER: {
    if (wParam != kExitTimer || !render) return 0;
    POINT cursor{};
    RECT area{};
    GetCursorPos(&cursor);
    GetWindowRect(render, &area);
    // The right and bottom edges are exclusive: with an area from 0 to 640, x 639 is inside and
    // 640 is outside.
    const bool inside = cursor.x >= area.left && cursor.x < area.right && cursor.y >= area.top && cursor.y < area.bottom;
    // One last move with the outside position tells the scene that the pointer has left. Stopping
    // the timer keeps it to one; while the pointer is inside, the timer goes on checking.
    if (!inside) {
      ScreenToClient(render, &cursor);
      sendInput([x = static_cast<float>(cursor.x), y = static_cast<float>(cursor.y)](ZpInputManager* input) {
        input->mouseMoveEvent(ZptVec2f(x, y));
      });
      KillTimer(render, kExitTimer);
    }
    return 0;
  }
  case WM_QUERYNEWPALETTE:
    // Windows needs the answer as the return value, so this one waits for the drawing thread,
    // except during a switch.
    return toBackEnd(true, [this] {
      ZpRenderer* renderer = mRenderer.load();
      return renderer && renderer->getView() ? renderer->getView()->queryNewPalette() : 0;
    });
  case WM_PALETTECHANGED:
    // wParam names the window that changed the palette. Answering its own change could set off the
    // same message again.
    if (reinterpret_cast<HWND>(wParam) != window) {
      toBackEnd(false, [this, other = reinterpret_cast<KelWindowHandle>(wParam)] {
        ZpRenderer* renderer = mRenderer.load();
        if (renderer && renderer->getView()) renderer->getView()->paletteChanged(other);
        return 0;
      });
    }
    return 0;
  case WM_ERASEBKGND:
  case WM_CHAR:
  case WM_MOUSEWHEEL:
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Size.

uint32_t ZpWin32View::resize()
{
  ZpSceneManager* manager = sceneManager();
  ZpTransactionManager* transactions = manager ? manager->getTransactionManager() : nullptr;
  if (!transactions) return ZP_SUCCESS;
  // Carries the size as it is now, so a later WM_SIZE doesn't alter a transaction already queued.
  auto* transaction = new ZpResizeTransaction(this, mRenderWidth.load(), mRenderHeight.load());
  transaction->ref();
  // During a switch the transaction thread waits for this thread, and on that thread a
  // synchronous submission would wait for itself: the size then follows without waiting.
  const bool wait = !mSwitching.load() && !transactions->isCurrentThreadActive();
  const uint32_t status = transactions->submitTransaction(transaction, wait ? 1 : 0, ZpTransactionManager::kRender);
  // Without waiting no result is known yet, and success is reported.
  const uint32_t result = wait && status == ZP_TM_RAN ? transaction->result() : ZP_SUCCESS;
  transaction->unref();
  return result;
}

ZpPickRenderer* ZpWin32View::getPickRenderer() const { return mRenderer.load(); }

// The scene is told the new extent even when no renderer exists. The input manager is called
// directly here, not through a queued transaction.
uint32_t ZpWin32View::applySize(int32_t width, int32_t height)
{
  if (ZpRenderer* renderer = mRenderer.load()) renderer->setViewport(0, 0, width, height);
  ZpSceneManager* manager = sceneManager();
  if (ZpInputManager* input = manager ? manager->getInputManager() : nullptr)
    input->extentEvent(ZptVec2f(static_cast<float>(width), static_cast<float>(height)));
  return ZP_SUCCESS;
}

// Frames.

void ZpWin32View::invalidate()
{
  mInvalidates.fetch_add(1);
  // Set before the window is invalidated; the mouse move handler reads it to paint without waiting
  // for WM_PAINT.
  mRepaintPending.store(true);
  if (HWND render = mRenderWindow.load())
    InvalidateRect(render, nullptr, FALSE);
  else if (mContainer)
    mContainer->requestRepaint();
}

bool ZpWin32View::canDraw() const
{
  // A renderer alone isn't enough: it can exist without a view, as when its back-end failed to
  // make one.
  ZpRenderer* renderer = mRenderer.load();
  return renderer && renderer->getView();
}

void ZpWin32View::preRenderScene(ZpNode* root, uint32_t mask)
{
  if (ZpRenderer* renderer = mRenderer.load()) renderer->preRenderScene(root, mask);
}

void ZpWin32View::updateClipPlanes(ZpBox3f& box, float nearLimit, float farLimit, float ratio)
{
  if (ZpRenderer* renderer = mRenderer.load()) renderer->updateClipPlanes(box, nearLimit, farLimit, ratio);
}

void ZpWin32View::renderScene(ZpNode* root, ZpNode* background, ZpNode* fog, ZpNode* frontToBack)
{
  ZpRenderer* renderer = mRenderer.load();
  if (!renderer) return;
  // A node that isn't of the expected kind, or is null, arrives at the renderer as null.
  renderer->renderScene(root, dynamic_cast<ZpBackgroundSetUp*>(background), dynamic_cast<ZpFogSetUp*>(fog),
                        dynamic_cast<ZpFrontToBackSetUp*>(frontToBack));
}

// Draws one frame and counts it. Nothing is drawn or counted without a renderer view and a scene
// manager.
void ZpWin32View::renderFrame()
{
  ZpRenderer* renderer = mRenderer.load();
  KelView* view = renderer ? renderer->getView() : nullptr;
  ZpSceneManager* manager = sceneManager();
  if (!view || !manager) return;
  const uint64_t t0 = ZsClock::now();
  renderer->beginFrame();
  view->beginTraversal(1);
  manager->setRendererBindables(this);
  view->endTraversal(1);
  view->afterTraversal();
  {
    // The new picture covers feedback drawn earlier, so it is drawn again right after the frame
    // ends. One lock spans both, so that a holder of mViewMutex doesn't come between them.
    std::lock_guard<std::mutex> guard(mViewMutex);
    renderer->endFrame();
    mPanel->redrawDragFeedback();
  }
  const uint64_t t1 = ZsClock::now();
  mFrameRate.frameEnded(t1);
  mFramesPresented.fetch_add(1);
  // Frames shown before a scene has a root count as presented, but not as frames of a world.
  if (manager->getSceneRoot() != nullptr) mWorldFramesPresented.fetch_add(1);
  // The time was taken before this call, so drawing the text isn't part of the figure shown.
  if (mShowRate.load()) drawRateText(t1 - t0);
}

void ZpWin32View::drawRateText(uint64_t frameMs)
{
  if (!mRenderDC) return;
  char text[64];
  int length = std::snprintf(text, sizeof text, "%5.1f fps ", static_cast<double>(mFrameRate.rate()));
  // snprintf returns the length it needed, so a value of 64 or more means the text was cut, and
  // nothing is drawn.
  if (length < 0 || length >= static_cast<int>(sizeof text)) return;
  if (mShowFrameTime.load()) {
    const int more = std::snprintf(text + length, sizeof text - length, " %d ms", static_cast<int>(frameMs));
    // The second part may be cut: the length is then held to 63, the characters really in the
    // buffer. A rate of 59.94 and 16 ms give " 59.9 fps  16 ms".
    if (more > 0) length = std::min<int>(length + more, static_cast<int>(sizeof text) - 1);
  }
  // The device context is kept between frames, so the font, colours and mode changed here are put
  // back afterwards.
  HGDIOBJ oldFont = mFont ? SelectObject(mRenderDC, mFont) : nullptr;
  const COLORREF oldText = SetTextColor(mRenderDC, 0xFFFFFF);
  const COLORREF oldBack = SetBkColor(mRenderDC, 0);
  const int oldMode = SetBkMode(mRenderDC, OPAQUE);
  TextOutA(mRenderDC, 10, mRenderHeight.load() - 20, text, length);
  SetBkMode(mRenderDC, oldMode);
  SetBkColor(mRenderDC, oldBack);
  SetTextColor(mRenderDC, oldText);
  if (oldFont) SelectObject(mRenderDC, oldFont);
}

void ZpWin32View::setRateDisplay(bool rate, bool frameTime)
{
  // Clearing when the display is switched on keeps earlier frames out of the first figures; a
  // repeated call with it already on leaves the count running.
  if (rate && !mShowRate.load()) mFrameRate.clear();
  mShowRate.store(rate);
  mShowFrameTime.store(frameTime);
}

// Drag feedback.

void ZpWin32View::drawRubberBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
  if (!mRenderDC || !mWhitePen || !mGreyPen) return;
  // XOR drawing undoes itself: the same call a second time restores the pixels. White inverts what
  // is below it, so 0x204060 becomes 0xDFBF9F and back again.
  const int oldRop = SetROP2(mRenderDC, R2_XORPEN);
  if (oldRop == 0) return;
  const int oldMode = SetBkMode(mRenderDC, TRANSPARENT);
  HGDIOBJ oldPen = SelectObject(mRenderDC, mWhitePen);
  MoveToEx(mRenderDC, x1, y1, nullptr);
  LineTo(mRenderDC, x2, y2);
  // A grey line one pixel down and to the right accompanies the white one.
  SelectObject(mRenderDC, mGreyPen);
  MoveToEx(mRenderDC, x1 + 1, y1 + 1, nullptr);
  LineTo(mRenderDC, x2 + 1, y2 + 1);
  SelectObject(mRenderDC, oldPen);
  SetBkMode(mRenderDC, oldMode);
  SetROP2(mRenderDC, oldRop);
}

void ZpWin32View::drawCrosshair(int32_t x, int32_t y)
{
  if (!mRenderDC || !mWhitePen) return;
  const int oldRop = SetROP2(mRenderDC, R2_XORPEN);
  if (oldRop == 0) return;
  const int oldMode = SetBkMode(mRenderDC, TRANSPARENT);
  HGDIOBJ oldPen = SelectObject(mRenderDC, mWhitePen);
  // Four arms leave the centre open. LineTo omits the end point, so at x 100 the right arm covers
  // 102 to 106.
  const int arms[4][4] = {{x, y - 2, x, y - 7}, {x, y + 2, x, y + 7}, {x + 2, y, x + 7, y}, {x - 2, y, x - 7, y}};
  for (const auto& arm : arms) {
    MoveToEx(mRenderDC, arm[0], arm[1], nullptr);
    LineTo(mRenderDC, arm[2], arm[3]);
  }
  SelectObject(mRenderDC, oldPen);
  SetBkMode(mRenderDC, oldMode);
  SetROP2(mRenderDC, oldRop);
}

// Converts by way of screen coordinates. If either window is missing, the values stay unchanged.
void ZpWin32View::panelToRenderCoords(int32_t* x, int32_t* y)
{
  HWND panel = static_cast<HWND>(mPanel->getWindow());
  HWND render = mRenderWindow.load();
  if (!x || !y || !panel || !render) return;
  POINT point{*x, *y};
  ClientToScreen(panel, &point);
  ScreenToClient(render, &point);
  *x = point.x;
  *y = point.y;
}

// Passes on the given button states without touching mButtons or the mouse capture.
void ZpWin32View::sendPointerButtons(int32_t x, int32_t y, int32_t left, int32_t middle, int32_t right)
{
  sendInput([x, y, left, middle, right](ZpInputManager* input) {
    const int32_t buttons[3] = {left, middle, right};
    input->mouseButtonEvent(ZptVec2f(static_cast<float>(x), static_cast<float>(y)), buttons, 3);
  });
}

void ZpWin32View::sendPointerMove(int32_t x, int32_t y)
{
  sendInput([x, y](ZpInputManager* input) {
    input->mouseMoveEvent(ZptVec2f(static_cast<float>(x), static_cast<float>(y)));
  });
}

// Full screen.

int32_t ZpWin32View::setFullScreen(int32_t on)
{
  // Any non-zero value counts as on, so that the comparison with the present state works.
  const int32_t state = on ? 1 : 0;
  if (state == mFullScreen) return mFullScreen;
  const int32_t previous = mFullScreen;
  // Set before the switch, because switchWindows builds for the state in mFullScreen and uses the
  // previous one to go back.
  mFullScreen = state;
  switchWindows(previous);
  // May differ from what was asked: the switch can be refused, or no display mode may be found.
  return mFullScreen;
}

void ZpWin32View::toggleFullScreen()
{
  // Posted, so the switch runs on the window's thread whoever calls; switchWindows refuses the
  // transaction thread.
  if (HWND render = mRenderWindow.load()) PostMessageA(render, kToggleFullScreen, 0, 0);
}

// Lets go of the windows for a switch, while the renderer, the headlight and the panel object
// stay. The panel's window is a child of the parent and goes with it.
void ZpWin32View::releaseWindows()
{
  HWND render = mRenderWindow.exchange(nullptr);
  if (render) {
    if (mRenderDC) ReleaseDC(render, mRenderDC);
    mRenderDC = nullptr;
    DestroyWindow(render);
  }
  if (mClipRegion) DeleteObject(mClipRegion);
  mClipRegion = nullptr;
  if (mParentWindow) {
    if (mParentDC) ReleaseDC(mParentWindow, mParentDC);
    mParentDC = nullptr;
    DestroyWindow(mParentWindow);
    mParentWindow = nullptr;
  }
}

// Replaces the windows to suit mFullScreen while the drawing thread stands still. That thread
// detaches the back-end and signals a; this one rebuilds the windows and signals b; the other
// attaches to them and signals a again. Returns 0 when done, else -1.
int32_t ZpWin32View::switchWindows(int32_t previous)
{
  ZpSceneManager* manager = sceneManager();
  ZpTransactionManager* transactions = manager ? manager->getTransactionManager() : nullptr;
  // A display change during a switch must not start a second one, and the transaction thread can't
  // wait for a transaction it has to run itself.
  if (!transactions || mSwitching.load() || transactions->isCurrentThreadActive()) {
    // Refused: the windows stay as they were, and so does the state they show.
    mFullScreen = previous;
    return -1;
  }
  mSwitching.store(true);
  // Shared ownership, because the transaction and this function both use it and either may finish
  // last.
  auto handshake = std::make_shared<ZpSwitchTransaction::Handshake>();
  auto* transaction = new ZpSwitchTransaction(this, handshake);
  transaction->ref();
  // Submitted without waiting: waiting for the whole transaction would block both sides, since it
  // needs the new windows midway.
  transactions->submitTransaction(transaction, 0, ZpTransactionManager::kRender);
  transaction->unref();
  // Passes once the back-end is detached or the transaction has been dropped.
  handshake->a.acquire();
  if (handshake->dropped.load()) {
    // Refused or aborted: the windows and the renderer stay as they were.
    mFullScreen = previous;
    mSwitching.store(false);
    return -1;
  }

  // Only now is no back-end drawing into these windows.
  releaseWindows();
  int32_t width = mWindowedWidth;
  int32_t height = mWindowedHeight;
  bool made = false;
  ZpDisplayModeChoice::Choice choice{};
  if (mFullScreen) {
    readPreferences();
    choice = mModes.choose(mFullScreenWidth, mFullScreenHeight);
    // Without a suitable mode the switch carries on, but to windowed state.
    if (!choice.found) mFullScreen = 0;
  }
  if (mFullScreen) {
    width = choice.width;
    height = choice.height;
    made = createParentWindow(WS_POPUP | WS_CLIPCHILDREN, nullptr, width, height);
    if (made && mDirectDraw) {
      // Already in full screen, for instance after a change of size in the preferences: the
      // original mode is restored before the next is set.
      if (previous) mDirectDraw->RestoreDisplayMode();
      // DirectDraw wants exclusive access to change the mode. A failure here or in the mode change
      // is traced and the windows are used as they are.
      if (mDirectDraw->SetCooperativeLevel(mParentWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK)
        ZpLog::postTrace("Failed to SetCooperativeLevel\n");
      if (mDirectDraw->SetDisplayMode(width, height, choice.depth) != DD_OK)
        ZpLog::postTrace("Failed to SetDisplayMode\n");
      mDirectDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    }
  } else {
    if (previous && mDirectDraw) mDirectDraw->RestoreDisplayMode();
    made = createParentWindow(WS_CHILD, mHostWindow, width, height);
  }
  if (made) {
    mPanel->attach({0, 0, width, height, mParentWindow});
    // Stored before the drawing thread is released, as txnCallback builds the new target from
    // these values.
    mRenderWidth.store(width);
    mRenderHeight.store(height - mPanel->panelHeight());
    made = createRenderWindow(mRenderWidth.load(), mRenderHeight.load());
  }
  if (made) {
    PostMessageA(mRenderWindow.load(), WM_USER, 0, 0);
    ShowWindow(mRenderWindow.load(), SW_SHOW);
    ShowWindow(mParentWindow, SW_SHOW);
  } else {
    // Tells the drawing thread to skip attaching; it must still be released below, or it would
    // wait forever.
    handshake->noWindows.store(true);
  }
  mSwitching.store(false);
  handshake->b.release();
  // The second wait ends when the new back-end is attached, or skipped for lack of windows.
  handshake->a.acquire();
  if (!made) return -1;
  sendInput([w = static_cast<float>(mRenderWidth.load()), h = static_cast<float>(mRenderHeight.load())](
                ZpInputManager* input) { input->extentEvent(ZptVec2f(w, h)); });
  layout();
  return 0;
}

// The drawing thread's half of switchWindows; each release here answers a wait there, so their
// order must stay matched.
void ZpWin32View::txnCallback(ZpSwitchTransaction::Handshake& handshake)
{
  ZpLog::postTrace("Win32View : txnCallback : Begin\n");
  ZpSceneManager* manager = sceneManager();
  // Cached back-end objects are destroyed while the back-end that made them is still attached.
  if (manager) manager->destroyKelCaches();
  ZpRenderer* renderer = mRenderer.load();
  if (renderer) renderer->detachBackEnd();
  handshake.a.release();
  handshake.b.acquire();
  ZpLog::postTrace("Win32View : txnCallback : After Lock\n");
  if (!handshake.noWindows.load()) {
    // The old target is replaced only after the detach, when the renderer no longer draws into it.
    mTarget = std::make_unique<ZpWin32RenderTarget>(
        ZpRenderTarget::Rect{0, 0, mRenderWidth.load(), mRenderHeight.load(), 0, 0, 0, 0}, mRenderWindow.load(),
        mColourDepth);
    if (renderer) {
      // A failed attach isn't fatal: the check below finds no view and falls back to loadNoRender.
      try {
        renderer->attachBackEnd(mTarget.get(), mFullScreen);
      } catch (...) {
      }
    }
    if (!renderer || !renderer->getView()) loadNoRender(mTarget.get(), mFullScreen);
  }
  // Reached with or without windows, since switchWindows waits for it in both cases.
  handshake.a.release();
  ZpLog::postTrace("Win32View : txnCallback : End\n");
}
