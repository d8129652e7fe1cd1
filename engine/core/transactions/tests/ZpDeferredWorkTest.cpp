/*
 * Checks the objects that put their own work on a transaction manager: post-cascade callbacks,
 * deferred calls, scheduled fetches and transaction clients. Small subclasses record what their
 * run method was given, and the tests compare those records with the status that each schedule
 * call returned. Where it matters what is queued at a given moment, the worker is held first, the
 * work scheduled, and the worker then released and drained. Plain records are written on the
 * worker, so they are read after a drain or a synchronous submission has returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/TransactionFixture.h"
#include "ZpDeferredCall.h"
#include "ZpPostCascadeCallback.h"
#include "ZpScheduledFetch.h"
#include "ZpStatus.h"
#include "ZpTransactionClient.h"

namespace {

class CountingCallback : public ZpPostCascadeCallback {
public:
  std::vector<unsigned char> priorities;

protected:
  uint32_t run(unsigned char priority) override {
    priorities.push_back(priority);
    return ZP_SUCCESS;
  }
};

class CountingCall : public ZpDeferredCall {
public:
  ZpTransactionManager* manager = nullptr;
  std::vector<void*> data;
  int rescheduleTimes = 0;
  std::vector<uint32_t> rescheduleStatus;

protected:
  uint32_t run(void* d) override {
    data.push_back(d);
    // The decrement comes after the test: with rescheduleTimes at 1 the first run schedules again
    // and leaves 0, and the second run finds 0 and stops.
    if (rescheduleTimes-- > 0) rescheduleStatus.push_back(schedule(manager, d));
    return ZP_SUCCESS;
  }
};

class CountingFetch : public ZpScheduledFetch {
public:
  int runs = 0;

protected:
  uint32_t run() override {
    ++runs;
    return ZP_SUCCESS;
  }
};

class CountingClient : public ZpTransactionClient {
public:
  // Incremented on the worker and read from the test thread.
  std::atomic<int> runs{0};
  bool result = true;

protected:
  // A client reports success as 1 and failure as 0, where the other holders here return a ZP
  // status.
  uint32_t run(void*) override {
    ++runs;
    return result ? 1 : 0;
  }
};

using DeferredWorkTest = TransactionFixture;

TEST_F(DeferredWorkTest, ThreeSchedulesInOneCascadeRunOnceAtTheFirstPriority) {
  CountingCallback callback;
  std::vector<uint32_t> status;
  // All three calls are made inside one running transaction, so the callback cannot run between
  // them. The first queues it at 7; the other two find it pending, and 11 does not replace 7.
  HeldTransaction cascade(work([&] {
    status.push_back(callback.schedule(manager.get(), 7));
    status.push_back(callback.schedule(manager.get()));
    status.push_back(callback.schedule(manager.get(), 11));
    return ZP_SUCCESS;
  }));
  manager->submitTransaction(cascade.get(), 1, 14);
  // The synchronous submission returns when the cascade is over, while the callback is a separate
  // transaction that may still be queued.
  drain();
  EXPECT_EQ(status, (std::vector<uint32_t>{ZP_TM_SCHEDULED, ZP_TM_QUEUED, ZP_TM_QUEUED}));
  EXPECT_EQ(callback.priorities, (std::vector<unsigned char>{7}));
  EXPECT_FALSE(callback.isScheduled());
}

TEST_F(DeferredWorkTest, PostCascadeRunGetsItsScheduledPriorityEvenAfterAging) {
  // Five transactions handed out ahead of the aging pass move the waiting callback from
  // 12 to 11 in the queue; its reason (12) must still reach run.
  CountingCallback callback;
  holdWorker();
  EXPECT_EQ(callback.schedule(manager.get(), 12), ZP_TM_SCHEDULED);
  for (int i = 0; i < 5; ++i) queue("ahead", 3);
  releaseWorker();
  drain();
  EXPECT_EQ(callback.priorities, (std::vector<unsigned char>{12}));
}

TEST_F(DeferredWorkTest, DeferredCallMayScheduleItselfAgainInsideRun) {
  CountingCall call;
  call.manager = manager.get();
  call.rescheduleTimes = 1;
  int token = 0;
  EXPECT_EQ(call.schedule(manager.get(), &token), ZP_TM_SCHEDULED);
  drain();
  // Covers the second run, which was queued from inside the first.
  drain();
  EXPECT_EQ(call.data, (std::vector<void*>{&token, &token}));
  EXPECT_EQ(call.rescheduleStatus, (std::vector<uint32_t>{ZP_TM_SCHEDULED}));
}

TEST_F(DeferredWorkTest, ScheduledFetchRunsAtPriorityOneAheadOfRenders) {
  CountingFetch fetch;
  holdWorker();
  queue("render", 14);
  EXPECT_EQ(fetch.schedule(manager.get()), ZP_TM_SCHEDULED);
  // Counts priorities up to 1, so the render at 14 is left out and the fetch alone gives 1.
  EXPECT_EQ(manager->getQueueSize(1), 1);
  releaseWorker();
  drain();
  EXPECT_EQ(fetch.runs, 1);
}

// The holders take different arguments to schedule. One specialization for each lets the typed
// test below make the same call for all four.
template <class Holder>
uint32_t scheduleHolder(Holder& holder, ZpTransactionManager* manager);
template <>
uint32_t scheduleHolder(CountingCallback& holder, ZpTransactionManager* manager) {
  return holder.schedule(manager);
}
template <>
uint32_t scheduleHolder(CountingCall& holder, ZpTransactionManager* manager) {
  return holder.schedule(manager, nullptr);
}
template <>
uint32_t scheduleHolder(CountingFetch& holder, ZpTransactionManager* manager) {
  return holder.schedule(manager);
}
template <>
uint32_t scheduleHolder(CountingClient& holder, ZpTransactionManager* manager) {
  // For new asynchronous work a client answers ZP_TM_QUEUED where the other holders answer
  // ZP_TM_SCHEDULED; the mapping allows one shared expectation.
  return holder.schedule(manager, nullptr, 0) == ZP_TM_QUEUED ? ZP_TM_SCHEDULED : ZP_FAILURE;
}

template <class Holder>
class HolderDestructionTest : public TransactionFixture {};

using Holders = ::testing::Types<CountingCallback, CountingCall, CountingFetch, CountingClient>;
TYPED_TEST_SUITE(HolderDestructionTest, Holders);

TYPED_TEST(HolderDestructionTest, DestroyingAHolderWhileItsTransactionIsQueuedMeansItNeverRuns) {
  this->holdWorker();
  // The checks compare against this count, so work that is already queued does not disturb them.
  int queuedBefore = this->manager->getQueueSize();
  auto holder = std::make_unique<TypeParam>();
  EXPECT_EQ(scheduleHolder(*holder, this->manager.get()), ZP_TM_SCHEDULED);
  EXPECT_EQ(this->manager->getQueueSize(), queuedBefore + 1);
  holder.reset();  // a run now would touch freed memory, which the sanitizers report
  EXPECT_EQ(this->manager->getQueueSize(), queuedBefore);
  this->releaseWorker();
  this->drain();
}

TEST_F(DeferredWorkTest, HolderRefusedByAStoppedManagerStaysPendingUntilDestroyed) {
  // This manager is never started. The first schedule still answers "scheduled" although the
  // submission is refused, and the holder keeps its transaction, so the second call finds it
  // pending. The manager must outlive the holder, whose destructor aborts against it.
  ZpTransactionManager stopped(nullptr);
  auto fetch = std::make_unique<CountingFetch>();
  EXPECT_EQ(fetch->schedule(&stopped), ZP_TM_SCHEDULED);
  EXPECT_EQ(fetch->schedule(&stopped), ZP_TM_QUEUED);
  fetch.reset();  // aborts against the stopped manager and frees the transaction
}

TEST_F(DeferredWorkTest, HolderWithoutManagerReportsFailure) {
  CountingFetch fetch;
  CountingClient client;
  EXPECT_EQ(fetch.schedule(nullptr), ZP_FAILURE);
  EXPECT_FALSE(fetch.isScheduled());
  EXPECT_EQ(client.schedule(nullptr, nullptr, 1), ZP_FAILURE);
}

class SelfDestroyingCall : public ZpDeferredCall {
public:
  // Points outside the object, which no longer exists when the test looks at the flag.
  std::atomic<bool>* ran;

protected:
  uint32_t run(void*) override {
    *ran = true;
    // No member may be touched after this, which is why the flag is set through the member pointer
    // first.
    delete this;
    return ZP_SUCCESS;
  }
};

TEST_F(DeferredWorkTest, HolderDestroyedInsideItsOwnRunAbortsNothing) {
  std::atomic<bool> ran{false};
  // Held by a raw pointer because run deletes the object; a smart pointer would delete it a second
  // time.
  auto* call = new SelfDestroyingCall;
  call->ran = &ran;
  EXPECT_EQ(call->schedule(manager.get(), nullptr), ZP_TM_SCHEDULED);
  drain();
  EXPECT_TRUE(ran);
}

// --- transaction client ---

TEST_F(DeferredWorkTest, ClientSynchronousOnTheTransactionThreadRunsAtOnce) {
  CountingClient client;
  uint32_t good = 0;
  uint32_t bad = 0;
  int runsRightAfter = 0;
  HeldTransaction outer(work([&] {
    good = client.schedule(manager.get(), nullptr, 1);
    // Read before the outer transaction goes on, so a count of 1 shows that the client ran inside
    // schedule and was not queued for later.
    runsRightAfter = client.runs;
    client.result = false;
    bad = client.schedule(manager.get(), nullptr, 1);
    return ZP_SUCCESS;
  }));
  manager->submitTransaction(outer.get(), 1, 14);
  EXPECT_EQ(good, ZP_TM_RAN);
  EXPECT_EQ(runsRightAfter, 1);
  EXPECT_EQ(bad, ZP_TM_FAILED);
  EXPECT_EQ(client.getPendingCount(), 0);
}

TEST_F(DeferredWorkTest, ClientSynchronousFromAnotherThreadWaitsForItsRun) {
  CountingClient client;
  // Called from the test thread, so it blocks until the worker has run the client; the count can
  // be checked without a drain.
  EXPECT_EQ(client.schedule(manager.get(), nullptr, 1), ZP_TM_RAN);
  EXPECT_EQ(client.runs, 1);
  EXPECT_EQ(client.getPendingCount(), 0);
}

TEST_F(DeferredWorkTest, AbortAllAnswers) {
  CountingClient client;
  EXPECT_EQ(client.abortAll(), ZP_FAILURE);  // nothing pending

  holdWorker();
  client.schedule(manager.get(), nullptr, 0);
  client.schedule(manager.get(), nullptr, 0);
  EXPECT_EQ(client.getPendingCount(), 2);
  // The worker is held, so both transactions are still queued and can be withdrawn; the run count
  // therefore stays 0 after the release.
  EXPECT_EQ(client.abortAll(), ZP_SUCCESS);
  EXPECT_EQ(client.getPendingCount(), 0);
  releaseWorker();
  drain();
  EXPECT_EQ(client.runs, 0);

  // A refusal by a stopped manager leaves the transaction pending; aborting it then
  // counts as success.
  ZpTransactionManager stopped(nullptr);
  EXPECT_EQ(client.schedule(&stopped, nullptr, 1), ZP_TM_NOT_RUNNING);
  EXPECT_EQ(client.abortAll(), ZP_SUCCESS);
}

TEST_F(DeferredWorkTest, AbortAllNeverDeadlocksWithATransactionTheWorkerHasTaken) {
  // abortAll races the worker picking up the client's transactions: the worker needs the
  // client's lock to leave the pending list while an abort waits for the worker. Every
  // interleaving must end, and a transaction abortAll has withdrawn must not run.
  CountingClient client;
  int scheduled = 0;
  for (int i = 0; i < 300; ++i) {
    client.schedule(manager.get(), nullptr, 0);
    client.schedule(manager.get(), nullptr, 0);
    scheduled += 2;
    client.abortAll();
    EXPECT_EQ(client.getPendingCount(), 0);
  }
  drain();
  // Timing decides how many of the 600 transactions run before they are withdrawn, so just the
  // upper bound can be checked.
  EXPECT_LE(client.runs, scheduled);
  EXPECT_EQ(client.getPendingCount(), 0);
}

}  // namespace
