/*
 * Tests the queue that turns a request to add or delete a route into a transaction on the
 * manager's worker thread. requestRouteChange holds the nodes and returns at once; the worker
 * later calls applyRouteChange, which looks up the fields and edits the routes. Where changes must
 * stay pending, the worker is first parked on a gate, which is opened before a last transaction
 * drains the manager. The node references have to come back whether a change ran, was aborted or
 * was refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "VbString.h"
#include "ZpNodeData.h"
#include "ZpRouteChangeQueue.h"
#include "ZpStatus.h"
#include "support/RouteTestSupport.h"
#include "support/TransactionFixture.h"

using namespace routetest;

namespace {

// What the scene manager does with a change: look the fields up in their event forms
// and add or delete the route.
class TestQueue : public ZpRouteChangeQueue {
public:
  explicit TestQueue(ZpTransactionManager* manager, RunLog* log = nullptr) : manager_(manager), log_(log) {}
  // The abort has to happen in this destructor. Once it is over, the object no longer has this
  // class's applyRouteChange or members, and the worker must not call into them.
  ~TestQueue() override { abortRouteChanges(); }

  std::atomic<int> applied{0};
  std::atomic<bool> offWorker{false};

protected:
  uint32_t applyRouteChange(int32_t add, ZpNode* from, VbString const& fromName, ZpNode* to,
                            VbString const& toName) override {
    if (!manager_->isCurrentThreadActive()) offWorker = true;
    if (log_ != nullptr) log_->add(add ? "add" : "delete");
    ++applied;
    ZpNodeData* const source = from->getNodeData();
    ZpNodeData* const target = to->getNodeData();
    // The two flags choose the event form: 0, 1 finds value_changed on the source and 1, 0 finds
    // set_value on the target. A plain value is found at both ends.
    unsigned short const out = source->getFieldIndex(fromName, 0, 1);
    unsigned short const in = target->getFieldIndex(toName, 1, 0);
    if (out == 0xFFFF || in == 0xFFFF) return ZP_FAILURE;
    // Zero means that nothing changed, as for a duplicate or a route already gone, and is passed
    // on as a failure.
    uint32_t const done = add != 0 ? source->addRoute(out, target, in, -1, 0, 0) : source->deleteRoute(out, target, in);
    return done != 0 ? ZP_SUCCESS : ZP_FAILURE;
  }

private:
  ZpTransactionManager* manager_;
  RunLog* log_;
};

class RouteChanges : public RouteFixture {
protected:
  void SetUp() override {
    manager = std::make_unique<ZpTransactionManager>(nullptr, &clock);
    ASSERT_EQ(manager->start(&container), ZP_TM_DONE);
    a = relay();
    b = relay();
  }
  void TearDown() override {
    // The gate opens first so that a parked worker can finish before the manager goes. The queue
    // keeps a raw pointer to the manager and so goes before it.
    release.open();
    queue.reset();
    manager.reset();
    RouteFixture::TearDown();
  }

  // Returns only once the worker is inside the waiting transaction, so later requests cannot
  // start. The lambda shares ownership of entered because it may still be using it when this
  // function returns.
  void holdWorker() {
    auto entered = std::make_shared<ZptGateLock>();
    ASSERT_FALSE(zpFailed(manager->submitTransaction(work([this, entered] {
                                                       entered->open();
                                                       release.wait(ZPT_WAIT_FOREVER);
                                                       return ZP_SUCCESS;
                                                     }),
                                                     0, ZpTransactionManager::kRender)));
    entered->wait(ZPT_WAIT_FOREVER);
  }
  // Waits for an empty transaction at priority 255, which runs after the changes already queued.
  // The gate must be open, or this would wait for ever.
  void drain() {
    HeldTransaction last(work([] { return ZP_SUCCESS; }));
    EXPECT_EQ(manager->submitTransaction(last.get(), 1, 255), ZP_TM_RAN);
  }
  void releaseWorkerAndDrain() {
    release.open();
    drain();
  }
  // a has no route list before its first route, and may keep one without outgoing routes after a
  // deletion.
  bool routed() {
    ZpRouteList* list = a->getNodeData()->getRouteList();
    return list != nullptr && list->getRouteOuts(indexOf(a, "value")) != nullptr;
  }

  ManualSceneClock clock;
  ThreadOnlyContainer container;
  std::unique_ptr<ZpTransactionManager> manager;
  ZptGateLock release;
  RunLog log;
  std::unique_ptr<TestQueue> queue;
  Relay* a = nullptr;
  Relay* b = nullptr;
};

TEST_F(RouteChanges, AChangeIsQueuedAtPriorityNineAndAppliedOnTheWorker) {
  queue = std::make_unique<TestQueue>(manager.get(), &log);
  holdWorker();
  auto* draw = work([this] {
    log.add("draw");
    return ZP_SUCCESS;
  });
  // draw is submitted before the change, yet has to run after it because of its priority.
  ASSERT_FALSE(zpFailed(manager->submitTransaction(draw, 0, ZpTransactionManager::kDraw)));
  EXPECT_EQ(queue->requestRouteChange(manager.get(), 1, a, VbString("value_changed"), b, VbString("set_value")),
            ZP_TM_SCHEDULED);
  EXPECT_EQ(queue->getPendingRouteChanges(), 1);
  EXPECT_EQ(a->getRefCount(), 2) << "held by the change until it has run";
  EXPECT_FALSE(routed());
  releaseWorkerAndDrain();
  EXPECT_EQ(log.names(), (std::vector<std::string>{"add", "draw"}));
  EXPECT_FALSE(queue->offWorker);
  EXPECT_EQ(queue->getPendingRouteChanges(), 0);
  EXPECT_EQ(a->getRefCount(), 1);
  EXPECT_TRUE(routed());

  EXPECT_EQ(queue->requestRouteChange(manager.get(), 0, a, VbString("value"), b, VbString("value")),
            ZP_TM_SCHEDULED);
  drain();
  EXPECT_FALSE(routed());
  EXPECT_EQ(queue->applied, 2);
}

TEST_F(RouteChanges, DestroyingTheQueueAbortsWhatIsPending) {
  queue = std::make_unique<TestQueue>(manager.get());
  holdWorker();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(queue->requestRouteChange(manager.get(), 1, a, VbString("value"), b, VbString("value")),
              ZP_TM_SCHEDULED);
  // Equal requests are not merged: three changes and the fixture hold a, which makes four.
  EXPECT_EQ(a->getRefCount(), 4);
  auto* gone = queue.get();
  int const appliedBefore = gone->applied;
  // The worker is still parked, so none of the three has begun. Opening the gate before this line
  // would let them run.
  queue.reset();
  releaseWorkerAndDrain();
  EXPECT_EQ(appliedBefore, 0);
  EXPECT_EQ(a->getRefCount(), 1) << "the aborted changes let go of the nodes";
  EXPECT_EQ(b->getRefCount(), 1);
  EXPECT_FALSE(routed());
}

TEST_F(RouteChanges, ARefusedSubmissionIsReportedAndNothingStaysPending) {
  queue = std::make_unique<TestQueue>(manager.get());
  // From here on the manager takes no work, so the request has to undo its pending count and its
  // node references.
  manager->shutdown();
  uint32_t const status =
      queue->requestRouteChange(manager.get(), 1, a, VbString("value"), b, VbString("value"));
  EXPECT_TRUE(zpFailed(status));
  EXPECT_EQ(queue->getPendingRouteChanges(), 0);
  EXPECT_EQ(a->getRefCount(), 1);
  EXPECT_EQ(queue->requestRouteChange(nullptr, 1, a, VbString("value"), b, VbString("value")), ZP_FAILURE);
}

TEST_F(RouteChanges, RequestsFromSeveralThreadsAllRun) {
  queue = std::make_unique<TestQueue>(manager.get());
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::atomic<int> scheduled{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Thread 0 starts with a delete and thread 1 with an add. Many changes may fail, but
        // applied counts calls and not successes, so all 200 are expected.
        int32_t const add = (i + t) % 2;
        if (queue->requestRouteChange(manager.get(), add, a, VbString("value"), b, VbString("value")) ==
            ZP_TM_SCHEDULED)
          ++scheduled;
        queue->getPendingRouteChanges();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  drain();
  EXPECT_EQ(scheduled, kThreads * kEach);
  EXPECT_EQ(queue->applied, kThreads * kEach);
  EXPECT_EQ(queue->getPendingRouteChanges(), 0);
  EXPECT_FALSE(queue->offWorker);
  EXPECT_EQ(a->getRefCount(), 1);
}

}  // namespace
