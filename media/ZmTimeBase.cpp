#include "ZmTimeBase.h"

#include <cmath>
#include <limits>
#include <new>

#include "ZmLog.h"
#include "ZmManager.h"
#include "ZmTimerList.h"
#include "ZptGateLock.h"
#include "ZptThreadManager.h"

namespace {

// Tempi below this count as stopped: the timer thread sleeps until the tempo changes.
constexpr float kStoppedTempo = 0.00001f;
// A timer fires when it is due within this many seconds rather than sleeping again briefly.
constexpr double kFireTolerance = 0.01;

}  // namespace

ZmTimeBase::ZmTimeBase(ZmManager* manager)
    : manager_(manager), timers_(new ZmTimerList()) {
    threadManager_ = manager ? manager->getThreadManager() : nullptr;
    if (!threadManager_) {
        threadManager_ = ZptThreadManager::getThreadManager();
    }
}

ZmTimeBase::~ZmTimeBase() {
    shutdownThread();
    lock();
    timers_->removeAll();
    unlock();
    delete timers_;
}

void ZmTimeBase::shutdownThread() {
    lock();
    ZptThread* thread = thread_;
    if (!thread) {
        unlock();
        return;
    }
    quitRequested_ = true;
    notifyAll();
    unlock();
    threadManager_->wait(thread, ZPT_WAIT_FOREVER);
    threadManager_->deleteThread(thread);
    lock();
    thread_ = nullptr;
    unlock();
}

ZmTime ZmTimeBase::getRefTime() {
    std::lock_guard<std::mutex> guard(baseMutex_);
    return refTimeAt(getTimeOfDay());
}

double ZmTimeBase::timeOfDayAt(const ZmTime& ref) {
    std::lock_guard<std::mutex> guard(baseMutex_);
    if (!(tempo_ > 0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return baseTimeOfDay_.getValue() + (ref - baseRefTime_).getValue() / tempo_;
}

ZmTime ZmTimeBase::refTimeAt(double timeOfDay) const {
    return ZmTime((timeOfDay - baseTimeOfDay_.getValue()) * tempo_ + baseRefTime_.getValue());
}

ZmResult ZmTimeBase::setTimer(ZmTimerCallback callback, const ZmTime& delay, uint32_t* id,
                              void* data) {
    lock();
    uint32_t newId = nextTimerId();
    ZmTimer* timer = new (std::nothrow) ZmTimer(callback, getRefTime() + delay, newId, data);
    if (!timer) {
        unlock();
        return ZM_OUT_OF_MEMORY;
    }
    if (id) {
        *id = newId;
    }
    timers_->insert(timer);
    if (!threadRunning_) {
        ZmLog::postDebug("ZmTimeBase:  need to start a new thread\n");
        startThread();
    } else {
        notifyAll();
    }
    unlock();
    return ZM_OK;
}

ZmResult ZmTimeBase::rescheduleTimer(uint32_t id, const ZmTime& delay) {
    lock();
    ZmTimer* timer = timers_->get(id);
    if (!timer || timer->cancelled) {
        unlock();
        return ZM_NO_SUCH_TIMER;
    }
    timers_->remove(id);
    timer->due = getRefTime() + delay;
    timers_->insert(timer);
    notifyAll();
    unlock();
    return ZM_OK;
}

ZmResult ZmTimeBase::killTimer(uint32_t id) {
    lock();
    ZmLog::postDebug("ZmTimeBase:  killTimer timer %u\n", id);
    ZmTimer* timer = timers_->get(id);
    if (!timer) {
        unlock();
        return ZM_NO_SUCH_TIMER;
    }
    if (timer != currentTimer_) {
        bool wasFirst = timers_->getFirst() == timer;
        removeTimer(timer);
        if (wasFirst) {
            // The earliest due time moved: the thread recomputes its wait.
            notifyAll();
        }
        unlock();
        return ZM_OK;
    }
    timer->cancelled = true;
    notifyAll();
    if (thread_ && threadManager_->isCurrentThread(thread_)) {
        // A callback killing its own timer: the timer thread removes it after the callback.
        unlock();
        return ZM_OK;
    }
    // Our own reference keeps the timer (and its gate) alive while we wait for the timer
    // thread to let go of it.
    timer->ref();
    unlock();
    ZmLog::postDebug("ZmTimeBase:  waiting until it's safe\n");
    timer->gate->wait(ZPT_WAIT_FOREVER);
    ZmLog::postDebug("ZmTimeBase:  it's safe\n");
    timer->unref();
    return ZM_OK;
}

ZmResult ZmTimeBase::setTempo(float tempo) {
    if (!std::isfinite(tempo)) {
        return ZM_FAIL;
    }
    if (tempo < 0) {
        return ZM_NEGATIVE_TEMPO;
    }
    lock();
    {
        std::lock_guard<std::mutex> guard(baseMutex_);
        double tod = getTimeOfDay();
        baseRefTime_ = refTimeAt(tod);
        double whole = std::floor(tod);
        baseTimeOfDay_ = ZmTime(static_cast<int64_t>(whole), static_cast<int64_t>((tod - whole) * 1e6));
        tempo_ = tempo;
    }
    notifyAll();
    unlock();
    return ZM_OK;
}

ZmResult ZmTimeBase::step(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return ZM_FAIL;
    }
    lock();
    {
        std::lock_guard<std::mutex> guard(baseMutex_);
        baseRefTime_ = baseRefTime_ + ZmTime(seconds);
    }
    notifyAll();
    unlock();
    return ZM_OK;
}

float ZmTimeBase::getTempo() {
    std::lock_guard<std::mutex> guard(baseMutex_);
    return tempo_;
}

void ZmTimeBase::run() {
    for (;;) {
        lock();
        if (quitRequested_) {
            leaveThread();
            return;
        }
        if (timers_->isEmpty()) {
            timerThreadWaiting(ZPT_WAIT_FOREVER);
            wait();
            if (quitRequested_) {
                leaveThread();
                return;
            }
            if (timers_->isEmpty()) {
                unlock();
                continue;
            }
        }
        ZmTimer* head = timers_->getFirst();
        currentTimer_ = head;
        head->gate->close();
        unlock();
        serviceTimer(head);
    }
}

void ZmTimeBase::leaveThread() {
    threadRunning_ = false;
    notifyAll();
    unlock();
}

double ZmTimeBase::getTimeOfDay() {
    return 0.0;
}

void ZmTimeBase::startThread() {
    ZptThread* thread = threadManager_->create(&ZmTimeBase::callRunLoop, this, 4, 1, 1);
    if (!thread) {
        return;
    }
    thread_ = thread;
    threadRunning_ = true;
    if (ZptFailed(threadManager_->start(thread))) {
        // Without a thread the timers wait; the next setTimer tries again.
        threadRunning_ = false;
        thread_ = nullptr;
        threadManager_->deleteThread(thread);
    }
}

void ZmTimeBase::serviceTimer(ZmTimer* timer) {
    // The lock is held from each check of the list to the wait that follows it: a timer set
    // or moved while run() let go of it (its notify found nobody waiting) is seen here,
    // and one set during the wait wakes it.
    lock();
    const ZmTime due = timer->due;
    bool slept = false;
    for (;;) {
        if (quitRequested_ || timer->cancelled) {
            currentTimer_ = nullptr;
            removeTimer(timer);
            unlock();
            return;
        }
        // An earlier timer arrived, or this one was moved: let run() pick the head again.
        if (timers_->getFirst()->due < due || timer->due != due) {
            currentTimer_ = nullptr;
            timer->gate->open();
            unlock();
            return;
        }
        if (slept && (due - getRefTime()).getValue() < kFireTolerance) {
            break;
        }
        // Computed in doubles and clamped: a long delay at a small tempo must still give a
        // long sleep, never a wrapped-around negative one that would make the thread spin.
        double waitMs = kMaxWaitMs;
        if (tempo_ >= kStoppedTempo && due != ZmTime::maxTime()) {
            waitMs = (due - getRefTime()).getValue() * 1000.0 / tempo_;
            waitMs = std::fmin(std::fmax(waitMs, 0.0), static_cast<double>(kMaxWaitMs));
        }
        if (waitMs <= 0.0) {
            break;
        }
        // Rounded up: a wait rounded down to 0 ms would spin until the time arrives,
        // forever under a clock that only moves when told to.
        auto ms = static_cast<uint32_t>(std::ceil(waitMs));
        timerThreadWaiting(ms);
        wait(ms);
        slept = true;
    }
    ZmTimerCallback callback = timer->callback;
    uint32_t id = timer->id;
    void* data = timer->data;
    unlock();

    if (callback) {
        callback(id, data);
    }

    lock();
    if (timer->cancelled) {
        removeTimer(timer);
    } else if (timer->due == due) {
        // Fired timers stay registered, dormant at the end, until rescheduled or killed.
        timers_->remove(timer->id);
        timer->due = ZmTime::maxTime();
        timers_->append(timer);
    }
    currentTimer_ = nullptr;
    unlock();
}

bool ZmTimeBase::hasPendingTimer() const {
    return !timers_->isEmpty() && timers_->getFirst()->due != ZmTime::maxTime();
}

void ZmTimeBase::removeTimer(ZmTimer* timer) {
    timers_->remove(timer->id);
    if (timer->cancelled) {
        timer->gate->open();
    }
    ZmLog::postDebug("ZmTimeBase:  timer %u removed and unref'd, refcount = %u\n", timer->id,
                     timer->getRefCount() - 1);
    timer->unref();
}

void ZmTimeBase::timerThreadWaiting(uint32_t) {}

void ZmTimeBase::lock() {
    lock_.lock();
}

void ZmTimeBase::unlock() {
    lock_.unlock();
}

void ZmTimeBase::wait() {
    lock_.wait(ZPT_WAIT_FOREVER);
}

void ZmTimeBase::wait(uint32_t ms) {
    lock_.wait(ms);
}

void ZmTimeBase::notifyAll() {
    lock_.notifyAll();
}

uint32_t ZmTimeBase::callRunLoop(void* timeBase) {
    static_cast<ZmTimeBase*>(timeBase)->run();
    return 0;
}

uint32_t ZmTimeBase::nextTimerId() {
    // After a wrap of the counter, skip ids still in use and the two reserved values.
    do {
        ++timerIdCounter_;
    } while (timerIdCounter_ == 0 || timerIdCounter_ == ZmTimer::kNoId ||
             timers_->get(timerIdCounter_));
    return timerIdCounter_;
}
