/*
 * Runs small worlds frame by frame and checks where the camera stands after Viewpoints are bound.
 * A bind comes from a hash URL, a controller call such as a menu makes, or an event routed to
 * set_bind. A request waits until a frame serves it, and when the change is animated the following
 * frame starts the transition. The tests advance scene time by hand, in milliseconds, and read
 * pose, list and pending request between frames. Navigator state is changed on the scene's worker,
 * whereas list and switch calls are also made straight from the test thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VbArray.h"
#include "VbString.h"
#include "ZpNavController.h"
#include "ZpSceneManager.h"
#include "ZpUserNavigator.h"
#include "ZpViewpoint.h"
#include "support/NavScene.h"

// The controller's frame in a running scene: cuts and animated transitions between
// Viewpoints, the parent riding along, the viewpoint list and the external camera.
namespace {

using navigationtest::NavScene;
using navigationtest::sameRotation;
using navigationtest::sameVector;

// Front comes first and is therefore bound by the first frame. Side and Top look at the origin
// from +X and +Y. The described Viewpoints appear in the list in this order, as indexes 0 to 4, so
// adding one in between shifts the indexes used below. Driver is there to send events: button1 and
// button2 bind Side and Top, position moves the parent of Riding, and buttons shows Switched with
// 0 or hides it with -1.
constexpr char const* kWorld = R"(#VRML V2.0 utf8
NavigationInfo { type "FLY" }
DEF Front Viewpoint { position 0 0 10 description "Front" }
DEF Side Viewpoint { position 10 0 0 orientation 0 1 0 1.5708 fieldOfView 0.5 description "Side" }
DEF Top Viewpoint { position 0 10 0 orientation 1 0 0 -1.5708 description "Top" jump FALSE }
DEF Hidden Viewpoint { position 5 5 5 }
DEF Sw Switch { whichChoice 0 choice DEF Switched Viewpoint { position 0 0 20 description "Switched" } }
DEF Mover Transform { children DEF Riding Viewpoint { position 0 1 5 description "Riding" } }
DEF Driver SixDInputSensor { }
ROUTE Driver.button1 TO Side.set_bind
ROUTE Driver.button2 TO Top.set_bind
ROUTE Driver.position TO Mover.set_translation
ROUTE Driver.buttons TO Sw.set_whichChoice
)";

class NavControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scene.load(kWorld));
    nav = scene.nav();
    // This frame binds Front, so every test of the fixture starts at (0, 0, 10) with the camera on
    // a Viewpoint.
    scene.frameAfter(10);
  }

  // Gives null when the named node is not a Viewpoint.
  ZpViewpoint* vp(char const* name) { return dynamic_cast<ZpViewpoint*>(scene.named(name)); }

  void expectPose(ZptVec3f const& position, ZptRotation const& orientation, char const* what) {
    EXPECT_TRUE(sameVector(scene.cameraPosition(), position, 1e-4f)) << what;
    EXPECT_TRUE(sameRotation(scene.cameraOrientation(), orientation, 1e-4f)) << what;
  }

  // "#name" as the browser interface hears it.
  void loadHash(char const* name) {
    VbString url(name);
    // The local url is passed by address, which relies on onWorker returning only after the work
    // is done.
    scene.onWorker([&] { scene.manager()->loadURL(&url, 1, nullptr, 0, 0); });
  }

  // The frame that serves a request, the one that starts its transition and the one at
  // its end.
  void finishTransition() {
    scene.frameAfter(10);
    scene.frameAfter(10);
    // The two seconds count from the frame before, which started the transition, so the camera
    // ends exactly on its target.
    scene.frameAfter(2000);
  }

  // Walks the camera forward for one frame.
  void walkAway() {
    // A move of 1 covers 0.3 along the view direction in this 100 ms frame. The value has to be
    // reset afterwards, because the navigator keeps it and later frames would walk on.
    scene.onWorker([&] { scene.navigator()->state().move = 1.0f; });
    scene.frameAfter(100);
    scene.onWorker([&] { scene.navigator()->state().move = 0.0f; });
  }

  NavScene scene;
  ZpNavController* nav = nullptr;
};

TEST_F(NavControllerTest, FirstFrameCutsToTheFirstViewpointAndASecondStepAtTheSameTimeMovesNothing) {
  expectPose(ZptVec3f(0, 0, 10), ZptRotation(0, 0, 1, 0), "first frame");
  EXPECT_TRUE(nav->isCameraOnViewpoint());
  // With a move pending, a step that was not skipped would show as a camera in front of z = 10.
  scene.onWorker([&] { scene.navigator()->state().move = 1.0f; });
  // The same scene time: the step is skipped.
  scene.frame();
  expectPose(ZptVec3f(0, 0, 10), ZptRotation(0, 0, 1, 0), "same time");
  scene.onWorker([&] { scene.navigator()->state().move = 0.0f; });
}

TEST(NavControllerWorlds, TheFirstViewpointIsACutEvenWithJumpFalse) {
  NavScene other;
  ASSERT_TRUE(other.load("#VRML V2.0 utf8\nViewpoint { position 1 2 3 jump FALSE description \"A\" }\n"));
  // Binding a jump FALSE Viewpoint later on leaves the camera where it is; the first one of a
  // world places it all the same.
  other.frameAfter(10);
  EXPECT_TRUE(sameVector(other.cameraPosition(), ZptVec3f(1, 2, 3), 1e-4f));
}

TEST_F(NavControllerTest, AHashUrlAnimatesOverTwoSecondsWithACosineEase) {
  ZpViewpoint* side = vp("Side");
  loadHash("#Side");
  scene.frameAfter(10);  // serves the request: Side is bound
  EXPECT_EQ(nav->getCurrentViewpoint(), side);
  scene.frameAfter(10);  // t0: the transition starts where the camera stands
  EXPECT_TRUE(nav->isTransitionRunning());
  expectPose(ZptVec3f(0, 0, 10), ZptRotation(0, 0, 1, 0), "start");
  // Half the time is also half the eased way, (1 - cos(pi / 2)) / 2 = 0.5. The camera is then at
  // (5, 0, 5) with a field of view of about 0.643, midway between Front's default 0.785398 and
  // Side's 0.5.
  scene.frameAfter(1000);
  ZptRotation const target(0, 1, 0, 1.5708f);
  ZptVec3f const halfway = (ZptVec3f(0, 0, 10) + ZptVec3f(10, 0, 0)) * 0.5f;
  expectPose(halfway, ZptRotation::slerp(ZptRotation(0, 0, 1, 0), target, 0.5f), "halfway");
  EXPECT_NEAR(scene.cameraFieldOfView(), (0.785398f + 0.5f) / 2, 1e-4);
  scene.frameAfter(1000);
  expectPose(ZptVec3f(10, 0, 0), target, "end");
  EXPECT_NEAR(scene.cameraFieldOfView(), 0.5f, 1e-6);
  EXPECT_FALSE(nav->isTransitionRunning());
  EXPECT_TRUE(nav->isCameraOnViewpoint());
}

TEST_F(NavControllerTest, TheAnimatePreferenceOffOrARoutedSetBindCuts) {
  scene.onWorker([&] {
    ZpUserNavigator::Prefs prefs;
    prefs.animate = false;
    scene.navigator()->setPrefs(prefs);
  });
  loadHash("#Side");
  scene.frameAfter(10);
  scene.frameAfter(10);
  EXPECT_FALSE(nav->isTransitionRunning());
  expectPose(ZptVec3f(10, 0, 0), ZptRotation(0, 1, 0, 1.5708f), "animate off");

  // Animation is allowed again and the camera returns to Front, so the cut that follows is due to
  // the routed event and not to the preference.
  scene.onWorker([&] { scene.navigator()->setPrefs(ZpUserNavigator::Prefs{}); });
  loadHash("#Front");
  finishTransition();
  scene.emit(scene.named("Driver"), "button1", true);
  scene.frameAfter(10);
  EXPECT_FALSE(nav->isTransitionRunning());
  expectPose(ZptVec3f(10, 0, 0), ZptRotation(0, 1, 0, 1.5708f), "routed set_bind");
}

TEST_F(NavControllerTest, JumpFalseKeepsTheCameraAndTellsTheDashboardItIsOffTheViewpoint) {
  // Discards what the first frame queued, so the command found below comes from this bind.
  scene.takeCommands();
  scene.emit(scene.named("Driver"), "button2", true);
  scene.frameAfter(10);
  EXPECT_EQ(nav->getCurrentViewpoint(), vp("Top"));
  expectPose(ZptVec3f(0, 0, 10), ZptRotation(0, 0, 1, 0), "jump FALSE");
  EXPECT_FALSE(nav->isCameraOnViewpoint());
  std::vector<ZpWin32ControlPanel::Command> const commands = scene.takeCommands();
  ZpWin32ControlPanel::Command const off{ZpControlPanel::kSetCameraOnViewpoint, 0, 0};
  EXPECT_NE(std::find(commands.begin(), commands.end(), off), commands.end());
}

TEST_F(NavControllerTest, UnbindingTheTopRestoresTheOffsetButAnExplicitBindLandsExactly) {
  walkAway();  // the camera now stands 0.3 in front of Front
  ZptVec3f const walked = scene.cameraPosition();
  ASSERT_TRUE(sameVector(walked, ZptVec3f(0, 0, 9.7f), 1e-4f));
  scene.emit(scene.named("Driver"), "button1", true);
  scene.frameAfter(10);
  expectPose(ZptVec3f(10, 0, 0), ZptRotation(0, 1, 0, 1.5708f), "on Side");
  // set_bind FALSE of the top (reason 2): back where the camera stood relative to Front.
  scene.emit(scene.named("Driver"), "button1", false);
  // Front stands at z = 10 and the camera left it at 9.7. That offset of -0.3 is applied again
  // when Front comes back to the top.
  scene.frameAfter(10);
  EXPECT_EQ(nav->getCurrentViewpoint(), vp("Front"));
  expectPose(walked, ZptRotation(0, 0, 1, 0), "offset restored");

  // Leaves Front from the offset pose once more, so an offset wrongly applied by the explicit bind
  // would show as 9.7 instead of 10.
  scene.emit(scene.named("Driver"), "button1", true);
  scene.frameAfter(10);
  // An explicit bind (reason 1) of Front lands on it exactly.
  loadHash("#Front");
  // Set before any frame serves the request, so the bind cuts and two frames are enough.
  scene.onWorker([&] {
    ZpUserNavigator::Prefs prefs;
    prefs.animate = false;
    scene.navigator()->setPrefs(prefs);
  });
  scene.frameAfter(10);
  scene.frameAfter(10);
  expectPose(ZptVec3f(0, 0, 10), ZptRotation(0, 0, 1, 0), "explicit bind");
}

TEST_F(NavControllerTest, TheParentTransformCarriesTheCamera) {
  scene.onWorker([&] {
    ZpUserNavigator::Prefs prefs;
    prefs.animate = false;
    scene.navigator()->setPrefs(prefs);
  });
  loadHash("#Riding");
  scene.frameAfter(10);
  scene.frameAfter(10);
  expectPose(ZptVec3f(0, 1, 5), ZptRotation(0, 0, 1, 0), "on Riding");
  // The parent's translation adds to the Viewpoint's own position: (0, 1, 5) + (3, 0, -2) = (3, 1,
  // 3). The camera has not moved relative to Riding, so it still counts as being on it.
  scene.emit(scene.named("Driver"), "position", ZptVec3f(3, 0, -2));
  scene.frameAfter(10);
  scene.frameAfter(10);
  expectPose(ZptVec3f(3, 1, 3), ZptRotation(0, 0, 1, 0), "carried");
  EXPECT_TRUE(nav->isCameraOnViewpoint());
}

TEST_F(NavControllerTest, ViewpointListTable) {
  // Starts as a value that is no list index, so the later check for 0 shows that the call wrote
  // it.
  int32_t current = -2;
  std::vector<VbString> list = nav->getViewpointList(current);
  std::vector<std::string> names;
  for (VbString const& text : list) names.emplace_back(text.getString());
  // The undescribed one is never listed.
  EXPECT_EQ(names, (std::vector<std::string>{"Front", "Side", "Top", "Switched", "Riding"}));
  EXPECT_EQ(current, 0);
  EXPECT_EQ(nav->getNumberOfViewpoints(), 5);

  struct Step {
    char const* what;
    std::function<void()> act;
    char const* expected;
  };
  // The steps build on each other, so their order matters: Previous wraps from Front at index 0 to
  // Riding at 4, and the two indexes outside 0 to 4 leave Switched bound by the step before.
  std::vector<Step> const steps = {
      {"Next", [&] { nav->doViewpointSwitch(true); }, "Side"},
      {"Previous", [&] { nav->doViewpointSwitch(false); }, "Front"},
      {"Previous wraps", [&] { nav->doViewpointSwitch(false); }, "Riding"},
      {"Next wraps", [&] { nav->doViewpointSwitch(true); }, "Front"},
      {"index 3", [&] { nav->gotoViewpoint(3); }, "Switched"},
      {"index past the end", [&] { nav->gotoViewpoint(5); }, "Switched"},
      {"negative index", [&] { nav->gotoViewpoint(-1); }, "Switched"},
      {"Home", [&] { nav->gotoHomeViewpoint(); }, "Front"},
  };
  for (Step const& step : steps) {
    step.act();
    // Each switch has to finish first: with the camera off its Viewpoint, Previous would go back
    // to the current one instead of the one before.
    finishTransition();
    EXPECT_EQ(nav->getCurrentViewpoint(), vp(step.expected)) << step.what;
  }

  // Previous after walking away returns to the current one first.
  walkAway();
  nav->doViewpointSwitch(false);
  finishTransition();
  EXPECT_EQ(nav->getCurrentViewpoint(), vp("Front"));
  EXPECT_TRUE(nav->isCameraOnViewpoint());

  // The Switch hides one: the count follows.
  scene.emit(scene.named("Driver"), "buttons", int32_t{-1});
  // No frame is run between the event and this call; the count has to follow the Switch without
  // one.
  EXPECT_EQ(nav->getNumberOfViewpoints(), 4);
  list = nav->getViewpointList(current);
  EXPECT_EQ(list.size(), 4u);
}

TEST_F(NavControllerTest, MenuCallsWhileTheSwitchTogglesAreSafe) {
  std::atomic<bool> done{false};
  std::thread menu([&] {
    int32_t current = 0;
    while (!done.load()) {
      std::vector<VbString> list = nav->getViewpointList(current);
      // The Switch may toggle between the two calls. Index 4 from a list of five can arrive when
      // four are left and is then out of range, while index 3 from a list of four can mean
      // Switched instead of Riding.
      nav->gotoViewpoint(static_cast<int32_t>(list.size()) - 1);
      nav->getNumberOfViewpoints();
    }
  });
  ZpNode* keys = scene.named("Driver");
  // Even rounds hide Switched and odd ones show it. The last round is 999, so it ends visible and
  // the final count is 5.
  for (int i = 0; i < 1000; ++i) scene.emit(keys, "buttons", int32_t{i % 2 == 0 ? -1 : 0});
  done.store(true);
  // The thread uses done and nav by reference, so it has to end before they go out of scope.
  menu.join();
  EXPECT_EQ(nav->getNumberOfViewpoints(), 5);
}

TEST(NavControllerWorlds, AWorldWithoutDescribedViewpointsOffersTheEntry) {
  NavScene scene;
  ASSERT_TRUE(scene.load("#VRML V2.0 utf8\nGroup { }\n"));
  scene.frameAfter(10);
  ZpNavController* nav = scene.nav();
  int32_t current = -2;
  std::vector<VbString> list = nav->getViewpointList(current);
  ASSERT_EQ(list.size(), 1u);
  // Without a described Viewpoint the list still holds one entry, so index 0 and a count of 1 stay
  // consistent for a menu.
  EXPECT_STREQ(list[0].getString(), "[Entry]");
  EXPECT_EQ(current, 0);
  EXPECT_EQ(nav->getNumberOfViewpoints(), 1);
  // Home binds the pseudo viewpoint.
  nav->gotoHomeViewpoint();
  // Checked before another frame runs, since serving the request would clear it.
  EXPECT_NE(nav->getRequestedViewpoint(), nullptr);
}

TEST_F(NavControllerTest, GetCameraThenSetCameraReproducesThePose) {
  // Walking and then turning gives a pose that matches no declared Viewpoint in position or
  // orientation.
  walkAway();
  scene.onWorker([&] { scene.navigator()->state().turn = 1.0f; });
  scene.frameAfter(100);
  scene.onWorker([&] { scene.navigator()->state().turn = 0.0f; });
  ZptVec3f const position = scene.cameraPosition();
  ZptRotation const orientation = scene.cameraOrientation();
  VbString text;
  nav->externalGetCamera(text);

  // Takes the camera elsewhere first, so the saved pose can only come back through the text.
  loadHash("#Side");
  finishTransition();
  nav->externalSetCamera(text);
  scene.frameAfter(10);
  EXPECT_TRUE(sameVector(scene.cameraPosition(), position, 1e-4f));
  EXPECT_TRUE(sameRotation(scene.cameraOrientation(), orientation, 1e-4f));

  // Text that holds no Viewpoint first, none at all, or is broken changes nothing.
  ZptVec3f const before = scene.cameraPosition();
  // The first text does hold a Viewpoint, but behind a Transform; using it would put the camera at
  // (1, 1, 1).
  for (char const* bad : {"#VRML V2.0 utf8\nTransform { } Viewpoint { position 1 1 1 }", "#VRML V2.0 utf8\n",
                          "#VRML V2.0 utf8\nViewpoint { position 1 1", ""}) {
    nav->externalSetCamera(VbString(bad));
    scene.frameAfter(10);
    EXPECT_TRUE(sameVector(scene.cameraPosition(), before, 1e-6f)) << bad;
  }
}

}  // namespace

namespace {

TEST(NavControllerWorlds, WithOneEligibleViewpointPreviousAndNextRebindIt) {
  NavScene scene;
  // The second Viewpoint has no description and is not eligible, so Next and Previous both come
  // round to the first.
  ASSERT_TRUE(scene.load("#VRML V2.0 utf8\nNavigationInfo { type \"FLY\" }\n"
                         "Viewpoint { position 0 0 10 description \"Only\" }\nViewpoint { position 5 0 0 }\n"));
  scene.frameAfter(10);
  ZpNavController* nav = scene.nav();
  ZpNode* const only = nav->getCurrentViewpoint();
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(nav->getNumberOfViewpoints(), 1);
  for (bool next : {true, false}) {
    nav->doViewpointSwitch(next);
    // Asking for the Viewpoint that is already bound still makes a request, which stays pending
    // until the next frame serves it.
    EXPECT_EQ(nav->getRequestedViewpoint(), only) << next;
    scene.frameAfter(10);
    EXPECT_EQ(nav->getRequestedViewpoint(), nullptr);
    EXPECT_EQ(nav->getCurrentViewpoint(), only);
  }
}

// The last reference to a Viewpoint may be the bind request's: letting it go, when another
// request displaces it or the world goes, must not re-enter the controller's lists locked.
TEST(NavControllerWorlds, AViewpointHeldOnlyByABindRequestGoesWhenTheRequestDoes) {
  NavScene scene;
  ASSERT_TRUE(scene.load("#VRML V2.0 utf8\nViewpoint { position 0 0 10 description \"Kept\" }\n"));
  scene.frameAfter(10);
  ZpNavController* nav = scene.nav();
  // Each step runs as one piece of work on the transaction thread: no frame serves the
  // request in between.
  auto requestLooseThen = [&](std::function<void()> const& drop) {
    scene.onWorker([&] {
      VbArray<ZpNode*>* nodes = scene.manager()->createVrmlFromString(VbString("Viewpoint { description \"Loose\" }"));
      ASSERT_NE(nodes, nullptr);
      ASSERT_EQ(nodes->getLength(), 1);
      ZpNode* const loose = (*nodes)[0];
      // Frees only the array. The node lives on through the reference that came with it, and once
      // that is dropped below, the bind request holds the last one.
      delete nodes;
      nav->requestViewpointBind(loose);
      loose->unref();
      drop();
    });
  };
  // The request for Kept takes the place of the one for Loose, which lets Loose go inside
  // gotoViewpoint.
  requestLooseThen([&] { nav->gotoViewpoint(0); });
  // Here Loose first displaces the pending request for Kept, then resetScene drops it without a
  // successor, which leaves no request at the end.
  requestLooseThen([&] { nav->resetScene(); });
  EXPECT_EQ(nav->getRequestedViewpoint(), nullptr);
}

}  // namespace
