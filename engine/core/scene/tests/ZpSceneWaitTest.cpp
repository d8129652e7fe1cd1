#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZptThread.h"
#include "support/SceneTestSupport.h"

namespace {

using scenetest::SceneFixture;

constexpr uint32_t kForever = ZpSceneManager::kWaitForever;

struct WaitCase {
  char const* name;
  uint32_t ms;
  uint32_t once;
  bool worldBuilt;
  bool expected;
  uint32_t result;
};

class SceneWait : public SceneFixture, public ::testing::WithParamInterface<WaitCase> {};

// Waits that end by a time limit use a short wait step instead of the scene's 5 s.
TEST_P(SceneWait, AnswersByGateAndExpectation) {
  WaitCase const& c = GetParam();
  manager->setWorldWaitStepForTesting(10);
  if (c.worldBuilt) {
    manager->replaceWorld(nullptr, 0);
    onWorker([] {});
  }
  manager->setWorldExpected(c.expected ? 1 : 0);
  EXPECT_EQ(manager->waitForWorld(c.ms, c.once), c.result) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneWait,
    ::testing::Values(
        // name, ms, once, world built, world expected, result
        WaitCase{"zero limit never waits", 0, 0, true, true, ZP_WORLD_NOT_BUILT},
        WaitCase{"once, built and expected", 0, 1, true, true, ZP_SUCCESS},
        WaitCase{"once, built but nothing expected", 0, 1, true, false, ZP_FAILURE},
        WaitCase{"once, not built yet", 0, 1, false, true, ZP_WORLD_NOT_BUILT},
        WaitCase{"once with a limit, not built", 25, 1, false, true, ZP_WORLD_NOT_BUILT},
        WaitCase{"no limit, built", kForever, 0, true, true, ZP_SUCCESS},
        WaitCase{"built, expectation cleared by the host", kForever, 0, true, false, ZP_FAILURE},
        WaitCase{"limit runs out in steps", 25, 0, false, true, ZP_WORLD_NOT_BUILT},
        // After one step without a world, nothing expected gives up.
        WaitCase{"nothing expected gives up after a step", kForever, 0, false, false, ZP_FAILURE},
        WaitCase{"nothing expected, limited", 5000, 0, false, false, ZP_FAILURE}),
    [](auto const& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

class SceneWaitThreads : public SceneFixture {
protected:
  // Returns once a thread is blocked in waitForWorld.
  std::future<uint32_t> startWaiter(uint32_t ms) {
    auto result = std::async(std::launch::async, [this, ms] { return manager->waitForWorld(ms, 0); });
    while (manager->getWorldWaiterCount() == 0) std::this_thread::yield();
    return result;
  }
};

TEST_F(SceneWaitThreads, ClearingWorldExpectedReleasesAWaiterWithoutLimit) {
  manager->setWorldExpected(1);
  std::future<uint32_t> waiter = startWaiter(kForever);
  manager->setWorldExpected(0);
  // The scene's own rule is "within one 5 s step"; the waiter is woken at once.
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), ZP_FAILURE);
}

TEST_F(SceneWaitThreads, AWaiterPassesWhenTheWorldIsInstalled) {
  std::future<uint32_t> waiter = startWaiter(kForever);
  manager->replaceWorld(nullptr, 0);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), ZP_SUCCESS);
}

TEST_F(SceneWaitThreads, SettingWorldExpectedKeepsAWaiterWaiting) {
  manager->setWorldWaitStepForTesting(60000);
  std::future<uint32_t> waiter = startWaiter(kForever);
  manager->setWorldExpected(1);
  manager->setWorldExpected(1);
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  manager->replaceWorld(nullptr, 0);
  EXPECT_EQ(waiter.get(), ZP_SUCCESS);
}

// A host that waits by looking at the gate between its own messages is told on the
// thread that changed it: the expectation here, the world's install on the worker.
TEST_F(SceneWaitThreads, TheGateListenerHearsEachOpeningAndExpectationChange) {
  struct Heard {
    ZptThreadId thread;
    bool open;
  };
  std::vector<Heard> heard;
  std::mutex heardMutex;
  manager->setWorldGateListener([&] {
    std::lock_guard<std::mutex> guard(heardMutex);
    heard.push_back({ZptThread::currentId(), manager->isWorldGateOpen()});
  });
  manager->setWorldExpected(1);
  manager->replaceWorld(nullptr, 0);
  onWorker([] {});
  manager->setWorldGateListener(nullptr);
  manager->setWorldExpected(0);
  std::lock_guard<std::mutex> guard(heardMutex);
  ASSERT_EQ(heard.size(), 3u);
  ZptThreadId const here = ZptThread::currentId();
  EXPECT_EQ(heard[0].thread, here);
  EXPECT_EQ(heard[1].thread, here);
  EXPECT_NE(heard[2].thread, here);
  EXPECT_TRUE(heard[2].open);
}

TEST_F(SceneWaitThreads, TheTransactionThreadNeverWaitsForTheWorld) {
  uint32_t result = 0;
  onWorker([&] { result = manager->waitForWorld(kForever, 0); });
  EXPECT_EQ(result, ZP_WORLD_NOT_BUILT);
}

}  // namespace
