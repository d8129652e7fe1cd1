// What PlaneSensor, CylinderSensor and SphereSensor make of a drag, driven by a scripted
// event handler: the drag plane, its limits, the disk and the cylinder, the ball and the
// planes that carry both beyond their silhouettes, offsets, and degenerate presses.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "PointerFixture.h"
#include "RouteTestSupport.h"
#include "ZpCylinderSensor.h"
#include "ZpPointingDeviceSensor.h"
#include "ZpSphereSensor.h"
#include "ZptRotation.h"

namespace {

using sensortest::PointerFixture;
using sensortest::SensorEvent;

constexpr float kPi = std::numbers::pi_v<float>;
// Pixels around the centre: seen within the default disk angle of the axis pointing at
// the viewer.
constexpr int32_t kRadius = 10;

// Where pixel p's ray crosses depth (the fake camera's 90-degree view, pixel 50 central).
float across(int32_t p, float depth) { return depth * 2.0f * static_cast<float>(p - 50) / 101.0f; }

ZptMatrix translate(float x, float y, float z) {
  ZptMatrix m;
  m.setTranslate(ZptVec3f(x, y, z));
  return m;
}

ZptMatrix turnAboutX(float angle) {
  ZptMatrix m;
  m.setRotate(ZptRotation(1.0f, 0.0f, 0.0f, angle));
  return m;
}

// The signed angle about +y of a rotation_changed about the y axis.
float yAngle(SensorEvent const& event) { return event.values[1] < 0.0f ? -event.values[3] : event.values[3]; }

// The plane is the set of points p with n · p = d, and the answer is 1 for a crossing and 0 for a
// parallel line.
TEST(IntersectLinePlane, MeetsThePlaneOrProjectsAParallelLineStart) {
  struct Case {
    char const* name;
    ZptVec3f p0, p1, n;
    float d;
    uint32_t answer;
    ZptVec3f hit;
  };
  // In the slanted case z reaches -2 after two steps of (1, 1, -1), giving (2, 2, -2). With the
  // normal (0, 2, 0), 2y = 4 gives y = 2, so d goes with n as given, not with a unit normal. A
  // crossing behind p0 still answers 1, which shows that the line is not cut off at its start. In
  // the first parallel case p0 lies 5 - 2 = 3 above the plane and drops to (1, 2, 2).
  Case const cases[] = {
      {"down the z axis onto z = -4", {0, 0, 0}, {0, 0, -1}, {0, 0, 1}, -4.0f, 1, {0, 0, -4}},
      {"slanted", {0, 0, 0}, {1, 1, -1}, {0, 0, 1}, -2.0f, 1, {2, 2, -2}},
      {"a normal that is not of unit length", {0, 0, 0}, {0, 1, 0}, {0, 2, 0}, 4.0f, 1, {0, 2, 0}},
      {"behind p0 along the line", {0, 0, 0}, {0, 0, -1}, {0, 0, 1}, 3.0f, 1, {0, 0, 3}},
      {"parallel: p0 projected along n", {1, 5, 2}, {3, 5, 2}, {0, 1, 0}, 2.0f, 0, {1, 2, 2}},
      {"parallel within the plane", {1, 2, 2}, {3, 2, 2}, {0, 1, 0}, 2.0f, 0, {1, 2, 2}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ZptVec3f hit;
    EXPECT_EQ(ZpPointingDeviceSensor::intersectLinePlane(c.p0, c.p1, c.n, c.d, hit), c.answer);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(hit[i], c.hit[i], 1e-5f) << i;
  }
}

// Adds the worlds and pixel helpers the drags below share. A test builds a sensor in a world,
// drives it with press, move and release, and reads what it sent from recorder.
class DragSensorTest : public PointerFixture {
protected:
  // The sensor's parent 6 units ahead with the square 2 units in front of the origin: the
  // viewer looks at the point touched from the side, 2 from the y axis and the centre.
  static World sideOn() {
    World world;
    world.matrix = translate(0.0f, 0.0f, -6.0f);
    // The square ends up at z = -6 + 2 = -4 as the viewer sees it.
    world.squareZ = 2.0f;
    return world;
  }
  // The sensor's y axis turned toward the viewer (or away), the square still facing it.
  static World yToward(float angle) {
    World world;
    world.matrix = turnAboutX(angle);
    world.squareTurned = true;
    // The opposite turn cancels the parent's, so the sensor's axis tilts while the square keeps
    // facing the viewer.
    world.squareMatrix = turnAboutX(-angle);
    return world;
  }
  // The cast is unchecked: T must match the type name last given to build. The tests call it
  // inside onWorker.
  template <class T>
  T* as() {
    return static_cast<T*>(sensor);
  }
  // Window pixel at angle phi (counter-clockwise on screen from the right) around the centre.
  static void circlePixel(float phi, int32_t radius, int32_t& x, int32_t& y) {
    // Window y grows downward, hence the minus sign below: phi = π/2 with radius 10 gives pixel
    // (50, 40). Rounding moves the pixel off the exact angle: π/8 gives (59, 46), which lies at
    // 0.418 rather than 0.393.
    x = 50 + static_cast<int32_t>(std::lround(radius * std::cos(phi)));
    y = 50 - static_cast<int32_t>(std::lround(radius * std::sin(phi)));
  }
  // The angle a pixel really has after rounding, for checks too tight for the nominal one.
  static float pixelAngle(int32_t x, int32_t y) { return std::atan2(static_cast<float>(50 - y), static_cast<float>(x - 50)); }
};

TEST_F(DragSensorTest, PlaneSensorLimits) {
  // About 0.792, from 4 · 2 · 10 / 101. Row 40 is 10 pixels above the centre, so the same value
  // serves for y.
  float const v = across(60, 4.0f);
  struct Case {
    char const* name;
    char const* min;
    char const* max;
    char const* offset;
    int32_t x, y;
    ZptVec3f expected;
  };
  // A component is clamped when its min is not above its max, and is free otherwise. Pixel (40,
  // 60) asks for y = -0.792, which the range 0 to 5 holds at 0. In the fourth case x has equal
  // limits and stays at 0.5, while y = 0.792 passes within -1 to 1.
  Case const cases[] = {
      {"defaults leave x and y free", "0 0", "-1 -1", "0 0 0", 60, 40, {v, v, 0}},
      {"min 0 0 max 0 5: x stays 0", "0 0", "0 5", "0 0 0", 60, 40, {0, v, 0}},
      {"min 0 0 max 0 5: y held at 0 below", "0 0", "0 5", "0 0 0", 40, 60, {0, 0, 0}},
      {"min equal to max fixes that component", "0.5 -1", "0.5 1", "0 0 0", 60, 40, {0.5f, v, 0}},
      {"held at the maximum", "0 0", "0.3 0.3", "0 0 0", 60, 40, {0.3f, 0.3f, 0}},
      {"z is the offset's", "0 0", "-1 -1", "0 0 7", 60, 40, {v, v, 7}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    build("PlaneSensor", {{"minPosition", c.min}, {"maxPosition", c.max}, {"offset", c.offset}});
    press(kCentre, kCentre);
    move(c.x, c.y);
    std::vector<SensorEvent> const translations = recorder->of("translation_changed");
    // The press sends one translation and the move another; index 1 is the move's.
    ASSERT_EQ(translations.size(), 2u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(translations[1].values[i], c.expected[i], 1e-4f) << i;
    std::vector<SensorEvent> const tracks = recorder->of("trackPoint_changed");
    // The track point reports the pointer on the drag plane, so at pixel 40 it reads about -0.792
    // even where the translation is held at 0.
    EXPECT_NEAR(tracks[1].values[0], across(c.x, 4.0f), 1e-4f) << "the track point is not clamped";
  }
}

// Drags once, releases, and presses the same spot again. With autoOffset the second press starts
// from where the drag ended; without it, from the original offset.
TEST_F(DragSensorTest, AutoOffsetForEverySensor) {
  struct Case {
    char const* type;
    char const* output;
    char const* offset;
  };
  Case const cases[] = {
      {"PlaneSensor", "translation_changed", "1 0 0"},
      {"CylinderSensor", "rotation_changed", "0.25"},
      {"SphereSensor", "rotation_changed", "0 1 0 0.25"},
  };
  for (Case const& c : cases) {
    for (char const* autoOffset : {"TRUE", "FALSE"}) {
      SCOPED_TRACE(std::string(c.type) + " autoOffset " + autoOffset);
      build(c.type, {{"autoOffset", autoOffset}, {"offset", c.offset}}, sideOn());
      press(kCentre, kCentre);
      // Has to be read between the press and the move, while the last output is still the starting
      // value.
      std::vector<float> const start = recorder->of(c.output).back().values;
      move(kCentre + 10, kCentre - 5);
      release(kCentre + 10, kCentre - 5);
      std::vector<float> const end = recorder->of(c.output).back().values;
      press(kCentre, kCentre);
      std::vector<float> const again = recorder->of(c.output).back().values;
      std::vector<float> const& expected = std::string(autoOffset) == "TRUE" ? end : start;
      // If the drag had moved nothing, start and end would be equal and both autoOffset settings
      // would pass.
      EXPECT_NE(start, end) << "the drag moved";
      ASSERT_EQ(again.size(), expected.size());
      for (size_t i = 0; i < again.size(); ++i) EXPECT_NEAR(again[i], expected[i], 1e-5f) << i;
      // One release has happened by now, as the second press is still held, so autoOffset TRUE has
      // sent a single offset event.
      EXPECT_EQ(recorder->of(std::string(c.type) == "PlaneSensor"      ? "offsetVec3"
                             : std::string(c.type) == "CylinderSensor" ? "offsetFloat"
                                                                        : "offsetRotation")
                    .size(),
                std::string(autoOffset) == "TRUE" ? 1u : 0u);
    }
  }
}

// Circles the pointer once around the axis in 16 steps of π/8. Halfway round, the angle passes π,
// where a plain atan2 flips sign; the sensor must carry on counting. Seen from below, the same
// circle turns the other way.
TEST_F(DragSensorTest, CylinderSeenAlongItsAxisIsADiskAcrossTheHalfTurn) {
  struct Case {
    char const* name;
    float turn;
    int32_t mode;
    float loop;
  };
  Case const cases[] = {
      {"from above", kPi / 2.0f, ZpCylinderSensor::DiskAbove, 2.0f * kPi},
      {"from below", -kPi / 2.0f, ZpCylinderSensor::DiskBelow, -2.0f * kPi},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    build("CylinderSensor", {}, yToward(c.turn));
    int32_t x = 0;
    int32_t y = 0;
    circlePixel(0.0f, kRadius, x, y);
    press(x, y);
    int32_t mode = -1;
    onWorker([&] { mode = as<ZpCylinderSensor>()->getMode(); });
    EXPECT_EQ(mode, c.mode);
    for (int step = 1; step <= 16; ++step) {
      circlePixel(static_cast<float>(step) * kPi / 8.0f, kRadius, x, y);
      move(x, y);
    }
    std::vector<SensorEvent> const turns = recorder->of("rotation_changed");
    // One rotation from the press and 16 from the moves.
    ASSERT_EQ(turns.size(), 17u);
    // Rounding to pixels stretches the largest step to about 0.418, still below 0.5, while a wrap
    // at π would show up as a jump of nearly 2π.
    for (size_t i = 1; i < turns.size(); ++i)
      EXPECT_LT(std::fabs(yAngle(turns[i]) - yAngle(turns[i - 1])), 0.5f) << "no jump at step " << i;
    // The last pixel is the one pressed, so rounding cancels out over the loop and the tolerance
    // can be tight.
    EXPECT_NEAR(yAngle(turns.back()), c.loop, 1e-3f) << "a whole loop, not wrapped";
  }
}

// Checks that travel beyond a limit is forgotten: the next step counts from the clamped angle, so
// turning back takes effect immediately.
TEST_F(DragSensorTest, CylinderClampTurnsBackAtOnce) {
  build("CylinderSensor", {{"minAngle", "0"}, {"maxAngle", "1.57"}}, yToward(kPi / 2.0f));
  int32_t x = 0;
  int32_t y = 0;
  circlePixel(0.0f, kRadius, x, y);
  press(x, y);
  int32_t mode = -1;
  onWorker([&] { mode = as<ZpCylinderSensor>()->getMode(); });
  EXPECT_EQ(mode, ZpCylinderSensor::DiskAbove);
  circlePixel(-kPi / 4.0f, kRadius, x, y);
  move(x, y);
  EXPECT_NEAR(yAngle(recorder->of("rotation_changed").back()), 0.0f, 1e-6f) << "held at the minimum";
  circlePixel(0.0f, kRadius, x, y);
  move(x, y);
  // The pointer is back at its press position, yet the angle is π/4. The sensor stood at 0 after
  // the clamp and then turned by the step from -π/4 to 0.
  EXPECT_NEAR(yAngle(recorder->of("rotation_changed").back()), kPi / 4.0f, 0.03f) << "back at once";
  // Half a circle more would take π/4 to 5π/4, about 3.93, so the sensor stops at 1.57.
  for (int step = 1; step <= 8; ++step) {
    circlePixel(static_cast<float>(step) * kPi / 8.0f, kRadius, x, y);
    move(x, y);
  }
  EXPECT_NEAR(yAngle(recorder->of("rotation_changed").back()), 1.57f, 1e-6f);
  int32_t backX = 0;
  int32_t backY = 0;
  circlePixel(7.0f * kPi / 8.0f, kRadius, backX, backY);
  move(backX, backY);
  // The real angles of both pixels are needed here: the step back is 0.418, not π/8, so the sensor
  // should read about 1.152.
  float const back = pixelAngle(x, y) - pixelAngle(backX, backY);
  EXPECT_NEAR(yAngle(recorder->of("rotation_changed").back()), 1.57f - back, 1e-3f);
  // The limits must hold for what was sent along the way too, not just for the positions checked
  // above.
  for (SensorEvent const& event : recorder->of("rotation_changed")) {
    EXPECT_GE(yAngle(event), -1e-6f);
    EXPECT_LE(yAngle(event), 1.57f + 1e-6f);
  }
}

// Sweeps the pointer from the middle of the cylinder off its right side. There the track point
// leaves the surface for a plane, and the turn becomes the distance travelled divided by the
// radius.
TEST_F(DragSensorTest, CylinderPastItsSilhouetteTurnsByTheTravelOverTheRadius) {
  build("CylinderSensor", {}, sideOn());
  press(kCentre, kCentre);
  int32_t mode = -1;
  ZpCylinderSensor::Surface surface;
  onWorker([&] {
    mode = as<ZpCylinderSensor>()->getMode();
    surface = as<ZpCylinderSensor>()->getSurface();
  });
  EXPECT_EQ(mode, ZpCylinderSensor::Cylinder);
  // The radius is the distance from the y axis to the touched point, which sideOn puts at 2.
  EXPECT_NEAR(surface.r, 2.0f, 1e-5f);
  for (int32_t x = kCentre + 2; x <= 100; x += 2) move(x, kCentre - 20);
  std::vector<SensorEvent> const tracks = recorder->of("trackPoint_changed");
  std::vector<SensorEvent> const turns = recorder->of("rotation_changed");
  // The loop below pairs track points with rotations by index, so both lists need one entry per
  // step.
  ASSERT_EQ(tracks.size(), turns.size());
  int beyond = 0;
  for (size_t i = 1; i < turns.size(); ++i) {
    float const step = yAngle(turns[i]) - yAngle(turns[i - 1]);
    EXPECT_GT(step, 0.0f) << "still turning at step " << i;
    ZptVec3f const a(tracks[i - 1].values[0], tracks[i - 1].values[1], tracks[i - 1].values[2]);
    ZptVec3f const b(tracks[i].values[0], tracks[i].values[1], tracks[i].values[2]);
    // Takes steps with both ends off the surface and to the right of the axis; a step that crosses
    // the seam is part arc and part straight line. On the plane, a travel of 0.2 over the radius 2
    // turns 0.1 radians.
    if (!surface.isOnCylinder(a) && !surface.isOnCylinder(b) && a[0] > 0.0f) {
      ++beyond;
      EXPECT_NEAR(b[2], surface.d, 1e-4f) << "on the plane";
      EXPECT_NEAR(step, (b - a).length() / surface.r, 1e-4f) << "step " << i;
    }
  }
  // Without this the formula above could pass by never being tried.
  EXPECT_GT(beyond, 5) << "the sweep went well past the silhouette";
  // No jump at the seams: one step across them turns as far as the many small ones.
  float const swept = yAngle(turns.back());
  // The drag ends before build replaces the sensor. The new one then covers the same way in a
  // single move.
  release(100, kCentre - 20);
  build("CylinderSensor", {}, sideOn());
  press(kCentre, kCentre);
  move(100, kCentre - 20);
  EXPECT_NEAR(yAngle(recorder->of("rotation_changed").back()), swept, 1e-3f);
}

// The same sweep on a ball, along the middle row and with a starting rotation. Past the silhouette
// it rolls by the travel over the radius.
TEST_F(DragSensorTest, SphereStartsAtTheOffsetAndRollsOnPastTheSeam) {
  build("SphereSensor", {{"offset", "0 1 0 0.5"}}, sideOn());
  press(kCentre, kCentre);
  std::vector<SensorEvent> const first = recorder->of("rotation_changed");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text(), "rotation_changed 0 1 0 0.5") << "the first step is the offset";
  ZpSphereSensor::Surface surface;
  onWorker([&] { surface = as<ZpSphereSensor>()->getSurface(); });
  for (int32_t x = kCentre + 2; x <= 100; x += 2) move(x, kCentre);
  std::vector<SensorEvent> const tracks = recorder->of("trackPoint_changed");
  std::vector<SensorEvent> const turns = recorder->of("rotation_changed");
  int beyond = 0;
  for (size_t i = 1; i < turns.size(); ++i) {
    // Rotations add up over the drag, so the angle between neighbours is what one step
    // contributed.
    float const step = sensortest::angleBetween(turns[i - 1].values.data(), turns[i].values.data());
    EXPECT_GT(step, 0.0f) << "still rolling at step " << i;
    ZptVec3f const a(tracks[i - 1].values[0], tracks[i - 1].values[1], tracks[i - 1].values[2]);
    ZptVec3f const b(tracks[i].values[0], tracks[i].values[1], tracks[i].values[2]);
    // A step with an end on the ball follows the surface for part of its way, so the straight-line
    // formula holds just for steps wholly on the plane.
    if (!surface.isOnSphere(a) && !surface.isOnSphere(b)) {
      ++beyond;
      EXPECT_NEAR(step, (b - a).length() / surface.r, 1e-3f) << "step " << i;
    }
  }
  EXPECT_GT(beyond, 5);
  // No jump at the seam: one step across it rolls as far as the many small ones.
  std::vector<float> const swept = turns.back().values;
  build("SphereSensor", {{"offset", "0 1 0 0.5"}}, sideOn());
  press(kCentre, kCentre);
  move(100, kCentre);
  // Measures the angle between the two final rotations instead of comparing their four numbers, as
  // one rotation can be written with different axes and angles.
  EXPECT_NEAR(sensortest::angleBetween(swept.data(), recorder->of("rotation_changed").back().values.data()), 0.0f,
              1e-3f);
}

// Calls the surface directly, since it needs values set by hand. The step goes from a point on the
// ball to one on the plane z = 5, and the line from the plane's centre to that point keeps z = 5,
// so it never comes within the radius 1.
TEST_F(DragSensorTest, SphereWarnsWhenTheSeamCannotBeFound) {
  // A plane centre outside the ball: the line from it misses the sphere.
  ZpSphereSensor::Surface surface;
  surface.r = 1.0f;
  surface.w = 0.9f;
  surface.d = 5.0f;
  surface.c = ZptVec3f(0.0f, 0.0f, 5.0f);
  // Has to exist before the call below to catch its warning.
  routetest::CodeLog log;
  ZptRotation const step = surface.rotationBetween(ZptVec3f(0.0f, 0.0f, 1.0f), true, ZptVec3f(5.0f, 0.0f, 5.0f), false);
  EXPECT_TRUE(log.has(ZpSphereSensor::kNoSeamWarning, "SphereSensor: could not intersect plane line with sphere"));
  EXPECT_EQ(step[3], 0.0f) << "no rotation for that step";
}

// Presses where the radius is 0 or the viewer sits on the axis or at the centre, so that
// directions and divisions lose their meaning. The outputs must stay finite, and a sensor with a
// radius above 0 must still turn.
TEST_F(DragSensorTest, DegeneratePressesGiveFiniteValues) {
  World onAxis;
  onAxis.matrix = translate(0.0f, 0.0f, -4.0f);
  // The square passes through the parent's origin, so a press in the middle touches the axis or
  // centre itself.
  onAxis.squareZ = 0.0f;
  World viewerAtOrigin;
  struct Case {
    char const* name;
    char const* type;
    World world;
    bool turns;
  };
  Case const cases[] = {
      {"cylinder touched on its axis", "CylinderSensor", onAxis, false},
      {"cylinder with the viewer on its axis", "CylinderSensor", viewerAtOrigin, true},
      {"ball touched at its centre", "SphereSensor", onAxis, false},
      {"ball with the viewer at its centre", "SphereSensor", viewerAtOrigin, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.type, {}, c.world);
    press(kCentre, kCentre);
    // The window sends a still pointer again: a step without motion.
    for (auto [x, y] : {std::pair{60, 50}, std::pair{60, 50}, std::pair{70, 40}, std::pair{99, 1}}) move(x, y);
    release(99, 1);
    std::vector<SensorEvent> const events = recorder->events();
    ASSERT_FALSE(events.empty());
    // Looks at all recorded events, so a bad track point fails as well as a bad rotation.
    for (SensorEvent const& event : events)
      for (float value : event.values) EXPECT_TRUE(std::isfinite(value)) << event.text();
    std::vector<SensorEvent> const turns = recorder->of("rotation_changed");
    // One from the press and four from the moves; the release adds none.
    ASSERT_EQ(turns.size(), 5u);
    float const turned = sensortest::angleBetween(turns.front().values.data(), turns.back().values.data());
    if (c.turns) {
      EXPECT_GT(turned, 0.01f);
    } else {
      EXPECT_NEAR(turned, 0.0f, 1e-3f) << "a radius of 0 turns nothing";
    }
    // Indexes 1 and 2 are the two moves to (60, 50). Comparing their text demands the very same
    // output, without even a rounding drift.
    EXPECT_EQ(turns[1].text(), turns[2].text()) << "the still step added nothing";
  }
}

}  // namespace
