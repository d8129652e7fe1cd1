#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BindingScene.h"
#include "ZpBox3f.h"
#include "ZpProximitySensor.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

using Events = std::vector<std::string>;

class ProximitySensorTest : public ::testing::Test {
protected:
  void SetUp() override {
    scene.manager()->replaceWorld(nullptr, 0);
    scene.settle();
    seen = scene.recorder();
    sensor = dynamic_cast<ZpProximitySensor*>(scene.make("ProximitySensor"));
    ASSERT_NE(sensor, nullptr);
    ASSERT_EQ(routetest::route(sensor, "isActive", seen, "a"), 1u);
    ASSERT_EQ(routetest::route(sensor, "enterTime", seen, "timeA"), 1u);
    ASSERT_EQ(routetest::route(sensor, "exitTime", seen, "timeB"), 1u);
  }
  void setVec(char const* field, ZptVec3f const& value) {
    scene.cascade([&] {
      routetest::fieldOf<SField<ZptVec3f>>(sensor, field)
          .setValue(sensor->getNodeData(), static_cast<short>(routetest::indexOf(sensor, field)), value);
    });
  }

  bindtest::BindingScene scene;
  bindtest::Recorder* seen = nullptr;
  ZpProximitySensor* sensor = nullptr;
};

TEST_F(ProximitySensorTest, SegmentsMeetTheBoxWithinTheirLength) {
  setVec("center", {0, 0, 0});
  setVec("size", {2, 2, 2});
  ZptMatrix turnedAndScaled;
  turnedAndScaled.setTransform({5, 0, 0}, ZptRotation(0, 1, 0, 1.5707963f), {2, 2, 2});
  ZptMatrix const intoSensor = turnedAndScaled.inverse();
  struct Case {
    char const* what;
    ZptVec3f p0, p1;
    int hit;
    float tEnter, tExit;
  } const cases[] = {
      {"crossing one face", {0, 0, 3}, {0, 0, 0}, 1, 2.0f / 3.0f, 2.0f},
      {"wholly inside", {0, 0.5f, 0.5f}, {0.5f, 0, -0.5f}, 1, -1.0f, 2.0f},
      {"through and out", {-3, 0, 0}, {3, 0, 0}, 1, 1.0f / 3.0f, 2.0f / 3.0f},
      // An eye exactly at the box's top, walking: the top plane divides 0 by 0.
      {"lying in a face plane", {0, 1, 3}, {0, 1, -3}, 1, 1.0f / 3.0f, 2.0f / 3.0f},
      {"passing beside an edge: out on y before in on x", {-3, 0, 0}, {0, 3, 0}, 0, 2.0f / 3.0f, 1.0f / 3.0f},
      // World x 4 to 6 is the box (local z from 1 to -1 under the turn and the scale 2).
      {"through a turned and scaled transform", intoSensor.multVecMatrix({0, 0, 0}),
       intoSensor.multVecMatrix({10, 0, 0}), 1, 0.3f, 0.7f},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    float tEnter = -1.0f;
    float tExit = 2.0f;
    EXPECT_EQ(sensor->intersectSegment(c.p0, c.p1, &tEnter, &tExit), c.hit);
    EXPECT_NEAR(tEnter, c.tEnter, 1e-5f);
    EXPECT_NEAR(tExit, c.tExit, 1e-5f);
  }
  // Both ends beyond one face: answered without touching the parameters.
  float tEnter = 7.0f;
  float tExit = 7.0f;
  EXPECT_EQ(sensor->intersectSegment({0, 3, 3}, {0, 5, -3}, &tEnter, &tExit), 0);
  EXPECT_EQ(tEnter, 7.0f);
  EXPECT_EQ(tExit, 7.0f);

  // Size 0 0 0 is a point box at the centre.
  setVec("size", {0, 0, 0});
  setVec("center", {1, 1, 1});
  EXPECT_EQ(sensor->intersectSegment({0, 0, 0}, {2, 2, 2}, &tEnter, &tExit), 1);
  EXPECT_NEAR(tEnter, 0.5f, 1e-6f);
  EXPECT_EQ(sensor->intersectSegment({0, 0, 0}, {2, 2, 2.5f}, &tEnter, &tExit), 0);
  ZpBox3f box;
  sensor->extendColBox(box);
  EXPECT_EQ(box, ZpBox3f(ZptVec3f(1, 1, 1), ZptVec3f(1, 1, 1)));
}

TEST_F(ProximitySensorTest, PositionsGoOutPastTheToleranceAndOrientationsOnChange) {
  ZptRotation const turn(0, 1, 0, 0.5f);
  scene.cascade([&] { sensor->updateViewer({1, 2, 3}, turn, 0.1f); });
  EXPECT_EQ(scene.read<ZptVec3f>(sensor, "position_changed"), ZptVec3f(1, 2, 3)) << "the first report goes out";
  EXPECT_EQ(scene.read<ZptRotation>(sensor, "orientation_changed"), turn);
  scene.cascade([&] { sensor->updateViewer({1.05f, 2, 3}, turn, 0.1f); });
  EXPECT_EQ(scene.read<ZptVec3f>(sensor, "position_changed"), ZptVec3f(1, 2, 3)) << "a move below the tolerance";
  scene.cascade([&] { sensor->updateViewer({1.2f, 2, 3}, ZptRotation(0, 1, 0, 0.7f), 0.1f); });
  EXPECT_EQ(scene.read<ZptVec3f>(sensor, "position_changed"), ZptVec3f(1.2f, 2, 3));
  EXPECT_EQ(scene.read<ZptRotation>(sensor, "orientation_changed"), ZptRotation(0, 1, 0, 0.7f));
  // After an exit the next report goes out in full, however small the move.
  scene.cascade([&] { sensor->exit(VbTime(1.0)); });
  scene.cascade([&] { sensor->updateViewer({1.21f, 2, 3}, ZptRotation(0, 1, 0, 0.7f), 0.1f); });
  EXPECT_EQ(scene.read<ZptVec3f>(sensor, "position_changed"), ZptVec3f(1.21f, 2, 3));
}

TEST_F(ProximitySensorTest, EnteringAndLeavingSendTheirEventsInOrder) {
  scene.activate(sensor);
  scene.cascade([&] { sensor->enter(VbTime(12.5)); });
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeA 12.500000"}));
  seen->events.clear();
  scene.cascade([&] { sensor->exit(VbTime(13.25)); });
  EXPECT_EQ(seen->events, (Events{"in: timeB 13.250000", "in: a FALSE"}));
  EXPECT_FALSE(sensor->owesIsActive());
}

// A route passes one event per event time: a FALSE at the TRUE's would be lost and the
// world would think the viewer still inside.
TEST_F(ProximitySensorTest, EnteringAndLeavingInOneStepOwesTheFalseToTheNext) {
  scene.activate(sensor);
  scene.cascade([&] {
    sensor->enter(VbTime(20.25));
    sensor->exit(VbTime(20.75));
  });
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeA 20.250000", "in: timeB 20.750000"}));
  EXPECT_TRUE(sensor->owesIsActive());
  seen->events.clear();
  scene.cascade([&] { sensor->settle(); });
  EXPECT_EQ(seen->events, (Events{"in: a FALSE"}));
  EXPECT_FALSE(sensor->owesIsActive());
  EXPECT_FALSE(scene.read<bool>(sensor, "isActive"));
}

// Entered again in the step that settles an owed FALSE: the TRUE at the FALSE's event time
// would be lost the same way, and goes out at the next step too.
TEST_F(ProximitySensorTest, EnteringAgainWhereTheOwedFalseGoesOutOwesTheTrueToTheNext) {
  scene.activate(sensor);
  scene.cascade([&] {
    sensor->enter(VbTime(20.25));
    sensor->exit(VbTime(20.75));
  });
  seen->events.clear();
  scene.cascade([&] { sensor->enter(VbTime(21.0)); });
  EXPECT_EQ(seen->events, (Events{"in: a FALSE", "in: timeA 21.000000"}));
  EXPECT_TRUE(sensor->owesIsActive());
  EXPECT_FALSE(scene.read<bool>(sensor, "isActive"));
  // The next step settles it first; leaving in that step owes the FALSE in turn.
  seen->events.clear();
  scene.cascade([&] {
    sensor->settle();
    EXPECT_FALSE(sensor->owesIsActive());
    sensor->exit(VbTime(22.0));
  });
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeB 22.000000"}));
  EXPECT_TRUE(sensor->owesIsActive());
  seen->events.clear();
  scene.cascade([&] { sensor->settle(); });
  EXPECT_EQ(seen->events, (Events{"in: a FALSE"}));

  // Left again before the owed TRUE went out: the world saw no stay begin, so no FALSE.
  scene.cascade([&] {
    sensor->enter(VbTime(30.0));
    sensor->exit(VbTime(30.5));
  });
  seen->events.clear();
  scene.cascade([&] {
    sensor->enter(VbTime(31.0));
    sensor->exit(VbTime(31.5));
  });
  EXPECT_EQ(seen->events, (Events{"in: a FALSE", "in: timeA 31.000000", "in: timeB 31.500000"}));
  EXPECT_FALSE(sensor->owesIsActive());
  seen->events.clear();
  scene.cascade([&] { sensor->settle(); });
  EXPECT_EQ(seen->events, Events{});
  EXPECT_FALSE(scene.read<bool>(sensor, "isActive"));
}

TEST_F(ProximitySensorTest, ARemovedActiveSensorLeavesAfterTheCascade) {
  scene.activate(sensor);
  scene.cascade([&] { sensor->enter(VbTime(30.0)); });
  seen->events.clear();
  scene.cascade([&] { sensor->activateTraverse(0); });
  ASSERT_EQ(seen->events.size(), 2u);
  EXPECT_EQ(seen->events[0].rfind("after: timeB ", 0), 0u) << seen->events[0];
  EXPECT_EQ(seen->events[1], "after: a FALSE");
  EXPECT_EQ(sensor->isInActiveSceneGraph(), 0u);
  // A sensor removed while outside says nothing.
  seen->events.clear();
  scene.activate(sensor);
  scene.cascade([&] { sensor->activateTraverse(0); });
  EXPECT_EQ(seen->events, Events{});
}

// Removed in the cascade that made it active: exitTime goes out after the cascade, the
// FALSE (which routes would drop at its TRUE's time) at the next step.
TEST_F(ProximitySensorTest, ARemovedSensorOwesTheFalseWhenItFallsOnTheTruesTime) {
  scene.activate(sensor);
  scene.cascade([&] {
    sensor->enter(VbTime(40.0));
    sensor->activateTraverse(0);
  });
  ASSERT_EQ(seen->events.size(), 3u);
  EXPECT_EQ(seen->events[2].rfind("after: timeB ", 0), 0u) << seen->events[2];
  EXPECT_TRUE(sensor->owesIsActive());
  EXPECT_TRUE(scene.read<bool>(sensor, "isActive"));
  seen->events.clear();
  scene.cascade([&] { sensor->settle(); });
  EXPECT_EQ(seen->events, (Events{"in: a FALSE"}));
  // An exit that already owes its FALSE sends no second exitTime when the sensor goes.
  scene.activate(sensor);
  seen->events.clear();
  scene.cascade([&] {
    sensor->enter(VbTime(50.0));
    sensor->exit(VbTime(50.5));
    sensor->activateTraverse(0);
  });
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeA 50.000000", "in: timeB 50.500000"}));
  seen->events.clear();
  scene.cascade([&] { sensor->settle(); });
  EXPECT_EQ(seen->events, (Events{"in: a FALSE"}));
}

TEST_F(ProximitySensorTest, TheStoredMatrixIsInvertedOnce) {
  ZptMatrix model;
  model.setTransform({1, 2, 3}, ZptRotation(0, 0, 1, 0.3f), {2, 2, 2});
  scene.frame();
  ZpRenderer* const renderer = scene.manager()->getRenderer();
  ASSERT_NE(renderer, nullptr);
  ZptMatrix stored;
  ZptMatrix first;
  ZptMatrix second;
  scene.cascade([&] {
    renderer->pushMatrixNoLoad(model);
    stored = renderer->getCurrentMatrix();
    sensor->preRenderTraverse(renderer, ZpProximitySensor::kKidType);
    renderer->popMatrixNoLoad();
    first = *sensor->getInverseMatrix();
    second = *sensor->getInverseMatrix();
  });
  EXPECT_TRUE(first.equals(stored.inverse(), 1e-5f));
  EXPECT_EQ(first, second);
}

}  // namespace
