/*
 * Links untyped messages into a singly linked list that send extends at the tail, push at the
 * head, and receive empties from the head. Changes to the list hold the mutex and then the wait
 * object, so a reader needs just one of the two for a steady view, while poll reads the atomic
 * head with neither. A receiver sleeps on the wait object alone, lets it go, then takes both locks
 * in order and checks again. Before unlocking, send and push also notify an attached waiter and
 * wake object.
 */
#include "ZmQueue.h"

#include <new>

#include "ZmLog.h"
#include "ZptMutex.h"

namespace {

// The toolkit's longest finite wait: one millisecond short of "no limit".
constexpr uint32_t kLongestFiniteWaitMs = ZPT_WAIT_FOREVER - 1;

}  // namespace

ZmQueue::ZmQueue() : mutex_(ZptMutex::create()) {}

ZmQueue::~ZmQueue() {
    // deleteList locks the mutex, so it has to run before the mutex is deleted.
    deleteList();
    delete mutex_;
}

void ZmQueue::send(void* message) {
    mutex_->lock();
    ZmMsgList* cell = new (std::nothrow) ZmMsgList(message);
    if (!cell) {
        ZmLog::postDebug("ZmQueue::send: out of memory");
        mutex_->unlock();
        return;
    }
    // A receiver holds this lock from its empty check until it sleeps, so the notify cannot fall
    // between the two.
    wait_.lock();
    if (tail_) {
        tail_->next = cell;
    } else {
        head_.store(cell, std::memory_order_release);
    }
    tail_ = cell;
    ++count_;
    wait_.notify();
    if (waiter_) {
        waiter_->lock();
        waiter_->notify();
        waiter_->unlock();
    }
    if (wake_) {
        wake_->messageQueued();
    }
    wait_.unlock();
    mutex_->unlock();
}

void ZmQueue::push(void* message) {
    mutex_->lock();
    ZmMsgList* cell = new (std::nothrow) ZmMsgList(message, nullptr);
    if (!cell) {
        ZmLog::postDebug("ZmQueue::push: out of memory");
        mutex_->unlock();
        return;
    }
    wait_.lock();
    cell->next = head_.load(std::memory_order_relaxed);
    head_.store(cell, std::memory_order_release);
    // In an empty queue the pushed cell is also the last: push A, send B, push C is received as C,
    // A, B.
    if (!tail_) {
        tail_ = cell;
    }
    ++count_;
    wait_.notify();
    if (waiter_) {
        waiter_->lock();
        waiter_->notify();
        waiter_->unlock();
    }
    if (wake_) {
        wake_->messageQueued();
    }
    wait_.unlock();
    mutex_->unlock();
}

void ZmQueue::setWake(ZmQueueWake* wake) {
    mutex_->lock();
    wake_ = wake;
    mutex_->unlock();
}

uint32_t ZmQueue::waitMsFor(const ZmTime& timeout) {
    if (timeout == ZmTime::maxTime()) {
        return ZPT_WAIT_FOREVER;
    }
    ZmTime t = timeout.normalized();
    if (t.sec() < 0) {
        return 0;
    }
    // Seconds are bounded by ZmTime::kMaxSec, so this cannot overflow 64 bits.
    int64_t ms = t.sec() * 1000 + t.usec() / 1000;
    // Whole milliseconds, rounded down: 2 s and 500999 us give 2500, while 999 us give 0. The cap
    // keeps a huge finite time-out from turning into ZPT_WAIT_FOREVER.
    return ms > kLongestFiniteWaitMs ? kLongestFiniteWaitMs : static_cast<uint32_t>(ms);
}

void* ZmQueue::receive(char wait, const ZmTime& timeout) {
    const uint32_t ms = waitMsFor(timeout);
    for (;;) {
        wait_.lock();
        while (!head_.load(std::memory_order_acquire)) {
            if (!wait) {
                wait_.unlock();
                return nullptr;
            }
            // Each single wait is limited, not the whole call: a wake that finds the queue
            // still empty starts a full wait again.
            ZptResult woke = wait_.wait(ms);
            // Checked before the time-out result, so a message that came just as the wait ran out
            // is still delivered.
            if (head_.load(std::memory_order_acquire)) {
                break;
            }
            if (woke == ZPT_TIMEOUT) {
                ZmLog::postDebug("ZmQueue: receive timed out\n");
                wait_.unlock();
                return nullptr;
            }
            ZmLog::postDebug("ZmQueue: receive waiting again, ZptResult = %i\n",
                             static_cast<int>(woke));
        }
        wait_.unlock();
        // The mutex comes first in the lock order, so the wait object is let go and taken
        // again behind it; a message withdrawn meanwhile sends us back to waiting.
        mutex_->lock();
        wait_.lock();
        void* message = nullptr;
        // Kept apart from message, since a queued null pointer would otherwise look like an empty
        // queue and restart the wait.
        bool taken = head_.load(std::memory_order_relaxed) != nullptr;
        if (taken) {
            message = takeHead();
        }
        wait_.unlock();
        mutex_->unlock();
        if (taken) {
            return message;
        }
    }
}

void* ZmQueue::takeHead() {
    ZmMsgList* cell = head_.load(std::memory_order_relaxed);
    ZmMsgList* next = cell->next;
    head_.store(next, std::memory_order_release);
    // Without this the next send would link its cell onto the freed one.
    if (!next) {
        tail_ = nullptr;
    }
    --count_;
    void* message = cell->message;
    delete cell;
    return message;
}

void* ZmQueue::peek() {
    mutex_->lock();
    ZmMsgList* head = head_.load(std::memory_order_relaxed);
    void* message = head ? head->message : nullptr;
    mutex_->unlock();
    return message;
}

char ZmQueue::poll() {
    return head_.load(std::memory_order_acquire) != nullptr;
}

int16_t ZmQueue::length() {
    mutex_->lock();
    int32_t count = count_;
    mutex_->unlock();
    // A count of 40000 comes back as 32767 instead of wrapping to a negative length.
    return count > INT16_MAX ? INT16_MAX : static_cast<int16_t>(count);
}

void ZmQueue::lock() {
    mutex_->lock();
}

void ZmQueue::unlock() {
    mutex_->unlock();
}

ZmResult ZmQueue::addWaiter(ZptWaitNotify* waiter) {
    mutex_->lock();
    if (waiter_) {
        mutex_->unlock();
        return ZM_BUSY;
    }
    waiter_ = waiter;
    mutex_->unlock();
    return ZM_OK;
}

ZmResult ZmQueue::removeWaiter(ZptWaitNotify* waiter) {
    mutex_->lock();
    // A waiter that addWaiter turned away ends here, leaving the attached one in place.
    if (waiter_ != waiter) {
        mutex_->unlock();
        return ZM_NOT_QUEUE_WAITER;
    }
    waiter_ = nullptr;
    mutex_->unlock();
    return ZM_OK;
}

void ZmQueue::deleteList() {
    mutex_->lock();
    wait_.lock();
    ZmMsgList* cell = head_.exchange(nullptr, std::memory_order_acq_rel);
    while (cell) {
        ZmMsgList* next = cell->next;
        delete cell;
        cell = next;
    }
    tail_ = nullptr;
    count_ = 0;
    wait_.unlock();
    mutex_->unlock();
}
