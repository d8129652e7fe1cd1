/*
 * Checks when a visibility sensor reports being seen or lost, and what box it adds to its scene.
 * Each test starts from an emptied world and a new sensor whose isActive, enterTime and exitTime
 * are routed to a recorder as a, timeA and timeB. The tests call enterView and leaveView
 * themselves with chosen times, inside cascades, and compare the recorder's list in order. In that
 * list "in:" stands before events heard within the cascade and "after:" before those sent once it
 * ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BindingScene.h"
#include "ZpBox3f.h"
#include "ZpSceneManager.h"
#include "ZpVisibilitySensor.h"

namespace {

using Events = std::vector<std::string>;

class VisibilitySensorTest : public ::testing::Test {
protected:
  void SetUp() override {
    scene.manager()->replaceWorld(nullptr, 0);
    scene.settle();
    seen = scene.recorder();
    sensor = dynamic_cast<ZpVisibilitySensor*>(scene.make("VisibilitySensor"));
    // A fatal check, since the lines below use the pointer and a failed dynamic_cast leaves it
    // null.
    ASSERT_NE(sensor, nullptr);
    scene.onWorker([&] { sensor->initialize(scene.manager()); });
    ASSERT_EQ(routetest::route(sensor, "isActive", seen, "a"), 1u);
    ASSERT_EQ(routetest::route(sensor, "enterTime", seen, "timeA"), 1u);
    ASSERT_EQ(routetest::route(sensor, "exitTime", seen, "timeB"), 1u);
  }
  template <typename T>
  void set(char const* field, T const& value) {
    // Does what a route would: the value is stored first and eventInChanged follows, so the sensor
    // reads the new value when it is told. Both happen in one cascade.
    scene.cascade([&] {
      auto& out = routetest::fieldOf<SField<T>>(sensor, field);
      out.setValue(sensor->getNodeData(), static_cast<short>(routetest::indexOf(sensor, field)), value);
      sensor->eventInChanged(static_cast<short>(routetest::indexOf(sensor, field)));
    });
  }
  ZpBox3f bounds() {
    ZpBox3f box;
    scene.onWorker([&] { sensor->extendBBox(box); });
    return box;
  }

  bindtest::BindingScene scene;
  bindtest::Recorder* seen = nullptr;
  ZpVisibilitySensor* sensor = nullptr;
};

TEST_F(VisibilitySensorTest, TheBoxIsAPointForNoSizeAndCountsInBoundsOnlyWhileEnabled) {
  EXPECT_EQ(bounds(), ZpBox3f(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, 0))) << "size 0 0 0: a point at the centre";
  set("center", ZptVec3f(1, 2, 3));
  set("size", ZptVec3f(2, -4, 6));
  // Half the size goes to each side of the centre: x is 1 -/+ 1, z is 3 -/+ 3, and y stays at 2
  // because -4 counts as 0.
  EXPECT_EQ(bounds(), ZpBox3f(ZptVec3f(0, 2, 0), ZptVec3f(2, 2, 6))) << "a negative size counts as 0";
  ZpBox3f collision;
  scene.onWorker([&] { sensor->extendColBox(collision); });
  EXPECT_TRUE(collision.isEmpty()) << "nothing to collide with";
  set("enabled", false);
  EXPECT_TRUE(bounds().isEmpty());
  // The kid type follows enabled as well: 0 while off, kKidType once on again.
  EXPECT_EQ(sensor->getKidType(), 0u);
  set("enabled", true);
  EXPECT_EQ(sensor->getKidType(), ZpVisibilitySensor::kKidType);
}

TEST_F(VisibilitySensorTest, EventsGoOutOnlyOnChange) {
  scene.activate(sensor);
  scene.cascade([&] { sensor->enterView(VbTime(5.0)); });
  scene.cascade([&] { sensor->enterView(VbTime(6.0)); });
  scene.cascade([&] { sensor->leaveView(VbTime(7.0)); });
  scene.cascade([&] { sensor->leaveView(VbTime(8.0)); });
  // Four calls but two changes: the enter at 6 and the leave at 8 repeat a state the sensor
  // already has, so only 5 and 7 are heard.
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeA 5.000000", "in: a FALSE", "in: timeB 7.000000"}));
  // Disabled while seen: it keeps isActive TRUE and says nothing on leaving.
  seen->events.clear();
  scene.cascade([&] { sensor->enterView(VbTime(9.0)); });
  set("enabled", false);
  scene.cascade([&] { sensor->leaveView(VbTime(10.0)); });
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeA 9.000000"}));
  EXPECT_TRUE(scene.read<bool>(sensor, "isActive"));
}

TEST_F(VisibilitySensorTest, ARemovedSeenSensorLeavesAfterTheCascade) {
  scene.activate(sensor);
  scene.cascade([&] { sensor->enterView(VbTime(5.0)); });
  seen->events.clear();
  // Takes the sensor out of the scene while it is still seen; no leaveView call comes.
  scene.cascade([&] { sensor->activateTraverse(0); });
  ASSERT_EQ(seen->events.size(), 2u);
  EXPECT_EQ(seen->events[0], "after: a FALSE");
  // rfind with position 0 is a prefix test. The time itself is left open because no leaveView
  // passed one in.
  EXPECT_EQ(seen->events[1].rfind("after: timeB ", 0), 0u) << seen->events[1];
}

// Leaving the view at the event time of the TRUE (a second frame at the same time, or a
// removal in the cascade that saw it): routes would drop the FALSE, so it goes out when the
// sensor is next heard; seen again before that, it never left.
TEST_F(VisibilitySensorTest, AFalseAtTheTruesTimeIsOwedToTheNextFrame) {
  scene.activate(sensor);
  bool done = true;
  scene.cascade([&] {
    sensor->enterView(VbTime(5.0));
    // leaveView answers false while a FALSE is still owed and true when nothing is left to send.
    done = sensor->leaveView(VbTime(5.0));
  });
  EXPECT_FALSE(done) << "it must hear the next frame";
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeA 5.000000"}));
  seen->events.clear();
  scene.cascade([&] { done = sensor->leaveView(VbTime(6.0)); });
  EXPECT_TRUE(done);
  // The exit time is 5, when the sensor really left, although the event goes out in the call at 6.
  EXPECT_EQ(seen->events, (Events{"in: a FALSE", "in: timeB 5.000000"}));

  seen->events.clear();
  scene.cascade([&] {
    sensor->enterView(VbTime(7.0));
    sensor->leaveView(VbTime(7.0));
  });
  // Seen again before the owed FALSE went out, so the debt is dropped: no FALSE, and no second
  // TRUE at 8 either.
  scene.cascade([&] { sensor->enterView(VbTime(8.0)); });
  EXPECT_EQ(seen->events, (Events{"in: a TRUE", "in: timeA 7.000000"}));
  EXPECT_TRUE(scene.read<bool>(sensor, "isActive"));

  // Removed in the cascade that saw it: the scene hears it again at the next frame.
  seen->events.clear();
  // Ends the seen state left by the part above, so that the enter at 10 is a change again.
  scene.cascade([&] { sensor->leaveView(VbTime(9.0)); });
  scene.cascade([&] {
    sensor->enterView(VbTime(10.0));
    sensor->activateTraverse(0);
  });
  EXPECT_EQ(seen->events, (Events{"in: a FALSE", "in: timeB 9.000000", "in: a TRUE", "in: timeA 10.000000"}));
  seen->events.clear();
  // The removal's FALSE was held back at 10, the time of the TRUE; this call lets it out.
  scene.cascade([&] { done = sensor->leaveView(VbTime(11.0)); });
  EXPECT_TRUE(done);
  ASSERT_EQ(seen->events.size(), 2u);
  EXPECT_EQ(seen->events[0], "in: a FALSE");
  EXPECT_EQ(seen->events[1].rfind("in: timeB ", 0), 0u) << "the removal's event time";
}

}  // namespace
