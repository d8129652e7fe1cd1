/*
 * Exercises the thread wrapper through its manager: create, start, bounded and endless waits,
 * refused calls, exit codes, ids and the reuse of parked system threads. A case hands its
 * procedure a shared struct; the procedure records what it sees in atomics, blocks on a gate and
 * returns a fixed code that the case reads after waiting. A struct on the stack must outlast its
 * thread, so cases wait before they return, while the case that deletes a running thread keeps its
 * struct static. Refused calls are checked both by return code and by the number of captured
 * errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "ZptErrorCapture.h"
#include "ZptGateLock.h"
#include "ZptThreadManager.h"

namespace {

// The thread writes the atomics, but self is a plain pointer that it reads, so a case has to set
// self before start.
struct Probe {
    std::atomic<int> runs{0};
    std::atomic<ZptThreadId> seenId{0};
    std::atomic<bool> sawItselfCurrent{false};
    ZptThread* self = nullptr;
    ZptGateLock release;
};

// Identity is recorded before the gate and the run is counted after it, so runs turns 1 only once
// release has been opened. The 7 is what getExitCode must answer.
uint32_t probeProc(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    p->seenId = ZptThreadManager::getThreadManager()->getCurrentThreadId();
    p->sawItselfCurrent = ZptThreadManager::getThreadManager()->isCurrentThread(p->self);
    p->release.wait(ZPT_WAIT_FOREVER);
    p->runs++;
    return 7;
}

// The gate is opened beforehand, so only the missing start can hold runs at 0. The last three
// arguments of create, 3, 1 and 3, must come back as priority, flags and stack class.
TEST(ZptThread, CreatedThreadDoesNotRunBeforeStart) {
    ZptThreadManager* tm = ZptThreadManager::getThreadManager();
    Probe probe;
    probe.release.open();
    ZptThread* t = tm->create(&probeProc, &probe, 3, 1, 3);
    ASSERT_NE(t, nullptr);
    probe.self = t;
    EXPECT_FALSE(t->isStarted());
    EXPECT_EQ(probe.runs.load(), 0);
    EXPECT_NE(t->getThreadId(), 0u);  // known before start
    EXPECT_EQ(t->getPriority(), 3);
    EXPECT_EQ(t->getFlags(), 1);
    EXPECT_EQ(t->getStackClass(), 3);

    EXPECT_EQ(tm->start(t), ZPT_OK);
    EXPECT_EQ(tm->wait(t, static_cast<uint32_t>(-1)), ZPT_OK);  // -1: for ever, joins
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_TRUE(t->hasEnded());
    EXPECT_EQ(t->getExitCode(), 7u);
    EXPECT_EQ(probe.seenId.load(), t->getThreadId());
    EXPECT_TRUE(probe.sawItselfCurrent.load());
    // The same question put from the test's own thread gets the opposite answer to the one the
    // procedure recorded.
    EXPECT_FALSE(tm->isCurrentThread(t));
    tm->deleteThread(t);
}

// A thread that was created but not started needs no wait before it is deleted, as no procedure is
// running that could still use probe.
TEST(ZptThread, NeverStartedThreadIsDeletedWithoutRunning) {
    Probe probe;
    ZptThread* t = ZptThreadManager::getThreadManager()->create(&probeProc, &probe, 4, 1, 1);
    ZptThreadManager::getThreadManager()->deleteThread(t);
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST(ZptThread, TimedWaitOnARunningThreadTimesOutThenJoins) {
    ZptThreadManager* tm = ZptThreadManager::getThreadManager();
    Probe probe;  // gate closed: the thread blocks until we open it
    ZptThread* t = tm->create(&probeProc, &probe, 4, 1, 1);
    probe.self = t;
    ASSERT_EQ(t->start(), ZPT_OK);
    // The closed gate keeps the procedure from ending, so both bounded waits must time out however
    // fast the machine is; a wait of 0 merely asks.
    EXPECT_EQ(t->wait(0), ZPT_TIMEOUT);
    EXPECT_EQ(t->wait(10), ZPT_TIMEOUT);
    probe.release.open();
    EXPECT_EQ(t->wait(ZPT_WAIT_FOREVER), ZPT_OK);
    EXPECT_EQ(t->wait(ZPT_WAIT_FOREVER), ZPT_OK);  // a second wait answers at once
    delete t;
}

// A thread cannot be given its own object at creation, as create has not returned it yet, so this
// spins until the case stores it in the slot. The code of the refused wait then becomes the exit
// code, which is how the case gets to see it.
uint32_t waitForSelf(void* arg) {
    auto* slot = static_cast<std::atomic<ZptThread*>*>(arg);
    ZptThread* self = nullptr;
    while (!(self = slot->load())) {
    }
    return self->wait(ZPT_WAIT_FOREVER);
}

// Covers a null procedure, a null thread for wait and start, a wait on a thread never started, a
// second start and a thread's wait for itself. Each must answer at once instead of blocking.
TEST(ZptThread, CallsThatCouldOnlyHangAreRefused) {
    ZptErrorCapture errors;
    ZptThreadManager* tm = ZptThreadManager::getThreadManager();
    EXPECT_EQ(tm->create(nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(tm->wait(nullptr, ZPT_WAIT_FOREVER), ZPT_BAD_ARG);
    EXPECT_EQ(tm->start(nullptr), ZPT_BAD_ARG);

    Probe probe;
    ZptThread* idle = tm->create(&probeProc, &probe, 4, 1, 1);
    EXPECT_EQ(idle->wait(ZPT_WAIT_FOREVER), ZPT_BAD_CALL);  // never started
    delete idle;

    std::atomic<ZptThread*> slot{nullptr};
    ZptThread* t = tm->create(&waitForSelf, &slot, 4, 1, 1);
    ASSERT_EQ(t->start(), ZPT_OK);
    // The slot is still null, so the thread is spinning and the second start meets a running
    // thread. Filling the slot earlier could let the thread end first.
    EXPECT_EQ(t->start(), ZPT_BAD_CALL);  // started twice
    slot = t;
    EXPECT_EQ(t->wait(ZPT_WAIT_FOREVER), ZPT_OK);
    EXPECT_EQ(t->getExitCode(), ZPT_BAD_CALL);  // the thread's wait for itself was refused
    delete t;
    EXPECT_GE(errors.count(), 5u);
}

uint32_t throwingProc(void*) { throw std::runtime_error("boom"); }

// An exception that left a system thread's entry would terminate the process. It has to be caught
// there, turned into the exit code 0xffffffff and reported once, and the wait still succeeds.
TEST(ZptThread, AnExceptionEndsTheThreadWithAllBitsSet) {
    ZptErrorCapture errors;
    ZptThread* t = ZptThreadManager::getThreadManager()->create(&throwingProc, nullptr, 4, 1, 1);
    ASSERT_EQ(t->start(), ZPT_OK);
    EXPECT_EQ(t->wait(ZPT_WAIT_FOREVER), ZPT_OK);
    EXPECT_EQ(t->getExitCode(), 0xffffffffu);
    delete t;
    EXPECT_EQ(errors.count(), 1u);
}

// The thread records its id from inside the procedure, and the wait makes that record complete
// before it is compared with the test's own id.
TEST(ZptThread, IdsAreDistinctPerThread) {
    ZptThreadManager* tm = ZptThreadManager::getThreadManager();
    ZptThreadId mine = tm->getCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(tm->getCurrentThreadId(), mine);
    Probe probe;
    probe.release.open();
    ZptThread* t = tm->create(&probeProc, &probe, 4, 1, 1);
    probe.self = t;
    ASSERT_EQ(t->start(), ZPT_OK);
    ASSERT_EQ(t->wait(ZPT_WAIT_FOREVER), ZPT_OK);
    EXPECT_NE(probe.seenId.load(), mine);
    delete t;
}

// seen names the system thread underneath and seenId the toolkit thread on top, so reuse shows as
// one value of seen under several toolkit threads.
struct SystemThread {
    std::atomic<std::thread::id> seen{};
    std::atomic<ZptThreadId> seenId{0};
    ZptGateLock release;
    // Another thread's gate this one opens before it waits at its own.
    ZptGateLock* opens = nullptr;
};

// The ids are stored before the other gate opens, and this thread's own wait comes last, so one
// thread can release another and still be running itself.
uint32_t recordSystemThread(void* arg) {
    auto* s = static_cast<SystemThread*>(arg);
    s->seen = std::this_thread::get_id();
    s->seenId = ZptThread::currentId();
    if (s->opens) s->opens->open();
    s->release.wait(ZPT_WAIT_FOREVER);
    return 3;
}

// Reuse is for the whole process: each case turns it off again, whatever it asserted.
struct Reuse {
    Reuse() { ZptThread::setReuse(true); }
    ~Reuse() { ZptThread::setReuse(false); }
};

TEST(ZptThreadReuse, ThreadsStartedOneAfterAnotherRunOnTheParkedSystemThreads) {
    Reuse reuse;
    ZptThreadManager* tm = ZptThreadManager::getThreadManager();
    // Earlier cases in the process may have left threads parked, so the bound starts from what is
    // there. With none parked, round one makes a system thread and the other seven must reuse it,
    // giving one id; with three parked, up to three ids may appear.
    int const parked = ZptThread::parkedCount();
    std::set<std::thread::id> systemThreads;
    for (int i = 0; i < 8; ++i) {
        SystemThread run;
        run.release.open();
        ZptThread* t = tm->create(&recordSystemThread, &run, 4, 1, 1);
        ASSERT_EQ(t->start(), ZPT_OK);
        ASSERT_EQ(t->wait(ZPT_WAIT_FOREVER), ZPT_OK);
        EXPECT_TRUE(t->hasEnded());
        EXPECT_EQ(t->getExitCode(), 3u);
        EXPECT_EQ(run.seenId.load(), t->getThreadId());
        EXPECT_NE(run.seen.load(), std::this_thread::get_id());
        systemThreads.insert(run.seen.load());
        delete t;
        // The wait may end just before the thread parks.
        ASSERT_TRUE(ZptThread::waitParked(std::max(parked, 1), 5000));
    }
    EXPECT_LE(systemThreads.size(), static_cast<size_t>(std::max(parked, 1)));
    // No thread is left to park: the wait gives up at its limit.
    EXPECT_FALSE(ZptThread::waitParked(ZptThread::parkedCount() + 1, 0));
}

TEST(ZptThreadReuse, ThreadsRunningAtOnceEachGetASystemThread) {
    Reuse reuse;
    ZptThreadManager* tm = ZptThreadManager::getThreadManager();
    // The first waits until the second has run: on one system thread both would hang.
    SystemThread first, second;
    second.opens = &first.release;
    second.release.open();
    ZptThread* a = tm->create(&recordSystemThread, &first, 4, 1, 1);
    ZptThread* b = tm->create(&recordSystemThread, &second, 4, 1, 1);
    ASSERT_EQ(a->start(), ZPT_OK);
    // Only b's procedure opens a's gate, and b has not started, so this time-out proves that a is
    // occupying its system thread when b starts.
    EXPECT_EQ(a->wait(20), ZPT_TIMEOUT);
    ASSERT_EQ(b->start(), ZPT_OK);
    EXPECT_EQ(a->wait(ZPT_WAIT_FOREVER), ZPT_OK);
    EXPECT_EQ(b->wait(ZPT_WAIT_FOREVER), ZPT_OK);
    EXPECT_NE(first.seen.load(), second.seen.load());
    delete a;
    delete b;
}

TEST(ZptThreadReuse, DeletingARunningThreadIsReportedAndItStillFinishes) {
    ZptErrorCapture errors;
    Reuse reuse;
    // Outlives the test: its thread may still read it after the test has ended.
    static SystemThread running;
    // A static keeps its state if the case is repeated in one process, so the gate is closed anew;
    // left open, it could let the thread end before the delete.
    running.release.close();
    ZptThread* t = ZptThreadManager::getThreadManager()->create(&recordSystemThread, &running, 4, 1, 1);
    ASSERT_EQ(t->start(), ZPT_OK);
    // The delete neither waits for the procedure nor stops it: the closed gate still holds it, and
    // the one captured error is the report of that.
    delete t;
    EXPECT_EQ(errors.count(), 1u);
    running.release.open();
    // The thread goes back to the pool: a thread started next may take it, and does not hang.
    SystemThread next;
    next.release.open();
    ZptThread* after = ZptThreadManager::getThreadManager()->create(&recordSystemThread, &next, 4, 1, 1);
    ASSERT_EQ(after->start(), ZPT_OK);
    EXPECT_EQ(after->wait(ZPT_WAIT_FOREVER), ZPT_OK);
    delete after;
}

// The inner scope ends with Reuse's destructor, which turns reuse off. A thread started afterwards
// on the parked system thread would record the same id as pooled.
TEST(ZptThreadReuse, OffAgainEveryThreadIsNewAndJoined) {
    ZptThreadManager* tm = ZptThreadManager::getThreadManager();
    SystemThread pooled, fresh;
    pooled.release.open();
    fresh.release.open();
    {
        Reuse reuse;
        ZptThread* t = tm->create(&recordSystemThread, &pooled, 4, 1, 1);
        ASSERT_EQ(t->start(), ZPT_OK);
        ASSERT_EQ(t->wait(ZPT_WAIT_FOREVER), ZPT_OK);
        delete t;
    }
    ZptThread* t = tm->create(&recordSystemThread, &fresh, 4, 1, 1);
    ASSERT_EQ(t->start(), ZPT_OK);
    ASSERT_EQ(t->wait(ZPT_WAIT_FOREVER), ZPT_OK);
    EXPECT_NE(fresh.seen.load(), pooled.seen.load());
    delete t;
}

}  // namespace
