#include "ZptWaitNotify.h"

#include <algorithm>

#include "ZptDiagnostics.h"
#include "ZptTimedWait.h"

ZptWaitNotify::~ZptWaitNotify() {
    std::lock_guard<std::mutex> lock(m_);
    if (!waiters_.empty()) ZptReportError("wait/notify monitor destroyed while threads wait on it");
}

void ZptWaitNotify::lock() {
    ZptThreadId me = ZptThread::currentId();
    std::unique_lock<std::mutex> lock(m_);
    if (owner_ == me) {
        ++depth_;
        return;
    }
    freed_.wait(lock, [&] { return owner_ == 0; });
    owner_ = me;
    depth_ = 1;
}

bool ZptWaitNotify::tryLock() {
    ZptThreadId me = ZptThread::currentId();
    std::lock_guard<std::mutex> lock(m_);
    if (owner_ != 0 && owner_ != me) return false;
    owner_ = me;
    ++depth_;
    return true;
}

void ZptWaitNotify::unlock() {
    ZptThreadId me = ZptThread::currentId();
    std::lock_guard<std::mutex> lock(m_);
    if (owner_ != me) {
        ZptReportError("wait/notify monitor unlocked by a thread that does not hold it");
        return;
    }
    if (--depth_ == 0) {
        owner_ = 0;
        freed_.notify_one();
    }
}

ZptResult ZptWaitNotify::wait(uint32_t ms) {
    ZptThreadId me = ZptThread::currentId();
    std::unique_lock<std::mutex> lock(m_);
    if (owner_ != me) {
        ZptReportError("wait on a wait/notify monitor the caller does not hold");
        return ZPT_BAD_CALL;
    }
    if (ms == 0) return ZPT_TIMEOUT;

    // Give up every level of the recursion, or a thread that locked twice would keep the
    // notifier out for ever.
    Waiter self;
    waiters_.push_back(&self);
    uint32_t depth = depth_;
    owner_ = 0;
    depth_ = 0;
    freed_.notify_one();

    bool woken = ZptTimedWait(woken_, lock, ms, [&] { return self.woken; });
    if (!woken) waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));

    freed_.wait(lock, [&] { return owner_ == 0; });
    owner_ = me;
    depth_ = depth;
    return woken ? ZPT_OK : ZPT_TIMEOUT;
}

void ZptWaitNotify::notify() {
    std::lock_guard<std::mutex> lock(m_);
    if (waiters_.empty()) return;
    waiters_.front()->woken = true;
    waiters_.pop_front();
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
    ZptThreadId me = ZptThread::currentId();
    std::lock_guard<std::mutex> lock(m_);
    return owner_ == me;
}

uint32_t ZptWaitNotify::getWaiterCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return static_cast<uint32_t>(waiters_.size());
}
