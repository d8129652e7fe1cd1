/*
 * Tests a time base whose timer thread fires callbacks by reference time, with the time of day
 * moved by hand. The usual path is to set a timer, advance the source or change the tempo, then
 * wait for the recorder to see the callback or for the thread to sleep again. Tests that expect
 * nothing to fire go through settleAfter, so that the thread has looked at the new state before
 * the recorder is checked. Sleep lengths are checked too, since on a real clock they decide when a
 * timer fires.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "ZmManualTimeSource.h"
#include "support/FireRecorder.h"
#include "support/ObservedTimeBase.h"

namespace {

// Delays are hundreds of seconds of manual time, so the timer thread's real-time sleeps
// never run out during a test: it wakes only for what the test does.
class ZmTimeBaseTest : public ::testing::Test {
protected:
    ZmTimeBaseTest() : source_(1000.0), timeBase_(nullptr, &source_) {}

    // The delay counts in reference seconds from now; while the manual clock stands still, equal
    // delays are due at the same instant.
    uint32_t set(double delay) {
        uint32_t id = 0;
        EXPECT_EQ(timeBase_.setTimer(&FireRecorder::callback, ZmTime(delay), &id, &recorder_),
                  ZM_OK);
        return id;
    }

    // Runs an action that wakes the timer thread and waits until it has slept again.
    template <typename Action>
    void settleAfter(Action action) {
        // The count is taken before the action, so a sleep that begins while the action is still
        // running is not missed.
        uint64_t before = timeBase_.sleeps();
        action();
        ASSERT_TRUE(timeBase_.waitForSleepAfter(before));
    }

    ZmManualTimeSource source_;
    FireRecorder recorder_;
    // Declared last, so it is destroyed before the source and the recorder it works with.
    ObservedTimeBase timeBase_;
};

TEST_F(ZmTimeBaseTest, ReferenceTimeFollowsTheTimeOfDayScaledByTheTempo) {
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1000, 0));
    source_.advance(2.5);
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1002, 500000));
    ASSERT_EQ(timeBase_.setTempo(2.0f), ZM_OK);
    source_.advance(10);
    // 1002.5 + 2.0 * 10 = 1022.5: the new tempo applies only to time after the change.
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1022, 500000));
}

TEST_F(ZmTimeBaseTest, TempoZeroFreezesAndTempoOneResumesFromTheFrozenValue) {
    source_.advance(5);
    ASSERT_EQ(timeBase_.setTempo(0.0f), ZM_OK);
    source_.advance(100);
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1005, 0));
    ASSERT_EQ(timeBase_.setTempo(1.0f), ZM_OK);
    // The 100 seconds spent at tempo zero are dropped, not made up.
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1005, 0));
    source_.advance(1);
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1006, 0));
}

TEST_F(ZmTimeBaseTest, RefusedTempiLeaveTheTempoUnchanged) {
    timeBase_.setTempo(0.5f);
    EXPECT_EQ(timeBase_.setTempo(-1.0f), ZM_NEGATIVE_TEMPO);
    // NaN is not less than zero, so a test for negative tempi alone would let it through.
    EXPECT_EQ(timeBase_.setTempo(std::nanf("")), ZM_FAIL);
    EXPECT_EQ(timeBase_.setTempo(INFINITY), ZM_FAIL);
    EXPECT_EQ(timeBase_.getTempo(), 0.5f);
}

TEST_F(ZmTimeBaseTest, ATimerFiresWhenItsTimeComesAndNotBefore) {
    uint32_t id = 0;
    settleAfter([&] { id = set(100); });
    // At 1099 the thread wakes, finds 1 second left and sleeps again; only after that does an
    // empty list mean anything.
    settleAfter([&] { source_.advance(99); });
    EXPECT_TRUE(recorder_.fired().empty());
    source_.advance(1);
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_EQ(recorder_.fired(), std::vector<uint32_t>{id});
}

TEST_F(ZmTimeBaseTest, TimersFireInDueOrderAndEqualDelaysInInsertionOrder) {
    uint32_t a = set(200), b = set(200), late = set(300), early = set(100), c = set(200);
    // One jump makes all five due at once, so the order comes from their due times and not from
    // when the thread woke.
    source_.advance(400);
    ASSERT_TRUE(recorder_.waitFor(5));
    EXPECT_EQ(recorder_.fired(), (std::vector<uint32_t>{early, a, b, c, late}));
}

TEST_F(ZmTimeBaseTest, AtTempoZeroAPendingTimerWaitsUntilTheTempoReturns) {
    settleAfter([&] { set(100); });
    settleAfter([&] { timeBase_.setTempo(0.0f); });
    // No wait brings reference time forward now, so the sleep is the cap instead of a division by
    // zero.
    EXPECT_EQ(timeBase_.lastSleepMs(), ObservedTimeBase::kMaxWaitMs);
    settleAfter([&] { source_.advance(1000); });
    EXPECT_TRUE(recorder_.fired().empty());
    // Reference time resumes at 1000, so the timer still needs its full 100 seconds.
    settleAfter([&] { timeBase_.setTempo(1.0f); });
    EXPECT_TRUE(recorder_.fired().empty());
    source_.advance(100);
    ASSERT_TRUE(recorder_.waitFor(1));
}

// A host stops the clock and steps it by hand: each step moves reference time exactly and
// fires what falls due, whatever the time of day does meanwhile.
TEST_F(ZmTimeBaseTest, StepsMoveAStoppedClockAndFireWhatFallsDue) {
    settleAfter([&] { set(100); });
    settleAfter([&] { timeBase_.setTempo(0.0f); });
    settleAfter([&] { source_.advance(500); });
    // 1000 + 99.5 is half a second short of the timer's 1100; the 500 seconds of time of day do
    // not count.
    settleAfter([&] { ASSERT_EQ(timeBase_.step(99.5), ZM_OK); });
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1099, 500000));
    EXPECT_TRUE(recorder_.fired().empty());
    for (double refused : {-1.0, std::nan(""), double(INFINITY)}) EXPECT_EQ(timeBase_.step(refused), ZM_FAIL) << refused;
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1099, 500000));
    ASSERT_EQ(timeBase_.step(0.5), ZM_OK);
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1100, 0));
    // A running clock goes on from the stepped time.
    ASSERT_EQ(timeBase_.setTempo(1.0f), ZM_OK);
    // Only time after the restart counts: 1100 + 2 = 1102.
    source_.advance(2);
    EXPECT_TRUE(timeBase_.getRefTime() == ZmTime(1102, 0));
}

TEST_F(ZmTimeBaseTest, ASmallTempoGivesALongClampedSleep) {
    timeBase_.setTempo(0.001f);
    settleAfter([&] { set(3600); });
    // 3600 / 0.001 is 3.6 million seconds, or 3.6 billion milliseconds, which the cap cuts down.
    EXPECT_EQ(timeBase_.lastSleepMs(), ObservedTimeBase::kMaxWaitMs);
}

TEST_F(ZmTimeBaseTest, SleepsLastTheRemainingTimeDividedByTheTempo) {
    timeBase_.setTempo(4.0f);
    settleAfter([&] { set(100); });
    // 100 / 4.0 = 25 seconds.
    EXPECT_EQ(timeBase_.lastSleepMs(), 25000u);
}

TEST_F(ZmTimeBaseTest, AFiredTimerStaysKnownUntilKilled) {
    uint32_t id = set(100);
    source_.advance(100);
    ASSERT_TRUE(recorder_.waitFor(1));
    // The new delay counts from the present, 1100, so the second firing is due at 1150.
    settleAfter([&] { EXPECT_EQ(timeBase_.rescheduleTimer(id, ZmTime(50.0)), ZM_OK); });
    source_.advance(50);
    ASSERT_TRUE(recorder_.waitFor(2));
    EXPECT_EQ(timeBase_.killTimer(id), ZM_OK);
    EXPECT_EQ(timeBase_.killTimer(id), ZM_NO_SUCH_TIMER);
    EXPECT_EQ(timeBase_.rescheduleTimer(id, ZmTime(1.0)), ZM_NO_SUCH_TIMER);
}

TEST_F(ZmTimeBaseTest, UnknownIdsAreRefused) {
    EXPECT_EQ(timeBase_.killTimer(12345), ZM_NO_SUCH_TIMER);
    EXPECT_EQ(timeBase_.rescheduleTimer(12345, ZmTime(1.0)), ZM_NO_SUCH_TIMER);
}

TEST_F(ZmTimeBaseTest, AKilledTimerNeverFires) {
    uint32_t served = 0, pending = 0;
    settleAfter([&] {
        served = set(100);  // the one the thread sleeps on
        pending = set(200);
    });
    settleAfter([&] {
        EXPECT_EQ(timeBase_.killTimer(pending), ZM_OK);
        EXPECT_EQ(timeBase_.killTimer(served), ZM_OK);
    });
    EXPECT_EQ(timeBase_.lastSleepMs(), 0xffffffffu);  // nothing left to wait for
    // With no timer left, a move of the clock has nobody to wake.
    source_.advance(500);
    // The clock stands past both old due times, so this wake-up would also fire a killed timer
    // that was still waiting.
    settleAfter([&] { set(1000); });
    EXPECT_TRUE(recorder_.fired().empty());
}

TEST_F(ZmTimeBaseTest, APostponedTimerDoesNotFireAtItsOldTime) {
    uint32_t id = 0;
    settleAfter([&] { id = set(100); });
    settleAfter([&] { timeBase_.rescheduleTimer(id, ZmTime(300.0)); });
    // Now 1150: past the old time of 1100, short of the new one of 1300.
    settleAfter([&] { source_.advance(150); });
    EXPECT_TRUE(recorder_.fired().empty());
    source_.advance(150);
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_EQ(recorder_.fired(), std::vector<uint32_t>{id});
}

// A timer that becomes the earliest while the thread is asleep on a later one, or in the
// window after the thread chose the later one and let go of the lock, must set the thread's
// next sleep: otherwise it fires only when the later one's sleep ends.
enum class Moment { kAsleepOnTheFarTimer, kBetweenChoosingAndServicing };
enum class Change { kSetANearTimer, kRescheduleALaterTimerNear, kRescheduleTheServicedTimerNear };

struct EarlierTimerCase {
    const char* name;
    Moment moment;
    Change change;
    // After the 10-second step the far timer has 1000 - 10 = 990 seconds left; if it was itself
    // moved near, the next is the later one, with 2000 - 10 = 1990.
    uint32_t nextSleepMs;  // once the near timer has fired
};

void PrintTo(const EarlierTimerCase& c, std::ostream* os) {
    *os << c.name;
}

class ZmTimeBaseEarlierTimerTest : public ZmTimeBaseTest,
                                   public ::testing::WithParamInterface<EarlierTimerCase> {};

TEST_P(ZmTimeBaseEarlierTimerTest, TheNearTimerSetsTheNextSleepAndFiresAlone) {
    const EarlierTimerCase& c = GetParam();
    uint32_t far = 0, later = 0, near = 0;
    // Leaves in near the timer that should fire first; the reschedule cases need far and later to
    // be set before this runs.
    auto change = [&] {
        switch (c.change) {
            case Change::kSetANearTimer:
                near = set(10);
                break;
            case Change::kRescheduleALaterTimerNear:
                near = later;
                EXPECT_EQ(timeBase_.rescheduleTimer(later, ZmTime(10.0)), ZM_OK);
                break;
            case Change::kRescheduleTheServicedTimerNear:
                near = far;
                EXPECT_EQ(timeBase_.rescheduleTimer(far, ZmTime(10.0)), ZM_OK);
                break;
        }
    };
    if (c.moment == Moment::kAsleepOnTheFarTimer) {
        settleAfter([&] { far = set(1000); });
        settleAfter([&] { later = set(2000); });
        ASSERT_EQ(timeBase_.lastSleepMs(), 1000000u);
        settleAfter(change);
    } else {
        // The hold must be armed before the first timer exists, or the thread could pass the
        // window before it is stopped there.
        timeBase_.holdNextService();
        far = set(1000);
        ASSERT_TRUE(timeBase_.waitUntilHeld());
        later = set(2000);
        // The thread is held and cannot sleep, so the next sleep counted comes after the release
        // and reflects the change.
        uint64_t before = timeBase_.sleeps();
        change();
        timeBase_.releaseService();
        ASSERT_TRUE(timeBase_.waitForSleepAfter(before));
    }
    // The manual clock's step below wakes the thread anyway; on the system clock nothing
    // would, so this sleep is what decides whether the near timer is late.
    EXPECT_EQ(timeBase_.lastSleepMs(), 10000u);

    settleAfter([&] { source_.advance(10); });
    EXPECT_EQ(recorder_.fired(), std::vector<uint32_t>{near});
    EXPECT_EQ(timeBase_.lastSleepMs(), c.nextSleepMs);
}

// Tries 3 changes at 2 moments. The names become part of the test names, so they hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZmTimeBaseEarlierTimerTest,
    ::testing::Values(
        EarlierTimerCase{"SetWhileAsleep", Moment::kAsleepOnTheFarTimer, Change::kSetANearTimer,
                         990000},
        EarlierTimerCase{"OtherMovedWhileAsleep", Moment::kAsleepOnTheFarTimer,
                         Change::kRescheduleALaterTimerNear, 990000},
        EarlierTimerCase{"ServicedMovedWhileAsleep", Moment::kAsleepOnTheFarTimer,
                         Change::kRescheduleTheServicedTimerNear, 1990000},
        EarlierTimerCase{"SetBeforeServicing", Moment::kBetweenChoosingAndServicing,
                         Change::kSetANearTimer, 990000},
        EarlierTimerCase{"OtherMovedBeforeServicing", Moment::kBetweenChoosingAndServicing,
                         Change::kRescheduleALaterTimerNear, 990000},
        EarlierTimerCase{"ServicedMovedBeforeServicing", Moment::kBetweenChoosingAndServicing,
                         Change::kRescheduleTheServicedTimerNear, 1990000}),
    [](const ::testing::TestParamInfo<EarlierTimerCase>& info) { return info.param.name; });

// Callback data for timers whose callbacks act on their own time base.
struct SelfAction {
    ZmTimeBase* timeBase = nullptr;
    FireRecorder* recorder = nullptr;
    // Written on the timer thread and read by the test, hence atomic.
    std::atomic<ZmResult> result{0};
    std::atomic<int> calls{0};
};

TEST_F(ZmTimeBaseTest, ACallbackCanKillItsOwnTimer) {
    SelfAction action{&timeBase_, &recorder_};
    uint32_t id = 0;
    timeBase_.setTimer(
        [](uint32_t id, void* data) {
            auto* a = static_cast<SelfAction*>(data);
            // This kill must not wait for the running callback to end, since it would wait for
            // itself. The result is stored before record, so it is there once waitFor returns.
            a->result = a->timeBase->killTimer(id);
            a->recorder->record(id);
        },
        ZmTime(100.0), &id, &action);
    source_.advance(100);
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_EQ(action.result.load(), ZM_OK);
    // Once the thread has settled, the timer is gone (and released: the leak check sees it).
    // A new timer wakes it; a move of the clock, with no timer left waiting, would not.
    settleAfter([&] { set(1000); });
    EXPECT_EQ(timeBase_.killTimer(id), ZM_NO_SUCH_TIMER);
}

TEST_F(ZmTimeBaseTest, ACallbackCanRescheduleItsOwnTimerAndSetOthers) {
    SelfAction action{&timeBase_, &recorder_};
    uint32_t id = 0;
    timeBase_.setTimer(
        [](uint32_t id, void* data) {
            auto* a = static_cast<SelfAction*>(data);
            // Only the first call sets timers: at 1100 this one moves to 1200 and the new one is
            // due at 1150. Both exist before record lets the test advance the clock again.
            if (++a->calls == 1) {
                a->timeBase->rescheduleTimer(id, ZmTime(100.0));
                uint32_t other = 0;
                a->timeBase->setTimer(&FireRecorder::callback, ZmTime(50.0), &other, a->recorder);
            }
            a->recorder->record(id);
        },
        ZmTime(100.0), &id, &action);
    source_.advance(100);
    ASSERT_TRUE(recorder_.waitFor(1));
    source_.advance(100);
    ASSERT_TRUE(recorder_.waitFor(3));
    auto fired = recorder_.fired();
    EXPECT_EQ(fired[0], id);
    EXPECT_NE(fired[1], id);  // the new timer, due first
    EXPECT_EQ(fired[2], id);
}

struct BlockingCallback {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    // Gives the end of the callback and the return of the kill their places in one order: 1 and 2
    // when the kill waits.
    std::atomic<int> sequence{0};
    int endedAt = 0;
};

TEST_F(ZmTimeBaseTest, KillFromAnotherThreadReturnsOnlyAfterTheCallbackEnds) {
    BlockingCallback blocking;
    uint32_t id = 0;
    timeBase_.setTimer(
        [](uint32_t, void* data) {
            auto* b = static_cast<BlockingCallback*>(data);
            std::unique_lock<std::mutex> guard(b->m);
            b->entered = true;
            b->cv.notify_all();
            // The wait lets go of m, so the test can take it to set release; the predicate keeps a
            // spurious wake-up from ending the callback early.
            b->cv.wait(guard, [&] { return b->release; });
            b->endedAt = ++b->sequence;
        },
        ZmTime(100.0), &id, &blocking);
    source_.advance(100);
    {
        std::unique_lock<std::mutex> guard(blocking.m);
        // The limit turns a timer that never fires into a failure instead of a hang.
        ASSERT_TRUE(blocking.cv.wait_for(guard, std::chrono::seconds(20),
                                         [&] { return blocking.entered; }));
    }
    std::atomic<int> killReturnedAt{0};
    std::atomic<ZmResult> killResult{0};
    std::thread killer([&] {
        killResult = timeBase_.killTimer(id);
        killReturnedAt = ++blocking.sequence;
    });
    // Give the killer time to reach its wait; it must still be waiting then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(killReturnedAt.load(), 0);
    {
        std::lock_guard<std::mutex> guard(blocking.m);
        blocking.release = true;
        blocking.cv.notify_all();
    }
    killer.join();
    EXPECT_EQ(killResult.load(), ZM_OK);
    EXPECT_LT(blocking.endedAt, killReturnedAt.load());
    EXPECT_EQ(timeBase_.killTimer(id), ZM_NO_SUCH_TIMER);
}

TEST_F(ZmTimeBaseTest, IdsAreWrittenBeforeTheTimerCanFireAndNeverRepeat) {
    // A delay of -1 is due at once, so the thread may fire the timer before set has returned its
    // id.
    uint32_t first = set(-1), second = set(-1);
    ASSERT_TRUE(recorder_.waitFor(2));
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(recorder_.fired(), (std::vector<uint32_t>{first, second}));
}

TEST_F(ZmTimeBaseTest, ATimerWithoutCallbackFiresHarmlessly) {
    uint32_t id = 0;
    EXPECT_EQ(timeBase_.setTimer(nullptr, ZmTime(1.0), &id, nullptr), ZM_OK);
    EXPECT_EQ(timeBase_.setTimer(&FireRecorder::callback, ZmTime(2.0), nullptr, &recorder_),
              ZM_OK);
    // Both are due; the one without a callback comes first, so seeing the other fire shows that
    // the thread went on past it.
    source_.advance(3);
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_EQ(timeBase_.rescheduleTimer(id, ZmTime(1.0)), ZM_OK);
}

}  // namespace
