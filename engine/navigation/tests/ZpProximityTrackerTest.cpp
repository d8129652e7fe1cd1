#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ExternProtoScene.h"
#include "NodeTestSupport.h"
#include "TimeTestSupport.h"
#include "ZpNodeClass.h"
#include "ZpProximitySensor.h"
#include "ZpProximityTarget.h"
#include "ZpSceneProximityTracker.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTolerance = 1e-3f;

// A sensor of the box -1..1 (z stretched by `depth`) that records what the tracker tells it.
class FakeSensor : public ZpNodeClass<FakeSensor, ZpNode>, public ZpProximityTarget {
public:
  static constexpr ZptGUID typeGUID{0x7e57c100, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 13, 1};
  using ZpNodeClass::ZpNodeClass;

  struct Event {
    char kind;  // 'e'nter, 'x'it, 'v'iewer
    double time = 0.0;
    ZptVec3f position;
    ZptRotation orientation;
    float tolerance = 0.0f;
  };

  int intersectSegment(ZptVec3f const& p0, ZptVec3f const& p1, float* tEnter, float* tExit) override {
    return ZpProximitySensor::intersectBox(ZptVec3f(-1, -1, -depth), ZptVec3f(1, 1, depth), p0, p1, tEnter, tExit);
  }
  void updateViewer(ZptVec3f const& position, ZptRotation const& orientation, float tolerance) override {
    events.push_back({'v', 0.0, position, orientation, tolerance});
  }
  void enter(VbTime const& time) override {
    events.push_back({'e', time.getValue(), {}, {}, 0.0f});
    owes = owesOnEnter;
  }
  void exit(VbTime const& time) override { events.push_back({'x', time.getValue(), {}, {}, 0.0f}); }
  ZptMatrix const* getInverseMatrix() override { return &inverse; }
  bool isEnabled() const override { return enabled; }
  bool owesIsActive() const override { return owes; }
  void settle() override {
    ++settled;
    owes = false;
  }
  uint32_t isInActiveSceneGraph() const override { return 1; }

  std::string kinds() const {
    std::string text;
    for (Event const& event : events) text += event.kind;
    return text;
  }

  float depth = 1.0f;
  bool enabled = true;
  // The world into the sensor's coordinates (the Transforms above it, inverted).
  ZptMatrix inverse;
  std::vector<Event> events;
  int settled = 0;
  // An enter that owes its TRUE (it fell on an owed FALSE's event time).
  bool owesOnEnter = false;
  bool owes = false;
};

ZptMatrix transform(ZptVec3f const& translation, ZptRotation const& rotation, float scale) {
  ZptMatrix m;
  m.setTransform(translation, rotation, ZptVec3f(scale, scale, scale));
  return m;
}

struct Step {
  ZptVec3f from;
  ZptVec3f to;
  double t0;
  double t1;
  bool jumping = false;
  ZptRotation fromRotation{};
  ZptRotation toRotation{};
};

class ProximityTracking : public urntest::ExternProtoScene {
protected:
  void SetUp() override {
    ExternProtoScene::SetUp();
    proto.reset(nodetest::makeProtoOf("FakeSensor", FakeSensor::classFields(), &FakeSensor::create));
    struct Placement {
      ZptVec3f translation;
      ZptRotation rotation;
      float scale;
      float depth;
    } const placements[] = {
        {{0, 0, -10}, {}, 1.0f, 1.0f},
        // Its long side, local z, lies along world x.
        {{20, 0, 0}, {0, 1, 0, kPi / 2}, 1.0f, 3.0f},
        {{40, 0, 0}, {}, 2.0f, 1.0f},
    };
    onWorker([&] {
      for (Placement const& p : placements) {
        auto* sensor = static_cast<FakeSensor*>(timetest::build(proto.get(), manager));
        sensor->inverse = transform(p.translation, p.rotation, p.scale).inverse();
        sensor->depth = p.depth;
        sensors.push_back(sensor);
      }
    });
  }
  void TearDown() override {
    onWorker([&] {
      tracker.clear();
      for (FakeSensor* sensor : sensors) sensor->unref();
    });
    proto.reset();
    ExternProtoScene::TearDown();
  }

  // One collision step: every enabled sensor whose box the path meets registers, as in the
  // collision pass; the path is one segment over [t0, t1], or a jump at t0 when t0 == t1.
  void step(Step const& s) {
    onWorker([&] {
      tracker.markStale(kTolerance, s.jumping);
      for (FakeSensor* sensor : sensors) {
        float enter = -1.0f;
        float exit = 2.0f;
        if (sensor->enabled && sensor->intersectSegment(sensor->inverse.multVecMatrix(s.from),
                                                        sensor->inverse.multVecMatrix(s.to), &enter, &exit) != 0)
          tracker.track(sensor, ZptMatrix(), sensor->inverse);
      }
      ZpProximityTracker::Segment segment{s.from, s.to, s.fromRotation, s.toRotation, VbTime(s.t0), VbTime(s.t1), true};
      tracker.update(&segment, 1, ZptMatrix());
    });
  }
  void clearEvents() {
    for (FakeSensor* sensor : sensors) sensor->events.clear();
  }

  timetest::ProtoPtr proto;
  std::vector<FakeSensor*> sensors;
  ZpSceneProximityTracker tracker;
};

void expectNear(ZptVec3f const& got, ZptVec3f const& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "axis " << i;
}

TEST_F(ProximityTracking, WalkingThroughABoxInOneFrameGivesEnterTwoViewersAndExitAtTheCrossings) {
  struct Case {
    char const* what;
    int sensor;
    ZptVec3f from, to;
    double enterFraction, exitFraction;
    ZptVec3f entryPoint, exitPoint;  // the sensor's coordinates
  } const cases[] = {
      {"translated", 0, {0, 0, 0}, {0, 0, -20}, 0.45, 0.55, {0, 0, 1}, {0, 0, -1}},
      // Local z turned onto world x: the walk along +x runs up its long side.
      {"turned 90 degrees about y", 1, {10, 0, 0}, {30, 0, 0}, 0.35, 0.65, {0, 0, -3}, {0, 0, 3}},
      {"scaled 2", 2, {40, 0, 10}, {40, 0, -10}, 0.4, 0.6, {0, 0, 1}, {0, 0, -1}},
      {"backwards through the scaled one", 2, {40, 5, 0}, {40, -5, 0}, 0.3, 0.7, {0, 1, 0}, {0, -1, 0}},
  };
  double t = 100.0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    clearEvents();
    step({c.from, c.from, t, t});
    double const t0 = t;
    double const t1 = t += 1.0;
    step({c.from, c.to, t0, t1});
    FakeSensor const& sensor = *sensors[static_cast<size_t>(c.sensor)];
    ASSERT_EQ(sensor.kinds(), "evvx");
    EXPECT_NEAR(sensor.events[0].time, t0 + c.enterFraction, 1e-6);
    EXPECT_NEAR(sensor.events[3].time, t0 + c.exitFraction, 1e-6);
    expectNear(sensor.events[1].position, c.entryPoint);
    expectNear(sensor.events[2].position, c.exitPoint);
    for (FakeSensor* other : sensors) {
      if (other != &sensor) {
        EXPECT_EQ(other->kinds(), "") << "a box off the path";
      }
    }
    t += 1.0;
    EXPECT_FALSE(tracker.isTracked(sensors[static_cast<size_t>(c.sensor)])) << "dropped once left";
  }
}

TEST_F(ProximityTracking, JumpsAndCutsStampTheirEndsWithoutCrossingPositions) {
  FakeSensor const& a = *sensors[0];
  // A viewpoint jump into the box: at the frame's start, only where it landed reported.
  step({{0, 0, 0}, {0, 0, 0}, 10, 10});
  step({{0, 0, 0}, {0, 0, -10}, 10, 10});
  ASSERT_EQ(a.kinds(), "ev");
  EXPECT_NEAR(a.events[0].time, 10.0, 1e-6);
  expectNear(a.events[1].position, {0, 0, 0});

  // A cut (jumping flag) through the box and out: both at the segment's end, no crossings.
  clearEvents();
  step({{0, 0, 0}, {0, 0, -20}, 11, 12, true});
  EXPECT_EQ(a.kinds(), "x") << "left";
  ASSERT_EQ(a.events.size(), 1u);
  EXPECT_NEAR(a.events[0].time, 12.0, 1e-6);
  clearEvents();
  step({{0, 0, 0}, {0, 0, -20}, 12, 13, true});
  ASSERT_EQ(a.kinds(), "ex");
  EXPECT_NEAR(a.events[0].time, 13.0, 1e-6);
  EXPECT_NEAR(a.events[1].time, 13.0, 1e-6);
}

TEST_F(ProximityTracking, StandingStillReportsOnceAStepWithTheSensorsTolerance) {
  FakeSensor const& scaled = *sensors[2];
  step({{40, 0, 0}, {40, 0, 0}, 1, 1});
  for (double t : {2.0, 3.0, 4.0}) {
    SCOPED_TRACE(t);
    clearEvents();
    step({{40, 0, 0}, {40, 0, 0}, t - 1.0, t});
    ASSERT_EQ(scaled.kinds(), "v");
    expectNear(scaled.events[0].position, {0, 0, 0});
    // A metre of the world is half a metre of the sensor's.
    EXPECT_NEAR(scaled.events[0].tolerance, kTolerance / 2.0f, 1e-9f);
  }
}

TEST_F(ProximityTracking, TheOrientationIsTheViewersInTheSensorsCoordinates) {
  FakeSensor const& turned = *sensors[1];
  struct Case {
    char const* what;
    ZptRotation viewer;
  } const cases[] = {
      {"unturned", {}},
      {"turned as the sensor", {0, 1, 0, kPi / 2}},
      {"turned the other way", {0, 1, 0, -kPi / 2}},
      {"looking down", {1, 0, 0, -kPi / 2}},
  };
  double t = 1.0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    clearEvents();
    step({{20, 0, 0}, {20, 0, 0}, t, t + 1.0, false, c.viewer, c.viewer});
    t += 1.0;
    ASSERT_FALSE(turned.events.empty());
    ZptRotation const got = turned.events.back().orientation;
    // The view direction and up, carried into the sensor's coordinates.
    for (ZptVec3f const axis : {ZptVec3f(0, 0, -1), ZptVec3f(0, 1, 0)})
      expectNear(got.multVec(axis), turned.inverse.multDirMatrix(c.viewer.multVec(axis)));
  }
}

TEST_F(ProximityTracking, DisablingASensorInsideDropsItsEntryWithoutAnExit) {
  FakeSensor* const a = sensors[0];
  step({{0, 0, -10}, {0, 0, -10}, 1, 1});
  EXPECT_EQ(a->kinds(), "ev");
  EXPECT_TRUE(tracker.isTracked(a));
  clearEvents();
  a->enabled = false;
  step({{0, 0, -10}, {0, 0, -10}, 1, 2});
  EXPECT_EQ(a->kinds(), "");
  EXPECT_FALSE(tracker.isTracked(a));
  // Enabled again, it is a new stay.
  a->enabled = true;
  step({{0, 0, -10}, {0, 0, -10}, 2, 3});
  EXPECT_EQ(a->kinds(), "ev");
}

// Leaving in a step the sensor did not register in (the path misses the box): the exit
// comes at the frame's start, after the position where the last report's path left.
TEST_F(ProximityTracking, ASensorNoLongerMetIsLeftAtTheFramesStart) {
  FakeSensor* const a = sensors[0];
  step({{0, 0, -10}, {0, 0, -10}, 1, 1});
  clearEvents();
  onWorker([&] {
    tracker.markStale(kTolerance, false);
    ZpProximityTracker::Segment segment{{0, 0, 10}, {0, 0, 20}, {}, {}, VbTime(2.0), VbTime(3.0), true};
    tracker.update(&segment, 1, ZptMatrix());
  });
  ASSERT_EQ(a->kinds(), "vx");
  expectNear(a->events[0].position, {0, 0, 1});
  EXPECT_NEAR(a->events[1].time, 2.0, 1e-6);
  EXPECT_FALSE(tracker.isTracked(a));
}

// A sensor removed in the cascade that made it active owes its FALSE to the next step,
// though no entry holds it any more: the tracker settles it there, once.
TEST_F(ProximityTracking, AnOwedFalseOfARemovedSensorIsSettledAtTheNextStep) {
  FakeSensor* const a = sensors[0];
  onWorker([&] { tracker.owe(a); });
  EXPECT_EQ(a->settled, 0);
  step({{0, 0, 10}, {0, 0, 10}, 1, 2});
  EXPECT_EQ(a->settled, 1);
  step({{0, 0, 10}, {0, 0, 10}, 2, 3});
  EXPECT_EQ(a->settled, 1);
  // A world going away settles what is still owed.
  onWorker([&] {
    tracker.owe(a);
    tracker.clear();
  });
  EXPECT_EQ(a->settled, 2);
}

// An entry whose TRUE is owed is settled at the next step as an owed FALSE is.
TEST_F(ProximityTracking, AnEnterThatOwesItsTrueIsSettledAtTheNextStep) {
  FakeSensor* const a = sensors[0];
  a->owesOnEnter = true;
  step({{0, 0, -10}, {0, 0, -10}, 1, 1});
  ASSERT_EQ(a->kinds().substr(0, 1), "e");
  EXPECT_EQ(a->settled, 0);
  a->owesOnEnter = false;
  step({{0, 0, -10}, {0, 0, -10}, 2, 2});
  EXPECT_EQ(a->settled, 1);
  step({{0, 0, -10}, {0, 0, -10}, 3, 3});
  EXPECT_EQ(a->settled, 1);
}

}  // namespace
