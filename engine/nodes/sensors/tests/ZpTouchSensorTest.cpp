// TouchSensor and the pointing-device sensors' press, drag and release protocol, driven by
// a scripted event handler over a sensor beside a square straight ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PointerFixture.h"
#include "SField.h"
#include "VbTime.h"
#include "ZpSceneManager.h"
#include "ZpNodeData.h"
#include "ZpPointingDeviceSensor.h"

namespace {

using sensortest::PointerFixture;
using Texts = std::vector<std::string>;

// Sends scripted pointer events to one sensor at a time and compares what it sent, as text and in
// order. A test calls build(), drives the sensor with event(), press(), move(), release() or
// send(), and then reads the events since the last reading with take(). The driving calls return
// how much was consumed, 0 or 1 here. Time matters as much as order: with holdClock set, a press
// and its release share one event time, and the sensor owes its end until laterUpdate() moves the
// clock.
constexpr int32_t kDown = ZpEventHandler::kButtonDown;
constexpr int32_t kUp = ZpEventHandler::kButtonUp;
constexpr int32_t kMove = ZpEventHandler::kMove;
constexpr int32_t kEnter = ZpEventHandler::kEnter;
constexpr int32_t kExit = ZpEventHandler::kExit;
// On the square (4 units ahead, 2 either side) and beside it.
constexpr int32_t kOn = 50;
constexpr int32_t kOff = 2;

// The touch at pixel 50: straight ahead, on the square's centre.
Texts const kHit{"hitPoint_changed 0 0 -4", "hitNormal_changed 0 0 1", "hitTexCoord_changed 0.5 0.5"};

// The left side is taken by value, so chained sums leave kHit itself unchanged.
Texts operator+(Texts a, Texts const& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TouchSensorTest : public PointerFixture {
protected:
  // Reads the field's present value on the worker, which can differ from what the events so far
  // suggest, as when an end is owed. The cast is unchecked, so the name must belong to a bool
  // field.
  bool fieldBool(char const* name) {
    bool value = false;
    onWorker([&] {
      ZpNodeData* data = sensor->getNodeData();
      unsigned short const index = data->getFieldIndex(VbString(name), 0, 0);
      value = static_cast<SField<bool>*>(data->getField(index))->getValue(data, static_cast<short>(index));
    });
    return value;
  }
};

// One pointer event. x serves as both pixel coordinates, and consumed is the value event() must
// return for it.
struct Step {
  int32_t kind;
  int32_t x;
  uint32_t consumed;
};

// The events are those of all steps together, compared once after the last step.
struct Sequence {
  char const* name;
  std::vector<Step> steps;
  Texts events;
};

TEST_F(TouchSensorTest, EventSequencesSendTheirEventsInOrder) {
  // Order differs by case. A first hover sends the hit and then isOver; a press without a hover
  // puts isActive between them; after a press outside the window isOver comes before the hit. A
  // release sends no hit, and touchTime follows only if the pointer is still over the geometry.
  std::vector<Sequence> const cases = {
      {"hovering: over once, then the hit on every move",
       {{kMove, kOn, 1}, {kMove, kOn, 1}},
       kHit + Texts{"isOver TRUE"} + kHit},
      {"a click over it",
       {{kMove, kOn, 1}, {kDown, kOn, 1}, {kUp, kOn, 1}},
       kHit + Texts{"isOver TRUE"} + kHit + Texts{"isActive TRUE", "isActive FALSE", "touchTime T"}},
      {"a press without hovering first",
       {{kDown, kOn, 1}, {kUp, kOn, 1}},
       kHit + Texts{"isActive TRUE", "isOver TRUE", "isActive FALSE", "touchTime T"}},
      {"press, drag off, release: no touchTime",
       {{kDown, kOn, 1}, {kMove, kOff, 1}, {kUp, kOff, 1}},
       kHit + Texts{"isActive TRUE", "isOver TRUE", "isOver FALSE", "isActive FALSE"}},
      {"off it nothing happens and nothing is consumed",
       {{kMove, kOff, 0}, {kDown, kOff, 0}, {kUp, kOff, 0}},
       {}},
      {"a press outside the window: active, no hit, not over",
       {{kExit, kOn, 0}, {kDown, kOn, 1}, {kEnter, kOn, 0}, {kMove, kOn, 1}},
       Texts{"isActive TRUE"} + Texts{"isOver TRUE"} + kHit},
      {"leaving the window while over it",
       {{kMove, kOn, 1}, {kExit, kOn, 0}},
       kHit + Texts{"isOver TRUE", "isOver FALSE"}},
  };
  for (Sequence const& sequence : cases) {
    SCOPED_TRACE(sequence.name);
    // A new build for each case keeps state from leaking: the click ends with isOver TRUE, yet the
    // next case expects isOver TRUE to be sent again.
    build("TouchSensor");
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
      Step const& step = sequence.steps[i];
      EXPECT_EQ(event(step.kind, step.x, step.x), step.consumed) << "step " << i;
    }
    Texts events = take();
    // touchTime is the release's event time.
    for (std::string& text : events)
      if (text.rfind("touchTime ", 0) == 0) text = "touchTime T";
    EXPECT_EQ(events, sequence.events);
  }
}

TEST_F(TouchSensorTest, TouchTimeIsTheReleaseTime) {
  build("TouchSensor");
  press(kOn, kOn);
  release(kOn, kOn);
  std::vector<sensortest::SensorEvent> const times = recorder->of("touchTime");
  ASSERT_EQ(times.size(), 1u);
  // Recorded values are floats, so the clock is narrowed the same way before the two are compared.
  EXPECT_NEAR(times[0].values[0], static_cast<float>(now), 1e-3);
}

TEST_F(TouchSensorTest, DisablingWhileHeldLetsGoAtOnceAndKeepsIsOver) {
  build("TouchSensor");
  press(kOn, kOn);
  take();
  send("enabled", "FALSE");
  // The disabling sends no touchTime, as there was no release, and no isOver FALSE.
  EXPECT_EQ(take(), Texts{"isActive FALSE"});
  EXPECT_TRUE(fieldBool("isOver"));
  EXPECT_EQ(release(kOn, kOn), 0u) << "a disabled sensor takes nothing";
  EXPECT_EQ(take(), Texts{});
}

TEST_F(TouchSensorTest, AClickAtOneClockReadingOwesItsEndUntilTheClockMoves) {
  build("TouchSensor");
  // Press and release now get the same event time. A route takes one event per event time, so an
  // isActive FALSE sent at once would not follow the TRUE through it.
  holdClock = true;
  press(kOn, kOn);
  release(kOn, kOn);
  Texts const held = take();
  EXPECT_EQ(held, (kHit + Texts{"isActive TRUE", "isOver TRUE"})) << "a FALSE now would be lost on the routes";
  EXPECT_TRUE(fieldBool("isActive"));
  // A sensor still holding the pointer would consume this press even though it is off the square.
  EXPECT_EQ(press(kOff, kOff), 0u) << "the owed sensor holds no grab";
  double const before = now;
  // Moves the clock itself, although holdClock is still set.
  laterUpdate();
  // takeEvents() keeps each event's time, which the texts from take() do not show.
  std::vector<sensortest::SensorEvent> const owed = takeEvents();
  ASSERT_EQ(owed.size(), 2u);
  EXPECT_EQ(owed[0].text(), "isActive FALSE");
  EXPECT_EQ(owed[1].field, "touchTime");
  EXPECT_GT(owed[0].time, before) << "at a later event time";
  EXPECT_FALSE(fieldBool("isActive"));
}

class DragProtocolTest : public TouchSensorTest {};

TEST_F(DragProtocolTest, PressDragReleaseInOrder) {
  build("PlaneSensor");
  EXPECT_EQ(press(kOn, kOn), 1u);
  EXPECT_EQ(take(), (Texts{"isActive TRUE", "trackPoint_changed 0 0 -4", "translation_changed 0 0 0"}))
      << "isActive before everything the press sends";
  EXPECT_EQ(move(kOn + 10, kOn), 1u);
  Texts const dragged = take();
  ASSERT_EQ(dragged.size(), 2u);
  // rfind from position 0 can match only at the start, so this tests the field name and leaves the
  // dragged coordinates open.
  EXPECT_EQ(dragged[0].rfind("trackPoint_changed ", 0), 0u);
  EXPECT_EQ(dragged[1].rfind("translation_changed ", 0), 0u);
  EXPECT_EQ(release(kOn + 10, kOn), 1u);
  Texts const released = take();
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].rfind("offsetVec3 ", 0), 0u) << "the release's events before isActive FALSE";
  EXPECT_EQ(released[1], "isActive FALSE");
}

TEST_F(DragProtocolTest, AReleaseWithoutAPressDoesNothing) {
  build("PlaneSensor");
  EXPECT_EQ(release(kOn, kOn), 0u);
  EXPECT_EQ(move(kOn, kOn), 0u);
  // This press starts no drag, so the release after it is ignored too, although it is on the
  // square.
  EXPECT_EQ(press(kOff, kOff), 0u) << "a press beside the geometry";
  EXPECT_EQ(release(kOn, kOn), 0u);
  EXPECT_EQ(take(), Texts{});
}

TEST_F(DragProtocolTest, DisablingDuringADragKeepsTheOffset) {
  build("PlaneSensor", {{"offset", "1 2 3"}});
  press(kOn, kOn);
  move(kOn + 10, kOn);
  take();
  send("enabled", "FALSE");
  EXPECT_EQ(take(), Texts{"isActive FALSE"}) << "at once, and no release";
  EXPECT_EQ(move(kOn + 20, kOn), 0u);
  EXPECT_EQ(release(kOn + 20, kOn), 0u);
  EXPECT_EQ(take(), Texts{});
  send("enabled", "TRUE");
  press(kOn, kOn);
  // The translation is the offset plus a drag of zero. Had disabling stored the ten-pixel drag, it
  // would no longer be 1 2 3.
  EXPECT_EQ(take(), (Texts{"isActive TRUE", "trackPoint_changed 0 0 -4", "translation_changed 1 2 3"}))
      << "the next drag starts from the old offset";
}

TEST_F(DragProtocolTest, RemovingTheParentEndsTheDragAfterTheCascade) {
  build("PlaneSensor");
  press(kOn, kOn);
  take();
  Texts during;
  // The clock is moved by hand because this test calls the sensor directly. At the press's own
  // time the end would be owed, and flush() alone would not send it.
  now += 0.01;
  onWorker([&] {
    manager->setEventTime(VbTime(now));
    sensor->activateTraverse(0);
    // texts() still lists what take() has already returned, so finding the press's last event at
    // the end proves that nothing was added.
    during = recorder->texts();
  });
  EXPECT_EQ(during.back(), "translation_changed 0 0 0") << "nothing yet inside the cascade";
  flush();
  EXPECT_EQ(take(), Texts{"isActive FALSE"});
  EXPECT_EQ(move(kOn + 10, kOn), 0u);
}

TEST_F(DragProtocolTest, LettingGoAtThePressTimeIsOwedToo) {
  struct Case {
    char const* name;
    bool remove;
  };
  for (Case const c : {Case{"removed", true}, Case{"disabled", false}}) {
    SCOPED_TRACE(c.name);
    build("PlaneSensor");
    // Set after build() in each round, so that only the press and the letting go share a time.
    holdClock = true;
    press(kOn, kOn);
    take();
    if (c.remove) {
      onWorker([&] { sensor->activateTraverse(0); });
      flush();
    } else {
      send("enabled", "FALSE");
    }
    EXPECT_EQ(take(), Texts{});
    EXPECT_TRUE(fieldBool("isActive"));
    holdClock = false;
    laterUpdate();
    // Letting go by removal or disabling owes isActive FALSE alone; offsetVec3 belongs to a real
    // release.
    EXPECT_EQ(take(), Texts{"isActive FALSE"}) << "without the release";
  }
}

TEST_F(DragProtocolTest, APressAndReleaseAtOneClockReadingEndTheDragLater) {
  build("PlaneSensor");
  holdClock = true;
  press(kOn, kOn);
  move(kOn + 10, kOn);
  release(kOn + 10, kOn);
  Texts const held = take();
  EXPECT_EQ(held, (Texts{"isActive TRUE", "trackPoint_changed 0 0 -4", "translation_changed 0 0 0"}))
      << "the routes take one event per event time";
  EXPECT_TRUE(fieldBool("isActive")) << "the world still sees the drag";
  laterUpdate();
  Texts const later = take();
  // Two events are owed from the move and two from the release. The count is asserted first
  // because the checks below index into the list.
  ASSERT_EQ(later.size(), 4u) << ::testing::PrintToString(later);
  EXPECT_EQ(later[0].rfind("trackPoint_changed ", 0), 0u) << "the drag's end, which the routes missed";
  // held[1] is the press's track point, 0 0 -4. A different value shows that the owed event
  // carries the moved pointer and does not repeat the press.
  EXPECT_NE(later[0], held[1]);
  EXPECT_EQ(later[1].rfind("translation_changed ", 0), 0u);
  EXPECT_EQ(later[2].rfind("offsetVec3 ", 0), 0u);
  EXPECT_EQ(later[3], "isActive FALSE");
  EXPECT_FALSE(fieldBool("isActive"));
}

}  // namespace
