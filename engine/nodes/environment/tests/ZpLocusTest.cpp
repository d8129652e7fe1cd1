/*
 * Checks how CameraLocus and AvatarLocus nodes differ from other bindable nodes when events reach
 * them. Events go from the sender over routes into a locus, and the results are read from the
 * camera, the binding stacks and the recorder. A bound CameraLocus moves the camera while the
 * cascade is still running, and set_bind TRUE binds neither kind. A test that needs a bound locus
 * therefore uses the initial binding or the default already on the stack.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpAvatarLocus.h"
#include "ZpBindingStackMgr.h"
#include "ZpCamera.h"
#include "ZpCameraLocus.h"
#include "ZpSceneManager.h"
#include "support/BindingScene.h"

namespace {

using Events = std::vector<std::string>;

class LocusTest : public ::testing::Test {
protected:
  // Starts from an empty world, so that the default loci are the bound ones when a test begins.
  void SetUp() override {
    scene.manager()->replaceWorld(nullptr, 0);
    scene.settle();
    send = scene.sender();
    seen = scene.recorder();
  }

  bindtest::BindingScene scene;
  bindtest::Sender* send = nullptr;
  bindtest::Recorder* seen = nullptr;
};

TEST_F(LocusTest, TheBoundCameraLocusMovesTheCameraAtOnceUntilItIsUnbound) {
  auto* locus = static_cast<ZpCameraLocus*>(scene.make("CameraLocus"));
  ASSERT_EQ(routetest::route(send, "position", locus, "set_position"), 1u);
  ASSERT_EQ(routetest::route(send, "orientation", locus, "set_orientation"), 1u);
  ASSERT_EQ(routetest::route(send, "bindA", locus, "set_bind"), 1u);
  scene.activate(locus);
  // Bound through the initial binding because a routed set_bind TRUE has no effect on a
  // CameraLocus, as the next test shows.
  scene.bindInitially({locus});
  scene.frame();
  ZpCamera* const camera = scene.camera();
  ASSERT_NE(camera, nullptr);

  // Filled inside the cascade and compared after it: reading the camera once the cascade had ended
  // could not tell an immediate move from a delayed one.
  ZptVec3f atOnce;
  ZptRotation turnedAtOnce;
  bool redrawAsked = false;
  scene.cascade([&] {
    send->send("position", ZptVec3f(3.0f, -1.0f, 4.0f));
    send->send("orientation", ZptRotation(0.0f, 1.0f, 0.0f, 0.25f));
    atOnce = camera->getPosition();
    turnedAtOnce = camera->getOrientation();
    redrawAsked = scene.manager()->isRedrawPending();
  });
  EXPECT_EQ(atOnce, ZptVec3f(3.0f, -1.0f, 4.0f));
  EXPECT_EQ(turnedAtOnce, ZptRotation(0.0f, 1.0f, 0.0f, 0.25f));
  EXPECT_TRUE(redrawAsked) << "a still world must show the move";

  // set_bind FALSE does work on a bound CameraLocus, although TRUE does not bind one. The frame
  // lets the camera settle before its position is noted.
  scene.cascade([&] { send->send("bindA", false); });
  scene.frame();
  ZptVec3f const left = camera->getPosition();
  // Far from the position noted above, so a camera still following the unbound locus would show.
  scene.cascade([&] { send->send("position", ZptVec3f(-9.0f, 9.0f, 9.0f)); });
  EXPECT_EQ(camera->getPosition(), left);
  EXPECT_NE(scene.stacks()->getTop(ZpBindingStackMgr::kCameraLocus), locus);
}

TEST_F(LocusTest, SetBindTrueToAnUnboundCameraLocusDoesNothing) {
  auto* locus = static_cast<ZpCameraLocus*>(scene.make("CameraLocus"));
  scene.activate(locus);
  ASSERT_EQ(routetest::route(send, "bindA", locus, "set_bind"), 1u);
  ASSERT_EQ(routetest::route(locus, "isBound", seen, "a"), 1u);
  scene.cascade([&] { send->send("bindA", true); });
  EXPECT_EQ(seen->events, Events{});
  EXPECT_NE(scene.stacks()->getTop(ZpBindingStackMgr::kCameraLocus), locus);
}

TEST_F(LocusTest, FieldOfViewZeroGivesTheCamerasDefaultWithItsAspectKept) {
  // The default locus is used because it is bound from the start, so its field changes reach the
  // camera without any binding step.
  auto* locus = static_cast<ZpCameraLocus*>(scene.stacks()->getTop(ZpBindingStackMgr::kCameraLocus));
  ASSERT_NE(locus, nullptr);
  ASSERT_EQ(routetest::route(send, "fieldOfView", locus, "set_fieldOfView"), 1u);
  ZpCamera* const camera = scene.camera();
  float const aspect = camera->getAspect();
  scene.cascade([&] { send->send("fieldOfView", 0.3f); });
  // Noted so that the check below can tell a real return to the default from a field of view that
  // 0 left as it was.
  float const narrow = camera->getVerticalHalfAngle();
  scene.cascade([&] { send->send("fieldOfView", 0.0f); });
  // A separate camera given the default angle and the same aspect supplies the expected half
  // angles, so the test does not repeat the formula that relates them.
  ZpCamera expected;
  expected.setFieldOfView(ZpCamera::kDefaultFieldOfView, aspect);
  EXPECT_NE(camera->getVerticalHalfAngle(), narrow);
  EXPECT_FLOAT_EQ(camera->getVerticalHalfAngle(), expected.getVerticalHalfAngle());
  EXPECT_FLOAT_EQ(camera->getHorizontalHalfAngle(), expected.getHorizontalHalfAngle());
  EXPECT_EQ(camera->getAspect(), aspect);
}

// The request comes from an active node and still sends no isBound and leaves the default on top.
// The kid types confirm it: 0 for the node that asked, 4 for the default that stays bound.
TEST_F(LocusTest, SetBindTrueToAnAvatarLocusChangesNothing) {
  auto* locus = static_cast<ZpAvatarLocus*>(scene.make("AvatarLocus"));
  scene.activate(locus);
  ASSERT_EQ(routetest::route(send, "bindA", locus, "set_bind"), 1u);
  ASSERT_EQ(routetest::route(locus, "isBound", seen, "a"), 1u);
  ZpBindableNode* const before = scene.stacks()->getTop(ZpBindingStackMgr::kAvatarLocus);
  scene.cascade([&] { send->send("bindA", true); });
  EXPECT_EQ(seen->events, Events{});
  EXPECT_EQ(scene.stacks()->getTop(ZpBindingStackMgr::kAvatarLocus), before);
  EXPECT_EQ(locus->getKidType(), 0u);
  EXPECT_EQ(before->getKidType(), 4u) << "the bound default";
}

}  // namespace
