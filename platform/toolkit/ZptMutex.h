#pragma once
// A recursive mutex: the holder may lock again and must unlock as often. Usable by value or
// through create(); works with std::lock_guard and std::unique_lock.
#include <mutex>

#include "ZptRecursiveOwner.h"

class ZptMutex {
public:
    static ZptMutex* create() { return new ZptMutex(); }

    ZptMutex() = default;
    ZptMutex(const ZptMutex&) = delete;
    ZptMutex& operator=(const ZptMutex&) = delete;

    void lock();
    bool tryLock();
    bool try_lock() { return tryLock(); }
    // Unlocking a mutex the caller does not hold is reported and ignored.
    void unlock();

    bool isHeldByCurrentThread() const;

private:
    mutable std::mutex m_;
    ZptRecursiveOwner owner_;
};
