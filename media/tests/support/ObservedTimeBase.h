#pragma once
// A time base whose timer thread reports each sleep, so tests know when the thread has
// taken in a change (a clock step, a new timer) and settled again, without sleeping.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ZmWin32TimeBase.h"

class ObservedTimeBase : public ZmWin32TimeBase {
public:
    ObservedTimeBase(ZmManager* manager, ZmTimeSource* source);
    ~ObservedTimeBase() override;

    // How many times the timer thread has gone to sleep so far.
    uint64_t sleeps();
    // Waits until the thread has gone to sleep more than `after` times; false after a
    // generous limit (a hang, reported as a failure rather than blocking the suite).
    bool waitForSleepAfter(uint64_t after);
    // The length of the most recent sleep, in milliseconds (0xffffffff: until notified).
    uint32_t lastSleepMs();
    pthread_t timerThread();

    // Holds the timer thread the next time it has chosen a timer, after it let go of the lock
    // and before it services that timer, so a test can change the timers in that window.
    void holdNextService();
    // Waits until the thread is held; false after a generous limit.
    bool waitUntilHeld();
    void releaseService();

protected:
    void timerThreadWaiting(uint32_t ms) override;
    void serviceTimer(ZmTimer* timer) override;

private:
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t sleeps_ = 0;
    uint32_t lastMs_ = 0;
    pthread_t thread_{};
    bool holdNext_ = false;
    bool held_ = false;
};
