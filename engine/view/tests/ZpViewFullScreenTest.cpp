// The switch between the host's window and full screen on the emulated display modes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "AppTestSupport.h"
#include "VbColor.h"
#include "ZpRenderer.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsWin32.h"
#include "support/ViewScene.h"

namespace {

using namespace viewtest;
using Clock = std::chrono::steady_clock;

// Client rectangles start at 0, 0, so right and bottom are the width and height. A failed call
// leaves zeros, which match none of the expected sizes.
RECT clientOf(HWND window)
{
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

// Needs the whole event text to match, and looks through the full history, not just the last
// event.
bool sawExtent(const InputLog& log, const std::string& extent)
{
  for (const std::string& event : log.events())
    if (event == extent) return true;
  return false;
}

TEST(ViewFullScreen, ARoundTripKeepsTheRendererAndComesBackToTheWindow)
{
  ViewScene scene;
  ZpWin32View* view = scene.view();
  InputLog input(scene.manager());
  ASSERT_TRUE(view->canDraw());
  // Fog serves as a marker: it is read back after each switch, and a renderer made anew would not
  // have it. The renderer is used on the worker thread for this.
  scene.onWorker([&] { view->getRenderer()->setFog(1, VbColor(0.5f, 0.5f, 0.5f), 10.0f); });
  const ZsScreenMode screen = ZsDisplay::mode();

  LogCapture log;
  const auto start = Clock::now();
  EXPECT_EQ(view->setFullScreen(1), 1);
  scene.settle();
  HWND parent = view->getParentWindow();
  ASSERT_NE(parent, nullptr);
  // The parent of the render window is now a top-level popup, no longer a child of the host.
  EXPECT_EQ(GetParent(parent), nullptr);
  EXPECT_TRUE(GetWindowLongPtrA(parent, GWL_STYLE) & WS_POPUP);
  EXPECT_EQ(clientOf(parent).right, 1024);
  EXPECT_EQ(clientOf(parent).bottom, 768);
  EXPECT_EQ(GetParent(view->getRenderWindow()), parent);
  EXPECT_TRUE(sawExtent(input, "mouseExtent 1024 768"));
  EXPECT_TRUE(view->canDraw());
  scene.onWorker([&] { EXPECT_EQ(view->getRenderer()->getFogType(), 1); });
  scene.drawFrame();

  EXPECT_EQ(view->setFullScreen(0), 0);
  scene.settle();
  const auto elapsed = Clock::now() - start;
  // Fetched again, because the parent window used in full screen need not be the one used in the
  // host.
  parent = view->getParentWindow();
  EXPECT_EQ(GetParent(parent), scene.host());
  EXPECT_EQ(clientOf(view->getRenderWindow()).right, 160);
  EXPECT_EQ(clientOf(view->getRenderWindow()).bottom, 120);
  EXPECT_TRUE(sawExtent(input, "mouseExtent 160 120"));
  EXPECT_TRUE(view->canDraw());
  scene.onWorker([&] { EXPECT_EQ(view->getRenderer()->getFogType(), 1); });
  EXPECT_EQ(ZsDisplay::mode(), screen);
  const std::string text = log.text();
  EXPECT_NE(text.find("Win32View : txnCallback : Begin"), std::string::npos) << text;
  EXPECT_NE(text.find("Win32View : txnCallback : End"), std::string::npos) << text;
  // A hang guard, not a speed goal: the handshake never waits for a timer.
  EXPECT_LT(elapsed, std::chrono::seconds(20));

  // Read just before drawing, so exactly one more frame must be presented after the return to the
  // window.
  const uint64_t frames = view->getFramesPresented();
  scene.drawFrame();
  EXPECT_EQ(view->getFramesPresented(), frames + 1);
  EXPECT_EQ(scene.read().at(5, 5), 0x336699u);
}

TEST(ViewFullScreen, WithoutAUsableModeTheViewStaysInTheWindow)
{
  ViewScene::Options options;
  // Offers only 8-bit modes while the windows are being made, so the view finds none it can use.
  options.beforeWindows = [] { ZsDisplay::setModes({{640, 480, 8}, {1024, 768, 8}}); };
  ViewScene scene(options);
  // Puts the usual list back for later tests. The switch below is still turned down, so the view
  // goes by what it found earlier.
  ZsDisplay::setModes(ZsDisplay::defaultModesFor(ZsDisplay::current()));
  ZpWin32View* view = scene.view();
  EXPECT_EQ(view->setFullScreen(1), 0);
  scene.settle();
  EXPECT_EQ(GetParent(view->getParentWindow()), scene.host());
  EXPECT_EQ(clientOf(view->getRenderWindow()).right, 160);
  EXPECT_TRUE(view->canDraw());
}

TEST(ViewFullScreen, ARefusedSwitchReturnsAtOnce)
{
  ViewScene scene;
  ZpWin32View* view = scene.view();
  HWND parent = view->getParentWindow();
  // With the scene shut down, the switch cannot be carried out; the call must come back instead of
  // waiting, and leave the parent window as it was.
  scene.scene()->shutdown();
  view->setFullScreen(1);
  EXPECT_EQ(view->getParentWindow(), parent);
  // Switching is over: a display change may start the next one.
  EXPECT_EQ(view->setFullScreen(0), 0);
}

}  // namespace
