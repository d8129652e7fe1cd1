/*
 * Exercises Viewpoints from the set_bind event to the final camera pose. A routed request sends
 * isBound and bindTime inside the cascade, and the navigation controller hears of the new
 * Viewpoint afterwards; the next frame then places the camera. The initial binding goes through a
 * callback, so its events come later but still before the controller is told. The last tests put a
 * transform above the Viewpoint and check that the camera takes the composed pose and follows when
 * the transform moves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VbArray.h"
#include "ZpBindingStackMgr.h"
#include "ZpCamera.h"
#include "ZpNavController.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpViewpoint.h"
#include "ZpWin32View.h"
#include "ZptMatrix.h"
#include "support/BindingScene.h"

// Viewpoints in a scene with an empty world and a view: their events, what the navigation
// controller hears and where the camera goes.
namespace {

using Events = std::vector<std::string>;

// A jumps and B does not, and their poses are far apart, so the camera's position tells which of
// the two placed it. Neither is active at first: a test activates what it needs.
class ViewpointTest : public ::testing::Test {
protected:
  void SetUp() override {
    scene.manager()->replaceWorld(nullptr, 0);
    scene.settle();
    nav = scene.manager()->getNavController();
    a = viewpoint("1 2 3", "0 1 0 0.5", true);
    b = viewpoint("-4 0 6", "1 0 0 -0.3", false);
    send = scene.sender();
    seen = scene.recorder();
    ASSERT_EQ(routetest::route(send, "bindA", a, "set_bind"), 1u);
    ASSERT_EQ(routetest::route(send, "bindB", b, "set_bind"), 1u);
    ASSERT_EQ(routetest::route(a, "isBound", seen, "a"), 1u);
    ASSERT_EQ(routetest::route(a, "bindTime", seen, "timeA"), 1u);
    ASSERT_EQ(routetest::route(b, "isBound", seen, "b"), 1u);
  }

  // The fields are given as VRML text on the worker, before the node is activated, so its first
  // binding already finds them.
  ZpViewpoint* viewpoint(char const* position, char const* orientation, bool jump) {
    auto* node = static_cast<ZpViewpoint*>(scene.make("Viewpoint"));
    scene.onWorker([&] {
      nodetest::give(node, "position", position);
      nodetest::give(node, "orientation", orientation);
      nodetest::give(node, "jump", jump ? "TRUE" : "FALSE");
    });
    return node;
  }

  // Written with std::to_string so that it matches the text the recorder makes of a time event.
  std::string timeText(VbTime const& time) { return std::to_string(time.getValue()); }

  // Compares with a tolerance of 1e-4, since composed poses pass through several float
  // multiplications. The text in what names the step that failed.
  void expectCameraAt(ZptVec3f const& position, ZptRotation const& orientation, char const* what) {
    ZpCamera* const camera = scene.camera();
    ASSERT_NE(camera, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(camera->getPosition()[i], position[i], 1e-4) << what << " axis " << i;
    EXPECT_TRUE(camera->getOrientation().equals(orientation, 1e-4)) << what;
  }

  bindtest::BindingScene scene;
  ZpNavController* nav = nullptr;
  ZpViewpoint* a = nullptr;
  ZpViewpoint* b = nullptr;
  bindtest::Sender* send = nullptr;
  bindtest::Recorder* seen = nullptr;
};

TEST_F(ViewpointTest, RoutedSetBindSendsIsBoundAndBindTimeInsideTheCascadeAndTellsTheControllerAfter) {
  scene.activate(a);
  VbTime eventTime;
  ZpNode* currentInside = nullptr;
  scene.cascade([&] {
    // Read inside the same cascade that sends the request, because bindTime must equal the time of
    // the event that caused the binding.
    eventTime = *scene.manager()->getEventTime();
    send->send("bindA", true);
    // Taken after the request but before the cascade ends: the recorder has its two events by
    // then, while the controller still has another Viewpoint.
    currentInside = nav->getCurrentViewpoint();
  });
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeA " + timeText(eventTime)}));
  EXPECT_NE(currentInside, a);
  EXPECT_EQ(nav->getCurrentViewpoint(), a);
  EXPECT_EQ(a->getKidType(), 4u);
}

TEST_F(ViewpointTest, TheInitialBindingSendsFromItsCallbackBeforeTheControllerHears) {
  scene.activate(a);
  scene.activate(b);
  std::vector<bool> controllerKnew;
  // Runs as each event arrives and notes whether the controller already has A. Two FALSE entries
  // show that both events went out before it was told.
  seen->onEvent = [&](std::string const&) { controllerKnew.push_back(nav->getCurrentViewpoint() == a); };
  VbTime eventTime;
  scene.onWorker([&] { eventTime = *scene.manager()->getEventTime(); });
  scene.bindInitially({a, b});
  ASSERT_EQ(seen->events.size(), 2u);
  EXPECT_EQ(seen->events[0], "after: a TRUE");
  // Just the start of the text is compared, since the callback's time is not known to the test
  // beforehand.
  EXPECT_EQ(seen->events[1].rfind("after: timeA ", 0), 0u) << seen->events[1];
  EXPECT_EQ(controllerKnew, (std::vector<bool>{false, false}));
  EXPECT_EQ(nav->getCurrentViewpoint(), a);
  EXPECT_EQ(b->getKidType(), 0u);
}

// The position event still writes its field, but the bind request sends nothing and leaves the
// bound bit and the stack alone.
TEST_F(ViewpointTest, OutsideTheGraphEventsChangeFieldsButNeverBind) {
  ASSERT_EQ(routetest::route(send, "position", a, "set_position"), 1u);
  scene.cascade([&] {
    send->send("position", ZptVec3f(7.0f, 8.0f, 9.0f));
    send->send("bindA", true);
  });
  EXPECT_EQ(scene.read<ZptVec3f>(a, "position"), ZptVec3f(7.0f, 8.0f, 9.0f));
  EXPECT_EQ(seen->events, Events{});
  EXPECT_FALSE(a->isBoundBit());
  EXPECT_NE(scene.stacks()->getTop(ZpBindingStackMgr::kViewpoint), a);
}

TEST_F(ViewpointTest, LeavingAndReenteringTheGraphUpdatesTheControllerEachTime) {
  // Looks in the controller's list of active Viewpoints, which follows activation and not binding:
  // A is never bound in this test.
  auto listed = [&] {
    std::vector<ZpNode*> const& active = nav->getActiveViewpoints();
    return std::find(active.begin(), active.end(), a) != active.end();
  };
  scene.activate(a);
  EXPECT_TRUE(listed());
  scene.activate(a, false);
  EXPECT_FALSE(listed());
  scene.activate(a);
  EXPECT_TRUE(listed());
}

TEST_F(ViewpointTest, TheFirstViewpointPlacesTheCameraAndALaterOneWithoutJumpLeavesIt) {
  // Draws once before A exists for the controller, so the camera starts from the default Viewpoint
  // at 0 0 10 and a later move can be told from it.
  scene.frame();
  expectCameraAt(ZptVec3f(0, 0, 10), ZptRotation(0, 0, 1, 0), "default viewpoint");
  scene.activate(a);
  scene.activate(b);
  scene.bindInitially({a, b});
  scene.frame();
  expectCameraAt(ZptVec3f(1, 2, 3), ZptRotation(0, 1, 0, 0.5f), "first viewpoint");
  // B becomes the controller's current Viewpoint, but with jump FALSE the camera stays at A's pose
  // of 1 2 3 instead of going to -4 0 6.
  scene.cascade([&] { send->send("bindB", true); });
  scene.frame();
  expectCameraAt(ZptVec3f(1, 2, 3), ZptRotation(0, 1, 0, 0.5f), "jump FALSE");
  EXPECT_EQ(nav->getCurrentViewpoint(), b);
}

TEST_F(ViewpointTest, TheCameraTakesTheParentTransformAndRidesAlongWhenItMoves) {
  ZptMatrix parent;
  // A quarter turn about y, then a shift. A's position 1 2 3 turns to about 3 2 -1 and ends near
  // 13 2 -6.
  parent.setTransform(ZptVec3f(10, 0, -5), ZptRotation(0, 1, 0, 1.5708f), ZptVec3f(1, 1, 1));
  // What a Transform above the Viewpoint does in the pre-render pass.
  auto report = [&](ZptMatrix const& matrix, bool changed) {
    scene.onWorker([&] {
      ZpRenderer* const renderer = scene.view()->getRenderer();
      // The matrix and the change flag are what the Viewpoint reads from the renderer during its
      // pass. Both are put back afterwards, so the frames drawn between reports do not see them.
      renderer->pushMatrixNoLoad(matrix);
      renderer->transformChanged = changed ? 1 : 0;
      a->preRenderTraverse(renderer, 175);
      renderer->transformChanged = 0;
      renderer->popMatrixNoLoad();
    });
  };
  scene.activate(a);
  scene.bindInitially({a});
  // Reported as unchanged, yet the camera must take this pose, because A has just been bound and
  // not yet been placed.
  report(parent, false);
  scene.frame();
  // The child's rotation stands to the left of the parent's, so the Viewpoint's own turn is
  // applied first and the parent's after it.
  expectCameraAt(parent.multVecMatrix(ZptVec3f(1, 2, 3)), ZptRotation(0, 1, 0, 0.5f) * ZptRotation(0, 1, 0, 1.5708f),
                 "composed pose");

  ZptMatrix moved;
  moved.setTransform(ZptVec3f(12, 1, -5), ZptRotation(0, 1, 0, 1.5708f), ZptVec3f(1, 1, 1));
  // Navigation runs once per scene time: each frame comes later.
  report(moved, true);
  scene.advance(10);
  scene.frame();
  expectCameraAt(moved.multVecMatrix(ZptVec3f(1, 2, 3)), ZptRotation(0, 1, 0, 0.5f) * ZptRotation(0, 1, 0, 1.5708f),
                 "after the parent moved");
  // No change reported: the Viewpoint stays quiet.
  report(moved, false);
  scene.advance(10);
  scene.frame();
  expectCameraAt(moved.multVecMatrix(ZptVec3f(1, 2, 3)), ZptRotation(0, 1, 0, 0.5f) * ZptRotation(0, 1, 0, 1.5708f),
                 "still");
}

// A world whose Viewpoint sits in a turned and moved Transform: the camera takes the
// composed pose and moves with the Transform.
TEST(ViewpointWorld, TheCameraTakesTheComposedPoseAndRidesWithTheTransform) {
  // Repeats the ride-along check with a parsed world, where a real Transform does the reporting
  // that the lambda in the test above imitates.
  bindtest::BindingScene scene;
  ZpNode* parent = nullptr;
  scene.onWorker([&] {
    VbArray<ZpNode*>* const nodes = scene.manager()->createVrmlFromString(VbString(
        "DEF Parent Transform { translation 6 0 0 rotation 0 1 0 1.5708\n"
        "  children Viewpoint { position 0 0.5 2 orientation 1 0 0 -0.2 } }"));
    ASSERT_NE(nodes, nullptr);
    ASSERT_EQ(nodes->getLength(), 1);
    parent = (*nodes)[0];
    // The world holds the Transform from here on. The reference that came with the parsed array is
    // then dropped and the array deleted, while parent stays usable for the route below.
    scene.manager()->replaceWorld(nodes->getData(), nodes->getLength());
    parent->unref();
    delete nodes;
  });
  scene.settle();
  scene.frame();
  // The same quarter turn is used for both checks and the translation alone differs. The
  // Viewpoint's 0 0.5 2 turns to about 2 0.5 0, so the camera is expected near 8 0.5 0 at load and
  // near 10 1.5 -2 after the move.
  auto expectAt = [&](ZptVec3f const& translation, char const* what) {
    ZptMatrix matrix;
    matrix.setTransform(translation, ZptRotation(0, 1, 0, 1.5708f), ZptVec3f(1, 1, 1));
    ZptVec3f const position = matrix.multVecMatrix(ZptVec3f(0.0f, 0.5f, 2.0f));
    ZpCamera* const camera = scene.camera();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(camera->getPosition()[i], position[i], 1e-4) << what << " axis " << i;
    EXPECT_TRUE(camera->getOrientation().equals(ZptRotation(1, 0, 0, -0.2f) * ZptRotation(0, 1, 0, 1.5708f), 1e-4))
        << what;
  };
  expectAt(ZptVec3f(6, 0, 0), "bound at load");

  bindtest::Sender* const send = scene.sender();
  // The route goes to the Transform and not to the Viewpoint, so the camera can learn of the move
  // only through the pre-render pass of the next frame.
  ASSERT_EQ(routetest::route(send, "position", parent, "set_translation"), 1u);
  scene.cascade([&] { send->send("position", ZptVec3f(8.0f, 1.0f, -2.0f)); });
  scene.frame();
  expectAt(ZptVec3f(8, 1, -2), "after the Transform moved");
}

}  // namespace
