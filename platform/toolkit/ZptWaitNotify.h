#pragma once
// A re-entrant monitor held by value inside its owner. wait releases every level of the
// holder's recursion and restores it before returning, so an owner that locked twice can
// still be woken by another thread that locks and notifies.
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "ZptResult.h"
#include "ZptRecursiveOwner.h"
#include "ZptThread.h"

class ZptWaitNotify {
public:
    ZptWaitNotify() = default;
    ~ZptWaitNotify();
    // Owners copied field by field get a fresh monitor; assignment copies nothing.
    ZptWaitNotify(const ZptWaitNotify&) : ZptWaitNotify() {}
    ZptWaitNotify& operator=(const ZptWaitNotify&) { return *this; }

    void lock();
    bool tryLock();
    void unlock();  // by a thread that does not hold it: reported and ignored

    // Caller holds the monitor. Answers ZPT_OK when notified, ZPT_TIMEOUT when ms ran out
    // (0: at once, without releasing; ZPT_WAIT_FOREVER: no limit), ZPT_BAD_CALL (reported)
    // when the caller does not hold the monitor.
    ZptResult wait(uint32_t ms);
    // Wake one waiter / every waiter. Callers normally hold the monitor; it is not required.
    void notify();
    void notifyAll();

    bool isHeldByCurrentThread() const;
    // Threads waiting for a notify right now (diagnostics and tests).
    uint32_t getWaiterCount() const;

    // Also usable with std::lock_guard.
    bool try_lock() { return tryLock(); }

private:
    struct Waiter {
        bool woken = false;
    };
    mutable std::mutex m_;
    std::condition_variable woken_;  // a waiter was notified
    ZptRecursiveOwner owner_;
    std::list<Waiter*> waiters_;
};
