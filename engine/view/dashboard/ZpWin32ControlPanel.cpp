/*
 * Runs the dashboard panel as a Win32 child window along the bottom of its host. Commands from
 * other threads are posted to the window and end in handle on the window's thread; those sent
 * before the window exists wait in mEarly until attached replays them. Drawing goes through
 * mBackDC, a memory copy of the panel, and flushRect or WM_PAINT copies it to the window.
 * createWindow makes the device contexts and fonts, while loadGraphics brings in the sprite and
 * mask sheets that the drawing methods cut buttons from. Without a sprite sheet the button, row
 * and text drawing methods return early.
 */
#include "ZpWin32ControlPanel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "UTF8ToString.h"
#include "ZpHeadContainer.h"
#include "ZpLog.h"
#include "ZpResource.h"
#include "ZpUserNavigator.h"
#include "ZpWin32Console.h"
#include "ZpWin32PanelGraphics.h"
#include "ZpWin32View.h"
#include "ZsWin32.h"

namespace {

using U = ZpUserNavigator;

// Shared by the panels: made by the first one that needs 256 colours and deleted by the destructor
// of the last one. Both globals are changed without a lock.
HPALETTE gPalette = nullptr;
int gPanels = 0;

// Slots of mFonts. createWindow fills each of them, so a new value needs a font made there too.
enum Font { VpLarge, VpLargeItalic, VpOther, VpOtherItalic, Name, DisabledText, Description };

// Builds a 256 colour palette as a colour cube, with 8 levels of red and green and 4 of blue, then
// overwrites twelve entries with fixed colours. The caller owns the returned handle.
HPALETTE makePalette()
{
  static constexpr BYTE level8[] = {0, 36, 73, 109, 146, 182, 219, 255};
  static constexpr BYTE level4[] = {0, 85, 170, 255};
  // LOGPALETTE already holds one entry, so room for 255 more gives 256.
  std::vector<unsigned char> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  // The index holds red in its lowest three bits, green in the next three and blue in the top two.
  // Index 173 gives red 5, green 5 and blue 2, so (182, 182, 170), which the fixed table below
  // then replaces with (192, 192, 192).
  for (int i = 0; i < 256; ++i) {
    PALETTEENTRY& entry = palette->palPalEntry[i];
    entry.peRed = level8[i % 8];
    entry.peGreen = level8[(i / 8) % 8];
    entry.peBlue = level4[i / 64];
    entry.peFlags = 0;
  }
  struct Fixed {
    int index;
    BYTE r, g, b;
  };
  static constexpr Fixed fixed[] = {{4, 128, 0, 0},      {32, 0, 128, 0},      {36, 128, 128, 0},
                                    {128, 0, 0, 128},    {132, 128, 0, 128},   {156, 128, 128, 128},
                                    {160, 0, 128, 128},  {164, 128, 128, 128}, {165, 160, 160, 164},
                                    {173, 192, 192, 192}, {174, 192, 192, 192}, {247, 255, 255, 255}};
  for (const Fixed& f : fixed) {
    palette->palPalEntry[f.index].peRed = f.r;
    palette->palPalEntry[f.index].peGreen = f.g;
    palette->palPalEntry[f.index].peBlue = f.b;
  }
  return CreatePalette(palette);
}

// Reads a point size from a string resource. A missing or empty string, text that is no number
// (atoi gives 0) and a negative size all fall back to def, so the result is positive whenever def
// is.
int32_t fontPoints(int32_t id, int32_t def)
{
  char* text = ZpResource::findString(id, nullptr);
  int32_t points = def;
  if (text && *text) points = std::atoi(text);
  ZpResource::freeString(text);
  return points > 0 ? points : def;
}

}  // namespace

ZpWin32ControlPanel* ZpWin32ControlPanel::create(ZpWin32View* view)
{
  // Windowed dashboards show their console as a window of its own.
  static std::once_flag consoleWindows;
  std::call_once(consoleWindows, [] { ZpWin32Console::install(); });
  return new ZpWin32ControlPanel(view);
}

// Reads the system's and the host's settings once. A later change of the host's parameter is not
// noticed, since mHostHides is not read again here.
ZpWin32ControlPanel::ZpWin32ControlPanel(ZpWin32View* view)
    : ZpControlPanel(view), mWin32View(view), mGraphics(std::make_unique<ZpWin32PanelGraphics>())
{
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Platform 2 is the NT family, which has MaskBlt. On other platforms, or when the version can't
  // be read, blitSprite builds the masked copy from plain blits.
  mThreeBlits = !(GetVersionExA(&version) && version.dwPlatformId == 2);
  mHostHides = hostHidesDashboard();
  ++gPanels;
}

// releaseDrawing must come before the sheets are deleted: it selects them out of their device
// contexts, and GDI does not delete a bitmap that is still selected.
ZpWin32ControlPanel::~ZpWin32ControlPanel()
{
  if (mWindow) destroyWindow();
  releaseDrawing();
  deleteFonts();
  if (mSprite) mGraphics->deleteBitmap(mSprite);
  if (mMask) mGraphics->deleteBitmap(mMask);
  if (--gPanels == 0 && gPalette) {
    DeleteObject(gPalette);
    gPalette = nullptr;
  }
}

HPALETTE ZpWin32ControlPanel::sharedPalette() { return gPalette; }

// Asks the container for parameter 2 and reports true only when it answers 0. No view, no
// container or a result with the top bit set (a failure) counts as not hidden.
bool ZpWin32ControlPanel::hostHidesDashboard() const
{
  ZpHeadContainer* container = mWin32View ? mWin32View->getContainer() : nullptr;
  int32_t wanted = 1;
  if (!container || (container->getParameter(2, &wanted) & 0x80000000u)) return false;
  return wanted == 0;
}

// Puts each context's first bitmap back before deleting the context, so that the back bitmap can
// be deleted here and the sheets can be deleted or selected again later. The sheets themselves
// stay alive, and mWindowDC is left to the code that destroys the window.
void ZpWin32ControlPanel::releaseDrawing()
{
  if (mBackDC) {
    if (mBackOld) SelectObject(mBackDC, mBackOld);
    DeleteDC(mBackDC);
  }
  if (mSpriteDC) {
    if (mSpriteOld) SelectObject(mSpriteDC, mSpriteOld);
    DeleteDC(mSpriteDC);
  }
  if (mMaskDC) {
    if (mMaskOld) SelectObject(mMaskDC, mMaskOld);
    DeleteDC(mMaskDC);
  }
  if (mBackBitmap) DeleteObject(mBackBitmap);
  mBackDC = mSpriteDC = mMaskDC = nullptr;
  mBackOld = mSpriteOld = mMaskOld = nullptr;
  mBackBitmap = nullptr;
}

void ZpWin32ControlPanel::deleteFonts()
{
  for (HFONT& font : mFonts) {
    if (font) DeleteObject(font);
    font = nullptr;
  }
}

// Clears mWindow and sets mShutDown before the window goes, so a command arriving during
// DestroyWindow is refused by processMessage and not sent to a dying window. Windows lets only the
// thread that made a window destroy it.
void ZpWin32ControlPanel::destroyWindow()
{
  HWND window = mWindow;
  mWindow = nullptr;
  mShutDown.store(true);
  if (window) {
    if (mWindowDC) ReleaseDC(window, mWindowDC);
    mWindowDC = nullptr;
    DestroyWindow(window);
  }
  // Texts of commands still queued for the window go with it.
  dropTexts();
}

// ---- commands --------------------------------------------------------------------------

int32_t ZpWin32ControlPanel::processMessage(int32_t code, intptr_t first, intptr_t second)
{
  if (code < 0 || code >= kCommandCount) return 0;
  {
    std::lock_guard<std::mutex> guard(mRecordLock);
    // The record stops growing at kCommandRecord, so it holds the first commands and not the
    // latest. Arguments are cut to 32 bits, so a text pointer in it can't be used as one.
    if (mCommands.size() < kCommandRecord)
      mCommands.push_back({code, static_cast<int32_t>(first), static_cast<int32_t>(second)});
  }
  if (mShutDown.load()) {
    ZpLog::postTrace("ZpControlPanel::processMessage called after shutdown\n");
    return 0;
  }
  // These two carry a text pointer. It is exchanged for keepText's result before queueing, because
  // a posted or early command is handled after this call has returned and the caller's text may be
  // gone.
  if (code == kSetViewpointString || code == kShowHelpLine) first = keepText(reinterpret_cast<const char*>(first));
  HWND window = mWindow;
  if (!window) {
    // Before the window there is no thread to hand it to: it waits for the window.
    std::lock_guard<std::mutex> guard(mRecordLock);
    // The limit drops console messages only. Other commands are kept however many wait, since
    // losing one would leave the panel in the wrong state.
    if (mEarly.size() < kEarlyLimit || code != kConsoleMessage)
      mEarly.push_back({code, static_cast<int32_t>(first), static_cast<int32_t>(second)});
    return 0;
  }
  const UINT message = kFirstCommandMessage + static_cast<UINT>(code);
  // On the window's own thread SendMessageA calls the window procedure directly, so the command is
  // done when this returns. From another thread PostMessageA does not wait, so the caller can't
  // rely on its effect yet.
  if (GetCurrentThreadId() == mUiThread.load())
    SendMessageA(window, message, static_cast<WPARAM>(first), static_cast<LPARAM>(second));
  else
    PostMessageA(window, message, static_cast<WPARAM>(first), static_cast<LPARAM>(second));
  return 0;
}

// Copies the sink under the lock but calls it after the lock is released, so a sink that posts a
// message itself does not deadlock. Without a sink up to 1024 messages are kept for
// setConsoleSink, and later ones are not. The base class gets each message either way.
void ZpWin32ControlPanel::postConsoleMessage(ZpLevel level, const char* text)
{
  Sink sink;
  {
    std::lock_guard<std::mutex> guard(mRecordLock);
    sink = mSink;
    if (!sink && mWaiting.size() < 1024) mWaiting.emplace_back(level, text ? text : "");
  }
  if (sink) sink(level, text);
  ZpControlPanel::postConsoleMessage(level, text);
}

// Installs the sink and hands it the messages kept so far, in their order and outside the lock. An
// empty sink leaves them waiting, so it is never called.
void ZpWin32ControlPanel::setConsoleSink(Sink sink)
{
  std::vector<std::pair<ZpLevel, std::string>> waiting;
  {
    std::lock_guard<std::mutex> guard(mRecordLock);
    mSink = sink;
    if (mSink) waiting.swap(mWaiting);
  }
  for (const auto& [level, text] : waiting) sink(level, text.c_str());
}

// Replays the commands that came before the window, in order, by calling handle directly, so it
// belongs on the window's thread. The list is swapped out under the lock first, which lets handle
// call processMessage and makes a second call find nothing to repeat.
void ZpWin32ControlPanel::attached()
{
  std::vector<Command> early;
  {
    std::lock_guard<std::mutex> guard(mRecordLock);
    early.swap(mEarly);
  }
  for (const Command& command : early) handle(command.command, command.page, command.value);
}

// Posts the layout message instead of calling the view, so notifySize runs later from the window's
// message loop. Before the window exists or after shutdown it does nothing.
void ZpWin32ControlPanel::sceneLoaded()
{
  if (mShutDown.load() || !mWindow) return;
  PostMessageA(mWindow, kLayoutMessage, 0, 0);
  if (mConsoleType & 2) showConsole(true);
}

std::vector<ZpWin32ControlPanel::Command> ZpWin32ControlPanel::commands() const
{
  std::lock_guard<std::mutex> guard(mRecordLock);
  return mCommands;
}

// Compares with mVisible before the base class is told, so the window is touched only on a real
// change. A host that hides the dashboard keeps the window hidden, yet the base class still learns
// the wish.
void ZpWin32ControlPanel::onSetVisible(bool on)
{
  if (on != mVisible && !mHostHides && mWindow) ShowWindow(mWindow, on ? SW_SHOWNOACTIVATE : SW_HIDE);
  ZpControlPanel::onSetVisible(on);
}

char* ZpWin32ControlPanel::buttonHelp(const ZpPanelButton& record) const { return ZpControlPanel::buttonHelp(record); }

// ---- window ----------------------------------------------------------------------------

int32_t ZpWin32ControlPanel::createWindow(Placement const& placement)
{
  HWND host = static_cast<HWND>(placement.parent);
  RECT client{};
  GetClientRect(host, &client);
  if (mWindow) {
    if (mWindowDC) ReleaseDC(mWindow, mWindowDC);
    mWindowDC = nullptr;
    DestroyWindow(mWindow);
    mWindow = nullptr;
  }
  releaseDrawing();
  mShutDown.store(false);
  const int32_t height = panelHeight();
  // Sits on the host's bottom edge: a client height of 400 and a panel of 60 give a top of 340. It
  // is made without WS_VISIBLE, so nothing shows until the fonts and contexts are ready.
  mWindow = CreateWindowExA(0, "ZpWin32ControlPanel", "ControlPanel", WS_CHILD, 0, client.bottom - height, mWidth,
                            height, host, nullptr, nullptr, nullptr);
  if (!mWindow) return -1;
  // Messages sent during CreateWindowExA come before this pointer is set, so windowProc passes
  // them to DefWindowProcA.
  SetWindowLongPtrA(mWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  mWindowDC = GetDC(mWindow);
  if (GetDeviceCaps(mWindowDC, BITSPIXEL) == 8) {
    mPaletteMode = true;
    if (!gPalette) gPalette = makePalette();
  }
  mBackDC = CreateCompatibleDC(mWindowDC);
  if (!mBackDC) return -1;
  usePalette(mBackDC);
  // The back bitmap has room for the name and help rows on top of the panel's height, so they can
  // be drawn into it even when the window is too short to show them. WM_SIZE uses the same sum.
  const int32_t rows = button(NameRowTile).height + button(HelpRowTile).height + height;
  // Made to match the window's context and not mBackDC: a new memory context holds a monochrome
  // bitmap, and one matching it would have no colours.
  mBackBitmap = CreateCompatibleBitmap(mWindowDC, std::max(mWidth, 1), std::max(rows, 1));
  mSpriteDC = CreateCompatibleDC(mWindowDC);
  mMaskDC = CreateCompatibleDC(mWindowDC);
  if (!mBackBitmap || !mSpriteDC || !mMaskDC) return -1;
  mBackOld = SelectObject(mBackDC, mBackBitmap);
  usePalette(mSpriteDC);

  deleteFonts();
  char* face = ZpResource::findString(1, "Arial");
  const int dpi = GetDeviceCaps(mWindowDC, LOGPIXELSY);
  auto font = [&](int32_t points, int weight, bool italic) {
    // A negative height asks for the height of the characters without the leading. At 96 dots per
    // inch, 8 points give MulDiv(8, 96, 72), which is 10.67 rounded to 11.
    return CreateFontA(-MulDiv(points, dpi, 72), 0, 0, 0, weight, italic, 0, 0, 1, 8, 0, 0, 0, face);
  };
  const int32_t large = fontPoints(4, 8);
  const int32_t other = fontPoints(3, 7);
  mFonts[VpLarge] = font(large, 400, false);
  mFonts[VpLargeItalic] = font(large, 400, true);
  mFonts[Name] = font(fontPoints(2, 8), 700, false);
  mFonts[DisabledText] = font(fontPoints(2, 8), 400, true);
  mFonts[Description] = font(fontPoints(5, 8), 400, false);
  mFonts[VpOther] = font(other, 400, false);
  mFonts[VpOtherItalic] = font(other, 400, true);
  ZpResource::freeString(face);
  if (mVisible && !mHostHides) ShowWindow(mWindow, SW_SHOWNOACTIVATE);
  return static_cast<int32_t>(0x21000001);
}

// Does nothing outside palette mode, so callers needn't check the colour depth first.
void ZpWin32ControlPanel::usePalette(HDC dc)
{
  if (!mPaletteMode || !gPalette || !dc) return;
  SelectPalette(dc, gPalette, FALSE);
  RealizePalette(dc);
}

LRESULT ZpWin32ControlPanel::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto* panel = reinterpret_cast<ZpWin32ControlPanel*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!panel) return DefWindowProcA(window, message, wParam, lParam);
  return panel->message(window, message, wParam, lParam);
}

WNDPROC ZpWin32ControlPanel::windowProcedure() { return windowProc; }

// Handles the window's messages on its thread. Numbers from kFirstCommandMessage on are commands
// from processMessage and go to handle before the switch is reached.
LRESULT ZpWin32ControlPanel::message(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Sign extended, because with the mouse captured the pointer can be left of or above the window:
  // a low word of 0xFFFE is -2, not 65534.
  const auto x = static_cast<int32_t>(static_cast<SHORT>(lParam & 0xffff));
  const auto y = static_cast<int32_t>(static_cast<SHORT>((lParam >> 16) & 0xffff));
  if (message >= kFirstCommandMessage && message < kFirstCommandMessage + kCommandCount) {
    handle(static_cast<int32_t>(message - kFirstCommandMessage), static_cast<intptr_t>(wParam),
           static_cast<intptr_t>(lParam));
    return 0;
  }
  switch (message) {
  case kLayoutMessage:
    if (mWin32View) mWin32View->notifySize();
    return 0;
  case WM_SIZE: {
    const int32_t width = LOWORD(static_cast<uintptr_t>(lParam));
    const int32_t height = HIWORD(static_cast<uintptr_t>(lParam));
    if ((width != mWidth || height != mHeight) && mBackDC) {
      const int32_t rows = button(NameRowTile).height + button(HelpRowTile).height + height;
      // The new bitmap is selected before the old one is deleted, as a selected bitmap can't be
      // deleted. If it can't be made, the old one stays in use. mBackOld is left alone, since it
      // still names the context's first bitmap.
      HBITMAP fresh = CreateCompatibleBitmap(mWindowDC, std::max(width, 1), std::max(rows, 1));
      if (fresh) {
        SelectObject(mBackDC, fresh);
        if (mBackBitmap) DeleteObject(mBackBitmap);
        mBackBitmap = fresh;
      }
    }
    setSize(width, height);
    return 0;
  }
  case WM_PAINT: {
    // The whole panel is drawn into the back buffer first and reaches the window in one copy,
    // which avoids flicker.
    drawBackground();
    drawAllButtons();
    drawViewpointText(false);
    // A host's status stays in the help row until a button's help takes it.
    if (!statusText().empty() && mHovered < 0 && mVisible && helpShown() && namesShown())
      drawButtonHelp(nullptr, false, statusText().c_str());
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (dc && mBackDC) {
      usePalette(dc);
      BitBlt(dc, 0, 0, mWidth, mHeight, mBackDC, 0, 0, SRCCOPY);
    }
    EndPaint(window, &paint);
    return 0;
  }
  case WM_SETCURSOR:
    if (mOverLogo) {
      applyCursor(16);
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  case WM_DISPLAYCHANGE: {
    const auto depth = static_cast<int32_t>(wParam);
    // Palette mode at 8 bits and the other mode at 16 keep their graphics. At other depths the
    // mode is set again and the sheets are reloaded.
    if ((mPaletteMode && depth != 8) || (!mPaletteMode && depth != 16)) {
      mPaletteMode = depth == 8;
      if (mPaletteMode && !gPalette) gPalette = makePalette();
      loadGraphics();
    }
    return 0;
  }
  case WM_COMMAND: {
    // The viewpoint menu numbers its items from kMenuFirstId, so the difference is the index in
    // the viewpoint list.
    const auto id = static_cast<int32_t>(LOWORD(static_cast<uintptr_t>(wParam)));
    if (id >= kMenuFirstId)
      if (ZpUserNavigator* nav = navigator()) nav->dashGotoViewpoint(id - kMenuFirstId);
    return 0;
  }
  case WM_TIMER:
    if (wParam == kLeaveTimer) {
      // Polls for the pointer leaving. Both positions are in screen coordinates, and the right and
      // bottom edges lie just outside the window. The timer stops after one report; the next
      // WM_MOUSEMOVE starts it again.
      POINT cursor{};
      RECT area{};
      GetCursorPos(&cursor);
      GetWindowRect(window, &area);
      if (cursor.x < area.left || cursor.x >= area.right || cursor.y < area.top || cursor.y >= area.bottom) {
        pointerLeft();
        KillTimer(window, kLeaveTimer);
      }
    } else if (wParam == kAnimationTimer) {
      stepAnimation();
    } else if (wParam == kBlinkTimer) {
      blinkStep();
    }
    return 0;
  // Nothing is erased, because WM_PAINT covers the window from the back buffer.
  case WM_ERASEBKGND: return 0;
  case WM_MOUSEMOVE:
    pointerMoved(x, y);
    // Setting a timer with the same id restarts it, so it fires once the pointer has been still,
    // or away, for about 100 ms.
    SetTimer(window, kLeaveTimer, 100, nullptr);
    return 0;
  case WM_LBUTTONDOWN:
    // With the mouse captured, the release arrives here even when it happens outside the window.
    SetCapture(window);
    mLeftDown = true;
    pointerPressed(x, y);
    return 0;
  case WM_LBUTTONUP:
    ReleaseCapture();
    mLeftDown = false;
    // Windows sends press, release, double click, release. The flag swallows that second release,
    // so a double click doesn't also count as another click.
    if (mDoubleClick) {
      mDoubleClick = false;
      return 0;
    }
    pointerReleased(x, y);
    return 0;
  case WM_LBUTTONDBLCLK:
    SetCapture(window);
    mDoubleClick = true;
    pointerDoubleClicked(x, y);
    return 0;
  case WM_RBUTTONDOWN:
  // A press soon after the sheet closed counts as a second click: it opens the sheet again.
  case WM_RBUTTONDBLCLK:
    SetCapture(window);
    // The Mouse page, whatever keys are held.
    handle(kShowPreferences, 2, 0);
    return 0;
  case WM_RBUTTONUP: ReleaseCapture(); return 0;
  case WM_PALETTECHANGED:
    // The window's own change is skipped; answering it by realizing the palette again could set
    // off an endless round of these messages.
    if (reinterpret_cast<HWND>(wParam) == window) return 1;
    usePalette(mWindowDC);
    usePalette(mSpriteDC);
    usePalette(mBackDC);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

// ---- graphics --------------------------------------------------------------------------

void ZpWin32ControlPanel::loadGraphics()
{
  mSpritePositions.clear();
  mMaskPositions.clear();
  mSizes.clear();
  mPositions.clear();
  // Takes the old sheets out of their contexts, or they could not be deleted below.
  if (mSpriteDC && mSpriteOld) SelectObject(mSpriteDC, mSpriteOld);
  if (mMaskDC && mMaskOld) SelectObject(mMaskDC, mMaskOld);
  mSpriteOld = mMaskOld = nullptr;
  if (mSprite) mGraphics->deleteBitmap(mSprite);
  if (mMask) mGraphics->deleteBitmap(mMask);
  mSprite = mMask = nullptr;
  // A library of another depth or class may be held from before.
  mGraphics->unload();
  if (!mGraphics->load(mSizeClass, mPaletteMode)) {
    ZpLog::postError(kGraphicsMissing, "Unable to load control panel graphics.");
    mGraphics->unload();
    return;
  }
  mSprite = mGraphics->loadSprite(mSizeClass, mPaletteMode);
  mMask = mGraphics->loadMask(mSizeClass);
  mSpritePositions = mGraphics->loadSpritePositions(mSizeClass);
  mMaskPositions = mGraphics->loadMaskPositions(mSizeClass);
  mSizes = mGraphics->loadSizes(mSizeClass);
  mPositions = mGraphics->loadPositions(mSizeClass);
  selectGraphics();
  mGraphics->unload();
}

// Keeps the bitmaps it pushes out so they can be put back. The contexts must still hold their
// first bitmaps: run twice in a row, it would remember a sheet as the old one.
void ZpWin32ControlPanel::selectGraphics()
{
  if (mSpriteDC && mSprite) mSpriteOld = SelectObject(mSpriteDC, mSprite);
  if (mMaskDC && mMask) mMaskOld = SelectObject(mMaskDC, mMask);
}

// Finds a frame's place in the sprite sheet. The table has 12 frames per id, so id 3, frame 2 is
// entry 38. The low half is x and the high half y: 0x00280064 gives (100, 40). The top bit of
// either half means no picture; then, or out of range, it returns false and leaves x and y alone.
bool ZpWin32ControlPanel::spriteAt(int32_t id, int32_t frame, int32_t& x, int32_t& y) const
{
  const size_t index = static_cast<size_t>(id) * 12 + static_cast<size_t>(frame);
  if (id < 0 || frame < 0 || frame > 11 || index >= mSpritePositions.size()) return false;
  const uint32_t entry = mSpritePositions[index];
  if ((entry & 0x8000u) || (entry & 0x80000000u)) return false;
  x = static_cast<int32_t>(entry & 0xffff);
  y = static_cast<int32_t>(entry >> 16);
  return true;
}

// Like spriteAt but for the mask sheet, returning the raw entry. Out of range gives the entry with
// both top bits set, which callers read as no mask.
uint32_t ZpWin32ControlPanel::maskEntry(int32_t id, int32_t frame) const
{
  const size_t index = static_cast<size_t>(id) * 12 + static_cast<size_t>(frame);
  if (id < 0 || frame < 0 || frame > 11 || index >= mMaskPositions.size()) return 0x80008000u;
  return mMaskPositions[index];
}

// Draws one frame, leaving what lies outside its mask untouched. A frame without a sprite draws
// nothing, and one without a mask is copied as a full rectangle.
void ZpWin32ControlPanel::blitSprite(HDC dc, int32_t id, int32_t frame, int32_t x, int32_t y, int32_t width,
                                     int32_t height)
{
  int32_t sx = 0, sy = 0;
  if (!spriteAt(id, frame, sx, sy)) return;
  const uint32_t mask = maskEntry(id, frame);
  const bool noMaskX = (mask & 0x8000u) != 0;
  const bool noMaskY = (mask & 0x80000000u) != 0;
  if ((noMaskX && noMaskY) || !mMask) {
    BitBlt(dc, x, y, width, height, mSpriteDC, sx, sy, SRCCOPY);
    return;
  }
  const int32_t mx = static_cast<int32_t>(mask & 0x7fff);
  const int32_t my = static_cast<int32_t>((mask >> 16) & 0x7fff);
  if (!mThreeBlits) {
    // The raster code joins two operations: where the mask is set the sprite is copied (CC0020),
    // elsewhere the target keeps its pixels (AA).
    MaskBlt(dc, x, y, width, height, mSpriteDC, sx, sy, mMask, mx, my, 0xAACC0020u);
    return;
  }
  // Without MaskBlt: the inverted mask clears the button's area, the sprite fills it.
  HDC scratch = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(scratch, bitmap);
  BitBlt(scratch, 0, 0, width, height, mMaskDC, mx, my, NOTSRCCOPY);
  BitBlt(dc, x, y, width, height, scratch, 0, 0, SRCAND);
  // Here the scratch becomes the sprite inside the mask and black outside. Black changes nothing
  // in the final OR, and the area it fills was cleared to black above, so the two parts join
  // without mixing.
  BitBlt(scratch, 0, 0, width, height, mMaskDC, mx, my, SRCCOPY);
  BitBlt(scratch, 0, 0, width, height, mSpriteDC, sx, sy, SRCAND);
  BitBlt(dc, x, y, width, height, scratch, 0, 0, SRCPAINT);
  SelectObject(scratch, old);
  DeleteObject(bitmap);
  DeleteDC(scratch);
}

// Both contexts live as long as the window's drawing does and nothing is acquired per call, so
// doneWith has nothing to release.
HDC ZpWin32ControlPanel::target(bool toScreen) { return toScreen ? mWindowDC : mBackDC; }

void ZpWin32ControlPanel::doneWith(HDC, bool) {}

void ZpWin32ControlPanel::drawButton(const ZpPanelButton& record, bool toScreen)
{
  if (!record.shown || !mSprite || !mWindow) return;
  // While minimized only Minimize and the ids from ErrorLeft to WarningRight are drawn, so this
  // relies on the order of those ids.
  if (mMinimized && record.id != Minimize && (record.id < ErrorLeft || record.id > WarningRight)) return;
  // Drawn into the back buffer, then copied, so the window and the buffer agree.
  blitSprite(mBackDC, record.id, record.frame, record.left, record.top, record.width, record.height);
  if (toScreen) flushRect(record.left, record.top, record.width, record.height);
}

// Tells whether a point lies on the button's shape. Without a mask the whole rectangle counts, and
// so does a pixel that can't be read. With the mask at (200, 30) and the button at (50, 5), the
// point (57, 9) tests mask pixel (207, 34), which hits when white.
bool ZpWin32ControlPanel::hitsMask(const ZpPanelButton& record, int32_t x, int32_t y)
{
  const uint32_t mask = maskEntry(record.id, record.frame);
  if ((mask & 0x8000u) || (mask & 0x80000000u) || !mMaskDC || !mMask) return true;
  const int32_t mx = static_cast<int32_t>(mask & 0x7fff) + x - record.left;
  const int32_t my = static_cast<int32_t>((mask >> 16) & 0x7fff) + y - record.top;
  const COLORREF pixel = GetPixel(mMaskDC, mx, my);
  return pixel == CLR_INVALID || (pixel & 0xff) == 255;
}

// Fills a width with copies of one sprite, side by side; the height is not repeated but read
// straight from the sheet. The strip is built in a scratch bitmap and copied to dc in one step.
void ZpWin32ControlPanel::tile(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, HDC dc)
{
  int32_t sx = 0, sy = 0;
  const ZpPanelButton& record = button(id);
  if (width <= 0 || height <= 0 || record.width <= 0 || !spriteAt(id, 0, sx, sy)) return;
  HDC scratch = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(scratch, bitmap);
  int32_t done = std::min<int32_t>(width, record.width);
  BitBlt(scratch, 0, 0, done, height, mSpriteDC, sx, sy, SRCCOPY);
  // Doubles the finished part each time, so few copies are needed: a 64 wide sprite filling 300
  // grows 64, 128, 256, 300. Each copy starts at a multiple of the sprite's width, so the pattern
  // stays aligned.
  while (done < width) {
    const int32_t more = std::min(done, width - done);
    BitBlt(scratch, done, 0, more, height, scratch, 0, 0, SRCCOPY);
    done += more;
  }
  BitBlt(dc, x, y, width, height, scratch, 0, 0, SRCCOPY);
  SelectObject(scratch, old);
  DeleteObject(bitmap);
  DeleteDC(scratch);
}

void ZpWin32ControlPanel::drawBackground()
{
  if (!mSprite || !mBackDC) return;
  tile(ButtonRowTile, 0, 0, mWidth, mMinimized ? panelHeight() : button(ButtonRowTile).height, mBackDC);
  if (mMinimized) return;
  const ZpPanelButton& centre = button(CentreBackground);
  blitSprite(mBackDC, CentreBackground, 0, mCentre, 0, centre.width, centre.height);
  if (mRightGroup && mPositions.size() > RightBackground) {
    const ZpPanelButton& right = button(RightBackground);
    // The low half is a signed distance from the right edge: with a width of 800 and an offset of
    // 120 the background starts at 680.
    const int32_t offset = static_cast<int16_t>(mPositions[RightBackground] & 0xffff);
    blitSprite(mBackDC, RightBackground, 0, mWidth - offset, 0, right.width, right.height);
  }
  if (mMajor == U::EXAMINE) {
    for (int32_t id : {Gravity, Float}) {
      // A copy is changed, so the real button keeps its own frame and shown state. The placeholder
      // marks the spot even while the button itself is not shown.
      ZpPanelButton placeholder = button(id);
      placeholder.shown = 1;
      placeholder.frame = ZpPanelButton::FramePlaceholder;
      blitSprite(mBackDC, id, placeholder.frame, placeholder.left, placeholder.top, placeholder.width,
                 placeholder.height);
    }
  }
  if (mNamesRow) clearNameRow(false);
  if (mNamesRow && mHelpRow) clearHelpRow(false);
}

// Tiling wipes the whole row, so the two buttons lying on it are drawn again.
void ZpWin32ControlPanel::clearNameRow(bool toScreen)
{
  if (!mSprite || !mBackDC) return;
  const int32_t top = button(CentreBackground).height;
  tile(NameRowTile, 0, top, mWidth, button(NameRowTile).height, mBackDC);
  drawButton(button(HideNames), false);
  drawButton(button(ShowHelp), false);
  if (toScreen) flushRect(0, top, mWidth, button(NameRowTile).height);
}

void ZpWin32ControlPanel::clearHelpRow(bool toScreen)
{
  if (!mSprite || !mBackDC) return;
  const int32_t top = button(CentreBackground).height + button(NameRowTile).height;
  tile(HelpRowTile, 0, top, mWidth, button(HelpRowTile).height, mBackDC);
  drawButton(button(HideHelp), false);
  if (toScreen) flushRect(0, top, mWidth, button(HelpRowTile).height);
}

// Draws the name over a freshly tiled row; a button without a name just empties it. The font is
// selected before measuring, because the width it gives decides where nameTextX puts the text.
void ZpWin32ControlPanel::drawButtonName(const ZpPanelButton& record, bool toScreen)
{
  if (!mBackDC || !mSprite) return;
  char* name = buttonName(record);
  HGDIOBJ old = SelectObject(mBackDC, mFonts[record.look == ZpPanelButton::Disabled ? DisabledText : Name]);
  const int32_t length = name ? static_cast<int32_t>(std::strlen(name)) : 0;
  RECT measure{0, 0, 0, 0};
  if (length > 0) DrawTextA(mBackDC, name, length, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  const int32_t x = nameTextX(record, measure.right - measure.left);
  clearNameRow(false);
  const int32_t top = button(CentreBackground).height;
  SetBkMode(mBackDC, TRANSPARENT);
  SetTextColor(mBackDC, 0);
  RECT area{x, top, mWidth, top + button(NameRowTile).height};
  if (length > 0) DrawTextA(mBackDC, name, length, &area, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  SelectObject(mBackDC, old);
  ZpResource::freeString(name);
  if (toScreen) flushRect(0, top, mWidth, button(NameRowTile).height);
}

// Shows either a button's help or, with a null record, the given text. The button's text is owned
// here and freed; the given one stays the caller's. An empty text leaves the row blank.
void ZpWin32ControlPanel::drawButtonHelp(const ZpPanelButton* record, bool toScreen, const char* given)
{
  if (!mBackDC || !mSprite || (!record && !given)) return;
  char* text = record ? buttonHelp(*record) : nullptr;
  const char* shown = record ? text : given;
  const bool disabled = record && record->look == ZpPanelButton::Disabled;
  HGDIOBJ old = SelectObject(mBackDC, mFonts[disabled ? DisabledText : Description]);
  clearHelpRow(false);
  const int32_t top = button(NameRowTile).height + button(CentreBackground).height + 1;
  SetBkMode(mBackDC, TRANSPARENT);
  SetTextColor(mBackDC, 0);
  RECT area{button(HideHelp).right() + 5, top, mWidth, top + button(HelpRowTile).height - 1};
  if (shown && *shown) DrawTextA(mBackDC, shown, -1, &area, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  SelectObject(mBackDC, old);
  ZpResource::freeString(text);
  // The text starts one pixel below the row's top, so one is taken off again to copy the whole
  // row.
  if (toScreen) flushRect(0, top - 1, mWidth, button(HelpRowTile).height);
}

// Cuts text to at most kViewpointBytes bytes without splitting a UTF-8 character. If the limit
// falls on the second byte of a two byte character, cut steps back one and the whole character is
// dropped.
std::string ZpWin32ControlPanel::viewpointDrawText(const std::string& text)
{
  if (text.size() <= kViewpointBytes) return text;
  size_t cut = kViewpointBytes;
  // Back to the start of the character the limit falls in.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

void ZpWin32ControlPanel::drawViewpointText(bool toScreen)
{
  if (!mViewpointGroup || !mHasViewpointText || mSizeClass == Small || !mBackDC || !mSprite) return;
  const ZpPanelButton& field = button(ViewpointText);
  if (!field.shown || mMinimized) return;
  blitSprite(mBackDC, ViewpointText, field.frame, field.left, field.top, field.width, field.height);
  const std::string text = viewpointDrawText(mViewpointText);
  RECT area{field.left + 3, field.top + 2, field.left + field.width - 3, field.top + field.height - 2};
  HBRUSH brush = CreateSolidBrush(RGB(239, 247, 247));
  FillRect(mBackDC, &area, brush);
  DeleteObject(brush);
  const bool large = mSizeClass == Large;
  // Upright while on the viewpoint, italic once off it.
  HFONT font = mFonts[large ? (mOnViewpoint ? VpLarge : VpLargeItalic) : (mOnViewpoint ? VpOther : VpOtherItalic)];
  HGDIOBJ old = SelectObject(mBackDC, font);
  SetBkMode(mBackDC, TRANSPARENT);
  SetTextColor(mBackDC, 0);
  // One unit per byte is enough, as UTF-8 never turns into more UTF-16 units than it has bytes;
  // the extra one is for an ending zero.
  std::vector<WCHAR> wide(text.size() + 1);
  std::vector<char> narrow(text.size() + 1);
  int count = 0;
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_LEFT;
  int drawn = 0;
  if (UTF8ToString(text.c_str(), wide.data(), narrow.data(), &count))
    drawn = count > 0 ? DrawTextW(mBackDC, wide.data(), count, &area, format) : 1;
  else
    drawn = count > 0 ? DrawTextA(mBackDC, narrow.data(), count, &area, format) : 1;
  if (drawn == 0) ZpLog::postTrace("ViewPoint DrawText failed.");
  SelectObject(mBackDC, old);
  if (toScreen) flushRect(field.left, field.top, field.width, field.height);
}

// Builds a popup menu from the navigator's viewpoints and waits while the user picks. The choice
// is not returned here but arrives as WM_COMMAND with kMenuFirstId plus the list index.
void ZpWin32ControlPanel::showViewpointMenu(int32_t x, int32_t y)
{
  ZpUserNavigator* nav = navigator();
  if (!nav || !mWindow) return;
  int32_t current = -1;
  const std::vector<VbString> list = nav->dashGetViewpointList(current);
  if (list.empty()) return;
  ZpLog::postTrace("Current VP was: %d", current);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (size_t i = 0; i < list.size(); ++i) {
    const char* description = list[i].getString();
    const std::string text = description ? description : "";
    std::vector<WCHAR> wide(text.size() + 1);
    std::vector<char> narrow(text.size() + 1);
    int count = 0;
    // Starts a new column after each kMenuColumn items, so a long list stays on the screen.
    const bool column = i > 0 && i % kMenuColumn == 0;
    const bool checked = static_cast<int32_t>(i) == current;
    const UINT id = static_cast<UINT>(kMenuFirstId + i);
    if (UTF8ToString(text.c_str(), wide.data(), narrow.data(), &count)) {
      wide[static_cast<size_t>(count)] = 0;
      MENUITEMINFOW item{};
      item.cbSize = sizeof item;
      item.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE;
      item.fType = MFT_STRING | MFT_RADIOCHECK | (column ? MFT_MENUBARBREAK : 0);
      item.fState = checked ? MFS_CHECKED : 0;
      item.wID = id;
      item.dwTypeData = wide.data();
      InsertMenuItemW(menu, static_cast<UINT>(i), TRUE, &item);
    } else {
      narrow[static_cast<size_t>(count)] = 0;
      AppendMenuA(menu, MF_STRING | (checked ? MF_CHECKED : 0) | (column ? MF_MENUBARBREAK : 0), id, narrow.data());
    }
  }
  if (DrawMenuBar(mWindow)) {
    POINT point{x, y};
    ClientToScreen(mWindow, &point);
    mMenuTracking.store(true);
    // Runs its own message loop until the menu closes, so other messages of the panel are handled
    // meanwhile and mMenuTracking tells them a menu is open. The menu's bottom edge is put at the
    // point, so it opens upwards from the panel.
    TrackPopupMenuEx(menu, TPM_BOTTOMALIGN, point.x, point.y, mWindow, nullptr);
    mMenuTracking.store(false);
  }
  // The menu belongs to no window, so it must be destroyed here.
  DestroyMenu(menu);
}

void ZpWin32ControlPanel::flushRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
  if (!mWindowDC || !mBackDC) return;
  BitBlt(mWindowDC, x, y, width, height, mBackDC, x, y, SRCCOPY);
}

// UpdateWindow sends WM_PAINT at once, so the panel is redrawn before this returns.
void ZpWin32ControlPanel::refresh()
{
  if (!mWindow) return;
  InvalidateRect(mWindow, nullptr, FALSE);
  UpdateWindow(mWindow);
}

void ZpWin32ControlPanel::setBlinking(bool on)
{
  if (!mWindow) return;
  if (on)
    SetTimer(mWindow, kBlinkTimer, 350, nullptr);
  else
    KillTimer(mWindow, kBlinkTimer);
}

// Kinds 0 to 16 index the table of cursor resources; others are ignored. Kind 9 has no resource
// and uses the system arrow. The kind is remembered even when its cursor can't be loaded, and then
// the old cursor stays.
void ZpWin32ControlPanel::applyCursor(int32_t kind)
{
  static constexpr int32_t resources[] = {237, 239, 243, 241, 240, 245, 242, 244, 273, 0, 260, 265, 272, 266, 267, 274, 292};
  if (kind < 0 || kind > 16) return;
  mCursorKind = kind;
  HCURSOR cursor = kind == 9 ? LoadCursorA(nullptr, IDC_ARROW)
                             : LoadCursorA(GetModuleHandleA("hv10_main"), MAKEINTRESOURCEA(resources[kind]));
  if (cursor) SetCursor(cursor);
}

// ---- the view's part -------------------------------------------------------------------

void ZpWin32ControlPanel::toRenderCoords(int32_t* x, int32_t* y)
{
  if (mWin32View) mWin32View->panelToRenderCoords(x, y);
}

void ZpWin32ControlPanel::viewDrawCrosshair(int32_t x, int32_t y)
{
  if (mWin32View) mWin32View->drawCrosshair(x, y);
}

void ZpWin32ControlPanel::viewDrawRubberBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
  if (mWin32View) mWin32View->drawRubberBand(x1, y1, x2, y2);
}

// Null without a view, so callers must check before locking.
std::mutex* ZpWin32ControlPanel::viewMutex() { return mWin32View ? &mWin32View->viewMutex() : nullptr; }

void ZpWin32ControlPanel::inputButtons(int32_t x, int32_t y, int32_t left, int32_t middle, int32_t right)
{
  if (mWin32View) mWin32View->sendPointerButtons(x, y, left, middle, right);
}

void ZpWin32ControlPanel::inputMove(int32_t x, int32_t y)
{
  if (mWin32View) mWin32View->sendPointerMove(x, y);
}

// Asks the container to open the address in a new window; without a view or container the request
// is dropped silently.
void ZpWin32ControlPanel::openInBrowser(const std::string& address)
{
  ZpHeadContainer* container = mWin32View ? mWin32View->getContainer() : nullptr;
  if (!container) return;
  const VbString target("target=newwindow");
  container->fetchUrl(VbString(address.c_str()), &target, nullptr);
}
