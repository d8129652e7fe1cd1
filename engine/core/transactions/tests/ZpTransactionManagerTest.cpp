/*
 * Exercises the transaction manager with a live worker thread: order, time stamps, inline runs,
 * aborts, flushes, aging, start and halt. Many tests hold the worker, fill the queue, release it
 * and drain, then compare the logged names with the expected order. Gates mark points inside a
 * running transaction so that another thread can act exactly there, and a synchronous submission
 * also serves as a barrier. Tests keep a reference to those transactions whose state they read
 * afterwards, and locals captured by reference must stay alive until the transaction has run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/TransactionFixture.h"
#include "ZpStatus.h"
#include "ZptThread.h"

namespace {

using Priority = ZpTransactionManager::Priority;
using Names = std::vector<std::string>;

struct Queued {
  std::string name;
  Priority priority;
};

struct OrderCase {
  // Becomes part of the test name, so it may hold only letters, digits and underscores.
  char const* title;
  std::vector<Queued> submitted;
  Names ran;
};

class TransactionOrderTest : public TransactionFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(TransactionOrderTest, RunsLowestNumberFirstAndEqualNumbersInArrivalOrder) {
  // With the worker free, the first item could run before a lower number had arrived, and the
  // order would depend on timing.
  holdWorker();
  for (Queued const& q : GetParam().submitted) queue(q.name, q.priority);
  releaseWorker();
  drain();
  EXPECT_EQ(log.names(), GetParam().ran);
}

// In the first case the draw at 13 overtakes r1 and r2, which came earlier at 14, and r3 stays
// behind them. In the last, c at 1 goes first and a, b and d, all at 3, keep their arrival order.
// No case uses 7 to 12, the band that adds an aging transaction to the queue.
INSTANTIATE_TEST_SUITE_P(
    Queue, TransactionOrderTest,
    ::testing::Values(
        OrderCase{"DrawBeforeQueuedRenders", {{"r1", 14}, {"r2", 14}, {"d", 13}, {"r3", 14}}, {"d", "r1", "r2", "r3"}},
        OrderCase{"TwoFiftyFiveLast", {{"h", 255}, {"r", 14}, {"f", 1}, {"p", 3}}, {"f", "p", "r", "h"}},
        OrderCase{"EqualPrioritiesInArrivalOrder", {{"a", 3}, {"b", 3}, {"c", 1}, {"d", 3}}, {"c", "a", "b", "d"}}),
    [](auto const& info) { return std::string(info.param.title); });

TEST_F(TransactionFixture, TwoFiftyFiveRunsAfterEverythingQueuedBeforeIt) {
  holdWorker();
  queue("late", 255);
  queue("r", 14);
  queue("d", 13);
  releaseWorker();
  HeldTransaction after(work([] { return ZP_SUCCESS; }));
  // Shares 255 with "late" but arrives after it, so when this call returns "late" has run and the
  // log can be read without a drain.
  EXPECT_EQ(manager->submitTransaction(after.get(), 1, 255), ZP_TM_RAN);
  EXPECT_EQ(log.names(), (Names{"d", "r", "late"}));
}

TEST_F(TransactionFixture, StampsRendersWithTheSceneClockAndOthersWithTheEventTime) {
  holdWorker();
  // The first value is the scene time, which the render at 14 takes; the second is the event time,
  // which the draw at 13 takes.
  clock.set(50.0, 20.0);
  std::vector<VbTime> seenEventTime;
  auto record = [&] {
    seenEventTime.push_back(clock.readEventTime());
    return ZP_SUCCESS;
  };
  HeldTransaction render(work(record));
  HeldTransaction draw(work(record));
  manager->submitTransaction(render.get(), 0, 14);
  manager->submitTransaction(draw.get(), 0, 13);
  // The clock moves on between submissions to show that a stamp is taken at submission: the render
  // keeps 50 although the scene time is 70 when it runs, and the fetch gets the new event time,
  // 30.
  clock.set(70.0, 30.0);
  HeldTransaction fetch(work(record));
  manager->submitTransaction(fetch.get(), 0, 1);
  releaseWorker();
  drain();

  EXPECT_EQ(render->getTimeStamp(), VbTime(50.0));
  EXPECT_EQ(draw->getTimeStamp(), VbTime(20.0));
  EXPECT_EQ(fetch->getTimeStamp(), VbTime(30.0));
  // The worker sets each stamp as the event time before running the transaction.
  EXPECT_EQ(seenEventTime, (std::vector<VbTime>{VbTime(30.0), VbTime(20.0), VbTime(50.0)}));
}

TEST_F(TransactionFixture, InlineRunTakesNoStampAndLeavesTheEventTime) {
  clock.set(5.0, 2.0);
  size_t advancesBefore = 0;
  size_t advancesInside = 0;
  uint32_t inlineStatus = 0;
  HeldTransaction inner(work([] { return ZP_SUCCESS; }));
  HeldTransaction outer(work([&] {
    // The worker has already set the outer transaction's event time here, so a larger count after
    // the inline submission could come only from the inner one.
    advancesBefore = clock.advances().size();
    inlineStatus = manager->submitTransaction(inner.get(), 1, 13);
    advancesInside = clock.advances().size();
    return ZP_SUCCESS;
  }));
  EXPECT_EQ(manager->submitTransaction(outer.get(), 1, 14), ZP_TM_RAN);
  EXPECT_EQ(inlineStatus, ZP_TM_RAN);
  EXPECT_EQ(advancesInside, advancesBefore);
  EXPECT_EQ(inner->getTimeStamp(), VbTime());
}

// What the inner transaction returns, then the submission status and the transaction state that
// must follow from it.
struct InlineCase {
  char const* title;
  uint32_t executeResult;
  uint32_t status;
  uint32_t state;
};

class InlineSubmitTest : public TransactionFixture, public ::testing::WithParamInterface<InlineCase> {};

TEST_P(InlineSubmitTest, SynchronousSubmissionOnTheWorkerRunsAtOnceAndReportsItsResult) {
  HeldTransaction inner(work([] { return GetParam().executeResult; }));
  uint32_t status = 0;
  bool callbackFirst = false;
  bool ran = false;
  // The inner submission is synchronous and made on the worker itself. If it were queued and
  // waited for, the worker would wait for itself and neither transaction would end.
  HeldTransaction outer(work([&] {
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // flag through the user data.
    status = manager->submitTransaction(
        inner.get(), 1, 14, [](void* flag) { *static_cast<bool*>(flag) = true; }, &callbackFirst);
    ran = true;
    return ZP_SUCCESS;
  }));
  manager->submitTransaction(outer.get(), 1, 14);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(callbackFirst);
  EXPECT_EQ(status, GetParam().status);
  EXPECT_EQ(inner->getState(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Inline, InlineSubmitTest,
                         ::testing::Values(InlineCase{"Success", ZP_SUCCESS, ZP_TM_RAN, ZpTransaction::kDone},
                                           InlineCase{"Failure", ZP_FAILURE, ZP_TM_FAILED, ZpTransaction::kFailed}),
                         [](auto const& info) { return std::string(info.param.title); });

TEST_F(TransactionFixture, SynchronousSubmissionFromAnotherThreadReportsTheOutcome) {
  HeldTransaction good(work([] { return ZP_SUCCESS; }));
  HeldTransaction bad(work([] { return ZP_FAILURE; }));
  EXPECT_EQ(manager->submitTransaction(good.get(), 1, 14), ZP_TM_RAN);
  EXPECT_EQ(manager->submitTransaction(bad.get(), 1, 14), ZP_TM_FAILED);
  // The submission returned after the run, so the state is final and needs no drain.
  EXPECT_EQ(bad->getState(), ZpTransaction::kFailed);
}

// A caller that skips its own barrier when the manager is idle must still find run what
// a transaction it waited for queued as it ran.
TEST_F(TransactionFixture, IdleOnlyOnceWhatWasQueuedHasRun) {
  drain();
  EXPECT_TRUE(manager->isIdle());
  holdWorker();
  // Nothing has been queued by the test yet; the transaction that holds the worker is enough to
  // make the manager busy.
  EXPECT_FALSE(manager->isIdle()) << "one runs";
  queue("queued", ZpTransactionManager::kRender);
  releaseWorker();
  drain();
  EXPECT_TRUE(manager->isIdle());

  // Keeps the second transaction from finishing, so the check after the step finds the manager
  // busy whatever the timing.
  ZptGateLock later;
  HeldTransaction step(work([&] {
    queue("after the step", ZpTransactionManager::kRender);
    // Submitted asynchronously from the worker, so it is queued behind "after the step" and does
    // not run inside the step.
    auto* blocked = new FunctionTransaction([&later] {
      later.wait(ZPT_WAIT_FOREVER);
      return ZP_SUCCESS;
    });
    EXPECT_FALSE(zpFailed(manager->submitTransaction(blocked, 0, ZpTransactionManager::kRender)));
    return ZP_SUCCESS;
  }));
  EXPECT_EQ(manager->submitTransaction(step.get(), 1, ZpTransactionManager::kRender), ZP_TM_RAN);
  EXPECT_FALSE(manager->isIdle()) << "what the step queued is still to run or running";
  // Must come before the drain, which would otherwise wait behind the blocked transaction for
  // ever.
  later.open();
  drain();
  EXPECT_TRUE(manager->isIdle());
  EXPECT_EQ(log.names(), (Names{"queued", "after the step"}));
}

TEST_F(TransactionFixture, IsCurrentThreadActiveOnlyOnTheWorker) {
  // A second manager: its worker is not this one's, nor this one's worker its.
  ZpTransactionManager other(nullptr, &clock);
  ASSERT_EQ(other.start(&container), ZP_TM_DONE);
  bool inside = false;
  // Starts as true so that a false afterwards shows that the probe wrote it.
  bool otherInside = true;
  HeldTransaction probe(work([&] {
    inside = manager->isCurrentThreadActive();
    otherInside = other.isCurrentThreadActive();
    return ZP_SUCCESS;
  }));
  manager->submitTransaction(probe.get(), 1, 14);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(otherInside);
  // The test thread is the worker of neither manager.
  EXPECT_FALSE(manager->isCurrentThreadActive());
  bool onOther = false;
  HeldTransaction otherProbe(work([&] {
    onOther = other.isCurrentThreadActive() && !manager->isCurrentThreadActive();
    return ZP_SUCCESS;
  }));
  other.submitTransaction(otherProbe.get(), 1, 14);
  EXPECT_TRUE(onOther);
}

// What an end signal saw: how often it came, the transaction's state then, and the
// references left on it (the test holds one).
struct EndSeen {
  ZpTransaction* transaction = nullptr;
  // Atomic because the signal may come on the worker while the test thread reads the results.
  std::atomic<int> calls{0};
  std::atomic<uint32_t> state{0};
  std::atomic<int32_t> references{0};
  // The signal takes a plain function and a context pointer, so this object must stay alive until
  // the watched transaction has ended.
  void watch(ZpTransaction* watched) {
    transaction = watched;
    watched->setEndSignal(
        [](void* context) {
          auto* seen = static_cast<EndSeen*>(context);
          seen->state = seen->transaction->getState();
          seen->references = seen->transaction->getRefCount();
          // Counted last, so a reader who sees the call also finds the state and the reference
          // count filled in.
          ++seen->calls;
        },
        this);
  }
};

TEST_F(TransactionFixture, TheEndSignalComesOnceTheManagerIsDoneWithTheTransaction) {
  EndSeen ran, failed, inlined, aborted;
  HeldTransaction good(work([] { return ZP_SUCCESS; }));
  HeldTransaction bad(work([] { return ZP_FAILURE; }));
  HeldTransaction inner(work([] { return ZP_SUCCESS; }));
  HeldTransaction outer(work([&] {
    manager->submitTransaction(inner.get(), 1, 14);
    return ZP_SUCCESS;
  }));
  HeldTransaction victim(work([] { return ZP_SUCCESS; }));
  ran.watch(good.get());
  failed.watch(bad.get());
  inlined.watch(inner.get());
  aborted.watch(victim.get());
  // Queued behind a held worker, so that each submission is over before anything runs.
  holdWorker();
  // The inner transaction is not in this list: the outer one submits it when it runs, which covers
  // the inline path.
  for (FunctionTransaction* queued : {good.get(), bad.get(), outer.get(), victim.get()})
    EXPECT_EQ(manager->submitTransaction(queued, 0, 14), ZP_TM_QUEUED);
  EXPECT_EQ(aborted.calls, 0) << "not while queued";
  EXPECT_EQ(manager->abortTransaction(victim.get()), ZP_TM_ABORTED);
  releaseWorker();
  drain();
  struct Row {
    char const* what;
    EndSeen& seen;
    uint32_t state;
  } const rows[] = {
      {"ran", ran, ZpTransaction::kDone},
      {"failed", failed, ZpTransaction::kFailed},
      {"run inline", inlined, ZpTransaction::kDone},
      {"aborted while queued", aborted, ZpTransaction::kAborted},
  };
  for (Row const& row : rows) {
    EXPECT_EQ(row.seen.calls, 1) << row.what;
    EXPECT_EQ(row.seen.state, row.state) << row.what;
    // The manager must drop its own reference before it signals; a signal sent earlier would see a
    // higher count here.
    EXPECT_EQ(row.seen.references, 1) << row.what << ": only the test's own";
  }
}

// --- abort ---

TEST_F(TransactionFixture, AbortAnswersByWhereTheTransactionIs) {
  // Never submitted, so it is neither queued nor running, and it gets the same answer as the
  // withdrawn transaction further down.
  HeldTransaction never(work([] { return ZP_SUCCESS; }));
  EXPECT_EQ(manager->abortTransaction(never.get()), ZP_TM_NOT_ABORTABLE);

  HeldTransaction ran(work([] { return ZP_SUCCESS; }));
  manager->submitTransaction(ran.get(), 1, 14);
  // The synchronous submission has returned, so the run is over and there is nothing left to
  // withdraw.
  EXPECT_EQ(manager->abortTransaction(ran.get()), ZP_TM_ALREADY_RAN);

  holdWorker();
  bool queuedRan = false;
  HeldTransaction queued(work([&] {
    queuedRan = true;
    return ZP_SUCCESS;
  }));
  EXPECT_EQ(manager->submitTransaction(queued.get(), 0, 14), ZP_TM_QUEUED);
  EXPECT_EQ(manager->abortTransaction(queued.get()), ZP_TM_ABORTED);
  EXPECT_EQ(queued->getState(), ZpTransaction::kAborted);
  // Aborted before: neither queued nor running any more.
  EXPECT_EQ(manager->abortTransaction(queued.get()), ZP_TM_NOT_ABORTABLE);
  releaseWorker();
  drain();
  EXPECT_FALSE(queuedRan);
}

TEST_F(TransactionFixture, SynchronousWaiterOfAnAbortedTransactionGetsAborted) {
  holdWorker();
  HeldTransaction victim(work([] { return ZP_SUCCESS; }));
  ZptGateLock queuedGate;
  uint32_t waiterStatus = 0;
  std::thread waiter([&] {
    // The callback runs once the transaction is queued, just before the waiter blocks.
    waiterStatus = manager->submitTransaction(
        victim.get(), 1, 14, [](void* gate) { static_cast<ZptGateLock*>(gate)->open(); }, &queuedGate);
  });
  // An abort made before the victim was queued would answer "not abortable" and leave the waiter
  // blocked.
  queuedGate.wait(ZPT_WAIT_FOREVER);
  EXPECT_EQ(manager->abortTransaction(victim.get()), ZP_TM_ABORTED);
  // The status is written by the waiter thread, so it may be read only after the join.
  waiter.join();
  EXPECT_EQ(waiterStatus, ZP_TM_WAS_ABORTED);
}

TEST_F(TransactionFixture, AbortOfTheRunningTransactionWaitsForIt) {
  ZptGateLock entered;
  ZptGateLock finish;
  std::atomic<bool> done{false};
  HeldTransaction running(work([&] {
    entered.open();
    finish.wait(ZPT_WAIT_FOREVER);
    done = true;
    return ZP_SUCCESS;
  }));
  manager->submitTransaction(running.get(), 0, 14);
  // From here the transaction is running, so the abort cannot find it in the queue and withdraw
  // it.
  entered.wait(ZPT_WAIT_FOREVER);
  uint32_t abortStatus = 0;
  bool doneWhenAbortReturned = false;
  std::thread aborter([&] {
    abortStatus = manager->abortTransaction(running.get());
    // Sampled as soon as the abort returns; it is true only if the abort did not return ahead of
    // the transaction's work.
    doneWhenAbortReturned = done;
  });
  // The abort may arrive before or after the transaction ends. Both orders must give "already
  // ran".
  finish.open();
  aborter.join();
  EXPECT_EQ(abortStatus, ZP_TM_ALREADY_RAN);
  EXPECT_TRUE(doneWhenAbortReturned);
  drain();
}

// --- flush ---

TEST_F(TransactionFixture, FlushDropsAbortableWorkAndRunsOnlyPriorityOneUntilEndFlush) {
  // The three gates fix the order: the worker is busy in the flusher, then the queue is filled,
  // then the flush starts, and the first fetch reports from inside it.
  ZptGateLock flusherRunning;
  ZptGateLock startFlush;
  ZptGateLock inFlush;
  uint32_t flushStatus = 0;
  HeldTransaction flusher(work([&] {
    flusherRunning.open();
    startFlush.wait(ZPT_WAIT_FOREVER);
    flushStatus = manager->flush();
    log.add("flush returned");
    return ZP_SUCCESS;
  }));
  manager->submitTransaction(flusher.get(), 0, 14);
  flusherRunning.wait(ZPT_WAIT_FOREVER);

  // The second argument to work makes the transaction abortable, so the flush drops it, while the
  // render and the draw stay queued.
  HeldTransaction queuedPointer(work([&] {
    log.add("pointer");
    return ZP_SUCCESS;
  }, true));
  manager->submitTransaction(queuedPointer.get(), 0, 14);
  queue("render", 14);
  queue("draw", 13);
  auto* firstFetch = new FunctionTransaction([&] {
    log.add("fetch 1");
    EXPECT_TRUE(manager->isFlushing());
    inFlush.open();
    return ZP_SUCCESS;
  });
  manager->submitTransaction(firstFetch, 0, 1);
  startFlush.open();

  // While the flush holds, new abortable work is refused and only priority 1 runs.
  inFlush.wait(ZPT_WAIT_FOREVER);
  // Submitted as synchronous, yet it returns at once: the refusal comes before the callback and
  // before any wait.
  HeldTransaction latePointer(work([] { return ZP_SUCCESS; }, true));
  bool callbackCalled = false;
  EXPECT_EQ(manager->submitTransaction(
                latePointer.get(), 1, 14, [](void* flag) { *static_cast<bool*>(flag) = true; }, &callbackCalled),
            ZP_TM_FLUSH_REFUSED);
  EXPECT_FALSE(callbackCalled);
  // Not abortable, so the flush accepts it but leaves it waiting until the flush is over.
  queue("render 2", 14);
  auto* lastFetch = new FunctionTransaction([&] {
    log.add("fetch 2");
    // Ends the flush from a priority 1 transaction, the kind that still runs while the flusher is
    // waiting inside flush.
    EXPECT_EQ(manager->endFlush(), ZP_SUCCESS);
    return ZP_SUCCESS;
  });
  manager->submitTransaction(lastFetch, 0, 1);
  drain();

  EXPECT_EQ(flushStatus, ZP_SUCCESS);
  EXPECT_FALSE(manager->isFlushing());
  EXPECT_EQ(queuedPointer->getState(), ZpTransaction::kAborted);
  // Both fetches run inside the flush. After it the draw at 13 goes ahead of the two renders at
  // 14, which keep their arrival order, and "pointer" is missing because it was dropped.
  EXPECT_EQ(log.names(), (Names{"fetch 1", "fetch 2", "flush returned", "draw", "render", "render 2"}));
}

TEST_F(TransactionFixture, FlushIsRefusedOffTheWorkerAndEndFlushOutsideAFlush) {
  // The test thread is not the worker, so the flush is refused at once and leaves no flush state
  // behind.
  EXPECT_EQ(manager->flush(), ZP_FAILURE);
  EXPECT_FALSE(manager->isFlushing());
  EXPECT_EQ(manager->endFlush(), ZP_FAILURE);
}

// Queues, from inside a transaction, a priority-1 transaction that opens gate: the flush
// about to start runs it, so the gate opens once the flush waits.
void openWhenFlushing(ZpTransactionManager& manager, ZptGateLock& gate) {
  // Submitted asynchronously on purpose: a synchronous submission on the worker would run at once
  // and open the gate before the flush had begun.
  manager.submitTransaction(new FunctionTransaction([&gate] {
    gate.open();
    return ZP_SUCCESS;
  }), 0, ZpTransactionManager::kScheduledFetch);
}

TEST_F(TransactionFixture, ShutdownEndsAFlushThatWaitsAndTheFlushReportsFailure) {
  ZptGateLock inFlush;
  uint32_t flushStatus = 0;
  uint32_t laterFlushStatus = 0;
  HeldTransaction flusher(work([&] {
    openWhenFlushing(*manager, inFlush);
    flushStatus = manager->flush();
    // Runs after shutdown has ended the first flush, so the manager is already closing and refuses
    // this one without waiting.
    laterFlushStatus = manager->flush();
    log.add("flush returned");
    return ZP_SUCCESS;
  }));
  manager->submitTransaction(flusher.get(), 0, 14);
  queue("render", 14);
  inFlush.wait(ZPT_WAIT_FOREVER);

  // Nothing will end this flush: the halt must, rather than wait behind it for ever.
  manager->shutdown();
  // The worker has ended when shutdown returns, so the values it wrote can be read without further
  // waiting.
  EXPECT_EQ(flushStatus, ZP_FAILURE);
  EXPECT_EQ(laterFlushStatus, ZP_FAILURE) << "no flush starts once the scene is going";
  EXPECT_FALSE(manager->isFlushing());
  EXPECT_FALSE(manager->isRunning());
  // The render was queued before the halt and so still runs, after the flusher has finished.
  EXPECT_EQ(log.names(), (Names{"flush returned", "render"}));
}

// The flush waits for downloads, which the thread that started the manager (the
// user-interface thread) delivers; that thread must not be left waiting on the worker.
TEST_F(TransactionFixture, AFlushWithNothingToRunAbortsTheInterfaceThreadsWaitsAndOnlyThose) {
  ZptGateLock inFlush;
  uint32_t flushStatus = 0;
  HeldTransaction flusher(work([&] {
    // The interface thread's synchronous work was queued before the flush began.
    for (int i = 0; i < 500000 && manager->getQueueSize(255) == 0; ++i) std::this_thread::yield();
    openWhenFlushing(*manager, inFlush);
    flushStatus = manager->flush();
    log.add("flush returned");
    return ZP_SUCCESS;
  }));
  manager->submitTransaction(flusher.get(), 0, 14);
  auto named = [this](char const* name) {
    return work([this, name] {
      log.add(name);
      return ZP_SUCCESS;
    });
  };
  HeldTransaction before(named("before"));
  // Blocks this thread until the flush has run the gate transaction and has nothing else at
  // priority 1; the wait is then ended as aborted.
  EXPECT_EQ(manager->submitTransaction(before.get(), 1, 14), ZP_TM_WAS_ABORTED);
  inFlush.wait(ZPT_WAIT_FOREVER);
  HeldTransaction during(named("during"));
  // The same rule for work that arrives when the flush is already waiting.
  EXPECT_EQ(manager->submitTransaction(during.get(), 1, 14), ZP_TM_WAS_ABORTED);

  // Another thread delivers no downloads: it waits until the flush is over.
  HeldTransaction other(named("other"));
  std::atomic<uint32_t> otherStatus{0};
  std::thread client([&] { otherStatus = manager->submitTransaction(other.get(), 1, 14); });
  // Gives the other thread's work time to be queued before the flush is ended, so that it has to
  // wait through part of the flush.
  for (int i = 0; i < 500000 && manager->getQueueSize(255) == 0; ++i) std::this_thread::yield();
  // Priority 1 is what the flush runs, so the interface thread may still wait for it.
  HeldTransaction end(work([this] {
    log.add("end");
    // The result of endFlush becomes the transaction's own result, so ZP_TM_RAN below also shows
    // that the flush was ended successfully.
    return manager->endFlush();
  }));
  EXPECT_EQ(manager->submitTransaction(end.get(), 1, 1), ZP_TM_RAN);
  client.join();
  EXPECT_EQ(otherStatus.load(), ZP_TM_RAN);
  EXPECT_EQ(flushStatus, ZP_SUCCESS);
  // "before" and "during" are missing because aborted work never ran; "other" runs once the
  // flusher has finished.
  EXPECT_EQ(log.names(), (Names{"end", "flush returned", "other"}));
}

// --- aging ---

TEST_F(TransactionFixture, BandSevenToTwelveQueuesOneAgingTransactionAhead) {
  holdWorker();
  queue("route", 9);
  EXPECT_EQ(manager->getQueueSize(6), 1);  // the aging transaction, ahead of the route change
  EXPECT_EQ(manager->getQueueSize(), 2);
  // A second item in the band adds itself but no second aging transaction: the total goes from 2
  // to 3 while the count up to 6 stays 1.
  queue("script", 8);
  EXPECT_EQ(manager->getQueueSize(6), 1);
  EXPECT_EQ(manager->getQueueSize(), 3);
  releaseWorker();
  drain();
  // 8 runs before 9 although it was queued later; the aging transaction leaves no entry in the
  // log.
  EXPECT_EQ(log.names(), (Names{"script", "route"}));
}

// --- life cycle ---

TEST(TransactionManagerLifeTest, StartTwiceAndHaltWithoutStart) {
  // Declared before the manager so that it is destroyed after it.
  ThreadOnlyContainer container;
  ZpTransactionManager manager(nullptr);
  // With no worker to end, halt answers at once; the same holds for the second halt below.
  EXPECT_EQ(manager.halt(), ZP_TM_NOT_RUNNING);
  EXPECT_EQ(manager.start(&container), ZP_TM_DONE);
  EXPECT_EQ(manager.start(&container), ZP_TM_ALREADY_STARTED);
  EXPECT_EQ(manager.halt(), ZP_TM_DONE);
  EXPECT_FALSE(manager.isRunning());
  EXPECT_EQ(manager.halt(), ZP_TM_NOT_RUNNING);
}

TEST(TransactionManagerLifeTest, NotRunningRefusesWorkAndStillCallsTheCallback) {
  ZpTransactionManager manager(nullptr);
  HeldTransaction t(work([] { return ZP_SUCCESS; }));
  bool called = false;
  EXPECT_EQ(manager.submitTransaction(t.get(), 1, 14, [](void* flag) { *static_cast<bool*>(flag) = true; }, &called),
            ZP_TM_NOT_RUNNING);
  EXPECT_TRUE(called);
  // A refusal leaves the transaction as it was, so it can be submitted again later, as the next
  // test does.
  EXPECT_EQ(t->getState(), ZpTransaction::kNew);
  EXPECT_EQ(manager.abortTransaction(t.get()), ZP_TM_NOT_RUNNING);
}

TEST(TransactionManagerLifeTest, HostWithoutThreadsLeavesTheManagerStoppedAndSubmittersUnblocked) {
  ThreadOnlyContainer container;
  container.refuseThreads = true;
  ZpTransactionManager manager(nullptr);
  EXPECT_EQ(manager.start(&container), ZP_TM_FAILED);
  EXPECT_FALSE(manager.isRunning());

  // Returns at once instead of waiting for a worker that does not exist.
  HeldTransaction t(work([] { return ZP_SUCCESS; }));
  EXPECT_EQ(manager.submitTransaction(t.get(), 1, 14), ZP_TM_NOT_RUNNING);

  // A later start with a working host succeeds.
  container.refuseThreads = false;
  // The failed start must leave nothing behind that would make this one answer "already started".
  EXPECT_EQ(manager.start(&container), ZP_TM_DONE);
  EXPECT_EQ(manager.submitTransaction(t.get(), 1, 14), ZP_TM_RAN);
}

TEST_F(TransactionFixture, ExceptionFailsItsTransactionStopsTheWorkerAndReleasesWaiters) {
  holdWorker();
  // The return type is written out because a lambda that only throws would be deduced as returning
  // void.
  HeldTransaction thrower(work([]() -> uint32_t { throw std::runtime_error("boom"); }));
  HeldTransaction behind(work([] { return ZP_SUCCESS; }));
  auto openGate = [](void* gate) { static_cast<ZptGateLock*>(gate)->open(); };
  ZptGateLock throwerQueued;
  ZptGateLock behindQueued;
  uint32_t throwerStatus = 0;
  uint32_t behindStatus = 0;
  std::thread first([&] { throwerStatus = manager->submitTransaction(thrower.get(), 1, 14, openGate, &throwerQueued); });
  // The second thread starts after the thrower is queued. Both have priority 14, so arrival order
  // alone puts the thrower first.
  throwerQueued.wait(ZPT_WAIT_FOREVER);
  std::thread second([&] { behindStatus = manager->submitTransaction(behind.get(), 1, 14, openGate, &behindQueued); });
  behindQueued.wait(ZPT_WAIT_FOREVER);
  releaseWorker();
  first.join();
  second.join();

  EXPECT_EQ(throwerStatus, ZP_TM_FAILED);
  EXPECT_EQ(thrower->getState(), ZpTransaction::kFailed);
  // The worker stops at the exception, so the transaction behind it is aborted and not run, and
  // its submitter is released.
  EXPECT_EQ(behindStatus, ZP_TM_WAS_ABORTED);
  // Running must be cleared before the waiter behind is released, or this check could come too
  // early.
  EXPECT_FALSE(manager->isRunning());
  HeldTransaction later(work([] { return ZP_SUCCESS; }));
  EXPECT_EQ(manager->submitTransaction(later.get(), 1, 14), ZP_TM_NOT_RUNNING);
}

TEST_F(TransactionFixture, HaltRunsWorkQueuedBeforeAndWhileItWaits) {
  holdWorker();
  queue("before", 14);
  // Halt blocks until the worker ends, and the worker is held by this test, so it needs a thread
  // of its own.
  std::thread halter([&] { EXPECT_EQ(manager->halt(), ZP_TM_DONE); });
  // The halt transaction is queued once two transactions wait at 255 or below.
  while (manager->getQueueSize() < 2) std::this_thread::yield();
  // Arrives after the halt transaction, but 13 is ahead of 255, so it still runs, and before the
  // older work at 14.
  queue("while halting", 13);
  releaseWorker();
  halter.join();
  EXPECT_EQ(log.names(), (Names{"while halting", "before"}));
  EXPECT_FALSE(manager->isRunning());
}

TEST_F(TransactionFixture, ResubmittingAQueuedTransactionIsRefused) {
  holdWorker();
  HeldTransaction t(work([] { return ZP_SUCCESS; }));
  EXPECT_EQ(manager->submitTransaction(t.get(), 0, 14), ZP_TM_QUEUED);
  // The refusal must not disturb the first submission, which keeps its place and runs to the end
  // below.
  EXPECT_EQ(manager->submitTransaction(t.get(), 0, 14), ZP_TM_FAILED);
  releaseWorker();
  drain();
  EXPECT_EQ(t->getState(), ZpTransaction::kDone);
}

}  // namespace
