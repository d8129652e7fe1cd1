#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZpHostLoop.h"
#include "ZptThread.h"

namespace {

// A bound far beyond any expected wait; it only keeps a broken run from hanging the suite.
constexpr uint32_t kSafetyMs = 10000;

TEST(HostLoopTest, TasksPostedFromAnotherThreadRunInOrderOnTheLoopThread) {
  ZpHostLoop loop;
  std::vector<int> order;
  std::vector<ZptThreadId> threads;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i)
      loop.post([&, i] {
        order.push_back(i);
        threads.push_back(ZptThread::currentId());
      });
  });
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }, kSafetyMs));
  poster.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (ZptThreadId id : threads) EXPECT_EQ(id, ZptThread::currentId());
}

TEST(HostLoopTest, RunUntilIdleAlsoRunsWhatTasksPost) {
  ZpHostLoop loop;
  std::string trace;
  loop.post([&] {
    trace += "a";
    loop.post([&] { trace += "c"; });
  });
  loop.post([&] { trace += "b"; });
  EXPECT_EQ(loop.runUntilIdle(), 3);
  EXPECT_EQ(trace, "abc");
  EXPECT_EQ(loop.getPendingCount(), 0);
}

TEST(HostLoopTest, RunUntilGivesUpAtItsBoundWhenNothingComes) {
  ZpHostLoop loop;
  EXPECT_FALSE(loop.runUntil([] { return false; }, 0));
  EXPECT_TRUE(loop.runUntil([] { return true; }, 0));
}

TEST(HostLoopTest, RunUntilNoticesAConditionChangedWithoutAPost) {
  ZpHostLoop loop;
  std::atomic<bool> flag{false};
  std::thread setter([&] { flag = true; });
  EXPECT_TRUE(loop.runUntil([&] { return flag.load(); }, kSafetyMs));
  setter.join();
}

TEST(HostLoopTest, RunningOffTheLoopThreadIsRefused) {
  ZpHostLoop loop;
  bool ran = false;
  loop.post([&] { ran = true; });
  int32_t count = -1;
  std::thread other([&] { count = loop.runUntilIdle(); });
  other.join();
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(loop.runUntilIdle(), 1);
  EXPECT_TRUE(ran);
}

}  // namespace
