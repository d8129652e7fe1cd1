/*
 * Checks how ZpUserNavigator turns input and time into state: keys and buttons into a minor mode,
 * frame times into tick intervals, gravity into a fall, joystick axes into movement. The input
 * tests use the scene's own navigator and reach it through the input manager, window messages or a
 * node field. The timing and gravity tests create a separate node on the worker, so that no drawn
 * frame adds a tick between their steps. They hold that node by hand, with ref after creation and
 * unref at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpInputManager.h"
#include "ZpNavController.h"
#include "ZpSceneManager.h"
#include "ZpUserNavigator.h"
#include "ZsTestDriver.h"
#include "ZsWin32Types.h"
#include "support/NavScene.h"

// The UserNavigator node: modes from modifiers and buttons, the frame time and gravity.
namespace {

using navigationtest::NavScene;
using U = ZpUserNavigator;

constexpr char const* kWorld = "#VRML V2.0 utf8\nNavigationInfo { type [\"FLY\" \"EXAMINE\"] }\n"
                               "Viewpoint { description \"A\" }\n";

class UserNavigatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scene.load(kWorld));
    navigator = scene.navigator();
    ASSERT_NE(navigator, nullptr);
  }

  // Modifiers (ALT, CTRL, SHIFT) and buttons as the window reports them, through the
  // input manager's sensors and their routes.
  void input(std::vector<int32_t> const& modifiers, std::vector<int32_t> const& buttons) {
    scene.onWorker([&] {
      ZpInputManager* input = scene.manager()->getInputManager();
      // The 3 is the length of both arrays, so callers must pass at least three values in each
      // vector.
      input->modifiersEvent(modifiers.data(), 3);
      input->mouseButtonEvent(ZptVec2f(10, 10), buttons.data(), 3);
    });
  }

  NavScene scene;
  ZpUserNavigator* navigator = nullptr;
};

TEST_F(UserNavigatorTest, ModifiersAndButtonsChooseTheMinorMode) {
  // With mouse at 1, CTRL and ALT trade places: CTRL gives TILT at 0 and PAN at 1. The rows use
  // mButton 2 for a middle button that tilts and 0 for one that leaves the mode alone. SHIFT stays
  // up throughout.
  struct Case {
    char const* what;
    int32_t major;
    int32_t mouse;
    int32_t mButton;
    std::vector<int32_t> modifiers;
    std::vector<int32_t> buttons;
    int32_t minor;
  };
  std::vector<Case> const cases = {
      {"nothing held", U::GO, 0, 2, {0, 0, 0}, {0, 0, 0}, U::WALK},
      {"CTRL", U::GO, 0, 2, {0, 1, 0}, {0, 0, 0}, U::TILT},
      {"ALT", U::GO, 0, 2, {1, 0, 0}, {0, 0, 0}, U::PAN},
      {"CTRL reversed", U::GO, 1, 2, {0, 1, 0}, {0, 0, 0}, U::PAN},
      {"ALT reversed", U::GO, 1, 2, {1, 0, 0}, {0, 0, 0}, U::TILT},
      {"both: slide wins", U::GO, 0, 2, {1, 1, 0}, {0, 0, 0}, U::PAN},
      {"both reversed: slide wins", U::GO, 1, 2, {1, 1, 0}, {0, 0, 0}, U::PAN},
      {"middle button TILT", U::GO, 0, 2, {0, 0, 0}, {0, 1, 0}, U::TILT},
      {"middle button SEEK keeps the mode", U::GO, 0, 0, {0, 0, 0}, {0, 1, 0}, U::WALK},
      {"right button SLIDE", U::GO, 0, 2, {0, 0, 0}, {0, 0, 1}, U::PAN},
      {"left button", U::GO, 0, 2, {0, 0, 0}, {1, 0, 0}, U::WALK},
      {"EXAMINE CTRL", U::EXAMINE, 0, 2, {0, 1, 0}, {0, 0, 0}, U::ZOOM},
      {"EXAMINE ALT", U::EXAMINE, 0, 2, {1, 0, 0}, {0, 0, 0}, U::EXPAN},
      {"EXAMINE right button", U::EXAMINE, 0, 2, {0, 0, 0}, {0, 0, 1}, U::EXPAN},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    scene.onWorker([&] {
      U::Prefs prefs;
      prefs.mouse = c.mouse;
      prefs.mButton = c.mButton;
      navigator->setPrefs(prefs);
      // Each row starts from fresh preferences and the base mode of its major mode, so the result
      // cannot come from the row before.
      navigator->initializeNavModeState(c.major, c.major == U::GO ? U::WALK : U::ROTATE);
    });
    input(c.modifiers, c.buttons);
    // Keys and buttons may change the minor mode only; the major mode has to survive them.
    EXPECT_EQ(navigator->getMajorMode(), c.major);
    EXPECT_EQ(navigator->getMinorMode(), c.minor);
    // Releases everything, so that the next row's input starts from nothing held.
    input({0, 0, 0}, {0, 0, 0});
  }
}

TEST_F(UserNavigatorTest, WindowMessagesReachTheNavigatorOnTheTransactionThread) {
  ZsTestDriver::keyDown(VK_CONTROL);
  // The message is handled on another thread, so the scene has to settle before the navigator's
  // state is read.
  scene.view().settle();
  EXPECT_TRUE(navigator->isCtrlDown());
  EXPECT_EQ(navigator->getMinorMode(), U::TILT);
  ZsTestDriver::keyUp(VK_CONTROL);
  scene.view().settle();
  EXPECT_EQ(navigator->getMinorMode(), U::WALK);

  ZsTestDriver::resizeWindow(scene.view().renderWindow(), 100, 80);
  scene.view().settle();
  EXPECT_EQ(navigator->getExtentWidth(), 100);
  EXPECT_EQ(navigator->getExtentHeight(), 80);
}

TEST_F(UserNavigatorTest, FrameTimeTable) {
  // The table runs on a navigator of its own, outside any frame.
  scene.onWorker([&] {
    ZpNode* made = scene.manager()->createNode("UserNavigator");
    auto* own = dynamic_cast<ZpUserNavigator*>(made);
    ASSERT_NE(own, nullptr);
    made->ref();
    struct Step {
      char const* what;
      double now;
      double interval;
    };
    // With no earlier time the interval is 0.1. After that it is the difference, 50.04 - 50.0 =
    // 0.04, except that no difference gives 0.01, so the interval is not zero, while a jump of
    // 1950 or a step back gives 0.1. The time that went backwards still becomes the new base:
    // 1000.5 - 1000.0 = 0.5.
    std::vector<Step> const steps = {
        {"first frame", 50.0, 0.1},         {"next", 50.04, 0.04},       {"same time", 50.04, 0.01},
        {"above 1000", 2000.0, 0.1},        {"backwards", 1000.0, 0.1},  {"ordinary", 1000.5, 0.5},
    };
    for (Step const& step : steps) {
      own->updateFrameTime(step.now);
      EXPECT_NEAR(own->getLastTickInterval(), step.interval, 1e-9) << step.what;
    }
    // Entering GO restarts: the next interval counts as 0.1 s whatever passed.
    own->initializeNavModeState(U::GO, U::WALK);
    // The last time was 1000.5, so without the restart the interval would be 9.5.
    own->updateFrameTime(1010.0);
    EXPECT_NEAR(own->getLastTickInterval(), 0.1, 1e-9) << "restart";
    own->updateFrameTime(1010.25);
    EXPECT_NEAR(own->getLastTickInterval(), 0.25, 1e-9) << "after restart";
    made->unref();
  });
}

TEST_F(UserNavigatorTest, GravityGrowsBy19_6PerSecondAndIntegratesAtMostOneSecond) {
  scene.onWorker([&] {
    ZpNode* made = scene.manager()->createNode("UserNavigator");
    auto* own = dynamic_cast<ZpUserNavigator*>(made);
    ASSERT_NE(own, nullptr);
    made->ref();
    own->initializeNavModeState(U::GO, U::WALK);
    own->setGravity(true);
    // This first tick only sets the base time. Gravity is not applied for it, so its 0.1 s adds no
    // speed.
    own->updateFrameTime(10.0);
    ZptVec3f end;
    bool applied = false;
    // Two ticks of 0.5 s raise the speed to 9.8 and then 19.6. Each call starts again from y = 5
    // and falls by the speed already raised for that tick, so the last end is 5 - 0.5 * 19.6 =
    // -4.8.
    for (double now : {10.5, 11.0}) {
      own->updateFrameTime(now);
      own->applyGravity(ZptVec3f(0, 5, 0), applied, end);
    }
    EXPECT_TRUE(applied);
    EXPECT_NEAR(own->getGravityVelocity(), 19.6f, 1e-4);
    EXPECT_NEAR(end[1], 5.0f - 0.5f * 19.6f, 1e-4);
    // A 3 s pause integrates 1 s.
    own->updateFrameTime(14.0);
    // The speed rises by 19.6 rather than 58.8, and the fall is 39.2 * 1 s, which ends at -34.2.
    own->applyGravity(ZptVec3f(0, 5, 0), applied, end);
    EXPECT_NEAR(own->getGravityVelocity(), 39.2f, 1e-4);
    EXPECT_NEAR(end[1], 5.0f - 39.2f, 1e-4);
    // Landing resets it; off, or outside GO, nothing falls.
    own->setOverTerrainState(true, true);
    EXPECT_EQ(own->getGravityVelocity(), 0.0f);
    own->setGravity(false);
    own->applyGravity(ZptVec3f(0, 5, 0), applied, end);
    // The flag was true from the calls before, so false shows that applyGravity writes it even
    // when nothing falls.
    EXPECT_FALSE(applied);
    own->setGravity(true);
    own->initializeNavModeState(U::EXAMINE, U::ROTATE);
    own->applyGravity(ZptVec3f(0, 5, 0), applied, end);
    EXPECT_FALSE(applied);
    // The pause step left y at -34.2, so 5 shows that the start position is written to end when
    // gravity is not applied.
    EXPECT_EQ(end[1], 5.0f);
    made->unref();
  });
}

TEST_F(UserNavigatorTest, JoystickAxesSetTheNavigationState) {
  scene.onWorker([&] {
    ZpNodeData* data = navigator->getNodeData();
    unsigned short const position = data->getFieldIndex(VbString("joystickPosition"), 0, 0);
    static_cast<SField<ZptVec3f>*>(data->getField(position))->setLocalValue(ZptVec3f(5000, 10000, -2000));
    // The value has to be in the field before this call, which names the changed field by its
    // index.
    navigator->eventInChanged(static_cast<short>(position));
    // Ten thousand is full deflection. The y axis drives move and the x axis slide, both with the
    // sign turned: 10000 gives -1 and 5000 gives -0.5. The z axis keeps its sign, so -2000 gives
    // -0.2.
    EXPECT_FLOAT_EQ(navigator->state().move, -1.0f);
    EXPECT_FLOAT_EQ(navigator->state().slide, -0.5f);
    EXPECT_FLOAT_EQ(navigator->state().floating, -0.2f);
    navigator->clearNavigationState();
  });
}

}  // namespace
