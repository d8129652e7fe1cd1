/*
 * Follows the fields of a NavigationInfo from their defaults to the places that use them: the
 * renderer's headlight, the collision manager's avatar measures and the scene's near and far
 * limits. Values enter either as text given on the worker or as routed events in a cascade.
 * Binding hands over the whole set, and a later change to the bound node takes effect after its
 * cascade. A negative visibilityLimit is warned about once and the value is kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MFFloat.h"
#include "MFString.h"
#include "ZpBindingStackMgr.h"
#include "ZpCollisionManager.h"
#include "ZpNavController.h"
#include "ZpNavigationInfo.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpWin32View.h"
#include "support/BindingScene.h"

namespace {

using routetest::CodeLog;

class NavigationInfoTest : public ::testing::Test {
protected:
  // The world is emptied first and the node is not activated, so the tests below work with a
  // NavigationInfo outside the active graph.
  void SetUp() override {
    scene.manager()->replaceWorld(nullptr, 0);
    scene.settle();
    info = static_cast<ZpNavigationInfo*>(scene.make("NavigationInfo"));
    send = scene.sender();
  }

  // Counts by message code instead of by text, so a second warning naming another value would be
  // noticed as well.
  int countLimitMessages(CodeLog& log) {
    int count = 0;
    for (CodeLog::Line const& line : log.lines())
      count += line.code == ZpNavigationInfo::kInvalidVisibilityLimit ? 1 : 0;
    return count;
  }

  bindtest::BindingScene scene;
  ZpNavigationInfo* info = nullptr;
  bindtest::Sender* send = nullptr;
};

TEST_F(NavigationInfoTest, DefaultsAreTheAvatarOfAWalker) {
  std::vector<float> size;
  std::vector<std::string> types;
  // The fields are read on the worker and copied into plain vectors, which the test can then
  // compare on its own thread.
  scene.onWorker([&] {
    MFFloat& avatar = info->getAvatarSize();
    for (int i = 0; i < avatar.getNum(); ++i) size.push_back(avatar.get1LocalValue(i));
    MFString& type = info->getType();
    for (int i = 0; i < type.getNum(); ++i) types.push_back(type.get1LocalValue(i).str());
  });
  EXPECT_EQ(size, (std::vector<float>{0.25f, 1.6f, 0.75f}));
  EXPECT_EQ(types, (std::vector<std::string>{"WALK", "ANY"}));
  EXPECT_TRUE(scene.read<bool>(info, "headlight"));
  EXPECT_EQ(scene.read<float>(info, "speed"), 1.0f);
  EXPECT_EQ(scene.read<float>(info, "visibilityLimit"), 0.0f);
}

TEST_F(NavigationInfoTest, ANegativeVisibilityLimitIsWarnedOnceHoweverOftenItComes) {
  ASSERT_EQ(routetest::route(send, "limit", info, "set_visibilityLimit"), 1u);
  // Opened before initialize, because the one expected warning is given there, for the value -1.
  CodeLog log;
  scene.onWorker([&] {
    nodetest::give(info, "visibilityLimit", "-1");
    info->initialize(scene.manager());
  });
  // The valid 5 between two negative values shows that a good value does not arm the warning
  // again. The last value sent, -0.5, is the one the field must hold at the end.
  for (float limit : {-2.0f, 5.0f, -0.5f}) scene.cascade([&] { send->send("limit", limit); });
  EXPECT_TRUE(log.has(ZpNavigationInfo::kInvalidVisibilityLimit,
                      "NavigationInfo has invalid visibilityLimit value (-1.000000)"));
  EXPECT_EQ(countLimitMessages(log), 1) << "at initialization, not again for the negative values sent";
  EXPECT_EQ(scene.read<float>(info, "visibilityLimit"), -0.5f) << "kept as it is";
}

// Unlike a Viewpoint or a Fog, a NavigationInfo binds on set_bind TRUE without having been
// activated.
TEST_F(NavigationInfoTest, SetBindBindsOneOutsideTheGraph) {
  ASSERT_EQ(routetest::route(send, "bindA", info, "set_bind"), 1u);
  scene.cascade([&] { send->send("bindA", true); });
  EXPECT_EQ(scene.stacks()->getTop(ZpBindingStackMgr::kNavigationInfo), info);
  EXPECT_TRUE(scene.read<bool>(info, "isBound"));
}

TEST_F(NavigationInfoTest, AFieldChangeOfTheBoundOneReachesTheControllerAfterTheCascade) {
  for (auto [from, to] : {std::pair{"bindA", "set_bind"}, std::pair{"headlight", "set_headlight"},
                          std::pair{"limit", "set_visibilityLimit"}})
    ASSERT_EQ(routetest::route(send, from, info, to), 1u);
  // Given before the node is bound, so the measures checked below arrive through the binding and
  // not through a field change. The third avatar value is left out.
  scene.onWorker([&] { nodetest::give(info, "avatarSize", "[0.5, 2.0]"); });
  scene.cascade([&] { send->send("bindA", true); });
  ZpRenderer* const renderer = scene.view()->getRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->headlightOn, 1);
  // The avatar: radius 0.5, knee 0.8, torso 1.2, foot 0.048; near half the radius.
  float* const radiusTorso = scene.manager()->getCollisionManager()->getParamsA();
  float* const kneeFoot = scene.manager()->getCollisionManager()->getParamsB();
  EXPECT_FLOAT_EQ(radiusTorso[0], 0.5f);
  EXPECT_FLOAT_EQ(radiusTorso[1], 1.2f);
  EXPECT_FLOAT_EQ(kneeFoot[0], 0.8f);
  EXPECT_FLOAT_EQ(kneeFoot[1], 0.048f);
  EXPECT_FLOAT_EQ(scene.manager()->getNearLimit(), 0.25f);

  // Starts at a value the switch does not take, so a cascade that failed to run could not pass for
  // a headlight still on.
  int32_t headlightInside = -1;
  scene.cascade([&] {
    send->send("headlight", false);
    send->send("limit", 40.0f);
    // Both changes have been sent by now, yet the renderer still shows the old switch: the bound
    // node's fields are handed on when the cascade is over.
    headlightInside = renderer->headlightOn;
  });
  EXPECT_EQ(headlightInside, 1);
  EXPECT_EQ(renderer->headlightOn, 0);
  EXPECT_EQ(scene.manager()->getFarLimit(), 40.0f);
  // Drawing a frame must not put the headlight back on after the event has turned it off.
  scene.frame();
  EXPECT_EQ(renderer->headlightOn, 0) << "frames keep the switch";
}

}  // namespace
