/*
 * A monitor made of a mutex, an owner record and a queue of waiters. The mutex guards the other
 * two, while owner_ carries the hold from lock to unlock. wait queues an entry, gives up ownership
 * and sleeps until a notify marks that entry, then takes ownership back at the old depth.
 */
#include "ZptWaitNotify.h"

#include <algorithm>

#include "ZptDiagnostics.h"
#include "ZptTimedWait.h"

ZptWaitNotify::~ZptWaitNotify() {
    std::lock_guard<std::mutex> lock(m_);
    if (!waiters_.empty()) ZptReportError("wait/notify monitor destroyed while threads wait on it");
}

void ZptWaitNotify::lock() {
    std::unique_lock<std::mutex> held(m_);
    owner_.acquire(held, ZptThread::currentId());
}

bool ZptWaitNotify::tryLock() {
    std::lock_guard<std::mutex> held(m_);
    return owner_.tryAcquire(ZptThread::currentId());
}

void ZptWaitNotify::unlock() {
    std::lock_guard<std::mutex> held(m_);
    if (!owner_.release(ZptThread::currentId()))
        ZptReportError("wait/notify monitor unlocked by a thread that does not hold it");
}

ZptResult ZptWaitNotify::wait(uint32_t ms) {
    ZptThreadId me = ZptThread::currentId();
    std::unique_lock<std::mutex> lock(m_);
    if (!owner_.isOwner(me)) {
        ZptReportError("wait on a wait/notify monitor the caller does not hold");
        return ZPT_BAD_CALL;
    }
    if (ms == 0) return ZPT_TIMEOUT;

    // Give up every level of the recursion, or a thread that locked twice would keep the
    // notifier out for ever.
    Waiter self;
    // m_ stays held from here until the sleep releases it, so no notify can slip in between and be
    // lost.
    waiters_.push_back(&self);
    uint32_t depth = owner_.releaseAll();

    bool woken = ZptTimedWait(woken_, lock, ms, [&] { return self.woken; });
    // Notifiers unlink the entries they mark, so only a timed-out one is still queued. It must go
    // before this frame ends, because the list holds its address.
    if (!woken) waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));

    owner_.restore(lock, me, depth);
    return woken ? ZPT_OK : ZPT_TIMEOUT;
}

void ZptWaitNotify::notify() {
    std::lock_guard<std::mutex> lock(m_);
    if (waiters_.empty()) return;
    // The longest waiter goes first.
    waiters_.front()->woken = true;
    waiters_.pop_front();
    // All waiters share woken_, so notify_one might rouse a thread whose own flag is unset and
    // leave the chosen one asleep.
    woken_.notify_all();
}

void ZptWaitNotify::notifyAll() {
    std::lock_guard<std::mutex> lock(m_);
    if (waiters_.empty()) return;
    for (Waiter* w : waiters_) w->woken = true;
    waiters_.clear();
    woken_.notify_all();
}

bool ZptWaitNotify::isHeldByCurrentThread() const {
    std::lock_guard<std::mutex> held(m_);
    return owner_.isOwner(ZptThread::currentId());
}

uint32_t ZptWaitNotify::getWaiterCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return static_cast<uint32_t>(waiters_.size());
}
