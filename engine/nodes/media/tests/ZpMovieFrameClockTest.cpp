/*
 * Checks the clock that picks a movie's frame from scene time. Frame delays become a Timing,
 * either evenly spread or with a table of start times, and frameAt() maps a time within one pass
 * to a frame. A Clock is reset with a Timing and a speed, then stepped with the current time and
 * the start, stop, loop and speed fields. Each step tells whether the picture changed, whether
 * isActive is to be sent and whether a redraw is wanted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpMovieFrameClock.h"

namespace {

using namespace mediatest;

using Clock = ZpMovieFrameClock;

TEST(MovieFrameClock, EqualDelaysSpreadFramesEvenlyOthersBuildATable) {
  // Delays are hundredths of a second, so 4 x 25 makes 1.0 s. Equal delays need no table, and
  // starts stays empty.
  Clock::Timing const even = Clock::fromDelays({25, 25, 25, 25});
  EXPECT_EQ(even.count, 4);
  EXPECT_DOUBLE_EQ(even.duration, 1.0);
  EXPECT_TRUE(even.starts.empty());

  // Each start is the sum of the delays before it: 0, 0.1, 0.1 + 0.5 = 0.6, then 0.7.
  Clock::Timing const table = Clock::fromDelays({10, 50, 10, 30});
  EXPECT_DOUBLE_EQ(table.duration, 1.0);
  ASSERT_EQ(table.starts.size(), 4u);
  EXPECT_DOUBLE_EQ(table.starts[1], 0.1);
  EXPECT_DOUBLE_EQ(table.starts[2], 0.6);
  EXPECT_DOUBLE_EQ(table.starts[3], 0.7);

  // A negative speed shows the frame found at the mirrored time, duration - t. In the table, 0.35
  // mirrors to 0.65, which lies in frame 2 (0.6 to 0.7), and 0.7 mirrors to 0.3 in frame 1. A time
  // of 0 gives the last frame.
  struct {
    Clock::Timing const* timing;
    double t;
    float speed;
    int32_t frame;
  } const rows[] = {
      {&even, 0.0, 1, 0},    {&even, 0.26, 1, 1},   {&even, 0.99, 1, 3},   {&even, 0.0, -1, 3},
      {&even, 0.26, -1, 2},  {&even, 0.99, -1, 0},  {&table, 0.05, 1, 0},  {&table, 0.3, 1, 1},
      {&table, 0.65, 1, 2},  {&table, 0.9, 1, 3},   {&table, 0.05, -1, 3}, {&table, 0.35, -1, 2},
      {&table, 0.7, -1, 1},  {&table, 0.95, -1, 0},
  };
  for (auto const& row : rows)
    EXPECT_EQ(Clock::frameAt(*row.timing, row.t, row.speed), row.frame)
        << (row.timing == &even ? "even " : "table ") << row.t << " speed " << row.speed;
}

TEST(MovieFrameClock, AnAnimationWithoutLengthStaysOnItsFirstFrame) {
  // With a total length of 0 there is no pass to divide time by, so the clock must settle on frame
  // 0 even when looping.
  Clock::Timing const none = Clock::fromDelays({0, 0, 0});
  EXPECT_EQ(none.duration, 0.0);
  EXPECT_EQ(Clock::frameAt(none, 0.5, 1), 0);
  Clock clock;
  clock.reset(none, 1);
  Clock::Step const step = clock.step(VbTime(10), {VbTime(5), VbTime(0), true, 1});
  EXPECT_TRUE(step.changed);
  EXPECT_EQ(clock.getIndex(), 0);
  Clock empty;
  empty.reset(Clock::fromDelays({}), 1);
  EXPECT_FALSE(empty.step(VbTime(10), {VbTime(5), VbTime(0), false, 1}).changed);
  EXPECT_EQ(empty.getIndex(), -1) << "no frame to show";
}

// Steps a clock over a 1 s, four-frame animation started at 100 and returns, per time, the
// frame shown and the isActive sent ("-" none).
std::vector<std::string> run(Clock::Fields const& fields, std::vector<double> const& times) {
  Clock clock;
  clock.reset(Clock::fromDelays({25, 25, 25, 25}), fields.speed);
  std::vector<std::string> out;
  for (double t : times) {
    Clock::Step const s = clock.step(VbTime(t), fields);
    // A negative activeChanged means no event, 0 means isActive FALSE and a positive value TRUE.
    // "still" marks a step that left the picture as it was.
    out.push_back(std::to_string(clock.getIndex()) +
                  (s.activeChanged < 0 ? "" : (s.activeChanged ? " active" : " inactive")) +
                  (s.changed ? "" : " still"));
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(MovieFrameClock, ANonLoopingPassEndsOnItsLastFrame) {
  // Before the start the first frame waits, and the clock keeps the picture fresh.
  EXPECT_EQ(run({VbTime(100), VbTime(0), false, 1}, {99, 100, 100.3, 100.9, 101.05, 101.2, 102}),
            (Lines{"0", "0 active", "1", "3", "3 inactive still", "3 still", "3 still"}));
  // Half speed lasts twice as long.
  EXPECT_EQ(run({VbTime(100), VbTime(0), false, 0.5f}, {100, 101.2, 101.9, 102.1}),
            (Lines{"0 active", "2", "3", "3 inactive still"}));
  // A late step still settles on the last frame, never on the one the time wraps to.
  EXPECT_EQ(run({VbTime(100), VbTime(0), false, 1}, {100, 100.3, 101.4, 101.5}),
            (Lines{"0 active", "1", "3", "3 inactive still"}));
}

TEST(MovieFrameClock, ANegativeSpeedStartsOnTheLastFrame) {
  EXPECT_EQ(run({VbTime(100), VbTime(0), false, -1}, {99, 100, 100.3, 100.8, 101.1}),
            (Lines{"3", "3 active", "2", "0", "0 inactive still"}));
}

// 101.3 wraps to 0.3 in the second lap and shows frame 1. At 103.5 the stop time of 103 has
// passed, so the clock goes inactive and keeps the frame it last showed instead of wrapping on.
TEST(MovieFrameClock, LoopingRunsUntilTheStopTime) {
  EXPECT_EQ(run({VbTime(100), VbTime(103), true, 1}, {100, 101.3, 102.8, 103.5}),
            (Lines{"0 active", "1", "3", "3 inactive still"}));
  EXPECT_EQ(run({VbTime(100), VbTime(0), true, 0}, {100, 101}), (Lines{"0 still", "0 still"}))
      << "speed 0 holds the picture";
}

TEST(MovieFrameClock, StepsCloserThanATenthOfAMillisecondOnlyAskForARedraw) {
  Clock clock;
  clock.reset(Clock::fromDelays({25, 25}), 1);
  Clock::Fields const fields{VbTime(100), VbTime(0), true, 1};
  EXPECT_TRUE(clock.step(VbTime(100.5), fields).changed);
  // This step comes 0.00005 s after the last, under the 0.0001 s limit. The picture is kept, but
  // the redraw request makes sure a later step follows.
  Clock::Step const soon = clock.step(VbTime(100.50005), fields);
  EXPECT_FALSE(soon.changed);
  EXPECT_TRUE(soon.redraw);
  Clock::Step const back = clock.step(VbTime(100.4), fields);
  EXPECT_TRUE(back.redraw) << "time going back";
}

}  // namespace
