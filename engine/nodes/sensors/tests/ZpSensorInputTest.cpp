// Pointer, buttons, wheel, keys and sizes given to the render window through the window
// layer's input path, as the navigator hears them through the input sensors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VbString.h"
#include "ZpInputManager.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "support/SensorScene.h"

namespace {

using Events = std::vector<std::string>;
using sensortest::SensorScene;

// Feeds pointer, button, wheel, key and size input to the render window through ZsTestDriver and
// compares the lines the manager's navigator recorded, in order. SetUp clears that navigator, so
// an expected list holds just what the test's own input caused. Input is given on the test thread,
// while world nodes are read inside a lambda passed to onWorker(). A key or button held for a
// comparison is let go afterwards, once its release can no longer disturb the list.
class SensorInput : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use navigator()
    // without checking it again.
    ASSERT_NE(scene.navigator(), nullptr);
    scene.navigator()->clear();
  }

  SensorScene scene;
};

TEST_F(SensorInput, ShiftComesFirstAndAButtonKeepsItsReleaseUntilItChanges)
{
  ZsTestDriver::keyDown(VK_SHIFT);
  ZsTestDriver::click(0, 10, 20);
  ZsTestDriver::pointerButton(2, true, 11, 21);
  // An entry of mouseButtons is 0 for an untouched button, 1 for a pressed one and 2 for a
  // released one. Button 0 still reads 2 when button 2 goes down, hence 2 0 1 and not 0 0 1.
  EXPECT_EQ(scene.events(), (Events{"keyboardModifiers 0 0 1", "keyboardKey 16", "keyPressed TRUE",
                                    "mousePosition 10 20", "mouseButtons 1 0 0", "mousePosition 10 20",
                                    "mouseButtons 2 0 0", "mousePosition 11 21", "mouseButtons 2 0 1"}));
  EXPECT_TRUE(scene.navigator()->allOnWorker());
  ZsTestDriver::pointerButton(2, false, 11, 21);
  ZsTestDriver::keyUp(VK_SHIFT);
}

TEST_F(SensorInput, AHeldKeyIsHeardOnceAndTheNextKeyBringsNoModifiers)
{
  ZsTestDriver::keyDown(VK_CONTROL);
  ZsTestDriver::keyDown('A');
  // The three repeats add no line: 65 ('A') appears once as pressed and once as released. Control
  // stays down throughout, so its modifiers are not sent again with A or B.
  ZsTestDriver::keyRepeat('A', 3);
  ZsTestDriver::keyUp('A');
  ZsTestDriver::keyDown('B');
  EXPECT_EQ(scene.events(), (Events{"keyboardModifiers 0 1 0", "keyboardKey 17", "keyPressed TRUE",
                                    "keyboardKey 65", "keyPressed TRUE", "keyboardKey 65", "keyPressed FALSE",
                                    "keyboardKey 66", "keyPressed TRUE"}));
  ZsTestDriver::keyUp('B');
  ZsTestDriver::keyUp(VK_CONTROL);
}

TEST_F(SensorInput, KeysAreIgnoredWhileTheViewpointMenuIsOpen)
{
  ZpWin32ControlPanel* panel = scene.view().view()->getPanel();
  panel->setPopupMenuOpen(true);
  ZsTestDriver::keyDown(VK_SHIFT);
  ZsTestDriver::keyDown('A');
  ZsTestDriver::keyUp('A');
  EXPECT_EQ(scene.events(), Events{});
  // The menu has to close before Shift comes up, or the release would be ignored like the keys
  // above.
  panel->setPopupMenuOpen(false);
  // Shift's state was never taken while the menu had the keys, so nothing changed.
  ZsTestDriver::keyUp(VK_SHIFT);
  EXPECT_EQ(scene.events(), (Events{"keyboardKey 16", "keyPressed FALSE"}));
}

TEST_F(SensorInput, ANewSizeIsTheExtentAndTheWheelIsNothing)
{
  // One wheel notch. The list below has a single entry, so any line caused by the wheel would fail
  // the comparison.
  ZsTestDriver::wheel(120, 30, 30);
  ZsTestDriver::resizeWindow(scene.view().renderWindow(), 100, 80);
  EXPECT_EQ(scene.events(), (Events{"mouseExtent 100 80"}));
}

TEST_F(SensorInput, LeavingTheWindowGivesOneMorePositionWhenTheTimerFires)
{
  ZsTestDriver::pointerMove(50, 60);
  ZsTestDriver::pointerMove(400, 300);  // outside: the render window hears nothing
  EXPECT_EQ(scene.events(), (Events{"mousePosition 50 60"}));
  // 99 and then 1 make 100, the delay after which the outside position is reported. The later 500
  // shows that the timer fires once and does not repeat.
  scene.view().advance(99);
  EXPECT_EQ(scene.events(), (Events{"mousePosition 50 60"}));
  scene.view().advance(1);
  EXPECT_EQ(scene.events(), (Events{"mousePosition 50 60", "mousePosition 400 300"}));
  scene.view().advance(500);
  EXPECT_EQ(scene.events(), (Events{"mousePosition 50 60", "mousePosition 400 300"}));
}

// Many reports while frames are drawn: all arrive, in the order given. Under
// ThreadSanitizer this is also the check that nothing touches the scene from this thread.
TEST_F(SensorInput, ABurstWhileFramesAreDrawnArrivesCompleteAndInOrder)
{
  ZpWin32View* view = scene.view().view();
  const uint64_t framesBefore = view->getFramesPresented();
  Events expected;
  for (int i = 0; i < 60; ++i) {
    // Over the 60 rounds x runs from 5 to 64 and y stays within 5 to 104, while the key wraps to
    // 'A' again at i = 26.
    const int x = 5 + i % 100;
    const int y = 5 + (i * 7) % 100;
    const int key = 'A' + i % 26;
    ZsTestDriver::pointerMove(x, y);
    ZsTestDriver::click(i % 3, x, y);
    ZsTestDriver::keyDown(key);
    ZsTestDriver::keyUp(key);
    // Buttons take turns, so those clicked in earlier rounds still read 2: round 0 starts at 0 0
    // 0, round 1 at 2 0 0, round 2 at 2 2 0 and later ones at 2 2 2.
    int32_t entries[3] = {0, 0, 0};
    for (int b = 0; b <= 2 && b < i; ++b) entries[b] = 2;
    const std::string position = "mousePosition " + std::to_string(x) + " " + std::to_string(y);
    auto buttons = [&entries] {
      return "mouseButtons " + std::to_string(entries[0]) + " " + std::to_string(entries[1]) + " " +
             std::to_string(entries[2]);
    };
    // The move gives a position alone; the press and the release each give a position and the
    // buttons. With four key lines that makes nine a round. In round 4 the buttons read 2 1 2,
    // then 2 2 2.
    expected.push_back(position);
    entries[i % 3] = 1;
    expected.push_back(position);
    expected.push_back(buttons());
    entries[i % 3] = 2;
    expected.push_back(position);
    expected.push_back(buttons());
    const std::string code = std::to_string(key);
    expected.insert(expected.end(), {"keyboardKey " + code, "keyPressed TRUE", "keyboardKey " + code,
                                     "keyPressed FALSE"});
    if (i % 4 == 0) {
      view->invalidate();
      ZsTestDriver::pumpUntilIdle();
    }
  }
  EXPECT_EQ(scene.events(), expected);
  // Fifteen rounds ask for a redraw, but six new frames are enough to pass.
  EXPECT_GT(view->getFramesPresented(), framesBefore + 5) << "frames were drawn meanwhile";
  EXPECT_TRUE(scene.navigator()->allOnWorker());
}

// The world's own input sensors and navigator, routed as the manager routes its own, hear
// nothing of the input; the manager's navigator hears it all.
TEST_F(SensorInput, AWorldsOwnInputSensorsNeverChange)
{
  ASSERT_TRUE(scene.loadWorld(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/input.wrl"));
  scene.navigator()->clear();
  const char* sensors[] = {"Pointer", "Keys", "Stick"};
  auto snapshot = [&] {
    std::string text;
    // ASSERT macros need a function returning void, which this inner lambda is and snapshot is
    // not. A failure leaves only the inner lambda, and snapshot then returns the text gathered so
    // far.
    scene.view().onWorker([&] {
      for (const char* name : sensors) {
        ZpNode* node = scene.manager()->getNode(VbString(name));
        ASSERT_NE(node, nullptr) << name;
        text += name + std::string(":\n") + sensortest::eventOutsOf(node);
      }
      ZpNode* shapes = scene.manager()->getNode(VbString("Shapes"));
      ASSERT_NE(shapes, nullptr);
      const unsigned short choice = shapes->getNodeData()->getFieldIndex(VbString("whichChoice"), 0, 0);
      text += "whichChoice " + viewtest::valueText(shapes, static_cast<short>(choice));
    });
    return text;
  };
  const std::string before = snapshot();
  // Shows that the snapshot really holds sensor fields; two empty texts would also compare equal
  // below.
  EXPECT_NE(before.find("isActive FALSE"), std::string::npos) << before;

  ZsTestDriver::pointerMove(30, 40);
  ZsTestDriver::click(0, 30, 40);
  ZsTestDriver::keyDown('1');
  ZsTestDriver::keyUp('1');
  ZsTestDriver::resizeWindow(scene.view().renderWindow(), 120, 90);
  // One line for the move, four for the click, two each for key down and key up, and one for the
  // new size.
  EXPECT_EQ(scene.events().size(), 10u) << "the manager's navigator heard the input";
  EXPECT_EQ(snapshot(), before);
  viewtest::InputRecorder* worldNavigator = nullptr;
  scene.view().onWorker([&] {
    // The cast gives null if the world's Navigator is missing or is not an InputRecorder, which
    // the assertion below catches before events() is called.
    worldNavigator = dynamic_cast<viewtest::InputRecorder*>(scene.manager()->getNode(VbString("Navigator")));
  });
  ASSERT_NE(worldNavigator, nullptr);
  EXPECT_EQ(worldNavigator->events(), Events{});
}

}  // namespace
