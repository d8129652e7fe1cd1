#pragma once
// A thread-safe first-in-first-out queue of untyped messages. It does not own them: the
// sender decides what a message is, and whoever destroys a queue that may still hold
// messages drains it with the right release first (the destructor frees only its cells).
//
// Any number of threads may send, push, peek and count; one thread at a time receives.
// Lock order: the queue's mutex, then its wait object and the attached waiter's lock.
#include <atomic>
#include <cstdint>

#include "ZmMsgList.h"
#include "ZmRefCount.h"
#include "ZmResult.h"
#include "ZmTime.h"
#include "ZptWaitNotify.h"

class ZptMutex;
class ZmQueueWaiter;

// Told of every message a queue is sent, for owners that are not waiting on a thread of
// their own. Called under the queue's locks: it must only hand the news on.
class ZmQueueWake {
public:
    virtual void messageQueued() = 0;

protected:
    ~ZmQueueWake() = default;
};

class ZmQueue : public ZmRefCount {
public:
    ZmQueue();
    ZmQueue(const ZmQueue&) = delete;
    ZmQueue& operator=(const ZmQueue&) = delete;

    // Appends and wakes one receiver and the waiter. A message that cannot be stored (no
    // memory for its cell) is dropped.
    void send(void* message);
    // Like send, but the message becomes the next one received.
    void push(void* message);
    // The head message, or null when the queue is empty and wait is false, or when a wait of
    // timeout passed without a message. ZmTime::maxTime() waits without limit; a negative or
    // zero time-out does not wait.
    void* receive(char wait, const ZmTime& timeout);
    // The head message left in place, or null.
    void* peek();
    // Non-zero when a message is queued. Reads without locking: only a hint.
    char poll();
    // Counted under the mutex; a count beyond what a short holds gives its largest value.
    int16_t length();

    // Told of every message sent or pushed from now on (null: nobody). Once this returns the
    // one before is not called any more.
    void setWake(ZmQueueWake* wake);

    // For callers that inspect or edit the queue from outside; re-entrant, so the holder may
    // still send and receive.
    void lock();
    void unlock();

    // Unlinks every queued message for which select(message) is true, in queue order, and
    // hands each to take(message). Neither may call back into this queue's receive.
    template <typename Select, typename Take>
    int withdraw(Select select, Take take);

    // The milliseconds a receive with this time-out waits for; ZPT_WAIT_FOREVER for maxTime.
    static uint32_t waitMsFor(const ZmTime& timeout);

protected:
    ~ZmQueue() override;

    // 1, or 1153 when the queue already has a waiter (nothing changes then).
    ZmResult addWaiter(ZptWaitNotify* waiter);
    // 1, or 519 when waiter is not this queue's waiter (nothing changes then).
    ZmResult removeWaiter(ZptWaitNotify* waiter);
    // Frees every cell and leaves the queue empty; the messages are the owner's to release.
    void deleteList();

private:
    friend class ZmQueueWaiter;

    // Unlinks and frees the head cell; the caller holds the mutex and the wait object.
    void* takeHead();

    std::atomic<ZmMsgList*> head_{nullptr};
    ZmMsgList* tail_ = nullptr;
    ZptMutex* mutex_;
    ZptWaitNotify wait_;
    ZptWaitNotify* waiter_ = nullptr;
    ZmQueueWake* wake_ = nullptr;
    int32_t count_ = 0;
};

template <typename Select, typename Take>
int ZmQueue::withdraw(Select select, Take take) {
    lock();
    wait_.lock();
    int taken = 0;
    ZmMsgList* previous = nullptr;
    ZmMsgList* cell = head_.load(std::memory_order_relaxed);
    while (cell) {
        ZmMsgList* next = cell->next;
        if (select(cell->message)) {
            if (previous) {
                previous->next = next;
            } else {
                head_.store(next, std::memory_order_release);
            }
            if (tail_ == cell) {
                tail_ = previous;
            }
            --count_;
            ++taken;
            void* message = cell->message;
            delete cell;
            take(message);
        } else {
            previous = cell;
        }
        cell = next;
    }
    wait_.unlock();
    unlock();
    return taken;
}
