#include "ZpWin32Console.h"

#include <mutex>
#include <string>
#include <vector>

#include "ZpLog.h"
#include "ZsWin32.h"

namespace {

ZpConsole* makeConsole(ZpConsoleCallback* callback) { return new ZpWin32Console(callback); }

bool registerClass()
{
  static bool registered = false;
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ZpWin32Console::windowProc;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ZpWin32Console::kClassName;
    registered = RegisterClassA(&windowClass) != 0;
  });
  return registered;
}

}  // namespace

void ZpWin32Console::install() { ZpConsole::setFactory(&makeConsole); }

ZpWin32Console::ZpWin32Console(ZpConsoleCallback* callback) : ZpConsole(callback) {}

ZpWin32Console::~ZpWin32Console()
{
  if (HWND window = mWindow.exchange(nullptr)) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    // Only its own thread may destroy it; elsewhere it is asked to close itself.
    if (!DestroyWindow(window)) PostMessageA(window, WM_CLOSE, 0, 0);
  }
  if (mFont) DeleteObject(mFont);
}

COLORREF ZpWin32Console::levelColour(int32_t level)
{
  switch (level) {
  case 0: return RGB(192, 0, 0);
  case 1: return RGB(160, 96, 0);
  case 3: return RGB(96, 96, 96);
  default: return RGB(0, 0, 0);
  }
}

void ZpWin32Console::add(const char* text, int32_t level)
{
  ZpConsole::add(text, level);
  HWND window = mWindow.load();
  // One repaint waits at a time however many lines come.
  if (window && !mRepaintPosted.exchange(true)) PostMessageA(window, kLinesMessage, 0, 0);
}

void ZpWin32Console::show(int32_t kind)
{
  ZpConsole::show(kind);
  if (!mWindow.load() && !makeWindow()) return;
  ShowWindow(mWindow.load(), SW_SHOW);
}

void ZpWin32Console::raise(int32_t kind)
{
  ZpConsole::raise(kind);
  HWND window = mWindow.load();
  if (!window) return;
  ShowWindow(window, SW_SHOW);
}

void ZpWin32Console::hide()
{
  ZpConsole::hide();
  closeWindow(false);
}

bool ZpWin32Console::makeWindow()
{
  if (!registerClass()) {
    ZpLog::postTrace("ZpWin32Console: the console window class could not be registered\n");
    return false;
  }
  int32_t x = -1, y = -1, width = 0, height = 0;
  if (mCallback) mCallback->getConsoleGeometry(&x, &y, &width, &height);
  if (x == -1 || y == -1) {
    x = kDefaultX;
    y = kDefaultY;
  }
  if (width <= 0) width = kDefaultWidth;
  if (height <= 0) height = kDefaultHeight;
  mKept = RECT{x, y, x + width, y + height};
  // Creation's own size and move messages reach no console: the user data is set after.
  HWND window = CreateWindowExA(0, kClassName, "VRML Console", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) {
    ZpLog::postTrace("ZpWin32Console: the console window could not be created\n");
    return false;
  }
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  mWindow.store(window);
  return true;
}

void ZpWin32Console::keepGeometry()
{
  HWND window = mWindow.load();
  RECT now{};
  if (!window || !GetWindowRect(window, &now)) return;
  if (now.left == mKept.left && now.top == mKept.top && now.right == mKept.right && now.bottom == mKept.bottom)
    return;
  mKept = now;
  if (mCallback) mCallback->setConsoleGeometry(now.left, now.top, now.right - now.left, now.bottom - now.top);
}

void ZpWin32Console::closeWindow(bool seen)
{
  HWND window = mWindow.load();
  if (!window) return;
  keepGeometry();
  mWindow.store(nullptr);
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  if (!DestroyWindow(window)) PostMessageA(window, WM_CLOSE, 0, 0);
  mRepaintPosted.store(false);
  if (seen && mCallback) mCallback->consoleStateChanged(getKind());
}

LRESULT ZpWin32Console::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto* console = reinterpret_cast<ZpWin32Console*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (console) return console->message(window, message, wParam, lParam);
  // Its console is gone: a close asked from another thread ends it here.
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT ZpWin32Console::message(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case kLinesMessage:
    mRepaintPosted.store(false);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  case WM_MOVE:
  case WM_SIZE:
    keepGeometry();
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  case WM_CLOSE:
    // The user closed it: hidden as the dashboard would hide it, and what it showed is seen.
    ZpConsole::hide();
    closeWindow(true);
    return 0;
  case WM_DESTROY:
    // Destroyed by someone else (the end of its thread's windows): the console is closed.
    if (mWindow.load() == window) {
      mWindow.store(nullptr);
      ZpConsole::hide();
    }
    return 0;
  case WM_PAINT:
    paint(window);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

void ZpWin32Console::paint(HWND window)
{
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &client, white);
  DeleteObject(white);
  if (!mFont) mFont = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Courier New");
  HGDIOBJ old = mFont ? SelectObject(dc, mFont) : nullptr;
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const int lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 14;
  mLineHeight.store(lineHeight);
  SetBkMode(dc, TRANSPARENT);

  // The newest lines at the bottom; older ones upwards as far as they fit.
  struct Shown {
    std::string text;
    int32_t level;
  };
  std::vector<Shown> shown;
  const int fits = (client.bottom - client.top - 2 * kMargin) / lineHeight;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto line = mLines.rbegin(); line != mLines.rend() && static_cast<int>(shown.size()) < fits; ++line) {
      std::string text = line->text;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      // A line of several rows: its last row first, as the walk goes upwards.
      std::vector<std::string> rows;
      size_t start = 0;
      for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(text.substr(start, end - start));
      rows.push_back(text.substr(start));
      for (auto row = rows.rbegin(); row != rows.rend() && static_cast<int>(shown.size()) < fits; ++row)
        shown.push_back({*row, line->level});
    }
  }
  int y = client.bottom - kMargin - lineHeight;
  for (const Shown& row : shown) {
    SetTextColor(dc, levelColour(row.level));
    RECT box{client.left + kMargin, y, client.right - kMargin, y + lineHeight};
    DrawTextA(dc, row.text.c_str(), static_cast<int>(row.text.size()), &box,
              DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    y -= lineHeight;
  }
  if (old) SelectObject(dc, old);
  EndPaint(window, &ps);
}
