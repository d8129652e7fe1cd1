#pragma once
// The reference clock and its timer service. Reference time follows the time of day scaled
// by the tempo, continuous across tempo changes (tempo 0 freezes it). Timers fire on one
// timer thread per time base, started by the first setTimer; callbacks run without the
// lock and may set, reschedule or kill timers, their own included.
#include <cstdint>
#include <mutex>

#include "ZmResult.h"
#include "ZmTime.h"
#include "ZmTimer.h"
#include "ZptWaitNotify.h"

class ZmManager;
class ZmTimerList;
class ZptThread;
class ZptThreadManager;

class ZmTimeBase {
public:
    // Takes its thread manager from the manager (the process's one without a manager).
    explicit ZmTimeBase(ZmManager* manager);
    ZmTimeBase(const ZmTimeBase&) = delete;
    ZmTimeBase& operator=(const ZmTimeBase&) = delete;
    virtual ~ZmTimeBase();

    virtual ZmTime getRefTime();
    // The id is written before the timer can fire. The timer is due at getRefTime() + delay;
    // once fired it stays registered, dormant, until rescheduled or killed.
    virtual ZmResult setTimer(ZmTimerCallback callback, const ZmTime& delay, uint32_t* id,
                              void* data);
    virtual ZmResult rescheduleTimer(uint32_t id, const ZmTime& delay);
    // While the timer's callback runs on the timer thread, a call from another thread returns
    // only after the callback has ended.
    virtual ZmResult killTimer(uint32_t id);
    virtual ZmResult setTempo(float tempo);
    virtual float getTempo();
    // The time of day (the source's seconds) at which reference time reaches ref, as the
    // tempo stands now; NaN while time stands still.
    double timeOfDayAt(const ZmTime& ref);
    // Moves reference time forward by seconds at once (a host stepping a stopped clock by
    // hand); due timers fire. Negative or non-finite steps are refused.
    virtual ZmResult step(double seconds);

    // Longest single sleep of the timer thread, in milliseconds.
    static constexpr uint32_t kMaxWaitMs = 2147483647u;

protected:
    virtual void run();
    virtual double getTimeOfDay();
    virtual void startThread();
    virtual void serviceTimer(ZmTimer* timer);
    virtual void removeTimer(ZmTimer* timer);
    // Called on the timer thread, with the lock held, just before it sleeps for ms
    // milliseconds (ZPT_WAIT_FOREVER: until notified). Lets subclasses observe that the
    // thread has settled; the default does nothing.
    virtual void timerThreadWaiting(uint32_t ms);

    void lock();
    void unlock();
    void wait();
    void wait(uint32_t ms);
    void notifyAll();
    // With the lock held: a timer waits for a time, beyond the fired ones left dormant.
    bool hasPendingTimer() const;

    // Ends and deletes the timer thread. The most derived destructor calls it so that the
    // thread never runs while the object is partly destroyed; calling it again does nothing.
    void shutdownThread();

    static uint32_t callRunLoop(void* timeBase);

private:
    uint32_t nextTimerId();
    void leaveThread();

    // Reference time at timeOfDay; baseMutex_ held.
    ZmTime refTimeAt(double timeOfDay) const;

    // Reference time is read by every clock of every player: a plain mutex of its own
    // keeps those reads apart from the timer service's lock. Written under both.
    std::mutex baseMutex_;
    ZmTime baseRefTime_;
    ZmTime baseTimeOfDay_;
    float tempo_ = 1.0f;
    ZmManager* manager_ = nullptr;
    ZptThreadManager* threadManager_ = nullptr;
    ZptThread* thread_ = nullptr;
    bool threadRunning_ = false;
    bool quitRequested_ = false;
    ZmTimerList* timers_ = nullptr;
    ZmTimer* currentTimer_ = nullptr;
    ZptWaitNotify lock_;
    uint32_t timerIdCounter_ = 0;
};
