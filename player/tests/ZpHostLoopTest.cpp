/*
 * Drives a task loop from its own thread and from others. Tasks can be posted from another thread,
 * but they run, in posting order, only while the loop's thread is inside runUntil or runUntilIdle.
 * runUntil reports whether its condition came true within the bound; runUntilIdle returns how many
 * tasks it ran. Both also serve window messages, which the last test checks with a real window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZpHostLoop.h"
#include "ZptThread.h"
#include "ZsWin32.h"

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
  // Joined before the loop goes out of scope: the third post may still be returning when runUntil
  // sees three entries.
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
  // Queued before "a" runs, so it stands ahead of the "c" that "a" posts.
  loop.post([&] { trace += "b"; });
  EXPECT_EQ(loop.runUntilIdle(), 3);
  EXPECT_EQ(trace, "abc");
  EXPECT_EQ(loop.getPendingCount(), 0);
}

TEST(HostLoopTest, RunUntilGivesUpAtItsBoundWhenNothingComes) {
  ZpHostLoop loop;
  // A bound of 0 still tests the condition at least once: false gives up, true succeeds.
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
  // Starts at -1 so that the 0 below can only come from the refused call.
  int32_t count = -1;
  std::thread other([&] { count = loop.runUntilIdle(); });
  other.join();
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(ran);
  // The refused call left the task queued, so it runs here.
  EXPECT_EQ(loop.runUntilIdle(), 1);
  EXPECT_TRUE(ran);
}

constexpr UINT kPoke = WM_USER + 1;
int paints = 0;
int pokes = 0;

LRESULT countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++paints;
    // Without this the window stays invalid, WM_PAINT keeps coming and the loop never turns idle.
    ValidateRect(window, nullptr);
    return 0;
  }
  if (message == kPoke) {
    ++pokes;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Time runs without frames nobody sees: the other messages and the tasks still run, and
// the paint stays due for the next run that paints.
TEST(HostLoopTest, APaintPutOffStaysDueWhileEverythingElseRuns) {
  ZpHostLoop loop;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = countingProc;
  windowClass.lpszClassName = "HostLoopTestWindow";
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND const window =
      CreateWindowExA(0, "HostLoopTestWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOW);
  loop.runUntilIdle();
  paints = 0;
  pokes = 0;

  for (int round = 0; round < 2; ++round) {
    InvalidateRect(window, nullptr, FALSE);
    PostMessageA(window, kPoke, 0, 0);
    bool ran = false;
    loop.post([&] { ran = true; });
    loop.runUntilIdle(ZpHostLoop::Paint::Later);
    EXPECT_TRUE(ran);
    EXPECT_EQ(pokes, round + 1);
    EXPECT_EQ(paints, 0);
  }
  // The two invalidations merge into one update region, so two put-off rounds end in one paint.
  loop.runUntilIdle();
  EXPECT_EQ(paints, 1);
  DestroyWindow(window);
  UnregisterClassA("HostLoopTestWindow", nullptr);
}

}  // namespace
