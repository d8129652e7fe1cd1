#include <gtest/gtest.h>

#include "NavScene.h"
#include "VbTime.h"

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
    T value{};
    scene.onWorker([&] {
      ZpNodeData* const data = node->getNodeData();
      unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
      value = static_cast<SField<T>*>(data->getField(index))->getValue(data, static_cast<short>(index));
    });
    return value;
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
  // A cut is stamped at the start of the frame that made it.
  double const entered = time(prox, "enterTime");
  EXPECT_GE(entered, seenAt);
  EXPECT_LE(entered, beforeIn);
  EXPECT_TRUE(active(seen));
  EXPECT_EQ(time(seen, "enterTime"), seenAt) << "events only on change";

  double const beforeAway = frameTime();
  scene.emit(scene.named("Driver"), "button2", true);
  scene.frameAfter(10);
  scene.frameAfter(10);
  EXPECT_FALSE(active(prox)) << "carried out of the box";
  EXPECT_GT(time(prox, "exitTime"), entered);
  EXPECT_LE(time(prox, "exitTime"), beforeAway);
  EXPECT_FALSE(active(seen)) << "turned away";
  EXPECT_GT(time(seen, "exitTime"), beforeAway) << "seen until the frame drawn turned away";
  EXPECT_EQ(time(seen, "enterTime"), seenAt);
}

}  // namespace
