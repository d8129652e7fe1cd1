// Runs under an X server of its own (cmake/with-xvfb.sh): pointer and key events made with XTest
// reach the input sensors as the window layer's headless ones do.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZsX11Display.h"
#include "support/SensorScene.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Events = std::vector<std::string>;

// Chosen before the scene makes its windows.
struct X11Display {
  X11Display() { ok = ZsDisplay::use("x11", nullptr) && ZsDisplay::current().ready(); }
  bool ok = false;
};

class SensorX11 : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(display.ok);
    ZsTestDriver::useRealClock();  // X events arrive in real time
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(scene.navigator(), nullptr);
  }
  void TearDown() override
  {
    if (x) XCloseDisplay(x);
  }

  // Pumps until the navigator heard count events; false after ten seconds without.
  bool pumpUntilHeard(size_t count)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (scene.events().size() >= count) return true;
      MSG msg;
      UINT_PTR tick = SetTimer(nullptr, 0, 20, nullptr);
      if (GetMessageA(&msg, nullptr, 0, 0) <= 0) return false;
      KillTimer(nullptr, tick);
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return false;
  }

  X11Display display;
  sensortest::SensorScene scene;
  Display* x = nullptr;
};

TEST_F(SensorX11, XTestPointerAndKeysReachTheSensorsAsHeadlessOnesDo)
{
  const Window host = dynamic_cast<ZsX11Display&>(ZsDisplay::current()).xWindow(scene.view().host());
  ASSERT_NE(host, 0u);
  XSetInputFocus(x, host, RevertToPointerRoot, CurrentTime);
  XSync(x, False);
  scene.navigator()->clear();

  const Events expected = {"mousePosition 30 40", "mousePosition 30 40", "mouseButtons 1 0 0",
                           "mousePosition 30 40", "mouseButtons 2 0 0", "keyboardKey 65",
                           "keyPressed TRUE",      "keyboardKey 65",     "keyPressed FALSE"};
  XTestFakeMotionEvent(x, -1, 30, 40, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  const KeyCode a = XKeysymToKeycode(x, XK_a);
  XTestFakeKeyEvent(x, a, True, CurrentTime);
  XTestFakeKeyEvent(x, a, False, CurrentTime);
  XSync(x, False);
  ASSERT_TRUE(pumpUntilHeard(expected.size())) << ::testing::PrintToString(scene.events());
  const Events fromX = scene.events();

  scene.navigator()->clear();
  ZsTestDriver::pointerMove(30, 40);
  ZsTestDriver::click(0, 30, 40);
  ZsTestDriver::keyDown('A');
  ZsTestDriver::keyUp('A');
  EXPECT_EQ(scene.events(), fromX);
  EXPECT_EQ(fromX, expected);
}

}  // namespace
