// The render window's input reaching the input manager's own sensors, driven through the
// window layer's input path; every event arrives on the transaction thread, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpHostMessage.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "support/ViewScene.h"

namespace {

using namespace viewtest;
using Events = std::vector<std::string>;

class ViewInput : public ::testing::Test {
protected:
  ViewScene scene;
  InputLog log{scene.manager()};

  Events events()
  {
    scene.settle();
    return log.events();
  }
};

TEST_F(ViewInput, AHeldKeyIsPressedOnce)
{
  ZsTestDriver::keyDown('A');
  ZsTestDriver::keyRepeat('A', 3);
  ZsTestDriver::keyUp('A');
  EXPECT_EQ(events(), (Events{"keyboardKey 65", "keyPressed TRUE", "keyboardKey 65", "keyPressed FALSE"}));
  EXPECT_TRUE(log.allOnWorker());
}

TEST_F(ViewInput, ShiftComesBeforeTheButtonsItModifies)
{
  ZsTestDriver::keyDown(VK_SHIFT);
  ZsTestDriver::click(0, 10, 20);
  ZsTestDriver::keyUp(VK_SHIFT);
  EXPECT_EQ(events(), (Events{"keyboardModifiers 0 0 1", "keyboardKey 16", "keyPressed TRUE", "mousePosition 10 20",
                              "mouseButtons 1 0 0", "mousePosition 10 20", "mouseButtons 2 0 0",
                              "keyboardModifiers 0 0 0", "keyboardKey 16", "keyPressed FALSE"}));
  EXPECT_TRUE(log.allOnWorker());
}

TEST_F(ViewInput, TheCaptureLastsUntilTheLastButtonIsReleased)
{
  HWND render = scene.renderWindow();
  ZsTestDriver::pointerButton(0, true, 30, 40);
  ZsTestDriver::pointerButton(2, true, 30, 40);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(GetCapture(), render);
  ZsTestDriver::pointerButton(0, false, 30, 40);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(GetCapture(), render);
  ZsTestDriver::pointerButton(2, false, 30, 40);
  ZsTestDriver::pumpUntilIdle();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(events(), (Events{"mousePosition 30 40", "mouseButtons 1 0 0", "mousePosition 30 40", "mouseButtons 1 0 1",
                              "mousePosition 30 40", "mouseButtons 2 0 1", "mousePosition 30 40",
                              "mouseButtons 2 0 2"}));
}

TEST_F(ViewInput, LeavingTheRenderWindowReportsOneOutsidePosition)
{
  ZsTestDriver::pointerMove(50, 60);
  EXPECT_EQ(events(), (Events{"mousePosition 50 60"}));
  log.clear();
  // Outside the host: the render window hears nothing until its timer looks.
  ZsTestDriver::pointerMove(400, 300);
  EXPECT_EQ(events(), Events{});
  scene.advance(100);
  EXPECT_EQ(events(), (Events{"mousePosition 400 300"}));
  // Once seen outside, the timer stops.
  scene.advance(500);
  EXPECT_EQ(events(), (Events{"mousePosition 400 300"}));
  EXPECT_TRUE(log.allOnWorker());
}

TEST_F(ViewInput, ANewSizeIsAppliedBeforeTheResizeReturns)
{
  ZpHostMessage size(WM_SIZE, 0, MAKELPARAM(120, 80));
  scene.view()->handleHostMessage(&size);
  // The parent's and the render window's size messages ran inside the call, and the
  // render window's waited for the transaction thread.
  EXPECT_EQ(log.events(), (Events{"mouseExtent 120 80"}));
  EXPECT_TRUE(log.allOnWorker());
}

}  // namespace
