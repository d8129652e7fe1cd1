#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ZmTime.h"
#include "ZpTimeManager.h"
#include "support/NodeTestSupport.h"
#include "support/TimeTestSupport.h"

using timetest::TestTimer;

namespace {

// Slightly more than one idle period, so the timer is due, not just about to be, when
// the clock stops: the settle barrier then sees its callback.
constexpr double kPeriod = ZpTimeManager::kIdlePeriod + 0.001;
constexpr double kStart = 1000.0;

class TimeManagerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(clock().start(), 0u); }

  void TearDown() override {
    TestTimer::tickLog = nullptr;
    scene.reset();
    for (ZpNode* node : held) node->unref();
    held.clear();
    EXPECT_EQ(nodetest::LiveCount::live, 0) << "every node was released";
  }

  ZpTimeManager& clock() { return scene->clock(); }

  TestTimer* timer(double start, std::string const& name = "") {
    auto* node = static_cast<TestTimer*>(timetest::build(proto.get()));
    node->setStart(start);
    node->clock = &clock();
    node->name = name;
    held.push_back(node);
    return node;
  }
  void add(ZpNode* node) {
    scene->onWorker([&] { clock().addTimer(node); });
  }
  std::vector<std::string> names(std::vector<ZpNode*> const& nodes) {
    std::vector<std::string> result;
    for (ZpNode* node : nodes) result.push_back(static_cast<TestTimer*>(node)->name);
    return result;
  }
  double lastUpdate() { return clock().readUpdateTime().getValue(); }

  nodetest::TypeManagerScope types;
  timetest::ProtoPtr proto = timetest::timerProto();
  std::unique_ptr<timetest::TimeScene> scene = std::make_unique<timetest::TimeScene>(kStart);
  std::vector<ZpNode*> held;
};

TEST(TimeConversion, MediaReadingsBecomeSceneWords) {
  struct Case {
    int64_t sec;
    int64_t usec;
    int32_t tens;
    uint32_t units;
  } const cases[] = {
      {12, 345678, 1, 234567808},  // 234567800 units, plus 31, low six bits cleared
      {0, 0, 0, 0},
      {19, 999999, 1, 999999872},
      {20, 0, 2, 0},
      {19, 1000000, 2, 0},  // the same instant in another form
      {-1, 500000, -1, 950000000},
      {0, -500000, -1, 950000000},
      {1699999999, 999999, 169999999, 999999872},
      // Beyond 2^34 s a double holds the reading to a few microseconds only; the words
      // are still exact and below a whole ten.
      {17000000009, 999999, 1700000000, 999999872},
      {17000000010, 0, 1700000001, 0},
  };
  for (Case const& c : cases) {
    VbTime const t = ZpTimeManager::toSceneTime(ZmTime(c.sec, c.usec));
    EXPECT_EQ(t.getTens(), c.tens) << c.sec << "." << c.usec;
    EXPECT_EQ(t.getUnits(), c.units) << c.sec << "." << c.usec;
  }
  EXPECT_EQ(ZpTimeManager::toSceneTime(ZmTime::maxTime()), VbTime::largest());
  EXPECT_EQ(ZpTimeManager::toSceneTime(-ZmTime::maxTime()), VbTime::smallest());
}

TEST(TimeConversion, OneInstantOneEncodingAcrossTenSecondMarks) {
  // Around every kind of ten-second mark, readings a microsecond apart convert to words
  // in the same order, with the rest below a whole ten, and back to the same reading.
  std::mt19937_64 random(17);
  std::vector<int64_t> marks = {0, 10, -10, 1700000000, 17000000000, 21474836460};
  for (int i = 0; i < 200; ++i) marks.push_back(static_cast<int64_t>(random() % 20000000000ull) / 10 * 10);
  for (int64_t mark : marks) {
    VbTime previous = ZpTimeManager::toSceneTime(ZmTime(mark - 1, 999990));
    for (int64_t step = -9; step <= 10; ++step) {
      ZmTime const reading = ZmTime(mark, 0) + ZmTime(0, step);
      VbTime const t = ZpTimeManager::toSceneTime(reading);
      EXPECT_LT(t.getUnits(), VbTime::kUnitsPerTen) << mark << " " << step;
      EXPECT_LT(previous, t) << mark << " " << step;
      EXPECT_EQ(ZpTimeManager::toMediaTime(t), reading) << mark << " " << step;
      previous = t;
    }
  }
}

TEST_F(TimeManagerTest, WithoutFramesTheSceneIsUpdatedEveryTwelfthOfASecond) {
  TestTimer* ticking = timer(kStart - 1, "ticking");
  add(ticking);
  double previous = kStart;
  for (int k = 1; k <= 24; ++k) {
    // 0.07 s leaves the timer more than its early-firing window away: nothing happens.
    scene->advance(0.07);
    EXPECT_EQ(ticking->ticks.size(), static_cast<size_t>(k - 1)) << "cycle " << k;
    scene->advance(kPeriod - 0.07);
    ASSERT_EQ(ticking->ticks.size(), static_cast<size_t>(k)) << "cycle " << k;
    double const now = lastUpdate();
    EXPECT_NEAR(now - previous, kPeriod, 2e-6) << "cycle " << k;
    EXPECT_EQ(ticking->ticks.back(), clock().readUpdateTime());
    previous = now;
  }
  EXPECT_NEAR(previous - kStart, 24 * kPeriod, 1e-4);
}

TEST_F(TimeManagerTest, WithARedrawPendingTheTimerIsPushedAnHourAhead) {
  scene->setRedrawPending(true);
  int const checks = scene->redrawChecks();
  scene->advance(kPeriod);
  EXPECT_GT(scene->redrawChecks(), checks) << "the timer fired and saw the pending frame";
  EXPECT_EQ(lastUpdate(), 0.0) << "no update while a frame is pending";
  double const pushedAt = clock().readSceneClock().getValue();

  // With the frame gone, a timer that was not pushed, or pushed less far, would update
  // within the hour; one left idle would never update again.
  scene->setRedrawPending(false);
  scene->advance(3599.0);
  EXPECT_EQ(lastUpdate(), 0.0);
  scene->advance(1.001);
  EXPECT_NEAR(lastUpdate() - pushedAt, 3600.001, 1e-4);
}

TEST_F(TimeManagerTest, ThePendingFramesUpdateRearmsTheTimer) {
  scene->setRedrawPending(true);
  scene->advance(kPeriod);
  ASSERT_EQ(lastUpdate(), 0.0);
  // The frame is drawn: its transaction updates with its stamp.
  scene->setRedrawPending(false);
  VbTime const frame = clock().readSceneClock();
  scene->onWorker([&] { clock().update(frame); });
  EXPECT_EQ(clock().readUpdateTime(), frame);
  scene->advance(kPeriod);
  EXPECT_NEAR(lastUpdate() - frame.getValue(), kPeriod, 2e-6);
}

// A snapshot moves the clock by hand and steps after each move: the steps update, and the
// timer, which would repeat each update from its own thread, holds off until let go.
TEST_F(TimeManagerTest, HeldForStepsOnlyTheStepsUpdate) {
  TestTimer* ticking = timer(kStart - 1, "ticking");
  add(ticking);
  clock().holdForSteps(true);
  for (int k = 1; k <= 3; ++k) {
    scene->advance(kPeriod);
    EXPECT_EQ(ticking->ticks.size(), static_cast<size_t>(k - 1)) << "no timer update, step " << k;
    VbTime const step = clock().readSceneClock();
    scene->onWorker([&] { clock().update(step); });
    ASSERT_EQ(ticking->ticks.size(), static_cast<size_t>(k)) << "step " << k;
    EXPECT_EQ(ticking->ticks.back(), step);
  }
  double const stepped = lastUpdate();
  clock().holdForSteps(false);
  scene->advance(kPeriod);
  EXPECT_EQ(ticking->ticks.size(), 4u) << "let go, the timer updates again";
  EXPECT_NEAR(lastUpdate() - stepped, kPeriod, 2e-6);
}

TEST_F(TimeManagerTest, WaitingOrderFollowsStartTimesLaterAddedFirstOnTies) {
  struct Step {
    std::string name;
    double start;
  };
  struct Case {
    char const* what;
    std::vector<Step> steps;
    std::vector<std::string> order;
    double next;
  } const cases[] = {
      {"ties",
       {{"a", 5}, {"b", 3}, {"c", 7}, {"d", 5}, {"e", 9}, {"f", 7}, {"g", 3}},
       {"g", "b", "d", "a", "f", "c", "e"},
       3},
      {"moved back", {{"a", 5}, {"b", 3}, {"c", 7}, {"b", 6}}, {"a", "b", "c"}, 5},
      // The first node moves later but stays before the second: the comparison must
      // use the new front's start, not the one the moved node had.
      {"front moved later", {{"a", 5}, {"b", 7}, {"c", 12}, {"a", 6}}, {"a", "b", "c"}, 6},
      {"front moved past all", {{"a", 5}, {"b", 7}, {"c", 12}, {"a", 13}}, {"b", "c", "a"}, 7},
  };
  for (Case const& c : cases) {
    std::map<std::string, TestTimer*> nodes;
    for (Step const& step : c.steps) {
      TestTimer*& node = nodes[step.name];
      if (node == nullptr) node = timer(0, step.name);
      node->setStart(kStart + step.start);
      add(node);
    }
    EXPECT_EQ(names(clock().getWaitingNodes()), c.order) << c.what;
    EXPECT_EQ(clock().getNextStartTime(), VbTime(kStart + c.next)) << c.what;
    for (auto& entry : nodes) scene->onWorker([&, n = entry.second] { clock().removeTimer(n); });
    EXPECT_TRUE(clock().getWaitingNodes().empty()) << c.what;
    EXPECT_EQ(clock().getNextStartTime(), VbTime::largest()) << c.what;
  }
}

TEST_F(TimeManagerTest, DueNodesStartInListOrderAndTickFromLastToFirst) {
  std::vector<std::string> log;
  TestTimer::tickLog = &log;
  TestTimer* first = timer(kStart + 0.05, "first");
  TestTimer* second = timer(kStart + 0.05, "second");
  TestTimer* later = timer(kStart + 0.1, "later");
  add(first);
  add(second);
  add(later);
  EXPECT_EQ(names(clock().getWaitingNodes()), (std::vector<std::string>{"second", "first", "later"}));

  scene->advance(kPeriod);
  EXPECT_EQ(names(clock().getActiveNodes()), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(later->ticks.empty());

  // The next start is nearer than a whole period: the timer fires at it.
  scene->advance(kStart + 0.1 - clock().readSceneClock().getValue() + 0.001);
  ASSERT_EQ(later->ticks.size(), 1u);
  EXPECT_NEAR(later->ticks[0].getValue(), kStart + 0.101, 2e-6);
  EXPECT_EQ(names(clock().getActiveNodes()), (std::vector<std::string>{"second", "first", "later"}));
}

TEST_F(TimeManagerTest, AnUpdateThatEmptiesTheActiveListStillRearmsTheTimer) {
  TestTimer* once = timer(kStart - 1, "once");
  once->stopAfter = 1;
  TestTimer* waiting = timer(kStart + 0.5, "waiting");
  add(once);
  add(waiting);

  scene->advance(kPeriod);
  ASSERT_EQ(once->ticks.size(), 1u);
  EXPECT_TRUE(clock().getActiveNodes().empty()) << "the only active node stopped itself";
  double const emptied = lastUpdate();

  // No frame is drawn: only the media timer can start the waiting node.
  for (int k = 0; k < 7; ++k) scene->advance(kPeriod);
  EXPECT_GT(lastUpdate(), emptied);
  ASSERT_FALSE(waiting->ticks.empty()) << "the waiting node started";
  EXPECT_GE(waiting->ticks[0], VbTime(kStart + 0.5));
  EXPECT_EQ(once->ticks.size(), 1u);
}

TEST_F(TimeManagerTest, AnUpdateNotLaterThanTheLastOnlyRearms) {
  timetest::LogLines log;
  TestTimer* ticking = timer(kStart - 1, "ticking");
  add(ticking);
  scene->advance(kPeriod);
  VbTime const last = clock().readUpdateTime();
  ASSERT_EQ(ticking->ticks.size(), 1u);

  struct Case {
    char const* what;
    double offset;
    int lateTraces;
  } const cases[] = {{"same time", 0.0, 0}, {"earlier", -1.0, 1}};
  int traces = 0;
  for (Case const& c : cases) {
    // Park the timer an hour away, as a pending frame does.
    scene->setRedrawPending(true);
    scene->advance(kPeriod);
    scene->setRedrawPending(false);
    size_t const ticks = ticking->ticks.size();
    VbTime const before = clock().readUpdateTime();

    scene->onWorker([&] { clock().update(before + VbTime(c.offset)); });
    traces += c.lateTraces;
    EXPECT_EQ(log.count("**Late timer update**"), traces) << c.what;
    EXPECT_EQ(ticking->ticks.size(), ticks) << c.what << ": nothing ticks";
    EXPECT_EQ(clock().readUpdateTime(), before) << c.what;

    scene->advance(kPeriod);
    EXPECT_EQ(ticking->ticks.size(), ticks + 1) << c.what << ": the timer was re-armed";
  }
  EXPECT_GT(clock().readUpdateTime(), last);
}

TEST_F(TimeManagerTest, EventTimesNeverGoBackwards) {
  timetest::LogLines log;
  VbTime const now = clock().readEventTime();
  EXPECT_NEAR(now.getValue(), kStart, 1e-6) << "starts at the current time";
  clock().setEventTime(now);
  EXPECT_EQ(log.count("Event times going backwards!!!!"), 0);
  clock().setEventTime(now - VbTime(1.0));
  EXPECT_EQ(log.count("Event times going backwards!!!!"), 1);
  EXPECT_EQ(clock().readEventTime(), now);
  clock().setEventTime(now + VbTime(5.0));
  EXPECT_EQ(clock().readEventTime(), now + VbTime(5.0));
  EXPECT_EQ(*clock().getEventTime(), now + VbTime(5.0));
}

TEST_F(TimeManagerTest, TimerTransactionsRunAtTheSceneClockOfTheirFiring) {
  TestTimer* ticking = timer(kStart - 1, "ticking");
  add(ticking);
  scene->advance(kPeriod);
  VbTime const fired = clock().readSceneClock();
  ASSERT_EQ(ticking->ticks.size(), 1u);
  EXPECT_EQ(ticking->ticks[0], fired);
  EXPECT_EQ(clock().readEventTime(), fired);
}

TEST_F(TimeManagerTest, StartedNodesAreActiveOnceAndOthersAreRefused) {
  timetest::LogLines log;
  scene->advance(kPeriod);
  TestTimer* late = timer(kStart, "late");
  add(late);
  add(late);
  EXPECT_EQ(names(clock().getActiveNodes()), (std::vector<std::string>{"late"}));
  EXPECT_TRUE(clock().getWaitingNodes().empty());

  timetest::ProtoPtr leafProto(nodetest::makeProtoOf("Leaf", nodetest::Leaf::classFields(), &nodetest::Leaf::create));
  ZpNode* leaf = timetest::build(leafProto.get());
  held.push_back(leaf);
  add(leaf);
  add(nullptr);
  EXPECT_EQ(log.count("cannot be a timer"), 1);
  EXPECT_EQ(clock().getActiveNodes().size(), 1u);
}

TEST_F(TimeManagerTest, ATickMayRemoveOtherNodesEvenTheirLastHolder) {
  scene->advance(kPeriod);
  TestTimer* a = timer(kStart, "a");
  TestTimer* b = timer(kStart, "b");
  auto* c = static_cast<TestTimer*>(timetest::build(proto.get()));
  c->setStart(kStart);
  c->name = "c";
  add(a);
  add(c);
  add(b);
  c->unref();  // the time manager's list holds c alone now
  // Ticked last to first: b removes c and a before their turn.
  b->onTick = [&](TestTimer&) {
    clock().removeTimer(c);
    clock().removeTimer(a);
  };
  scene->advance(kPeriod);
  EXPECT_EQ(b->ticks.size(), 1u);
  EXPECT_EQ(a->ticks.size(), 0u);
  EXPECT_EQ(names(clock().getActiveNodes()), (std::vector<std::string>{"b"}));
}

// A timer whose last holder is the active list lives through its own tick when the tick
// takes it off the list, alone or with every other (stop), and goes once the update ends.
TEST_F(TimeManagerTest, ATimerThatLeavesDuringItsTickLivesToTheEndOfIt) {
  struct Case {
    char const* what;
    std::function<void(ZpTimeManager&, TestTimer&)> leave;
  };
  Case const cases[] = {
      {"removes itself", [](ZpTimeManager& c, TestTimer& t) { c.removeTimer(&t); }},
      {"stops the clock", [](ZpTimeManager& c, TestTimer&) { c.stop(); }},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    scene = std::make_unique<timetest::TimeScene>(kStart);
    ASSERT_NE(clock().start(), 0u);
    scene->advance(kPeriod);
    auto* lone = static_cast<TestTimer*>(timetest::build(proto.get()));
    lone->setStart(kStart);
    lone->name = "lone";
    add(lone);
    int const liveBefore = nodetest::LiveCount::live;
    lone->unref();  // the active list holds it alone now
    std::string seen;
    lone->onTick = [&](TestTimer& t) {
      each.leave(clock(), t);
      seen = t.name + " ticked " + std::to_string(t.ticks.size());  // read after it left
    };
    scene->advance(kPeriod);
    EXPECT_EQ(seen, "lone ticked 1");
    EXPECT_TRUE(clock().getActiveNodes().empty());
    EXPECT_EQ(nodetest::LiveCount::live, liveBefore - 1) << "released once the update ended";
  }
}

// Whatever a tick adds to the active list, even a timer it has just removed, ticks from the
// next update on; the others tick once, whatever their place in the list.
TEST_F(TimeManagerTest, TimersAddedDuringAnUpdateTickFromTheNext) {
  struct Case {
    char const* what;
    char const* moved;  // removed and added again by y's tick ("" adds a new timer n)
    size_t movedTicksNow;
  } const cases[] = {
      {"a timer not yet ticked", "w", 0},
      {"the timer ticked just before", "z", 1},
      {"the ticking timer itself", "y", 1},
      {"a new timer", "", 0},
  };
  for (Case const& c : cases) {
    scene->advance(kPeriod);
    // Active in this order, ticked z, y, x, w.
    std::map<std::string, TestTimer*> timers;
    for (char const* name : {"w", "x", "y", "z"}) {
      timers[name] = timer(kStart, name);
      add(timers[name]);
    }
    TestTimer* moved = c.moved[0] != 0 ? timers[c.moved] : timer(kStart, "n");
    timers[c.moved[0] != 0 ? c.moved : "n"] = moved;
    bool const fresh = c.moved[0] == 0;
    timers["y"]->onTick = [&](TestTimer& self) {
      if (self.ticks.size() != 1) return;
      if (!fresh) clock().removeTimer(moved);
      clock().addTimer(moved);
    };
    scene->advance(kPeriod);
    for (auto const& [name, node] : timers) {
      size_t const expected = node == moved ? c.movedTicksNow : 1;
      EXPECT_EQ(node->ticks.size(), expected) << c.what << ": " << name;
    }
    std::vector<ZpNode*> const active = clock().getActiveNodes();
    EXPECT_EQ(active.size(), timers.size()) << c.what << ": each timer active once";
    EXPECT_EQ(active.back(), moved) << c.what << ": the added one is last";

    scene->advance(kPeriod);
    for (auto const& [name, node] : timers) {
      size_t const expected = node == moved ? c.movedTicksNow + 1 : 2;
      EXPECT_EQ(node->ticks.size(), expected) << c.what << ": " << name << " in the next update";
    }
    scene->onWorker([&] {
      for (auto const& entry : timers) clock().removeTimer(entry.second);
    });
  }
}

TEST_F(TimeManagerTest, StopEmptiesTheListsAndEndsUpdates) {
  TestTimer* active = timer(kStart - 1, "active");
  TestTimer* waiting = timer(kStart + 10, "waiting");
  add(active);
  add(waiting);
  scene->advance(kPeriod);
  ASSERT_EQ(active->ticks.size(), 1u);
  clock().stop();
  EXPECT_TRUE(clock().isStopped());
  EXPECT_TRUE(clock().getActiveNodes().empty());
  EXPECT_TRUE(clock().getWaitingNodes().empty());
  double const stoppedAt = lastUpdate();
  scene->advance(20.0);
  scene->onWorker([&] { clock().update(clock().readSceneClock()); });
  EXPECT_EQ(lastUpdate(), stoppedAt);
  EXPECT_EQ(active->ticks.size(), 1u);
  add(active);
  EXPECT_TRUE(clock().getActiveNodes().empty()) << "a stopped clock takes no timers";
}

}  // namespace
