#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SField.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpTimeSensor.h"
#include "support/BehaviourTestSupport.h"
#include "support/RouteTestSupport.h"
#include "support/SceneTestSupport.h"

// TimeSensor timelines in a running scene on a manual clock. Field changes arrive along
// routes in a cascade at a chosen event time and are decided after it; ticks are the time
// manager's updates at chosen times. Each step answers what the sensor sent.
namespace {

using behaviourtest::EventSink;
using behaviourtest::lines;
using behaviourtest::SensorDriver;
using routetest::ProtoPtr;

using Lines = std::vector<std::string>;

class TimeSensorTest : public scenetest::SceneFixture {
protected:
  // Event times only move forward, so the scene starts before every time used here.
  TimeSensorTest() { clock.set(50.0); }

  void SetUp() override {
    SceneFixture::SetUp();
    // No frame is ever drawn, so the media timer holds off and only the test's ticks update
    // the clock.
    manager->requestRedraw(1);
    driver = static_cast<SensorDriver*>(make(driverProto_.get()));
    sink = static_cast<EventSink*>(make(sinkProto_.get()));
  }

  // A sensor with the given field values (VRML text), routed from the driver and to the
  // sink, started as a world starts it.
  ZpTimeSensor* sensor(std::vector<std::pair<char const*, char const*>> const& fields) {
    auto* node = static_cast<ZpTimeSensor*>(make(sensorProto_.get()));
    for (auto const& [field, text] : fields) nodetest::give(node, field, text);
    for (char const* out : {"cycleTime", "fraction_changed", "isActive", "time"})
      EXPECT_NE(routetest::route(node, out, sink, out), 0u) << out;
    for (char const* exposed : {"startTime", "stopTime", "cycleInterval", "enabled"})
      EXPECT_NE(routetest::route(node, exposed, sink, (std::string(exposed) + "_changed").c_str()), 0u) << exposed;
    for (char const* in : {"startTime", "stopTime", "cycleInterval", "enabled", "loop"})
      EXPECT_NE(routetest::route(driver, in, node, in), 0u) << in;
    onWorker([&] { node->initialize(manager); });
    onWorker([] {});
    return node;
  }

  // Runs events in one cascade at event time t, then lets the changes be decided.
  Lines at(double t, std::function<void()> const& events) {
    clock.set(t);
    onWorker(events);
    onWorker([] {});
    return sink->take();
  }
  Lines set(double t, char const* field, double value) {
    return at(t, [&] { driver->sendTime(field, value); });
  }
  Lines setFlag(double t, char const* field, bool value) {
    return at(t, [&] { driver->sendBool(field, value); });
  }
  // One update of the scene clock at t.
  Lines tick(double t) {
    clock.set(t);
    onWorker([&] { manager->getTimeManager()->update(*manager->getEventTime()); });
    onWorker([] {});
    return sink->take();
  }

  bool listed(ZpNode* node) {
    bool found = false;
    onWorker([&] {
      ZpTimeManager* const time = manager->getTimeManager();
      for (ZpNode* listedNode : time->getActiveNodes()) found = found || listedNode == node;
      for (ZpNode* listedNode : time->getWaitingNodes()) found = found || listedNode == node;
    });
    return found;
  }

  double field(ZpNode* node, char const* name) {
    double seconds = 0;
    onWorker([&] {
      unsigned short const index = routetest::indexOf(node, name);
      seconds = routetest::fieldOf<SField<VbTime>>(node, name)
                    .getValue(node->getNodeData(), static_cast<short>(index))
                    .getValue();
    });
    return seconds;
  }

  SensorDriver* driver = nullptr;
  EventSink* sink = nullptr;

private:
  ProtoPtr driverProto_{nodetest::makeProtoOf("Driver", SensorDriver::classFields(), &SensorDriver::create)};
  ProtoPtr sinkProto_{nodetest::makeProtoOf("Sink", EventSink::classFields(), &EventSink::create)};
  ProtoPtr sensorProto_{nodetest::makeProtoOf("TimeSensor", ZpTimeSensor::classFields(), &createZpTimeSensor)};
};

TEST_F(TimeSensorTest, OneCycleFromAStartGivenAtItsOwnTime) {
  ZpTimeSensor* const node = sensor({{"cycleInterval", "2"}});
  EXPECT_EQ(set(100, "startTime", 100),
            lines({"startTime_changed 100", "isActive TRUE", "cycleTime 100", "fraction_changed 0", "time 100"}));
  EXPECT_EQ(tick(101), lines({"fraction_changed 0.5", "time 101"}));
  EXPECT_TRUE(listed(node));
  // The last events carry the end time, not the later update's.
  EXPECT_EQ(tick(102.3), lines({"cycleTime 102", "fraction_changed 1", "time 102", "isActive FALSE"}));
  EXPECT_FALSE(listed(node));
  EXPECT_EQ(tick(103), lines({}));
}

TEST_F(TimeSensorTest, LoopingRunsUntilStopped) {
  sensor({{"cycleInterval", "1"}, {"loop", "TRUE"}, {"stopTime", "10"}});
  EXPECT_EQ(set(100, "startTime", 100),
            lines({"startTime_changed 100", "isActive TRUE", "cycleTime 100", "fraction_changed 0", "time 100"}));
  EXPECT_EQ(tick(100.5), lines({"fraction_changed 0.5", "time 100.5"}));
  // An equal fraction is not sent again.
  EXPECT_EQ(tick(101.5), lines({"cycleTime 101", "time 101.5"}));
  // A whole number of cycles: the fraction is 1 and the cycle time is now.
  EXPECT_EQ(tick(150), lines({"cycleTime 150", "fraction_changed 1", "time 150"}));
  EXPECT_EQ(tick(150.25), lines({"fraction_changed 0.25", "time 150.25"}));
  EXPECT_EQ(set(150.75, "stopTime", 150.75),
            lines({"stopTime_changed 150.75", "fraction_changed 0.75", "time 150.75", "isActive FALSE"}));
}

// Without looping, only a stop inside the cycle shortens it.
struct StopRow {
  char const* stop;
  double lastTick;
  Lines last;
};

class StopInsideTheCycle : public TimeSensorTest, public testing::WithParamInterface<StopRow> {};

TEST_P(StopInsideTheCycle, EndsTheRunThere) {
  sensor({{"cycleInterval", "4"}, {"stopTime", GetParam().stop}});
  EXPECT_EQ(set(100, "startTime", 100).size(), 5u);
  EXPECT_EQ(tick(GetParam().lastTick), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopInsideTheCycle,
    testing::Values(StopRow{"102", 103, lines({"fraction_changed 0.5", "time 102", "isActive FALSE"})},
                    StopRow{"99", 105, lines({"cycleTime 104", "fraction_changed 1", "time 104", "isActive FALSE"})},
                    StopRow{"110", 105, lines({"cycleTime 104", "fraction_changed 1", "time 104", "isActive FALSE"})}));

TEST_F(TimeSensorTest, IntervalsOfZeroOrLessSendNoFractions) {
  ZpTimeSensor* const once = sensor({{"cycleInterval", "0"}});
  ZpTimeSensor* const never = sensor({{"cycleInterval", "-1"}});
  EXPECT_EQ(at(100,
               [&] {
                 driver->sendTime("startTime", 105);
               }),
            lines({"startTime_changed 105", "startTime_changed 105"}));
  EXPECT_TRUE(listed(once));
  EXPECT_FALSE(listed(never)) << "a negative interval never activates";
  EXPECT_EQ(tick(104), lines({})) << "a tick before the start does nothing";
  // A route carries one event per event time, so the run that starts and ends in one
  // update says it is over at the next.
  EXPECT_EQ(tick(105.5), lines({"isActive TRUE", "time 105"}));
  EXPECT_EQ(tick(105.75), lines({"isActive FALSE"}));
  EXPECT_FALSE(listed(once));
}

// While a run is under way a new start alone, a new interval and a stop not after the
// running start are put back without an event.
TEST_F(TimeSensorTest, ChangesRefusedWhileRunning) {
  ZpTimeSensor* const node = sensor({{"cycleInterval", "2"}});
  set(100, "startTime", 100);
  // The run goes on: what now gives is sent, the refused values are not.
  EXPECT_EQ(set(100.5, "startTime", 100.5), lines({"fraction_changed 0.25", "time 100.5"}));
  EXPECT_EQ(field(node, "startTime"), 100);
  EXPECT_EQ(set(100.5, "cycleInterval", 3), lines({}));
  EXPECT_EQ(field(node, "cycleInterval"), 2);
  EXPECT_EQ(set(100.5, "stopTime", 99), lines({}));
  EXPECT_EQ(field(node, "stopTime"), 0);
  EXPECT_EQ(tick(101), lines({"fraction_changed 0.5", "time 101"}));
  // A stop already past ends the run at once; the field tells the value given.
  EXPECT_EQ(set(101.5, "stopTime", 101.25),
            lines({"stopTime_changed 101.25", "fraction_changed 0.75", "time 101.5", "isActive FALSE"}));
  EXPECT_EQ(field(node, "stopTime"), 101.25);
  EXPECT_FALSE(listed(node));
}

TEST_F(TimeSensorTest, StartAndStopTogetherRestartARun) {
  sensor({{"cycleInterval", "2"}});
  set(100, "startTime", 100);
  tick(100.5);
  // A start of now restarts at once.
  EXPECT_EQ(at(101,
               [&] {
                 driver->sendTime("stopTime", 100.5);
                 driver->sendTime("startTime", 101);
               }),
            lines({"startTime_changed 101", "stopTime_changed 100.5", "cycleTime 101", "fraction_changed 0", "time 101"}));
  EXPECT_EQ(tick(102), lines({"fraction_changed 0.5", "time 102"}));
  // A later start closes the running window first, so the gap reads inactive.
  EXPECT_EQ(at(102.5,
               [&] {
                 driver->sendTime("stopTime", 102.25);
                 driver->sendTime("startTime", 105);
               }),
            lines({"startTime_changed 105", "stopTime_changed 102.25", "fraction_changed 0.75", "time 102.5",
                   "isActive FALSE"}));
  EXPECT_EQ(tick(104), lines({}));
  EXPECT_EQ(tick(105), lines({"isActive TRUE", "cycleTime 105", "fraction_changed 0", "time 105"}));
}

// A run whose end the clock has passed, though no tick has said so, takes new values as a
// stopped sensor would.
TEST_F(TimeSensorTest, APassedEndAcceptsNewValues) {
  sensor({{"cycleInterval", "2"}});
  set(100, "startTime", 100);
  tick(101);
  EXPECT_EQ(set(103, "startTime", 103),
            lines({"startTime_changed 103", "cycleTime 103", "fraction_changed 0", "time 103"}));
  EXPECT_EQ(tick(104), lines({"fraction_changed 0.5", "time 104"}));
}

TEST_F(TimeSensorTest, DisablingAndEnablingInsideTheWindow) {
  sensor({{"cycleInterval", "2"}});
  set(100, "startTime", 100);
  EXPECT_EQ(setFlag(101, "enabled", false),
            lines({"enabled_changed FALSE", "fraction_changed 0.5", "time 101", "isActive FALSE"}));
  EXPECT_EQ(tick(101.255), lines({}));
  EXPECT_EQ(setFlag(101.5, "enabled", true),
            lines({"enabled_changed TRUE", "isActive TRUE", "fraction_changed 0.75", "time 101.5"}));
  EXPECT_EQ(tick(103), lines({"cycleTime 102", "fraction_changed 1", "time 102", "isActive FALSE"}));
}

TEST_F(TimeSensorTest, LoopTurnedOffFinishesTheCycle) {
  sensor({{"cycleInterval", "2"}, {"loop", "TRUE"}});
  set(100, "startTime", 100);
  EXPECT_EQ(tick(103), lines({"cycleTime 102", "fraction_changed 0.5", "time 103"}));
  EXPECT_EQ(setFlag(103.5, "loop", false), lines({"fraction_changed 0.75", "time 103.5"}));
  EXPECT_EQ(tick(105), lines({"cycleTime 104", "fraction_changed 1", "time 104", "isActive FALSE"}));
}

// A sensor that has run for a long time finds its fraction as fmod of the elapsed time
// would, bit for bit: tick after tick, across cycle ends, and after a jump of many cycles.
TEST_F(TimeSensorTest, FractionsOfALongRunAreExactlyTheRestOfTheElapsedTime) {
  // Looping since startTime 0, as a world's sensor without a start does.
  ZpTimeSensor* const node = sensor({{"cycleInterval", "0.7"}, {"loop", "TRUE"}});
  double const interval = VbTime(0.7).getValue();
  std::vector<double> times;
  for (int step = 0; step < 90; ++step) times.push_back(1.0e6 + step / 60.0);
  times.push_back(1.0e6 + 12345.678);
  times.push_back(1.0e9 + 1.0 / 3.0);
  for (int step = 1; step < 30; ++step) times.push_back(1.0e9 + 1.0 / 3.0 + step * 0.1);
  for (double const t : times) {
    tick(t);
    float sent = -1.0f;
    VbTime now;
    onWorker([&] {
      sent = routetest::fieldOf<SField<float>>(node, "fraction_changed")
                 .getValue(node->getNodeData(), static_cast<short>(routetest::indexOf(node, "fraction_changed")));
      now = *manager->getEventTime();  // the clock's reading as the tick saw it
    });
    double const rest = std::fmod(now.getValue(), interval);
    float const expected = rest == 0.0 ? 1.0f : static_cast<float>(rest / interval);
    EXPECT_EQ(sent, expected) << "at " << t;
  }
}

// A replaced world's sensors leave the clock with it; a sensor the new world holds runs on.
TEST_F(TimeSensorTest, AReplacedWorldsSensorsStopAndTheNewWorldsRunOn) {
  ZpTimeSensor* const old = sensor({{"cycleInterval", "4"}, {"loop", "TRUE"}});
  installWorld("old.wrl", {old});
  ZpTimeSensor* const kept = sensor({{"cycleInterval", "1"}, {"loop", "TRUE"}});
  set(100, "startTime", 100);
  tick(100.5);
  ASSERT_TRUE(listed(old));
  ASSERT_TRUE(listed(kept));

  ZpNode* nodes[] = {kept};
  manager->replaceWorld(nodes, 1);
  ASSERT_EQ(manager->waitForWorld(ZpSceneManager::kWaitForever, 0), ZP_SUCCESS);
  onWorker([] {});
  EXPECT_FALSE(listed(old));
  EXPECT_TRUE(listed(kept));
  // Only the kept sensor's events: the old one would send fraction_changed 0.375.
  EXPECT_EQ(tick(101.5), lines({"cycleTime 101", "time 101.5"}));
}

}  // namespace
