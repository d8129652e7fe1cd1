// The pointing-device sensors of a world in a headless 320 x 240 view, touched, dragged,
// turned and rolled through the window's own input path, with their eventOuts recorded
// with event times; and the dragged block of tests/worlds/good/sensor_drag.wrl as a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "NavScene.h"
#include "PngImage.h"
#include "SensorRecorder.h"
#include "ZpCylinderSensor.h"
#include "ZpPickCamera.h"
#include "ZpPickRenderer.h"
#include "ZpPointingDeviceSensor.h"
#include "ZpSceneManager.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

namespace fs = std::filesystem;
using navigationtest::NavScene;
using sensortest::SensorEvent;
using sensortest::SensorRecorder;

constexpr char const* kWorld = R"(#VRML V2.0 utf8
NavigationInfo { type "EXAMINE" }
Viewpoint { position 0 0 10 }
DEF TouchFrame Transform {
  translation -3 1.5 0 rotation 0 1 0 0.5 scale 1 0.5 1
  children [ DEF Touch TouchSensor { } Shape { geometry Box { size 1.5 1.5 1.5 } } ]
}
Transform {
  translation 0 -2 0
  children [
    DEF Plane PlaneSensor { minPosition -1 -1 maxPosition 1 1 }
    DEF Block Transform { children Shape { geometry Box { size 1 1 1 } } }
  ]
}
ROUTE Plane.translation_changed TO Block.set_translation
Transform {
  translation 3 1.5 0
  children [ DEF Side CylinderSensor { } Shape { geometry Cylinder { radius 1 height 1 } } ]
}
Transform {
  translation 3 -2 0 rotation 1 0 0 1.5708
  children [ DEF Disk CylinderSensor { diskAngle 0.5 } Shape { geometry Cylinder { radius 1 height 0.4 } } ]
}
Transform {
  translation -3 -2 0
  children [ DEF Ball SphereSensor { } Shape { geometry Sphere { radius 1 } } ]
}
)";

// Window pixel of a world point at depth d from the viewer (vertical field of view 0.785).
int32_t pixelX(float x, float d) { return static_cast<int32_t>(std::lround(160.0f + 120.0f * x / (0.41421356f * d))); }
// Window y grows downwards, hence the minus. The scale is 120, half the height, in both functions
// because the field of view is vertical. For y -2 at depth 9.5: 120 + 240 / 3.935 = 180.99, so
// pixel 181.
int32_t pixelY(float y, float d) { return static_cast<int32_t>(std::lround(120.0f - 120.0f * y / (0.41421356f * d))); }

// The pixel functions and rayAt have 320 and 240 built into their numbers, so a scene of another
// size would be hit in the wrong places.
viewtest::ViewScene::Options size320() {
  viewtest::ViewScene::Options options;
  options.width = 320;
  options.height = 240;
  return options;
}

// Loads the world, attaches one recorder to each sensor and offers pointer acts that go through
// the window. A test performs its acts and then reads the recorders by enum index.
class PointingSensorWorld : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scene.load(kWorld));
    scene.frameAfter(10);
    // The order must match the enum below, since of() uses the enum values as positions in
    // recorders.
    for (char const* name : {"Touch", "Plane", "Side", "Disk", "Ball"}) {
      ZpNode* const sensor = scene.named(name);
      ASSERT_NE(sensor, nullptr) << name;
      scene.onWorker([&] { recorders.push_back(SensorRecorder::listenTo(sensor, scene.manager())); });
    }
  }
  void TearDown() override {
    // The recorders are released on the worker, where they were made.
    scene.onWorker([&] {
      for (SensorRecorder* recorder : recorders) recorder->unref();
    });
  }
  SensorRecorder& of(int i) { return *recorders[static_cast<size_t>(i)]; }
  // The user's acts, each at a later clock reading unless the clock is held.
  void step() {
    // Routes pass one event per event time, so without the advance an act's events could be lost
    // against those of the act before.
    if (!holdClock) scene.view().advance(10);
  }
  void move(int32_t x, int32_t y) {
    step();
    ZsTestDriver::pointerMove(x, y);
    scene.view().settle();
  }
  void button(bool down, int32_t x, int32_t y) {
    step();
    ZsTestDriver::pointerButton(0, down, x, y);
    scene.view().settle();
  }
  // Press at the start, one move for each path point, release at the last one. The path must not
  // be empty, because the release takes its place from path.back().
  void drag(int32_t x0, int32_t y0, std::vector<std::pair<int32_t, int32_t>> const& path) {
    move(x0, y0);
    button(true, x0, y0);
    for (auto [x, y] : path) move(x, y);
    button(false, path.back().first, path.back().second);
  }
  // The ray under window pixel (x, y) in world coordinates, as picks and sensors take it.
  void rayAt(int32_t x, int32_t y, ZptVec3f& nearPoint, ZptVec3f& farPoint) {
    scene.onWorker([&] {
      ZpPickRenderer* renderer = scene.manager()->getPickRenderer();
      // The half takes the middle of the pixel, and the division turns it into a fraction of the
      // window: pixel 160 becomes 160.5 / 320 = 0.5016.
      renderer->getPickCamera()->screenToWorld((static_cast<float>(x) + 0.5f) / 320.0f,
                                               (static_cast<float>(y) + 0.5f) / 240.0f, nearPoint, farPoint);
    });
  }
  // Field names in order of arrival, for tests that care about the sequence and not the values.
  std::vector<std::string> fieldsOf(int i) {
    std::vector<std::string> fields;
    for (SensorEvent const& event : of(i).events()) fields.push_back(event.field);
    return fields;
  }

  enum { kTouch, kPlane, kSide, kDisk, kBall };
  NavScene scene{size320()};
  std::vector<SensorRecorder*> recorders;
  // Set by a test to make step() leave the clock alone, so that several acts fall on one reading.
  bool holdClock = false;
};

// The frame of this sensor is moved, turned and scaled unevenly, so a hit point or normal left in
// world coordinates, or converted without the scale, would show.
TEST_F(PointingSensorWorld, HoverAndClickATouchSensorUnderATurnedScaledTransform) {
  // With depth 9.3 this is pixel 67, 73, close to the middle of the box's turned front face.
  int32_t const x = pixelX(-3.0f, 9.3f);
  int32_t const y = pixelY(1.5f, 9.3f);
  move(x, y);
  ASSERT_FALSE(of(kTouch).of("isOver").empty()) << "hovering at " << x << " " << y;
  EXPECT_EQ(of(kTouch).of("isOver")[0].text(), "isOver TRUE");
  button(true, x, y);
  button(false, x, y);
  std::vector<std::string> const fields = fieldsOf(kTouch);
  // The window reports the position again before each button change: one more move.
  std::vector<std::string> const expected{
      "hitPoint_changed", "hitNormal_changed", "hitTexCoord_changed", "isOver",   "hitPoint_changed",
      "hitNormal_changed", "hitTexCoord_changed", "isActive", "hitPoint_changed", "hitNormal_changed",
      "hitTexCoord_changed", "isActive",         "touchTime"};
  EXPECT_EQ(fields, expected);
  // The face point under the pointer in the sensor's coordinates: the ray taken into them
  // by the inverse of translation, rotation and scale, met with the face z = 0.75.
  ZptVec3f nearPoint;
  ZptVec3f farPoint;
  rayAt(x, y, nearPoint, farPoint);
  ZptMatrix toWorld;
  toWorld.setTransform(ZptVec3f(-3.0f, 1.5f, 0.0f), ZptRotation(0.0f, 1.0f, 0.0f, 0.5f), ZptVec3f(1.0f, 0.5f, 1.0f));
  ZptMatrix const toLocal = toWorld.inverse();
  ZptVec3f face;
  ZpPointingDeviceSensor::intersectLinePlane(toLocal.multVecMatrix(nearPoint), toLocal.multVecMatrix(farPoint),
                                             ZptVec3f(0.0f, 0.0f, 1.0f), 0.75f, face);
  std::vector<SensorEvent> const points = of(kTouch).of("hitPoint_changed");
  ASSERT_EQ(points.size(), 3u);
  // Index 1 is the point from the move reported with the press; 0 is from the hover and 2 from the
  // release.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(points[1].values[static_cast<size_t>(i)], face[i], 1e-3f) << i;
  std::vector<SensorEvent> const normals = of(kTouch).of("hitNormal_changed");
  EXPECT_EQ(normals[1].text(), "hitNormal_changed 0 0 1") << "perpendicular to the face despite the scale";
  std::vector<SensorEvent> const actives = of(kTouch).of("isActive");
  std::vector<SensorEvent> const touches = of(kTouch).of("touchTime");
  ASSERT_EQ(touches.size(), 1u);
  // The recorder keeps values as floats, so the event time is narrowed the same way and compared
  // with a tolerance.
  EXPECT_NEAR(touches[0].values[0], static_cast<float>(actives[1].time), 1e-2f) << "the release's time";
  EXPECT_GT(actives[1].time, actives[0].time);
}

// At depth 9.5 ten pixels are about 0.33 units: the first move stays inside the limit of 1, and
// the second, 40 pixels or about 1.31 units out, has to be clamped.
TEST_F(PointingSensorWorld, DragAPlaneSensorBlockToItsLimitAndOnFromTheOffset) {
  int32_t const x = pixelX(0.0f, 9.5f);
  int32_t const y = pixelY(-2.0f, 9.5f);
  drag(x, y, {{x + 10, y}, {x + 40, y}});
  std::vector<SensorEvent> const tracks = of(kPlane).of("trackPoint_changed");
  std::vector<SensorEvent> const moves = of(kPlane).of("translation_changed");
  // The press, two moves, and the position the window reports again with the release.
  ASSERT_EQ(moves.size(), 4u);
  // Where the ray 10 pixels on meets the plane of the touched face, z = 0.5 locally.
  ZptVec3f nearPoint;
  ZptVec3f farPoint;
  rayAt(x + 10, y, nearPoint, farPoint);
  ZptVec3f const offsetWorld(0.0f, -2.0f, 0.0f);
  ZptVec3f track;
  // The sensor's parent only translates, so subtracting the translation is enough to bring the ray
  // into local coordinates; no inverse matrix is needed here.
  ZpPointingDeviceSensor::intersectLinePlane(nearPoint - offsetWorld, farPoint - offsetWorld, ZptVec3f(0, 0, 1), 0.5f,
                                             track);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(tracks[1].values[static_cast<size_t>(i)], track[i], 1e-3f) << i;
  // The translation is the way from the first track point, not the track point itself, so the
  // block does not jump to the pointer when pressed.
  EXPECT_NEAR(moves[1].values[0], track[0] - tracks[0].values[0], 1e-3f);
  EXPECT_NEAR(moves[1].values[1], 0.0f, 1e-3f);
  EXPECT_EQ(moves[2].text(), "translation_changed 1 0 0") << "held at maxPosition";
  // The release stores the clamped translation, not the 1.31 the pointer reached, as the start for
  // the next drag.
  EXPECT_EQ(of(kPlane).of("offsetVec3").back().text(), "offsetVec3 1 0 0");

  // The block now stands 1 to the right; a second drag starts from there.
  int32_t const x2 = pixelX(1.0f, 9.5f);
  // Cleared so that index 0 below is the second drag's press.
  of(kPlane).clear();
  drag(x2, y, {{x2 - 10, y}});
  std::vector<SensorEvent> const again = of(kPlane).of("translation_changed");
  ASSERT_EQ(again.size(), 3u);
  // The press alone already reports the stored offset, so the block stays where the first drag
  // left it.
  EXPECT_EQ(again[0].text(), "translation_changed 1 0 0");
  // Ten pixels back from 1, so about 0.67.
  EXPECT_NEAR(again[1].values[0], 1.0f - (track[0] - tracks[0].values[0]), 0.05f);
}

// The same node type in its two ways of working. The angle between the pointing ray and the axis,
// compared with diskAngle, decides which one a press starts.
TEST_F(PointingSensorWorld, TurnAWheelFromTheSideAndADiskFromAbove) {
  int32_t const sx = pixelX(3.0f, 9.0f);
  int32_t const sy = pixelY(1.5f, 9.0f);
  drag(sx, sy, {{sx + 5, sy}, {sx + 15, sy}});
  std::vector<SensorEvent> const side = of(kSide).of("rotation_changed");
  ASSERT_EQ(side.size(), 4u);
  // A rotation is recorded as axis and then angle, so values[3] is the angle.
  EXPECT_GT(side[2].values[3], side[1].values[3]);
  EXPECT_GT(side[1].values[3], 0.0f) << "the front turned to the right";
  int32_t mode = -1;
  scene.onWorker([&] { mode = static_cast<ZpCylinderSensor*>(scene.named("Side"))->getMode(); });
  EXPECT_EQ(mode, ZpCylinderSensor::Cylinder);

  int32_t const dx = pixelX(3.0f, 9.8f);
  int32_t const dy = pixelY(-2.0f, 9.8f);
  // Right of the centre, then above it, then left: two quarter turns. Passing over the top settles
  // which way round the half turn goes. At the press the ray is about 0.39 radians off the axis,
  // below the diskAngle of 0.5.
  drag(dx + 15, dy, {{dx, dy - 15}, {dx - 15, dy}});
  scene.onWorker([&] { mode = static_cast<ZpCylinderSensor*>(scene.named("Disk"))->getMode(); });
  EXPECT_EQ(mode, ZpCylinderSensor::DiskAbove) << "diskAngle 0.5 makes it a disk seen from its top";
  std::vector<SensorEvent> const disk = of(kDisk).of("rotation_changed");
  ASSERT_EQ(disk.size(), 4u);
  // Index 2 is the left-hand point. The margin leaves room for whole-pixel positions and for the
  // disk being seen at a slant.
  EXPECT_NEAR(disk[2].values[3], 3.14159f, 0.15f) << "half a turn round the axis";
}

// Drags to the right across the middle of the ball, so the turn must be about an axis close to y,
// with a positive angle.
TEST_F(PointingSensorWorld, RollABall) {
  int32_t const x = pixelX(-3.0f, 9.0f);
  int32_t const y = pixelY(-2.0f, 9.0f);
  drag(x, y, {{x + 10, y}, {x + 20, y}});
  std::vector<SensorEvent> const turns = of(kBall).of("rotation_changed");
  ASSERT_EQ(turns.size(), 4u);
  EXPECT_GT(turns[2].values[3], 0.1f);
  EXPECT_GT(turns[2].values[1], 0.9f) << "about the upward axis";
  // Sent once for the whole drag, not with each move.
  EXPECT_EQ(of(kBall).of("offsetRotation").size(), 1u);
}

// With the clock held, press and release share one event time. The FALSE of isActive must then
// wait for a later time instead of being dropped by the routes.
TEST_F(PointingSensorWorld, WithTheClockHeldTheEndsArriveOnceItMoves) {
  // Set only now, after SetUp has already advanced the clock for its own frame.
  holdClock = true;
  int32_t const x = pixelX(-3.0f, 9.3f);
  int32_t const y = pixelY(1.5f, 9.3f);
  move(x, y);
  button(true, x, y);
  button(false, x, y);
  int32_t const px = pixelX(0.0f, 9.5f);
  int32_t const py = pixelY(-2.0f, 9.5f);
  drag(px, py, {{px + 10, py}});
  EXPECT_EQ(of(kTouch).of("isActive").size(), 1u) << "a FALSE at the TRUE's time would be lost";
  EXPECT_EQ(of(kPlane).of("isActive").size(), 1u);
  holdClock = false;
  // Moves the clock on and runs a frame, which gives the waiting events a time of their own.
  scene.frameAfter(50);
  std::vector<SensorEvent> const touch = of(kTouch).of("isActive");
  ASSERT_EQ(touch.size(), 2u);
  EXPECT_EQ(touch[1].text(), "isActive FALSE");
  EXPECT_GT(touch[1].time, touch[0].time);
  // Exactly one: the click counts once, even though its end was delayed.
  EXPECT_EQ(of(kTouch).of("touchTime").size(), 1u);
  std::vector<SensorEvent> const plane = of(kPlane).of("isActive");
  ASSERT_EQ(plane.size(), 2u);
  EXPECT_EQ(plane[1].text(), "isActive FALSE");
  std::vector<SensorEvent> const moves = of(kPlane).of("translation_changed");
  ASSERT_GE(moves.size(), 2u);
  // The move went ten pixels, about 0.33 units, so 0.3 separates the drag's end from its start at
  // 0.
  EXPECT_GT(moves.back().values[0], 0.3f) << "the drag's end reached the block's route";
  EXPECT_EQ(of(kPlane).of("offsetVec3").size(), 1u);
}

// Stands outside the fixture because it loads its world from a file and compares a picture instead
// of recorded events.
TEST(SensorDragPicture, TheDraggedBlockMatchesItsGolden) {
  fs::path const world = fs::path(HALVORN_TEST_WORLDS_DIR) / "good/sensor_drag.wrl";
  std::ifstream in(world);
  std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  NavScene scene{size320()};
  // The second argument gives the world its file URL.
  ASSERT_TRUE(scene.load(text, "file://" + world.string()));
  scene.frameAfter(10);
  // The file's block is taken to be at the origin with its front face at 0.5, which gives pixel
  // 160, 120.
  int32_t const x = pixelX(0.0f, 9.5f);
  int32_t const y = pixelY(0.0f, 9.5f);
  ZsTestDriver::pointerMove(x, y);
  scene.view().settle();
  ZsTestDriver::pointerButton(0, true, x, y);
  scene.view().settle();
  // Four small steps, from 170, 121 to 200, 124; the release below happens at that last point.
  for (int i = 1; i <= 4; ++i) {
    scene.view().advance(20);
    ZsTestDriver::pointerMove(x + 10 * i, y + i);
    scene.view().settle();
  }
  scene.view().advance(20);
  ZsTestDriver::pointerButton(0, false, x + 40, y + 4);
  // One more frame after the release, so that the picture shows the block in its final place.
  scene.frameAfter(20);
  fs::path const shot = fs::path(::testing::TempDir()) / "sensor_drag_shot.png";
  ASSERT_TRUE(ZsTestDriver::saveClientPng(scene.view().renderWindow(), shot.string()));
  PngImage frame;
  std::string error;
  ASSERT_TRUE(PngImage::read(shot.string(), frame, error)) << error;
  // The image is in memory by now, so the file is removed before the comparison and goes away even
  // when that fails.
  fs::remove(shot);
  EXPECT_TRUE(GoldenFrame::matches((fs::path(HALVORN_TEST_WORLDS_DIR) / "golden").string(), "sensor_drag", frame));
}

}  // namespace
