/*
 * Checks how media status reports are batched. Reports of a new active flag or duration gather
 * until take() hands them out with a mask of what changed, and the schedule callback runs only
 * when no delivery is outstanding. The first test walks that cycle on one thread, and the second
 * races four reporting threads against one taker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ZpMediaStatus.h"

namespace {

using namespace mediatest;

TEST(MediaStatus, OneDeliveryCarriesEveryChangeUntilItRuns) {
  ZpMediaStatus status;
  int scheduled = 0;
  auto const schedule = [&] { ++scheduled; };
  status.reportActive(true, schedule);
  status.reportDuration(VbTime(2.5), schedule);
  status.reportActive(false, schedule);
  EXPECT_EQ(scheduled, 1);
  ZpMediaStatus::Changes const first = status.take();
  EXPECT_EQ(first.changed, ZpMediaStatus::kActiveChanged | ZpMediaStatus::kDurationChanged);
  EXPECT_FALSE(first.active) << "the newest value goes out";
  EXPECT_EQ(first.duration.getValue(), 2.5);
  EXPECT_FALSE(status.isScheduled());

  status.reportDuration(VbTime(3.0), schedule);
  EXPECT_EQ(scheduled, 2) << "a report after a delivery asks for the next one";
  // Only the duration was reported since the last take, so the active bit delivered earlier must
  // not show up again.
  EXPECT_EQ(status.take().changed, ZpMediaStatus::kDurationChanged);
  EXPECT_EQ(status.take().changed, 0);
}

// Event threads report while the transaction thread takes: no change is lost, and every
// change reported is followed by a scheduled delivery that finds it.
TEST(MediaStatus, ReportsFromManyThreadsAreNeverLost) {
  ZpMediaStatus status;
  std::atomic<int> scheduled{0};
  std::atomic<int> seenDurations{0};
  std::atomic<bool> done{false};
  std::thread taker([&] {
    int taken = 0;
    // The done flag is read before the counter. Once it is true the reporters have been joined and
    // scheduled is final, so the loop cannot end with a delivery still owed.
    while (!done.load() || taken < scheduled.load()) {
      if (taken < scheduled.load()) {
        ++taken;
        if (status.take().changed & ZpMediaStatus::kDurationChanged) ++seenDurations;
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::vector<std::thread> reporters;
  for (int t = 0; t < 4; ++t)
    reporters.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // The values run from 0 to 3499 and no two reports share one, so each carries a duration
        // of its own.
        status.reportDuration(VbTime(double(t * 1000 + i)), [&] { ++scheduled; });
        status.reportActive((i & 1) != 0, [&] { ++scheduled; });
      }
    });
  for (std::thread& r : reporters) r.join();
  done = true;
  taker.join();
  EXPECT_GE(scheduled.load(), 1);
  EXPECT_GT(seenDurations.load(), 0);
  EXPECT_FALSE(status.isScheduled()) << "the last report was delivered";
  EXPECT_EQ(status.take().changed, 0);
}

}  // namespace
