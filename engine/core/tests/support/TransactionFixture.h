#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FunctionTransaction.h"
#include "ManualSceneClock.h"
#include "ThreadOnlyContainer.h"
#include "ZpTransactionManager.h"
#include "ZptGateLock.h"

// A started manager whose worker the test can hold inside a transaction while it queues
// work, so the queue's order is decided before anything runs.
class TransactionFixture : public ::testing::Test {
protected:
  void SetUp() override {
    manager = std::make_unique<ZpTransactionManager>(nullptr, &clock);
    ASSERT_EQ(manager->start(&container), ZP_TM_DONE);
  }
  void TearDown() override {
    release.open();
    manager.reset();
  }

  // Returns once the worker is inside a transaction that waits for releaseWorker().
  void holdWorker() {
    auto entered = std::make_shared<ZptGateLock>();
    auto* hold = new FunctionTransaction([this, entered] {
      entered->open();
      release.wait(ZPT_WAIT_FOREVER);
      return ZP_SUCCESS;
    });
    ASSERT_FALSE(zpFailed(manager->submitTransaction(hold, 0, ZpTransactionManager::kRender)));
    entered->wait(ZPT_WAIT_FOREVER);
  }
  void releaseWorker() { release.open(); }

  // Queues a transaction that records its name when it runs.
  void queue(std::string const& name, ZpTransactionManager::Priority priority) {
    auto* t = new FunctionTransaction([this, name] {
      log.add(name);
      return ZP_SUCCESS;
    });
    ASSERT_FALSE(zpFailed(manager->submitTransaction(t, 0, priority)));
  }

  // Returns once everything queued so far has run (255 in arrival order goes last).
  void drain() {
    HeldTransaction last(work([] { return ZP_SUCCESS; }));
    EXPECT_EQ(manager->submitTransaction(last.get(), 1, 255), ZP_TM_RAN);
  }

  ManualSceneClock clock;
  ThreadOnlyContainer container;
  std::unique_ptr<ZpTransactionManager> manager;
  ZptGateLock release;
  RunLog log;
};
