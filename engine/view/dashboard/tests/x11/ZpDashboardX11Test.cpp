// The dashboard on an X server of the test's own (cmake/with-xvfb.sh): its console is an X window at
// the kept geometry that remembers where the user moved it, and its cursors are our
// pictures on the X screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <memory>

#include "GoldenFrame.h"
#include "PngImage.h"
#include "ZpEnvSwitch.h"
#include "ZpLogTraces.h"
#include "ZpWin32Console.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsCursor.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZsX11Display.h"
#include "support/ViewScene.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {

using namespace viewtest;
using P = ZpControlPanel;

// Puts a visible dashboard on the X display and keeps a second connection, x, through which the
// tests act as the user and ask the server what it shows. Because two connections are in play,
// each side's requests must be flushed before the other can rely on them.
class DashboardX11 : public ::testing::Test {
public:
  void SetUp() override
  {
    // Chosen before the scene's windows, which then are X windows.
    ASSERT_TRUE(ZsDisplay::use("x11", nullptr));
    ASSERT_TRUE(ZsDisplay::current().ready());
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    ViewScene::Options options;
    options.width = 640;
    options.height = 240;
    options.dashboard = true;
    scene = std::make_unique<ViewScene>(options);
    panel = scene->view()->getPanel();
    panel->setNoneViewer(false, 99);
    scene->settle();
  }
  void TearDown() override
  {
    // An ASSERT that stops SetUp early still leads here, so either member may be null. Resetting
    // an empty scene does nothing, but XCloseDisplay must not be given null.
    scene.reset();
    if (x) XCloseDisplay(x);
  }
  // The cast is to a reference, so a current display of another kind throws instead of giving
  // null.
  ZsX11Display& display() { return dynamic_cast<ZsX11Display&>(ZsDisplay::current()); }
  // Null when the console is of another kind or has no window. The tests read null as a closed
  // console.
  HWND consoleWindow() const
  {
    auto* console = dynamic_cast<ZpWin32Console*>(panel->getConsole());
    return console ? console->getWindow() : nullptr;
  }
  // Lets X events reach the windows until done answers true; false after some thousand
  // rounds without it.
  bool settleUntil(const std::function<bool()>& done)
  {
    // The limit is in rounds, not in time. Each round first makes the server process the test's
    // requests, then sends the display's own, then lets the scene handle what arrived, and only
    // then asks done.
    for (int round = 0; round < 5000; ++round) {
      XSync(x, False);
      display().flush();
      scene->settle();
      if (done()) return true;
    }
    return false;
  }
  // Right and bottom lie just past the window: left 200 and width 450 give right 650. X gives the
  // position relative to the parent, so this is a screen position only for a direct child of the
  // root. A failed query gives an empty rectangle.
  RECT xRect(HWND window)
  {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, display().xWindow(window), &attributes)) return RECT{};
    return RECT{attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height};
  }
  static bool sameRect(const RECT& a, const RECT& b)
  {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  Display* x = nullptr;
  std::unique_ptr<ViewScene> scene;
  // Borrowed from the scene's view, so it must not be used after scene is reset.
  ZpWin32ControlPanel* panel = nullptr;
};

TEST_F(DashboardX11, TheConsoleIsAnXWindowThatKeepsWhereTheUserMovedIt)
{
  panel->setConsoleGeometry(200, 150, 450, 300);
  panel->showConsole(true);
  scene->settle();
  HWND console = consoleWindow();
  ASSERT_NE(console, nullptr);
  // The test asks over its own connection, so the display's pending requests must have reached the
  // server first.
  display().flush();
  // The geometry was given as left, top, width and height: 200 + 450 = 650 and 150 + 300 = 450.
  EXPECT_TRUE(sameRect(xRect(console), RECT{200, 150, 650, 450}));

  // Moved on the X screen, as the user would without a window manager.
  XMoveWindow(x, display().xWindow(console), 320, 260);
  // The move comes back to the console as an X event, so the kept geometry follows only after some
  // rounds.
  ASSERT_TRUE(settleUntil([&] {
    int32_t left = 0, top = 0, width = 0, height = 0;
    panel->getConsoleGeometry(&left, &top, &width, &height);
    return left == 320 && top == 260;
  }));

  // Closed through the window manager's protocol, then opened again where it was.
  XEvent close{};
  // A window manager asks for a close with a WM_PROTOCOLS client message of format 32 whose first
  // long is the WM_DELETE_WINDOW atom.
  close.xclient.type = ClientMessage;
  close.xclient.window = display().xWindow(console);
  close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  // With an empty event mask the server sends the event to the client that created the window,
  // which is the display's connection and not this one.
  XSendEvent(x, close.xclient.window, False, NoEventMask, &close);
  ASSERT_TRUE(settleUntil([&] { return consoleWindow() == nullptr; }));
  panel->showConsole(true);
  scene->settle();
  ASSERT_NE(consoleWindow(), nullptr);
  display().flush();
  // The position is the moved one and the size the first one: 320 + 450 = 770 and 260 + 300 = 560.
  EXPECT_TRUE(sameRect(xRect(consoleWindow()), RECT{320, 260, 770, 560}));
}

TEST_F(DashboardX11, OverTheLogoTheXCursorIsOurPicture)
{
  int event = 0, error = 0;
  // An XFixes client has to query the extension before it uses other calls such as
  // XFixesGetCursorImage.
  ASSERT_TRUE(XFixesQueryExtension(x, &event, &error));
  RECT strip{};
  GetWindowRect(static_cast<HWND>(panel->getWindow()), &strip);
  const ZpPanelButton& logo = panel->button(P::Logo);
  // The button's place is relative to the strip, so the strip's screen origin is added to reach
  // the middle of the logo. Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(x, -1, strip.left + logo.left + logo.width / 2, strip.top + logo.top + logo.height / 2,
                       CurrentTime);
  ASSERT_TRUE(settleUntil([&] { return panel->getCursorKind() == 16; }));
  // The panel has picked its cursor, but the server shows it only once the display's requests have
  // been sent.
  display().flush();
  auto ours = ZsCursor::of(GetCursor());
  ASSERT_NE(ours, nullptr);
  ASSERT_EQ(ours->id, 292);
  XFixesCursorImage* shown = XFixesGetCursorImage(x);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, ours->width);
  EXPECT_EQ(shown->height, ours->height);
  EXPECT_EQ(shown->xhot, ours->hotX);
  EXPECT_EQ(shown->yhot, ours->hotY);
  int wrong = 0;
  // The size expectations above don't stop the test, so the loop checks the sizes again. With
  // differing sizes it compares nothing and never reads past the server's pixels.
  for (size_t i = 0; shown->width == ours->width && shown->height == ours->height && i < ours->pixels.size(); ++i) {
    const uint32_t want = ours->pixels[i];
    // XFixes hands each ARGB pixel over in an unsigned long, which may be 64 bits wide. The value
    // is in the low 32.
    const auto got = static_cast<uint32_t>(shown->pixels[i]);
    // Alpha must match everywhere, colour only where the pixel isn't fully transparent: 0x00ffffff
    // and 0x00000000 look the same and count as equal.
    if ((want >> 24) != (got >> 24) || ((want >> 24) && (want & 0xffffff) != (got & 0xffffff))) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  XFree(shown);
}

// The console's X window as the server shows it, once it shows the golden picture name
// (HALVORN_UPDATE_GOLDEN: once it holds still, and then it is stored).
class ConsolePicture {
public:
  // A picture that can't be read is not reported here. mLoaded stays false, and shown() leaves the
  // verdict to GoldenFrame::matches.
  ConsolePicture(DashboardX11& test, std::string name) : mTest(test), mName(std::move(name))
  {
    std::string error;
    mLoaded = PngImage::read(std::string(DASHBOARD_GOLDEN) + "/" + mName + ".png", mGolden, error);
  }
  // unlike: a picture the console must have left first (the one before an input).
  ::testing::AssertionResult shown(const ConsolePicture* unlike = nullptr)
  {
    const bool updating = std::getenv("HALVORN_UPDATE_GOLDEN") != nullptr;
    int stable = 0;
    std::vector<uint32_t> last;
    // The answer of settleUntil is dropped on purpose: after a timeout the last frame is still
    // compared below, which gives a failure about the picture itself.
    mTest.settleUntil([&] {
      std::vector<uint32_t> now = read();
      // Counts repeats of the same non-empty picture, and a change or an empty read sets it back
      // to 0. Reaching 20 therefore takes 21 equal reads in a row.
      stable = !now.empty() && now == last ? stable + 1 : 0;
      last = now;
      mFrame = PngImage::fromPixels(last.data(), mWidth, mHeight, mWidth * 4);
      // Only updating needs unlike. The picture before an input also holds still, and without this
      // test it would be stored as the one after it. When comparing, the golden picture itself
      // tells the two apart.
      if (updating) return stable >= 20 && (!unlike || !GoldenFrame::alike(unlike->mFrame, mFrame));
      return mLoaded && !last.empty() && GoldenFrame::alike(mGolden, mFrame);
    });
    if (last.empty()) return ::testing::AssertionFailure() << "the console shows nothing";
    return GoldenFrame::matches(DASHBOARD_GOLDEN, mName, mFrame);
  }

private:
  // Reads the window from the server, or gives an empty vector when there is no console, its
  // attributes can't be had or the image fails. XGetPixel copes with the image's byte order and
  // row padding, and the mask keeps the 24 colour bits so that stray high bits can't make two
  // reads differ.
  std::vector<uint32_t> read()
  {
    HWND console = mTest.consoleWindow();
    Window xid = console ? mTest.display().xWindow(console) : 0;
    XWindowAttributes attributes{};
    if (!xid || !XGetWindowAttributes(mTest.x, xid, &attributes)) return {};
    mWidth = attributes.width;
    mHeight = attributes.height;
    XImage* image = XGetImage(mTest.x, xid, 0, 0, unsigned(mWidth), unsigned(mHeight), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels(size_t(mWidth) * size_t(mHeight));
    for (int py = 0; py < mHeight; ++py)
      for (int px = 0; px < mWidth; ++px)
        pixels[size_t(py) * size_t(mWidth) + size_t(px)] = uint32_t(XGetPixel(image, px, py)) & 0xffffffu;
    XDestroyImage(image);
    return pixels;
  }

  DashboardX11& mTest;
  std::string mName;
  PngImage mGolden;
  PngImage mFrame;
  bool mLoaded = false;
  int mWidth = 0;
  int mHeight = 0;
};

TEST_F(DashboardX11, TheConsoleWrapsLongLinesAndScrollsBackWithTheWheelAndKeys)
{
  // The earlier setting is kept and put back at the end, so that this test doesn't decide what
  // later ones log.
  const bool traces = ZpLogTraces::traces().set(false);
  for (int i = 1; i <= 30; ++i) panel->postConsoleMessage(ZpLevel::Log, ("line " + std::to_string(i)).c_str());
  // A trace is the developer's: without HALVORN_TRACE the console leaves it out.
  panel->postConsoleMessage(ZpLevel::Trace, "a developer's trace");
  panel->postConsoleMessage(ZpLevel::Warning,
                            "A warning long enough to need three rows of the console: every word of it stays in "
                            "view, down to this very last word: END");
  // The narrow width makes the warning wrap, and the low height leaves the oldest lines out of
  // view, so there is something to scroll.
  panel->setConsoleGeometry(100, 100, 300, 200);
  panel->showConsole(true);
  scene->settle();
  ASSERT_NE(consoleWindow(), nullptr);
  ConsolePicture newest(*this, "console_newest");
  EXPECT_TRUE(newest.shown());

  // The wheel over the console, once it has the focus, goes back to the oldest line.
  RECT area{};
  GetWindowRect(consoleWindow(), &area);
  XTestFakeMotionEvent(x, -1, (area.left + area.right) / 2, (area.top + area.bottom) / 2, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  // The wheel is turned only after the click has given the console the focus, or the notches could
  // go elsewhere.
  ASSERT_TRUE(settleUntil([&] { return GetFocus() == consoleWindow(); }));
  // Core X reports the wheel as buttons, 4 being one notch up. Twelve are meant to reach the top,
  // where further scrolling would change nothing.
  for (int notch = 0; notch < 12; ++notch) {
    XTestFakeButtonEvent(x, 4, True, CurrentTime);
    XTestFakeButtonEvent(x, 4, False, CurrentTime);
  }
  XSync(x, False);
  ConsolePicture oldest(*this, "console_oldest");
  EXPECT_TRUE(oldest.shown(&newest));

  // End goes back to the newest.
  XSetInputFocus(x, display().xWindow(consoleWindow()), RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_End), True, CurrentTime);
  XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_End), False, CurrentTime);
  XSync(x, False);
  // Compared with the same golden picture as before the scrolling, so End must bring back exactly
  // the first view.
  EXPECT_TRUE(newest.shown(&oldest));
  ZpLogTraces::traces().set(traces);
}

TEST_F(DashboardX11, WithHalvornTraceTheConsoleShowsTraces)
{
  const bool traces = ZpLogTraces::traces().set(true);
  panel->postConsoleMessage(ZpLevel::Log, "a line for everyone");
  panel->postConsoleMessage(ZpLevel::Trace, "a developer's trace");
  // Put back before the console opens. Where traces were off before, the trace must still appear,
  // so what counts is the switch at the time of posting.
  ZpLogTraces::traces().set(traces);
  panel->setConsoleGeometry(100, 100, 300, 80);
  panel->showConsole(true);
  scene->settle();
  ConsolePicture shown(*this, "console_traces");
  EXPECT_TRUE(shown.shown());
}

}  // namespace
