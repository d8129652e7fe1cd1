#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "support/FireRecorder.h"
#include "support/ObservedTimeBase.h"

namespace {

double threadCpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// On the system clock, a long timer at a very small tempo must leave the timer thread
// asleep, not busy recomputing its wait. This one test watches real time pass on purpose.
TEST(ZmTimerThreadSleep, SmallTempoAndLongTimerCostNoProcessorTime) {
    ObservedTimeBase timeBase(nullptr, nullptr);
    FireRecorder recorder;
    ASSERT_EQ(timeBase.setTempo(0.001f), ZM_OK);
    uint32_t id = 0;
    ASSERT_EQ(timeBase.setTimer(&FireRecorder::callback, ZmTime(3600.0), &id, &recorder), ZM_OK);
    ASSERT_TRUE(timeBase.waitForSleepAfter(0));

    clockid_t cpuClock{};
    ASSERT_EQ(pthread_getcpuclockid(timeBase.timerThread(), &cpuClock), 0);
    double before = threadCpuSeconds(cpuClock);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double used = threadCpuSeconds(cpuClock) - before;

    EXPECT_LT(used, 0.02);
    EXPECT_EQ(timeBase.lastSleepMs(), ObservedTimeBase::kMaxWaitMs);
    EXPECT_TRUE(recorder.fired().empty());
}

}  // namespace
