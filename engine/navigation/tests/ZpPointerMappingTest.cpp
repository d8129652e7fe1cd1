// The navigator's pointer: per event to the world's sensors or to navigation, drags into
// velocities, throws and seeks, fed through the input manager's sensors as the window
// feeds them, each report at an event time of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "SField.h"
#include "VbString.h"
#include "ZpInputManager.h"
#include "ZpNodeData.h"
#include "ZpPointerMapping.h"
#include "ZpSceneManager.h"
#include "ZpUndoManager.h"
#include "ZpUserNavigator.h"
#include "support/NavScene.h"

namespace {

using navigationtest::NavScene;
using U = ZpUserNavigator;

// A touchable box left of the centre; empty space to the right (160 x 120 view).
constexpr char const* kWorld = R"(#VRML V2.0 utf8
NavigationInfo { type ["WALK" "EXAMINE"] }
Viewpoint { position 0 0 10 }
Transform {
  translation -2 0 0
  children [
    DEF Touch TouchSensor { }
    Shape { geometry Box { size 2 2 2 } }
  ]
}
)";
// The box's front face is 9 units from the eye. With the default field of view over 120 rows it
// covers roughly columns 32 to 64 and rows 44 to 76, so column 48 at row 60 is near its middle and
// row 20 is already above it. Changing the world, the Viewpoint or the extent means working these
// out again.
constexpr int32_t kBoxX = 48;
constexpr int32_t kEmptyX = 130;
constexpr int32_t kY = 60;

TEST(ScaleDragDistance, ClampsSquaresAndNeverDividesByNothing) {
  struct Case {
    float d, r;
    bool square, clamp;
    float expected;
  };
  // Squaring keeps the sign: -150 / 300 is -0.5 and becomes -0.25. Clamping stops at 1, so 600 /
  // 300 gives 1 with it and 2 without. A range of zero or below gives 0 instead of a division.
  Case const cases[] = {
      {150, 300, false, true, 0.5f},  {150, 300, true, true, 0.25f},   {-150, 300, true, true, -0.25f},
      {600, 300, true, true, 1.0f},   {600, 300, false, false, 2.0f},  {10, 0, false, false, 0.0f},
      {10, -5, true, true, 0.0f},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.d << " / " << c.r);
    EXPECT_FLOAT_EQ(ZpPointerMapping::scaleDragDistance(c.d, c.r, c.square, c.clamp), c.expected);
  }
  // The zone is taken off the distance and not just used as a threshold: 25 becomes 15 and 10
  // becomes 0, so motion starts from zero at the edge without a jump.
  float const zones[][2] = {{0, 0}, {9, 0}, {-9, 0}, {10, 0}, {-10, 0}, {25, 15}, {-25, -15}};
  for (auto const& zone : zones) EXPECT_FLOAT_EQ(ZpPointerMapping::deadZone(zone[0]), zone[1]) << zone[0];
}

// The helpers run their reads and writes of navigator and node state inside onWorker and hand back
// copies, so expectations work on values that no longer change.
class PointerMappingTest : public ::testing::Test {
protected:
  // The extent goes in last but before any pointer report, because drags are scaled by it and move
  // nothing without one. A failed ASSERT here keeps the test body from running with null pointers.
  void SetUp() override {
    ASSERT_TRUE(scene.load(kWorld));
    navigator = scene.navigator();
    ASSERT_NE(navigator, nullptr);
    touch = scene.named("Touch");
    ASSERT_NE(touch, nullptr);
    scene.frameAfter(10);
    extent(160, 120);
  }

  // A report of the window at a new event time, ms after the last.
  void report(uint64_t ms, std::function<void(ZpInputManager*)> const& call) {
    // The clock moves first and the event time is stamped right before the call, so the report
    // carries its own time. Release speed and the held-still check are worked out from these
    // times.
    scene.view().advance(ms);
    scene.onWorker([&] {
      scene.manager()->stampEventTime();
      call(scene.manager()->getInputManager());
    });
  }
  void extent(float w, float h) {
    report(1, [&](ZpInputManager* input) { input->extentEvent(ZptVec2f(w, h)); });
  }
  void move(int32_t x, int32_t y, uint64_t ms = 10) {
    report(ms, [&](ZpInputManager* input) { input->mouseMoveEvent(ZptVec2f(static_cast<float>(x), static_cast<float>(y))); });
  }
  // The three values are the state of all buttons after the event, not the one that changed. A
  // chord is therefore 1 0 0 followed by 1 0 1, and the gesture is over at 0 0 0.
  void buttons(int32_t left, int32_t mid, int32_t right, int32_t x, int32_t y, uint64_t ms = 10) {
    int32_t const values[3] = {left, mid, right};
    report(ms, [&](ZpInputManager* input) {
      input->mouseButtonEvent(ZptVec2f(static_cast<float>(x), static_cast<float>(y)), values, 3);
    });
  }
  // The keys stay as set until the next call, so a test that presses one has to send zeros before
  // its next case.
  void modifiers(int32_t alt, int32_t ctrl, int32_t shift) {
    int32_t const values[3] = {alt, ctrl, shift};
    report(1, [&](ZpInputManager* input) { input->modifiersEvent(values, 3); });
  }
  void mode(int32_t major, int32_t minor) {
    scene.onWorker([&] { navigator->initializeNavModeState(major, minor); });
  }
  // The cast is unchecked: field has to name a bool field of the TouchSensor.
  bool touchBool(char const* field) {
    bool value = false;
    scene.onWorker([&] {
      ZpNodeData* data = touch->getNodeData();
      unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
      value = static_cast<SField<bool>*>(data->getField(index))->getValue(data, static_cast<short>(index));
    });
    return value;
  }
  // Stays at 0 until a click has been completed on the sensor, which lets a test tell that none
  // was.
  double touchTime() {
    double value = 0.0;
    scene.onWorker([&] {
      ZpNodeData* data = touch->getNodeData();
      unsigned short const index = data->getFieldIndex(VbString("touchTime"), 0, 0);
      value = static_cast<SField<VbTime>*>(data->getField(index))->getValue(data, static_cast<short>(index)).getValue();
    });
    return value;
  }
  U::State state() {
    U::State copy;
    scene.onWorker([&] { copy = navigator->state(); });
    return copy;
  }
  bool navigating() {
    bool value = false;
    scene.onWorker([&] { value = navigator->pointer().isUserNavigating(); });
    return value;
  }
  // Tests compare this with a depth taken earlier, so points that were recorded before do not
  // matter.
  int32_t undoDepth() {
    int32_t depth = 0;
    scene.onWorker([&] { depth = navigator->undoManager().undoDepth(); });
    return depth;
  }

  NavScene scene;
  ZpUserNavigator* navigator = nullptr;
  ZpNode* touch = nullptr;
};

TEST_F(PointerMappingTest, APressOnSensorGeometryNeverNavigates) {
  mode(U::GO, U::WALK);
  ZptVec3f const before = scene.cameraPosition();
  int32_t const depth = undoDepth();
  move(kBoxX, kY);
  EXPECT_TRUE(touchBool("isOver"));
  buttons(1, 0, 0, kBoxX, kY);
  EXPECT_TRUE(touchBool("isActive"));
  EXPECT_FALSE(navigating());
  // Row 20 is above the box, so isOver falls while the button is still held on the sensor.
  move(kBoxX, kY - 40);
  move(kBoxX, kY - 50);
  EXPECT_FALSE(touchBool("isOver")) << "the moves reach the sensor";
  EXPECT_TRUE(state().isIdle()) << "and move nothing";
  // The pointer returns to the box before the release, because a TouchSensor sets touchTime only
  // when the button comes up over its geometry.
  move(kBoxX, kY);
  buttons(0, 0, 0, kBoxX, kY);
  EXPECT_FALSE(touchBool("isActive"));
  EXPECT_GT(touchTime(), 0.0) << "the release reached the sensor over it";
  // A frame has to pass before the camera is compared, since a leftover velocity would move it
  // only then.
  scene.frameAfter(100);
  EXPECT_TRUE(navigationtest::sameVector(scene.cameraPosition(), before, 1e-6f));
  EXPECT_EQ(undoDepth(), depth) << "no navigation gesture, no undo point";
}

TEST_F(PointerMappingTest, APressOnEmptySpaceNavigatesWithoutSensorEvents) {
  mode(U::GO, U::WALK);
  ZptVec3f const before = scene.cameraPosition();
  move(kEmptyX, kY);
  buttons(1, 0, 0, kEmptyX, kY);
  EXPECT_TRUE(navigating());
  move(kBoxX, kY - 50);
  move(kBoxX, kY - 60);
  EXPECT_FALSE(touchBool("isOver")) << "moves during the gesture never reach the sensors";
  EXPECT_GT(state().move, 0.0f) << "up the window walks ahead";
  scene.frameAfter(100);
  EXPECT_FALSE(navigationtest::sameVector(scene.cameraPosition(), before, 1e-3f));
  buttons(0, 0, 0, kBoxX, kY - 60);
  EXPECT_FALSE(touchBool("isActive"));
  EXPECT_EQ(touchTime(), 0.0);
  EXPECT_TRUE(state().isIdle());
}

TEST_F(PointerMappingTest, ASensorThatLetsGoMidDragLeavesTheCameraAlone) {
  mode(U::GO, U::WALK);
  // This complete gesture leaves a press position at column 130, row 60. If the later move to
  // column 48, row 10 were measured from it, it would count as 82 pixels left and 50 up, far
  // outside the dead zone.
  move(kEmptyX, kY);
  buttons(1, 0, 0, kEmptyX, kY);
  move(kEmptyX, kY - 60);
  buttons(0, 0, 0, kEmptyX, kY - 60);
  move(kBoxX, kY);
  buttons(1, 0, 0, kBoxX, kY);
  ASSERT_TRUE(touchBool("isActive"));
  // Disabled while held: the moves that follow are nobody's.
  scene.onWorker([&] {
    ZpNodeData* data = touch->getNodeData();
    unsigned short const index = data->getFieldIndex(VbString("enabled"), 0, 0);
    static_cast<SField<bool>*>(data->getField(index))->setValue(data, static_cast<short>(index), false);
  });
  // Taken after the first gesture, which may have moved the camera itself.
  ZptVec3f const before = scene.cameraPosition();
  move(kBoxX, kY - 50);
  EXPECT_FALSE(touchBool("isActive"));
  EXPECT_TRUE(state().isIdle()) << "not measured from the last gesture's press";
  buttons(0, 0, 0, kBoxX, kY - 50);
  scene.frameAfter(100);
  EXPECT_TRUE(state().isIdle());
  EXPECT_TRUE(navigationtest::sameVector(scene.cameraPosition(), before, 1e-6f));
}

TEST_F(PointerMappingTest, DragsInsideTheDeadZoneMoveNothing) {
  struct Case {
    char const* name;
    int32_t alt;
    int32_t dx, dy;
    bool moves;
  };
  // The zone is 10 pixels on either axis: 9 on both at once still moves nothing, while 12 on one
  // axis does. An alt of 1 turns the WALK drag into PAN.
  Case const cases[] = {
      {"WALK 9 up", 0, 0, -9, false},  {"WALK 9 across", 0, 9, 0, false}, {"WALK 9 both", 0, -9, 9, false},
      {"PAN 9 both", 1, 9, -9, false}, {"WALK 12 up", 0, 0, -12, true},  {"PAN 12 across", 1, 12, 0, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    mode(U::GO, U::WALK);
    modifiers(c.alt, 0, 0);
    move(kEmptyX, kY);
    buttons(1, 0, 0, kEmptyX, kY);
    move(kEmptyX + c.dx, kY + c.dy);
    // Read while the button is down, because the release makes the state idle whatever the drag
    // did.
    EXPECT_EQ(!state().isIdle(), c.moves);
    buttons(0, 0, 0, kEmptyX + c.dx, kY + c.dy);
    modifiers(0, 0, 0);
  }
}

TEST_F(PointerMappingTest, AFastRotateReleaseThrowsAndAHeldOneDoesNot) {
  mode(U::EXAMINE, U::ROTATE);
  move(kEmptyX, kY);
  buttons(1, 0, 0, kEmptyX, kY);
  // Five moves of 5 pixels, 10 ms apart, cover 25 pixels in 50 ms, which is 500 pixels per second.
  for (int i = 1; i <= 5; ++i) move(kEmptyX - 5 * i, kY, 10);
  buttons(0, 0, 0, kEmptyX - 25, kY, 10);
  U::State const thrown = state();
  EXPECT_GT(thrown.thTurnV, 0.0f) << "500 pixels per second to the left spins on";
  EXPECT_EQ(thrown.thTiltV, 0.0f);

  buttons(1, 0, 0, kEmptyX - 25, kY);
  EXPECT_EQ(state().thTurnV, 0.0f) << "the next press stops the throw";
  // The same speed back to the right, so the 250 ms wait before the release is what keeps this one
  // from being thrown.
  for (int i = 1; i <= 5; ++i) move(kEmptyX - 25 + 5 * i, kY, 10);
  buttons(0, 0, 0, kEmptyX, kY, 250);
  EXPECT_TRUE(state().isIdle()) << "held still for 0.25 s before the release";
}

TEST_F(PointerMappingTest, OneShotSeekIgnoresDragsThenSeeksOnceAtTheClick) {
  mode(U::GO, U::WALK);
  scene.onWorker([&] { navigator->dashSetSeekMode(U::SeekOneShot); });
  // The dashboard's call is served by the next frame.
  scene.frameAfter(10);
  move(kBoxX, kY);
  buttons(1, 0, 0, kBoxX, kY);
  EXPECT_FALSE(touchBool("isActive")) << "a seek click is not the sensor's";
  move(kBoxX, kY - 40);
  EXPECT_TRUE(state().isIdle()) << "a drag does nothing";
  // Returning to the box puts the click's end on geometry that the seek can pick.
  move(kBoxX, kY);
  buttons(0, 0, 0, kBoxX, kY);
  scene.frameAfter(10);
  EXPECT_TRUE(navigator->isAnimating()) << "the click seeks";
  // Twenty frames of 100 ms give the move two seconds to finish, so that the next click is tested
  // at rest.
  for (int i = 0; i < 20; ++i) scene.frameAfter(100);
  EXPECT_FALSE(navigator->isAnimating());
  ZptVec3f const arrived = scene.cameraPosition();
  buttons(1, 0, 0, kEmptyX, kY);
  buttons(0, 0, 0, kEmptyX, kY);
  scene.frameAfter(10);
  EXPECT_FALSE(navigator->isAnimating()) << "once: the mode is off again";
  EXPECT_TRUE(navigationtest::sameVector(scene.cameraPosition(), arrived, 1e-5f));
}

TEST_F(PointerMappingTest, AChordSwitchesTheActionWithoutANewUndoPoint) {
  mode(U::GO, U::WALK);
  move(kEmptyX, kY);
  buttons(1, 0, 0, kEmptyX, kY);
  // Taken after the press, so it already includes the point which the press recorded.
  int32_t const pressed = undoDepth();
  move(kEmptyX, kY - 60);
  // Two frames of walking carry the camera away from the pose recorded at the press.
  scene.frameAfter(100);
  scene.frameAfter(100);
  // The pointer stays where the last move left it, 60 rows above the press. A floating value
  // without any further move shows that the new action measures from the original press and not
  // from where the chord began.
  buttons(1, 0, 1, kEmptyX, kY - 60);
  EXPECT_EQ(navigator->getMinorMode(), U::PAN) << "the right button slides";
  EXPECT_EQ(undoDepth(), pressed);
  EXPECT_NE(state().floating, 0.0f) << "measured from the press";
  // The gesture lasts until all buttons are up, so letting go of the left one first does not end
  // it.
  buttons(0, 0, 1, kEmptyX, kY - 60);
  buttons(0, 0, 0, kEmptyX, kY - 60);
  buttons(1, 0, 0, kEmptyX, kY);
  EXPECT_EQ(undoDepth(), pressed + 1) << "a new gesture records the pose it starts from";
  buttons(0, 0, 0, kEmptyX, kY);
}

TEST_F(PointerMappingTest, NoExtentMovesNothing) {
  // A zero extent makes the drag's range zero, the case for which scaleDragDistance returns 0.
  extent(0, 0);
  for (int32_t alt : {0, 1}) {
    SCOPED_TRACE(alt != 0 ? "EXPAN" : "ROTATE");
    mode(U::EXAMINE, U::ROTATE);
    modifiers(alt, 0, 0);
    ZptVec3f const before = scene.cameraPosition();
    buttons(1, 0, 0, kEmptyX, kY);
    move(kEmptyX - 80, kY - 50);
    scene.frameAfter(100);
    // Read before the release, since an idle state afterwards would hide a wrong acceleration.
    U::State const now = state();
    EXPECT_EQ(now.exSlideA, 0.0f);
    EXPECT_EQ(now.exFloatA, 0.0f);
    buttons(0, 0, 0, kEmptyX - 80, kY - 50);
    ZptVec3f const after = scene.cameraPosition();
    // A division by the zero extent would reach the camera as infinity or NaN, so each axis is
    // checked for that on its own.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(after[i]));
    EXPECT_TRUE(navigationtest::sameVector(after, before, 1e-5f));
    modifiers(0, 0, 0);
  }
}

}  // namespace
