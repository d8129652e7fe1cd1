/*
 * Holds m_ only while owner_ is examined or changed, so a thread owns the lock through the
 * recorded owner and not by keeping m_ locked.
 */
#include "ZptMutex.h"

#include "ZptDiagnostics.h"

void ZptMutex::lock() {
    // Waiting for the owner releases m_ meanwhile, so the holder can get in to unlock.
    std::unique_lock<std::mutex> held(m_);
    owner_.acquire(held, ZptThread::currentId());
}

bool ZptMutex::tryLock() {
    std::lock_guard<std::mutex> held(m_);
    return owner_.tryAcquire(ZptThread::currentId());
}

void ZptMutex::unlock() {
    std::lock_guard<std::mutex> held(m_);
    if (!owner_.release(ZptThread::currentId())) ZptReportError("mutex unlocked by a thread that does not hold it");
}

bool ZptMutex::isHeldByCurrentThread() const {
    std::lock_guard<std::mutex> held(m_);
    return owner_.isOwner(ZptThread::currentId());
}
