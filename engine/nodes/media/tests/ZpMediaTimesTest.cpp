/*
 * Checks which new start and stop times a media node takes while idle or playing. Each table row
 * sets the times in effect, announces and sets the new ones, and asks decide() for an outcome per
 * time plus the restart and ignored flags. The getters must then give the times that remain in
 * effect. A separate test covers the window in which an early start earns a hint.
 */
#include <gtest/gtest.h>

#include "ZpMediaTimes.h"

namespace {

using namespace mediatest;

using Outcome = ZpMediaTimes::Outcome;
// Marks a time that was not sent. It is compared exactly and never reaches the code under test, so
// no row may use it as a real time.
constexpr double kUnset = -1234569.0;

struct TimesRow {
  char const* name;
  bool active;
  double now;
  double appliedStart, appliedStop;
  double newStart, newStop;  // kUnset: not sent
  Outcome start, stop;
  bool restart, startIgnored, stopIgnored;
  double startAfter, stopAfter;
};

// Lets the test framework print a row by its name when a case fails.
std::ostream& operator<<(std::ostream& out, TimesRow const& row) { return out << row.name; }

class Times : public testing::TestWithParam<TimesRow> {};

TEST_P(Times, FollowTheStartAndStopRules) {
  TimesRow const& row = GetParam();
  ZpMediaTimes times;
  times.setApplied(VbTime(row.appliedStart), VbTime(row.appliedStop));
  bool const startSent = row.newStart != kUnset;
  bool const stopSent = row.newStop != kUnset;
  if (startSent) {
    // The value in effect is announced before the pending one is set, and only for a time that was
    // sent. An unsent time therefore has to come out as Unchanged.
    times.aboutToChangeStart(VbTime(row.appliedStart));
    times.setPendingStart(VbTime(row.newStart));
  }
  if (stopSent) {
    times.aboutToChangeStop(VbTime(row.appliedStop));
    times.setPendingStop(VbTime(row.newStop));
  }
  ZpMediaTimes::Decision const d = times.decide(startSent, stopSent, row.active, VbTime(row.now));
  EXPECT_EQ(d.start, row.start);
  EXPECT_EQ(d.stop, row.stop);
  EXPECT_EQ(d.restart, row.restart);
  EXPECT_EQ(d.startIgnored, row.startIgnored);
  EXPECT_EQ(d.stopIgnored, row.stopIgnored);
  EXPECT_EQ(d.bothChanged, startSent && stopSent);
  // A refused time leaves the one in effect, which the node writes back into the field.
  EXPECT_EQ(times.getStart().getValue(), row.startAfter);
  EXPECT_EQ(times.getStop().getValue(), row.stopAfter);
}

constexpr Outcome A = Outcome::Accepted;
constexpr Outcome R = Outcome::Refused;
constexpr Outcome U = Outcome::Unchanged;

// All rows run at now = 100. Idle, any time is taken, even a stop of 40 before a start of 50.
// Playing, a start is taken only if the stop in effect or the one sent with it has passed: with
// stop 95 a start of 100 restarts, with stop 101 it is refused. A stop must lie after the start in
// effect, so 120 passes against 90 but 90 and 80 do not, unless the pair restarts, as 100 with 100
// does.
INSTANTIATE_TEST_SUITE_P(
    Table, Times,
    testing::Values(
        TimesRow{"idle takes a start", false, 100, 0, 0, 105, kUnset, A, U, false, false, false, 105, 0},
        TimesRow{"idle takes a stop before its start", false, 100, 50, 0, kUnset, 40, U, A, false, false, false, 50,
                 40},
        TimesRow{"idle takes both", false, 100, 0, 0, 110, 120, A, A, false, false, false, 110, 120},
        TimesRow{"playing ignores a future start", true, 100, 90, 0, 105, kUnset, R, U, false, true, false, 90, 0},
        TimesRow{"playing ignores a start before its stop passed", true, 100, 90, 101, 100, kUnset, R, U, false,
                 true, false, 90, 101},
        TimesRow{"playing past its stop restarts", true, 100, 90, 95, 100, kUnset, A, U, true, false, false, 100,
                 95},
        TimesRow{"playing takes a stop after its start", true, 100, 90, 0, kUnset, 120, U, A, false, false, false,
                 90, 120},
        TimesRow{"playing ignores a stop equal to its start", true, 100, 90, 0, kUnset, 90, U, R, false, false,
                 true, 90, 0},
        TimesRow{"playing restarts on a passed stop and a coming start", true, 100, 90, 0, 100, 100, A, A, true,
                 false, false, 100, 100},
        TimesRow{"playing takes only the stop of a later pair", true, 100, 90, 0, 105, 120, R, A, false, true, false,
                 90, 120},
        TimesRow{"playing ignores a pair whose stop is not after the start", true, 100, 90, 0, 105, 80, R, R, false,
                 true, true, 90, 0}));

// The hint needs a start at or before now and less than 7200 s old. 7300 - 100.0001 is just under
// the limit and earns it, 7300 - 100 is exactly 7200 and does not, and a start still to come never
// does.
TEST(Times, AStartBeforeTheClipIsReadyEarnsAHintWithinTwoHours) {
  struct {
    double now, start;
    bool hint;
  } const rows[] = {
      {100, 100, true}, {100, 50, true}, {7300, 100.0001, true}, {7300, 100, false}, {100, 101, false},
  };
  for (auto const& row : rows)
    EXPECT_EQ(ZpMediaTimes::startsBeforeReady(VbTime(row.now), VbTime(row.start)), row.hint)
        << row.now << " " << row.start;
}

}  // namespace
