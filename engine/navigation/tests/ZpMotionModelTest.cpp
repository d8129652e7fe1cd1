/*
 * Checks how a navigation state becomes a camera pose over one frame, and how far a scene's own
 * frames then carry the camera. The fixture drives a navigator of its own with a hand-kept clock:
 * a step advances the time, sets state values, applies them to a given start pose and clears them
 * again. Changes to that navigator go through the scene's worker, while results are compared on
 * the test thread. The speed test at the end uses the scene's own navigator instead, whose state
 * stays set from frame to frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ZpNavController.h"
#include "ZpSceneManager.h"
#include "ZpUserNavigator.h"
#include "support/NavScene.h"

// One frame of the user's motion: the navigation state turned into a pose.
namespace {

using navigationtest::NavScene;
using navigationtest::sameRotation;
using navigationtest::sameVector;
using U = ZpUserNavigator;

constexpr float kPiTenth = 0.31415927f;
ZptVec3f const kX(1, 0, 0);
ZptVec3f const kY(0, 1, 0);
ZptVec3f const kZ(0, 0, 1);

class MotionModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scene.load("#VRML V2.0 utf8\nNavigationInfo { type \"FLY\" }\nViewpoint { description \"A\" }\n"
                           "Transform { translation 0 0 -5 children Shape { geometry Box { } } }\n"));
    scene.frameAfter(10);
    // A navigator of the test's own: the scene's frames never touch it.
    scene.onWorker([&] {
      // The node is held through made by this explicit reference until TearDown drops it on the
      // same worker; own is only a typed view of it and carries no reference.
      made = scene.manager()->createNode("UserNavigator");
      made->ref();
      own = dynamic_cast<U*>(made);
    });
    ASSERT_NE(own, nullptr);
  }
  void TearDown() override {
    scene.onWorker([&] { made->unref(); });
  }

  // Sets the state, runs one frame of interval seconds from (pos, rot) and clears it.
  void step(std::function<void(U::State&)> const& set, ZptVec3f const& pos, ZptRotation const& rot, double interval,
            ZptVec3f& outPos, ZptRotation& outRot) {
    // The clock moves before the state is applied, so the motion is scaled by this frame's
    // interval. Start and result may be the same variables, as in the straighten test.
    scene.onWorker([&] {
      clock += interval;
      own->updateFrameTime(clock);
      set(own->state());
      bool moved = false;
      own->applyUserNavigation(pos, rot, moved, outPos, outRot);
      own->clearNavigationState();
    });
  }

  NavScene scene;
  ZpNode* made = nullptr;
  U* own = nullptr;
  // Seconds fed to own alone; the value only grows, by the interval of each step.
  double clock = 100.0;
};

TEST_F(MotionModelTest, OneFrameOfEachStateValue) {
  struct Case {
    char const* what;
    std::function<void(U::State&)> set;
    ZptVec3f pos;
    ZptRotation rot;
  };
  ZptVec3f const p(1, 2, 3);
  ZptRotation const r(0, 0, 1, 0);
  ZptRotation const turned(0, 1, 0, 0.7f);
  // One frame of 0.1 s: the time scale is 1, the NavigationInfo speed and factor 1.
  std::vector<Case> const cases = {
      {"move", [](U::State& s) { s.move = 1; }, p + ZptVec3f(0, 0, -0.3f), r},
      {"move turned", [](U::State& s) { s.move = 1; }, p + turned.multVec(ZptVec3f(0, 0, -0.3f)), turned},
      {"float", [](U::State& s) { s.floating = 1; }, p + ZptVec3f(0, -0.2f, 0), r},
      {"slide", [](U::State& s) { s.slide = -1; }, p + ZptVec3f(0.2f, 0, 0), r},
      {"tilt", [](U::State& s) { s.tilt = 1; }, p, ZptRotation(kX, 0.1f * kPiTenth)},
      {"turn", [](U::State& s) { s.turn = 1; }, p, ZptRotation(kY, 0.5f * kPiTenth)},
      {"bank", [](U::State& s) { s.bank = 1; }, p, ZptRotation(kZ, 0.2f * kPiTenth)},
      {"absolute turn", [](U::State& s) { s.turnAbs = 0.5f; }, p, ZptRotation(kY, 0.5f)},
      {"absolute tilt", [](U::State& s) { s.tiltAbs = 0.5f; }, p, ZptRotation(kX, 0.5f)},
      {"absolute tilt in the level band", [](U::State& s) { s.tiltAbs = 0.1f; }, p, ZptRotation(kY, 0.0f)},
      {"examine zoom", [](U::State& s) { s.exZoomV = 1; }, p + ZptVec3f(0, 0, -0.3f), r},
      {"examine float", [](U::State& s) { s.exFloatV = -1; }, p + ZptVec3f(0, 0.2f, 0), r},
      {"examine slide", [](U::State& s) { s.exSlideV = 1; }, p + ZptVec3f(-0.2f, 0, 0), r},
  };
  // One mode serves all cases: the examine values are applied too, although the navigator is in
  // WALK. Positive float and slide values go down and left, so slide -1 ends 0.2 to the right. An
  // absolute tilt of 0.5 is taken as it is, while 0.1 falls in the level band and ends at zero.
  scene.onWorker([&] { own->initializeNavModeState(U::GO, U::WALK); });
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ZptVec3f pos;
    ZptRotation rot;
    // The start rotation is picked by the label, so renaming that case would start it unturned and
    // its expected pose would no longer match.
    ZptRotation const start = std::string(c.what) == "move turned" ? turned : r;
    step(c.set, p, start, 0.1, pos, rot);
    EXPECT_TRUE(sameVector(pos, c.pos, 1e-5f));
    EXPECT_TRUE(sameRotation(rot, c.rot, 1e-5f));
  }
}

TEST_F(MotionModelTest, WalkingLookingDownWithGravityKeepsTheHeight) {
  scene.onWorker([&] {
    own->initializeNavModeState(U::GO, U::WALK);
    own->setGravity(true);
  });
  // Half a radian down. Following the view direction would lower the camera by 0.3 * sin(0.5),
  // about 0.14; with gravity on, only the horizontal 0.26 is left.
  ZptRotation const down(kX, -0.5f);
  ZptVec3f pos;
  ZptRotation rot;
  step([](U::State& s) { s.move = 1; }, ZptVec3f(0, 1.6f, 0), down, 0.1, pos, rot);
  EXPECT_FLOAT_EQ(pos[1], 1.6f);
  // The step is shorter: only its horizontal part remains.
  EXPECT_NEAR(pos[2], -0.3f * std::cos(0.5f), 1e-5);
}

TEST_F(MotionModelTest, AThrowTurnsTheSameAnglePerFrameAtAnyFrameRate) {
  scene.onWorker([&] {
    own->initializeNavModeState(U::EXAMINE, U::ROTATE);
    own->requestStartExamine();
  });
  ZptVec3f const start(0, 0, 10);
  ZptRotation const r(0, 0, 1, 0);
  // The expected 0.2 radians is the same for both intervals because a throw is not scaled by time:
  // ten frames a second turn 2 radians a second, sixty turn 12.
  for (double interval : {0.1, 1.0 / 60.0}) {
    SCOPED_TRACE(interval);
    ZptVec3f pos;
    ZptRotation rot;
    step([](U::State& s) { s.thTurnV = 1; }, start, r, interval, pos, rot);
    EXPECT_TRUE(sameRotation(rot, ZptRotation(kY, 0.2f), 1e-5f));
    // Orbiting keeps the distance to the centre.
    ZptVec3f const center = own->getExamineCenter();
    EXPECT_NEAR((pos - center).length(), (start - center).length(), 1e-4);
  }
}

TEST_F(MotionModelTest, StraightenInExamineKeepsTheDistanceToTheCentre) {
  scene.onWorker([&] {
    own->initializeNavModeState(U::EXAMINE, U::ROTATE);
    own->requestStartExamine();
  });
  ZptRotation const tilted = ZptRotation(kX, -0.4f) * ZptRotation(kY, 0.3f);
  ZptVec3f const start(2, 3, 8);
  ZptVec3f pos;
  ZptRotation rot;
  // A frame without input runs first in examine mode. The centre is read after it and before
  // straightening, so both distances are measured from the same point.
  step([](U::State&) {}, start, tilted, 0.1, pos, rot);
  ZptVec3f const center = own->getExamineCenter();
  scene.onWorker([&] { own->requestStraighten(); });
  step([](U::State&) {}, pos, rot, 0.1, pos, rot);
  EXPECT_TRUE(own->isAnimating());
  // This frame carries the animation past its end: the tilt of -0.4 is gone and the heading of 0.3
  // remains.
  step([](U::State&) {}, pos, rot, 0.75, pos, rot);
  EXPECT_FALSE(own->isAnimating());
  EXPECT_TRUE(sameRotation(rot, ZptRotation(kY, 0.3f), 1e-5f));
  EXPECT_NEAR((pos - center).length(), (start - center).length(), 1e-4);
}

TEST_F(MotionModelTest, UnrollLevelsARolledCamera) {
  scene.onWorker([&] { own->initializeNavModeState(U::GO, U::WALK); });
  ZptRotation const rolled = ZptRotation(kZ, 0.4f) * ZptRotation(kY, 0.9f);
  ZptRotation const level = U::getNonRolledRot(rolled);
  // A level camera's right axis has no height. That also holds upside down, hence the check of the
  // up axis.
  EXPECT_NEAR(level.multVec(kX)[1], 0.0f, 1e-5);
  EXPECT_GT(level.multVec(kY)[1], 0.0f);
  // The view direction is kept.
  EXPECT_TRUE(sameVector(U::viewDirection(level), U::viewDirection(rolled), 1e-5f));
  EXPECT_TRUE(sameRotation(U::getNonRolledRot(ZptRotation(kY, 0.9f)), ZptRotation(kY, 0.9f), 1e-6f));
}

// Where the camera ends, through the scene's own frames: the bound NavigationInfo's speed
// is metres a second of full forward motion.
TEST(MotionModelSpeed, ForwardForTwoSecondsMovesTwiceTheSpeed) {
  for (float const speed : {1.0f, 2.0f, 10.0f}) {
    SCOPED_TRACE(speed);
    NavScene scene;
    std::string const world = "#VRML V2.0 utf8\nNavigationInfo { type \"FLY\" speed " + std::to_string(speed) +
                              " }\nViewpoint { position 0 0 100 description \"A\" }\n";
    ASSERT_TRUE(scene.load(world));
    scene.frameAfter(100);
    ZptVec3f const start = scene.cameraPosition();
    // Full forward, as a held Up key gives once it has its momentum.
    scene.onWorker([&] { scene.navigator()->state().move = 1.0f / 3.0f; });
    for (int frame = 0; frame < 20; ++frame) scene.frameAfter(100);
    ZptVec3f const moved = scene.cameraPosition() - start;
    // Within one 0.1 s step of the motion.
    EXPECT_NEAR(-moved[2], 2.0f * speed, 0.1f * speed);
    EXPECT_NEAR(moved[0], 0.0f, 1e-3f);
    EXPECT_NEAR(moved[1], 0.0f, 1e-3f);
  }
}

}  // namespace
