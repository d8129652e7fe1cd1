#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "NavScene.h"
#include "VbTime.h"
#include "ZpNavController.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "ZsWin32Types.h"
#include "ZptRotation.h"

namespace {

using navigationtest::NavScene;

// Viewpoints carry the viewer into the ProximitySensor's box and turn it away from the
// VisibilitySensor's.
constexpr char const* kWorld = R"(#VRML V2.0 utf8
NavigationInfo { type "FLY" }
DEF Out Viewpoint { position 0 0 10 description "Out" }
DEF In Viewpoint { position 0 0 -10 description "In" }
DEF Away Viewpoint { position 0 0 10 orientation 0 1 0 3.14159 description "Away" }
Transform { translation 0 0 -10 children DEF Prox ProximitySensor { size 4 4 4 } }
Transform { translation 0 0 -30 children DEF Seen VisibilitySensor { } }
DEF Driver SixDInputSensor { }
ROUTE Driver.button1 TO In.set_bind
ROUTE Driver.button2 TO Away.set_bind
)";

// Field values of a world's nodes, read on the transaction thread.
template <typename T>
T readField(NavScene& scene, ZpNode* node, char const* field) {
  T value{};
  scene.onWorker([&] {
    ZpNodeData* const data = node->getNodeData();
    unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
    value = static_cast<SField<T>*>(data->getField(index))->getValue(data, static_cast<short>(index));
  });
  return value;
}

class SensorWorld : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scene.load(kWorld));
    prox = scene.named("Prox");
    seen = scene.named("Seen");
    ASSERT_NE(prox, nullptr);
    ASSERT_NE(seen, nullptr);
  }
  template <typename T>
  T read(ZpNode* node, char const* field) {
    return readField<T>(scene, node, field);
  }
  bool active(ZpNode* node) { return read<bool>(node, "isActive"); }
  double time(ZpNode* node, char const* field) { return read<VbTime>(node, field).getValue(); }
  // The frame's time: the event time of the last frame drawn.
  double frameTime() {
    double value = 0.0;
    scene.onWorker([&] {
      VbTime const* const time = scene.manager()->getEventTime();
      value = time != nullptr ? time->getValue() : -1.0;
    });
    return value;
  }

  NavScene scene;
  ZpNode* prox = nullptr;
  ZpNode* seen = nullptr;
};

TEST_F(SensorWorld, BoundViewpointsCarryTheViewerInAndOutOfView) {
  scene.frameAfter(10);
  scene.frameAfter(10);
  EXPECT_FALSE(active(prox));
  EXPECT_TRUE(active(seen)) << "the point box straight ahead";
  double const seenAt = time(seen, "enterTime");
  EXPECT_GT(seenAt, 0.0);

  double const beforeIn = frameTime();
  scene.emit(scene.named("Driver"), "button1", true);
  scene.frameAfter(10);
  scene.frameAfter(10);
  EXPECT_TRUE(active(prox)) << "bound inside the box";
  // A cut is stamped with the step that made it: never before the bind that caused it.
  double const entered = time(prox, "enterTime");
  EXPECT_GE(entered, time(scene.named("In"), "bindTime"));
  EXPECT_GT(entered, beforeIn);
  EXPECT_LE(entered, frameTime());
  EXPECT_TRUE(active(seen));
  EXPECT_EQ(time(seen, "enterTime"), seenAt) << "events only on change";

  double const beforeAway = frameTime();
  scene.emit(scene.named("Driver"), "button2", true);
  scene.frameAfter(10);
  scene.frameAfter(10);
  EXPECT_FALSE(active(prox)) << "carried out of the box";
  EXPECT_GE(time(prox, "exitTime"), time(scene.named("Away"), "bindTime"));
  EXPECT_GT(time(prox, "exitTime"), beforeAway);
  EXPECT_LE(time(prox, "exitTime"), frameTime());
  EXPECT_FALSE(active(seen)) << "turned away";
  EXPECT_GT(time(seen, "exitTime"), beforeAway) << "seen until the frame drawn turned away";
  EXPECT_EQ(time(seen, "enterTime"), seenAt);
}

// The first frame of a world is its first step: a ProximitySensor the viewer starts in and
// a VisibilitySensor the first Viewpoint looks at (off to the side of where a camera
// stands before any Viewpoint placed it) both report that frame's time.
TEST(SensorFirstFrame, SensorsTheViewerStartsWithReportTheFirstFramesTime) {
  NavScene scene;
  ASSERT_TRUE(scene.load(R"(#VRML V2.0 utf8
NavigationInfo { type "FLY" }
Viewpoint { position 0 0 0 orientation 0 1 0 -1.5708 description "East" }
DEF Prox ProximitySensor { size 4 4 4 }
Transform { translation 20 0 0 children DEF Seen VisibilitySensor { } }
)"));
  ZpNode* const prox = scene.named("Prox");
  ZpNode* const seen = scene.named("Seen");
  ASSERT_NE(prox, nullptr);
  ASSERT_NE(seen, nullptr);
  // The view may have drawn as the world arrived: the first frame is then at the load.
  VbTime loaded;
  scene.manager()->getCurrentTime(loaded);
  scene.frameAfter(10);
  double frame = 0.0;
  scene.onWorker([&] { frame = scene.manager()->getEventTime()->getValue(); });
  EXPECT_TRUE(readField<bool>(scene, prox, "isActive"));
  EXPECT_TRUE(readField<bool>(scene, seen, "isActive"));
  double const entered = readField<VbTime>(scene, prox, "enterTime").getValue();
  EXPECT_GE(entered, loaded.getValue());
  EXPECT_LE(entered, frame);
  EXPECT_EQ(readField<VbTime>(scene, seen, "enterTime").getValue(), entered);
}

viewtest::ViewScene::Options size320x240() {
  viewtest::ViewScene::Options options;
  options.width = 320;
  options.height = 240;
  return options;
}

// Walking with the arrow keys, pressed in the render window, into a ProximitySensor's box
// lights the PointLight its isActive drives: the only light of a dark room.
TEST(SensorWalk, TheArrowKeysWalkIntoTheBoxAndTheLampComesOn) {
  NavScene scene(size320x240());
  ASSERT_TRUE(scene.load(R"(#VRML V2.0 utf8
NavigationInfo { type "WALK" headlight FALSE }
Viewpoint { position 0 1.6 8 description "Door" }
Transform { translation 0 -0.05 0 children Shape {
  appearance Appearance { material Material { diffuseColor 0.8 0.8 0.8 } }
  geometry Box { size 8 0.1 18 } } }
Transform { translation 0 1 -5 children Shape {
  appearance Appearance { material Material { diffuseColor 1 0.3 0.2 } }
  geometry Box { size 2 2 0.5 } } }
DEF Near ProximitySensor { center 0 1 0 size 4 4 4 }
DEF Lamp PointLight { location 0 3 -1 on FALSE radius 12 }
ROUTE Near.isActive TO Lamp.on
)"));
  ZpNode* const near = scene.named("Near");
  ZpNode* const lamp = scene.named("Lamp");
  ASSERT_NE(near, nullptr);
  ASSERT_NE(lamp, nullptr);
  scene.frameAfter(10);
  scene.frameAfter(10);
  EXPECT_FALSE(readField<bool>(scene, lamp, "on"));
  viewtest::Frame const dark = scene.view().read();

  // Eight frames to full speed (0.1 m a frame), two to stop: 7.95 m, into the box.
  ZsTestDriver::keyDown(VK_UP);
  scene.view().settle();
  for (int i = 0; i < 82; ++i) scene.frameAfter(100);
  ZsTestDriver::keyUp(VK_UP);
  scene.view().settle();
  for (int i = 0; i < 5; ++i) scene.frameAfter(100);

  ZptVec3f const at = scene.cameraPosition();
  EXPECT_NEAR(at[2], 0.05f, 0.05f);
  EXPECT_NEAR(at[1], 1.6f, 0.01f);
  EXPECT_TRUE(readField<bool>(scene, near, "isActive"));
  EXPECT_TRUE(readField<bool>(scene, lamp, "on"));
  viewtest::Frame const lit = scene.view().read();
  ASSERT_EQ(lit.pixels.size(), dark.pixels.size());
  // The block ahead and the floor before it, black while the lamp is off.
  for (int y : {150, 230}) {
    EXPECT_EQ(dark.at(160, y), 0u) << y;
    EXPECT_NE(lit.at(160, y), 0u) << y;
  }
  EXPECT_TRUE(scene.matchesGolden("walk_into_lamp"));
}

// tests/worlds/good/sensors.wrl: the lamp lights while the viewer is near, the carousel turns
// only while it can be seen.
TEST(SensorWalk, TheSensorsWorldsLampAndCarousel) {
  std::ifstream file(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/sensors.wrl");
  std::stringstream text;
  text << file.rdbuf();
  NavScene scene(size320x240());
  ASSERT_TRUE(scene.load(text.str(), std::string("file://") + HALVORN_TEST_WORLDS_DIR + "/good/sensors.wrl"));
  ZpNode* const lamp = scene.named("Lamp");
  ZpNode* const seen = scene.named("Seen");
  ZpNode* const carousel = scene.named("Carousel");
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(seen, nullptr);
  ASSERT_NE(carousel, nullptr);
  auto const turn = [&] { return readField<ZptRotation>(scene, carousel, "rotation"); };
  // Bound through the dashboard's list, after the transition.
  auto const go = [&](int32_t index) {
    scene.onWorker([&] { scene.nav()->gotoViewpoint(index); });
    for (int i = 0; i < 40; ++i) scene.frameAfter(100);
  };

  scene.frameAfter(10);
  scene.frameAfter(1000);
  EXPECT_FALSE(readField<bool>(scene, lamp, "on")) << "far from the lamp";
  EXPECT_TRUE(readField<bool>(scene, seen, "isActive"));
  ZptRotation const first = turn();
  scene.frameAfter(1000);
  EXPECT_NE(turn(), first) << "the carousel in view turns";

  go(1);
  EXPECT_TRUE(readField<bool>(scene, lamp, "on")) << "by the lamp";
  EXPECT_TRUE(readField<bool>(scene, seen, "isActive"));

  go(2);
  EXPECT_FALSE(readField<bool>(scene, lamp, "on")) << "walked away";
  EXPECT_FALSE(readField<bool>(scene, seen, "isActive")) << "turned away";
  ZptRotation const stopped = turn();
  scene.frameAfter(1000);
  scene.frameAfter(1000);
  EXPECT_EQ(turn(), stopped) << "out of sight it stands still";

  go(0);
  EXPECT_TRUE(readField<bool>(scene, seen, "isActive"));
  ZptRotation const again = turn();
  scene.frameAfter(1000);
  EXPECT_NE(turn(), again) << "in view again it turns";
  EXPECT_TRUE(scene.matchesGolden("sensors_carousel_turned"));
}

}  // namespace
