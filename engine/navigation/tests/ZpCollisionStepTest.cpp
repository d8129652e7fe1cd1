#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CollisionScene.h"
#include "MFNode.h"
#include "SField.h"
#include "VbString.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpProximityTracker.h"

namespace {

using navigationtest::CollisionScene;

// The avatar before a NavigationInfo: radius 0.25, eye 1.6 m above the feet.
constexpr float kRadius = 0.25f;
constexpr float kEye = 1.6f;
// How far short of a wall the eye stops, along the motion.
float const kShort = kRadius * std::sqrt(2.0f);
float const kRoot5 = std::sqrt(5.0f);

void expectNear(ZptVec3f const& got, ZptVec3f const& want, float tolerance = 1e-4f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "axis " << i;
}

class CollisionStep : public CollisionScene {};

TEST_F(CollisionStep, TheAvatarStopsAtWallsClimbsStepsAndStandsOnTheGround) {
  // Walking at 2:1 into the wall at z = -4.9: the body's leading corner meets it after
  // (4.9 sqrt 5 - r) / 2 along the way; the eye stops the diagonal short of that, then
  // slides along the wall to the x it was heading for.
  float const slideStop = ((4.9f * kRoot5 - kRadius) / 2.0f - kShort) * 2.0f / kRoot5;
  struct Case {
    char const* what;
    char const* world;
    ZptVec3f from;
    ZptVec3f to;
    ZptVec3f allowed;
    bool falling;
  } const cases[] = {
      {"a floor bears the avatar", "collision_rooms.wrl", {0, kEye, 0}, {0, kEye, -1}, {0, kEye, -1}, false},
      {"a wall stops the eye short", "collision_rooms.wrl", {0, kEye, 0}, {0, kEye, -6}, {0, kEye, -4.9f + kShort}, false},
      {"then the eye slides along it", "collision_rooms.wrl", {0, kEye, 0}, {-3, kEye, -6}, {-3, kEye, -slideStop}, false},
      // Pressed into it closer than the diagonal, the walls reach the footprint and leave
      // no room to stand: the vertical pass is blocked too.
      {"a corner stops", "collision_rooms.wrl", {11.7f, kEye, -1.7f}, {12.7f, kEye, -2.7f}, {11.7f, kEye, -1.7f}, true},
      {"a 0.5 m step is climbed", "collision_rooms.wrl", {20, kEye, 0}, {20, kEye, -1.5f}, {20, kEye + 0.5f, -1.5f}, false},
      {"a 1 m block stops", "collision_rooms.wrl", {30, kEye, 0}, {30, kEye, -1.5f}, {30, kEye, -1 + kShort}, false},
      {"off a ledge the avatar falls", "collision_rooms.wrl", {100, kEye, 0}, {100, kEye, 3}, {100, kEye, 3}, true},
      {"a ceiling stops the eye just below", "collision_rooms.wrl", {40, kEye, 0}, {40, kEye + 2, 0}, {40, 3, 0}, true},
      {"a gap lower than torso and knee is not entered", "collision_rooms.wrl", {110, kEye, 0}, {110, kEye, -1.5f},
       {110, kEye, 0}, true},
      {"a pillar stops the body at its surface", "collision_rooms.wrl", {50, kEye, 0}, {50, kEye, -3},
       {50, kEye, -2.5f + kShort}, false},
      {"collide FALSE lets the avatar through", "collision_rooms.wrl", {60, kEye, 0}, {60, kEye, -6}, {60, kEye, -6},
       false},
      {"a proxy stops it where the proxy stands", "collision_rooms.wrl", {70, kEye, 0}, {70, kEye, -6},
       {70, kEye, -2.9f + kShort}, false},
      // Ground under the avatar's footprint (x 2.75 to 3.25) rises to 0.65.
      {"on a slope the eye keeps its height", "collision_slope.wrl", {2, 0.4f + kEye, 5}, {3, 0.4f + kEye, 5},
       {3, 0.65f + kEye, 5}, false},
  };
  std::string loaded;
  double time = 100;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    if (loaded != c.world) {
      load(c.world);
      loaded = c.world;
    }
    time += 0.1;
    expectNear(step(c.from, c.to, time), c.allowed);
    bool falling = false;
    onWorker([&] { falling = collision()->isFalling(); });
    EXPECT_EQ(falling, c.falling);
  }
}

TEST_F(CollisionStep, WithCollisionOffNothingIsMetAndTheDesiredPoseIsAllowed) {
  load("collision_rooms.wrl");
  expectNear(step({0, kEye, 0}, {0, kEye, -6}, 1.0, false), {0, kEye, -6});
  SCOPED_TRACE("through the step and the floor");
  expectNear(step({20, kEye, 0}, {20, -3, -1.5f}, 1.1, false), {20, -3, -1.5f});
}

TEST_F(CollisionStep, AvatarsWithoutSizeStillMeetWallsAndFloors) {
  load("collision_rooms.wrl");
  // The sizes the controller makes of avatarSize [0] and [0.25, 0, 0].
  struct Case {
    char const* what;
    float radius, torso, knee, foot;
  } const cases[] = {{"[0]", 0, 0.85f, 0.75f, 0.045f}, {"[0.25, 0, 0]", 0.25f, 0, 0, 0}};
  double time = 10;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    onWorker([&] {
      float* const a = collision()->getParamsA();
      float* const b = collision()->getParamsB();
      a[0] = c.radius;
      a[1] = c.torso;
      b[0] = c.knee;
      b[1] = c.foot;
    });
    float const eye = c.torso + c.knee;
    ZptVec3f const walked = step({0, eye + 0.01f, 0}, {0, eye + 0.01f, -6}, time += 0.1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(walked[i]));
    EXPECT_GT(walked[2], -4.9f) << "the wall holds";
    EXPECT_LT(walked[2], -4.5f);
    ZptVec3f const fell = step({5, eye + 0.3f, 0}, {5, eye - 0.5f, 0}, time += 0.1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(fell[i]));
    EXPECT_GE(fell[1], eye - 1e-3f) << "the floor holds";
    EXPECT_LE(fell[1], eye + 1e-3f);
  }
}

// What the collision step tells the tracker, one line per call.
class RecordingTracker : public ZpProximityTracker {
public:
  explicit RecordingTracker(std::vector<std::string>* log) : log_(log) {}
  void markStale(float tolerance, bool jumping) override {
    char line[96];
    std::snprintf(line, sizeof line, "stale %.6g%s", tolerance, jumping ? " jumping" : "");
    log_->push_back(line);
  }
  void track(ZpNode*, ZptMatrix const&, ZptMatrix const&) override { log_->push_back("track"); }
  bool isTracked(ZpNode*) const override { return false; }
  void owe(ZpNode*) override { log_->push_back("owe"); }
  void update(Segment const* segments, int count, ZptMatrix const&) override {
    for (int i = 0; i < count; ++i) {
      Segment const& s = segments[i];
      char line[160];
      std::snprintf(line, sizeof line, "%g %g %g to %g %g %g at %g to %g%s", s.from[0], s.from[1], s.from[2], s.to[0],
                    s.to[1], s.to[2], s.fromTime.getValue(), s.toTime.getValue(), s.last ? " last" : "");
      log_->push_back(line);
    }
  }
  void clear() override { log_->push_back("clear"); }

private:
  std::vector<std::string>* log_;
};

// A Billboard turns its children to the avatar's eye where the frame's walk starts: a plate
// 4 m wide, 0.2 m thick and 1 m before the Billboard's origin is met face on, on the
// walker's side, however far the walk would go.
TEST_F(CollisionStep, ABillboardTurnsItsChildrenToTheAvatar) {
  loadText("Transform { translation 0 1.6 -5 children Billboard { children Transform { translation 0 0 1\n"
           "  children Shape { geometry Box { size 4 3 0.2 } } } } }");
  struct Case {
    char const* what;
    ZptVec3f from;
    ZptVec3f to;
    ZptVec3f allowed;
  } const cases[] = {
      {"from +x", {5, kEye, -5}, {-7, kEye, -5}, {1.1f + kShort, kEye, -5}},
      {"from -x", {-5, kEye, -5}, {7, kEye, -5}, {-1.1f - kShort, kEye, -5}},
      {"from +z", {0, kEye, 0}, {0, kEye, -12}, {0, kEye, -3.9f + kShort}},
  };
  double time = 20;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    expectNear(step(c.from, c.to, time += 0.1), c.allowed);
  }
}

TEST_F(CollisionStep, TheTrackerFollowsTheEyeAlongTheFramesPath) {
  load("collision_rooms.wrl");
  std::vector<std::string> log;
  struct Case {
    char const* what;
    ZptVec3f start, mid, desired;
    bool jumping;
    std::vector<std::string> heard;
  } const cases[] = {
      {"a walk: one stretch over the frame", {0, kEye, 0}, {0, kEye, 0}, {0, kEye, -1}, false,
       {"stale 6.1605e-06", "0 1.6 0 to 0 1.6 -1 at 11 to 12 last"}},
      // The step that moved the Viewpoint made the cut: at its time, never the one before.
      {"a cut and a walk: the cut at the step's time, then the walk", {0, kEye, 0}, {0, kEye, 2}, {0, kEye, 1},
       true, {"stale 6.1605e-06 jumping", "0 1.6 0 to 0 1.6 2 at 13 to 13", "0 1.6 2 to 0 1.6 1 at 13 to 13 last"}},
      {"a cut alone: from the start to where the step allowed, at the step's time", {0, kEye, 0}, {0, kEye, -6},
       {0, kEye, -6}, true, {"stale 6.1605e-06 jumping", "0 1.6 0 to 0 1.6 -6 at 14 to 14 last"}},
  };
  double time = 11;
  onWorker([&] {
    collision()->setProximityTracker(new RecordingTracker(&log));
    collision()->setIntermediatePose({{0, kEye, 0}, {}});
    collision()->setDesiredPose({{0, kEye, 0}, {}});
    collision()->computeAllowedMotion(world, VbTime(time));
  });
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    time += 1;
    onWorker([&] {
      ZpCollisionManager* const manager = collision();
      manager->setStartPose({c.start, {}});
      manager->setIntermediatePose({c.mid, {}});
      manager->setDesiredPose({c.desired, {}});
      manager->setCollide(false);
      manager->setJumping(c.jumping);
      manager->computeAllowedMotion(world, VbTime(time));
    });
    EXPECT_EQ(log, c.heard);
  }
  log.clear();
  onWorker([&] { collision()->clearProximitySensors(); });
  EXPECT_EQ(log, std::vector<std::string>{"clear"});
  onWorker([&] { collision()->setProximityTracker(nullptr); });
}

class CollideTimes : public CollisionScene {
protected:
  void SetUp() override {
    CollisionScene::SetUp();
    load("collision_times.wrl");
    floors = child(nullptr, 1);
    walls = child(nullptr, 2);
    outer = child(nullptr, 3);
    inner = child(outer, 0);
    low = child(nullptr, 4);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(low, nullptr);
  }
  // A still step at t0 first, so that the move spans [t0, t1].
  ZptVec3f move(ZptVec3f const& from, ZptVec3f const& to) {
    step(from, from, t0);
    return step(from, to, t1);
  }

  static constexpr double t0 = 50.0;
  static constexpr double t1 = 50.5;
  ZpNode* floors = nullptr;
  ZpNode* walls = nullptr;
  ZpNode* outer = nullptr;
  ZpNode* inner = nullptr;
  ZpNode* low = nullptr;
};

// The fraction of a straight walk of length L at which the body meets a wall `ahead`
// away, as the sweep counts it.
double hitFraction(double ahead, double length) { return (ahead - kRadius) / (length + kShort - kRadius); }

TEST_F(CollideTimes, NestedCollisionNodesBothTakeTheTimeOfTheHit) {
  move({10, kEye, 0}, {10, kEye, -6});
  double const expected = t0 + (t1 - t0) * hitFraction(4.9, 6);
  EXPECT_NEAR(collideTime(outer), expected, 1e-6);
  EXPECT_NEAR(collideTime(inner), expected, 1e-6);
  EXPECT_EQ(collideTime(walls), 0.0) << "not around the wall met";
}

TEST_F(CollideTimes, TheLandingIsStampedWithinTheWalkThatStoppedFirst) {
  // Walking into the wall while sinking 0.6 m with the feet 0.4 m above the floor: the
  // floor is met after 2/3 of the sinking, which lasts until the wall stopped the walk.
  ZptVec3f const allowed = move({0, 0.4f + kEye, 0}, {0, kEye - 0.2f, -6});
  expectNear(allowed, {0, kEye, -4.9f + kShort});
  double const wall = t0 + (t1 - t0) * hitFraction(4.9, 6);
  EXPECT_NEAR(collideTime(walls), wall, 1e-6);
  EXPECT_NEAR(collideTime(floors), t0 + (wall - t0) * (0.4 / 0.6), 1e-6);
}

TEST_F(CollideTimes, ABlockedVerticalPassIsStampedAtTheFrameStart) {
  ZptVec3f const allowed = move({20, kEye, 0}, {20, kEye, -1.5f});
  expectNear(allowed, {20, kEye, 0});
  EXPECT_NEAR(collideTime(low), t0, 1e-6);
}

}  // namespace

namespace {

// ProximitySensors met by the collision step: real nodes under Transforms and a Switch.
class ProximityStep : public CollisionScene {
protected:
  void SetUp() override {
    CollisionScene::SetUp();
    loadText(
        "Transform { translation 0 0 -10 children ProximitySensor { size 2 2 2 } }\n"
        "Transform { translation 20 0 0 rotation 0 1 0 1.5707963 children ProximitySensor { size 2 2 6 } }\n"
        "Transform { translation 40 0 0 scale 2 2 2 children ProximitySensor { size 2 2 2 } }\n"
        "Switch { whichChoice -1 choice Transform { translation 60 0 0 children ProximitySensor { size 50 50 50 } } }");
    for (int i = 0; i < 3; ++i) sensors.push_back(child(child(nullptr, i), 0));
    ZpNodeData* const switchData = child(nullptr, 3)->getNodeData();
    auto* const choice = static_cast<MFNode*>(switchData->getField(switchData->getFieldIndex(VbString("choice"), 0, 0)));
    ASSERT_EQ(choice->getNum(), 1);
    hidden = child(choice->get1LocalValue(0), 0);
    ASSERT_NE(hidden, nullptr);
    // As a world the scene shows: the sensors count only in the active scene graph.
    onWorker([&] { world->activateTraverse(1); });
  }
  void TearDown() override {
    if (world != nullptr) onWorker([&] { world->activateTraverse(0); });
    CollisionScene::TearDown();
  }
  template <typename T>
  T read(ZpNode* node, char const* field) {
    ZpNodeData* const data = node->getNodeData();
    unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
    return static_cast<SField<T>*>(data->getField(index))->getLocalValue();
  }
  double time(ZpNode* node, char const* field) { return read<VbTime>(node, field).getValue(); }

  std::vector<ZpNode*> sensors;
  ZpNode* hidden = nullptr;
};

TEST_F(ProximityStep, TheStepTellsEachSensorWhenTheEyeCrossedItsBox) {
  struct Case {
    char const* what;
    int sensor;
    ZptVec3f from, to;
    double enterFraction, exitFraction;
  } const cases[] = {
      {"translated", 0, {0, 0, 0}, {0, 0, -20}, 0.45, 0.55},
      {"turned", 1, {10, 0, 0}, {30, 0, 0}, 0.35, 0.65},
      {"scaled", 2, {40, 0, 10}, {40, 0, -10}, 0.4, 0.6},
  };
  double t = 200.0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ZpNode* const sensor = sensors[static_cast<size_t>(c.sensor)];
    step(c.from, c.from, t, false);
    // Into the box and standing there: inside, where the eye stands.
    ZptVec3f const middle = (c.from + c.to) * 0.5f;
    step(c.from, middle, t + 1.0, false);
    EXPECT_TRUE(read<bool>(sensor, "isActive"));
    EXPECT_NEAR(time(sensor, "enterTime"), t + 2.0 * c.enterFraction, 1e-6);
    // On through the far side.
    step(middle, c.to, t + 2.0, false);
    EXPECT_FALSE(read<bool>(sensor, "isActive"));
    EXPECT_NEAR(time(sensor, "exitTime"), t + 1.0 + (2.0 * c.exitFraction - 1.0), 1e-6);
    t += 10.0;
  }
  ZptVec3f const position = read<ZptVec3f>(sensors[2], "position_changed");
  EXPECT_NEAR(position[2], -1.0f, 1e-4f) << "the last report is where the eye left, in the sensor's coordinates";
  EXPECT_FALSE(read<bool>(hidden, "isActive")) << "a sensor under an unchosen choice is never met";
  EXPECT_EQ(time(hidden, "enterTime"), 0.0);
}

}  // namespace
