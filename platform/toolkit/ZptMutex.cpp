#include "ZptMutex.h"

#include "ZptDiagnostics.h"

void ZptMutex::lock() {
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

bool ZptMutex::tryLock() {
    ZptThreadId me = ZptThread::currentId();
    std::lock_guard<std::mutex> lock(m_);
    if (owner_ != 0 && owner_ != me) return false;
    owner_ = me;
    ++depth_;
    return true;
}

void ZptMutex::unlock() {
    ZptThreadId me = ZptThread::currentId();
    std::lock_guard<std::mutex> lock(m_);
    if (owner_ != me) {
        ZptReportError("mutex unlocked by a thread that does not hold it");
        return;
    }
    if (--depth_ == 0) {
        owner_ = 0;
        freed_.notify_one();
    }
}

bool ZptMutex::isHeldByCurrentThread() const {
    ZptThreadId me = ZptThread::currentId();
    std::lock_guard<std::mutex> lock(m_);
    return owner_ == me;
}
