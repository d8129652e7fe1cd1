/*
 * Shows the console's lines in a Win32 window that is made when the console is shown and destroyed
 * when it is hidden or closed. A new line is stored by the base class, then a posted message makes
 * the window repaint, and painting wraps the stored lines again and draws the newest at the
 * bottom. The window finds its console through its user data, which is cleared before the console
 * lets go of the window, so late messages can't reach it. Position and size come from the callback
 * and go back to it when they change.
 */
#include "ZpWin32Console.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "ZpLog.h"
#include "ZsWin32.h"

namespace {

ZpConsole* makeConsole(ZpConsoleCallback* callback) { return new ZpWin32Console(callback); }

// Registers the class once per process, whichever console comes first. A failure is remembered too
// and not tried again.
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
  // Taking the handle and clearing the user data first keeps messages sent during destruction away
  // from an object that is going.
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

// The line is stored before the message is posted, so the repaint finds it.
void ZpWin32Console::add(const char* text, int32_t level)
{
  ZpConsole::add(text, level);
  HWND window = mWindow.load();
  // One repaint waits at a time however many lines come.
  if (window && !mRepaintPosted.exchange(true)) PostMessageA(window, kLinesMessage, 0, 0);
}

// The window is made on first need. If that fails the lines are still kept, and a later show tries
// again.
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

// The callback is not told here, as only a close by the user counts as having seen the console.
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
  // One coordinate still at -1 puts both at their defaults, while width and height are replaced
  // separately.
  if (x == -1 || y == -1) {
    x = kDefaultX;
    y = kDefaultY;
  }
  if (width <= 0) width = kDefaultWidth;
  if (height <= 0) height = kDefaultHeight;
  // Starting from the requested rectangle, keepGeometry reports only later changes.
  mKept = RECT{x, y, x + width, y + height};
  // Creation's own size and move messages reach no console: the user data is set after.
  HWND window = CreateWindowExA(0, kClassName, "VRML Console", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) {
    ZpLog::postTrace("ZpWin32Console: the console window could not be created\n");
    return false;
  }
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // A new window starts at the newest row. With no rows seen yet, the first paint doesn't take the
  // whole log for new lines.
  mScroll = 0;
  mRowsSeen = 0;
  // Published last: once add can see the handle, its message finds the user data in place.
  mWindow.store(window);
  return true;
}

// Runs on each move and size message, so it calls back only when the rectangle differs from the
// last one kept.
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

// The geometry is read first, while the window still exists. The repaint flag is reset at the end
// because a message still waiting is lost with the window, and a flag left set would stop add from
// posting to the next one.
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
    // Cleared before the repaint, so a line arriving from now on posts again.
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
  case WM_LBUTTONDOWN:
    // The wheel and the keys go where the focus is.
    SetFocus(window);
    return 0;
  case WM_MOUSEWHEEL:
    // Multiplying before dividing lets part of a notch count: a delta of 60, half of WHEEL_DELTA,
    // scrolls half of kWheelRows. Turning away from the user goes to older rows.
    scrollBy(kWheelRows * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
    return 0;
  case WM_KEYDOWN: {
    // One row less than fits, so a row stays in view as a landmark.
    const int32_t page = std::max(1, pageRows() - 1);
    switch (static_cast<int>(wParam)) {
    case VK_UP: scrollBy(1); break;
    case VK_DOWN: scrollBy(-1); break;
    case VK_PRIOR: scrollBy(page); break;
    case VK_NEXT: scrollBy(-page); break;
    // Just a large step; paint brings it back to the oldest row.
    case VK_HOME: scrollBy(kMaxLines * 64); break;
    case VK_END: scrollBy(-mScroll); break;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
    return 0;
  }
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Splits a line at its newlines, then into rows. An empty line still gives one empty row. columns
// must be at least 1, or the inner loop would never advance; paint sees to that.
std::vector<ZpWin32Console::Row> ZpWin32Console::wrap(const std::string& line, int32_t level, size_t columns)
{
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::vector<Row> rows;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string part = text.substr(start, end - start);
    // Rows of at most columns characters, broken after a space where one lies in the
    // row's second half, else within the word.
    size_t from = 0;
    do {
      size_t at = from;
      size_t count = 0;
      // UTF-8 continuation bytes go with their first byte, so a character counts as one column and
      // is never cut.
      while (at < part.size() && count < columns) {
        ++at;
        while (at < part.size() && (static_cast<unsigned char>(part[at]) & 0xC0) == 0x80) ++at;
        ++count;
      }
      // With 10 columns, "hello world again" is first cut after 10 characters; the space at 5
      // passes, as 5 * 2 >= 10, and the row is "hello ". In "ab cdefghijkl" the space at 2 lies
      // too early, so the word is cut.
      if (at < part.size()) {
        const size_t space = part.rfind(' ', at - 1);
        if (space != std::string::npos && space >= from && (space - from) * 2 >= at - from) at = space + 1;
      }
      rows.push_back({part.substr(from, at - from), level});
      from = at;
    } while (from < part.size());
    if (end >= text.size()) break;
    start = end + 1;
  }
  return rows;
}

// Uses the line height of the last paint, and gives at least 1.
int32_t ZpWin32Console::pageRows() const
{
  RECT client{};
  GetClientRect(mWindow.load(), &client);
  const int32_t height = std::max(1, mLineHeight.load());
  return std::max(1, (static_cast<int32_t>(client.bottom - client.top) - 2 * kMargin) / height);
}

// Positive goes to older rows. Only the lower end is limited here, since paint alone knows the
// number of rows.
void ZpWin32Console::scrollBy(int32_t rows)
{
  mScroll = std::max(0, mScroll + rows);
  InvalidateRect(mWindow.load(), nullptr, FALSE);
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
  // Made at the first paint and kept until the destructor. Without it the device context's own
  // font is used.
  if (!mFont) mFont = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Courier New");
  HGDIOBJ old = mFont ? SelectObject(dc, mFont) : nullptr;
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const int lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 14;
  mLineHeight.store(lineHeight);
  SetBkMode(dc, TRANSPARENT);

  // Every line wrapped to the width (the font is fixed-pitch), newest at the bottom.
  RECT measure{0, 0, 0, 0};
  DrawTextA(dc, "MMMMMMMMMM", 10, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  const int charWidth = std::max<int>(1, (measure.right - measure.left) / 10);
  const int textWidth = client.right - client.left - 2 * kMargin - kBarWidth;
  const size_t columns = static_cast<size_t>(std::max(1, textWidth / charWidth));
  std::vector<Row> rows;
  {
    // Held only while wrapping, so threads that add lines don't wait for the drawing.
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Line& line : mLines) {
      std::vector<Row> wrapped = wrap(line.text, line.level, columns);
      rows.insert(rows.end(), std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
    }
  }
  const int total = static_cast<int>(rows.size());
  const int fits = std::max(1, (client.bottom - client.top - 2 * kMargin) / lineHeight);
  // Scrolled back, the rows in view stay while new ones come; the top is as far as it goes.
  if (mScroll > 0 && mRowsSeen > 0) mScroll += std::max(0, total - mRowsSeen);
  mRowsSeen = total;
  mScroll = std::clamp(mScroll, 0, std::max(0, total - fits));
  int y = client.bottom - kMargin - lineHeight;
  // Draws upwards from the bottom: of 100 rows with mScroll 8, row 91 comes first.
  for (int index = total - 1 - mScroll, drawn = 0; index >= 0 && drawn < fits; --index, ++drawn) {
    const Row& row = rows[static_cast<size_t>(index)];
    SetTextColor(dc, levelColour(row.level));
    RECT box{client.left + kMargin, y, client.right - kMargin - kBarWidth, y + lineHeight};
    DrawTextA(dc, row.text.c_str(), static_cast<int>(row.text.size()), &box, DT_SINGLELINE | DT_NOPREFIX);
    y -= lineHeight;
  }
  if (total > fits) {
    // Where the rows in view lie among all of them.
    const int trackTop = client.top + kMargin;
    const int track = client.bottom - kMargin - trackTop;
    // A track of 200 with 20 of 100 rows in view gives a thumb of 40. At mScroll 0 it rests at the
    // bottom; at 80, the most possible, it is raised by 160 and touches the top.
    const int thumb = std::max(kBarWidth, track * fits / total);
    const int bottom = client.bottom - kMargin - (track - thumb) * mScroll / std::max(1, total - fits);
    RECT bar{client.right - kBarWidth, trackTop, client.right - 1, client.bottom - kMargin};
    HBRUSH trackBrush = CreateSolidBrush(RGB(232, 232, 232));
    FillRect(dc, &bar, trackBrush);
    DeleteObject(trackBrush);
    RECT knob{bar.left, bottom - thumb, bar.right, bottom};
    HBRUSH knobBrush = CreateSolidBrush(RGB(150, 150, 150));
    FillRect(dc, &knob, knobBrush);
    DeleteObject(knobBrush);
  }
  // Puts the former font back, so that mFont is selected nowhere when the destructor deletes it.
  if (old) SelectObject(dc, old);
  EndPaint(window, &ps);
}
