#pragma once
// Owner and recursion depth of a re-entrant lock, kept under the lock's own std::mutex.
// Shared by ZptMutex and ZptWaitNotify; every call needs that mutex held by the caller.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ZptThread.h"

class ZptRecursiveOwner {
public:
    // Takes ownership for `me`, waiting until no other thread holds it.
    void acquire(std::unique_lock<std::mutex>& held, ZptThreadId me) {
        if (owner_ == me) {
            ++depth_;
            return;
        }
        freed_.wait(held, [&] { return owner_ == 0; });
        owner_ = me;
        depth_ = 1;
    }

    bool tryAcquire(ZptThreadId me) {
        if (owner_ != 0 && owner_ != me) return false;
        owner_ = me;
        ++depth_;
        return true;
    }

    // False when `me` is not the owner; nothing changes then.
    bool release(ZptThreadId me) {
        if (owner_ != me) return false;
        if (--depth_ == 0) {
            owner_ = 0;
            freed_.notify_one();
        }
        return true;
    }

    // Gives up every level at once and answers the depth to restore later.
    uint32_t releaseAll() {
        uint32_t depth = depth_;
        owner_ = 0;
        depth_ = 0;
        freed_.notify_one();
        return depth;
    }

    void restore(std::unique_lock<std::mutex>& held, ZptThreadId me, uint32_t depth) {
        freed_.wait(held, [&] { return owner_ == 0; });
        owner_ = me;
        depth_ = depth;
    }

    bool isOwner(ZptThreadId me) const { return owner_ == me; }

private:
    std::condition_variable freed_;
    ZptThreadId owner_ = 0;
    uint32_t depth_ = 0;
};
