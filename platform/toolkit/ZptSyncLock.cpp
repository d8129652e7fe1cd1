/*
 * A flag guarded by a mutex carries the signal, so one raised before the wait is kept, and the
 * wait that sees it clears it.
 */
#include "ZptSyncLock.h"

#include "ZptTimedWait.h"

void ZptSyncLock::signal() {
    {
        std::lock_guard<std::mutex> lock(m_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void ZptSyncLock::reset() {
    std::lock_guard<std::mutex> lock(m_);
    signalled_ = false;
}

ZptResult ZptSyncLock::wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_);
    if (!ZptTimedWait(cv_, lock, ms, [&] { return signalled_; })) return ZPT_TIMEOUT;
    signalled_ = false;
    return ZPT_OK;
}
