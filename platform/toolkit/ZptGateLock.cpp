/*
 * One mutex guards the flag, the count of openings and the count of waiters; open changes them
 * under the lock and then wakes everyone.
 */
#include "ZptGateLock.h"

#include "ZptTimedWait.h"

void ZptGateLock::open() {
    {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        ++openings_;
    }
    cv_.notify_all();
}

void ZptGateLock::close() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = false;
}

bool ZptGateLock::isOpen() const {
    std::lock_guard<std::mutex> lock(m_);
    return open_;
}

ZptResult ZptGateLock::wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_);
    if (open_) return ZPT_OK;
    // An opening seen by its count still lets this waiter through if the gate closed again.
    uint64_t seen = openings_;
    ++waiters_;
    // If the count was 4 and the gate opens and closes before this thread wakes, it finds 5 and
    // passes.
    bool passed = ZptTimedWait(cv_, lock, ms, [&] { return open_ || openings_ != seen; });
    --waiters_;
    return passed ? ZPT_OK : ZPT_TIMEOUT;
}

uint32_t ZptGateLock::getWaiterCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return waiters_;
}
