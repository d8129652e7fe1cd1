#include "ZmQueueWaiter.h"

#include <algorithm>
#include <cstdarg>

#include "ZmQueue.h"

ZmQueueWaiter::ZmQueueWaiter(ZmQueue* first, ...) {
    va_list queues;
    va_start(queues, first);
    for (ZmQueue* queue = first; queue; queue = va_arg(queues, ZmQueue*)) {
        queue->ref();
        // A queue that already has a waiter keeps it; this one is then not woken by it.
        queue->addWaiter(this);
        lock();
        queues_.push_back(queue);
        unlock();
    }
    va_end(queues);
}

ZmQueueWaiter::~ZmQueueWaiter() {
    lock();
    std::vector<ZmQueue*> queues;
    queues.swap(queues_);
    unlock();
    for (ZmQueue* queue : queues) {
        queue->removeWaiter(this);
        queue->unref();
    }
}

bool ZmQueueWaiter::anyQueued() {
    return std::any_of(queues_.begin(), queues_.end(), [](ZmQueue* q) { return q->poll(); });
}

ZmResult ZmQueueWaiter::wait(uint32_t ms) {
    lock();
    // Senders notify while holding this lock, so a message arriving between a check and the
    // wait that follows it still wakes the wait.
    while (!anyQueued()) {
        if (ZptWaitNotify::wait(ms) == ZPT_TIMEOUT && !anyQueued()) {
            unlock();
            return ZM_QUEUE_WAIT_TIMEOUT;
        }
    }
    unlock();
    return ZM_QUEUE_HAS_MESSAGE;
}

ZmResult ZmQueueWaiter::removeQueue(ZmQueue* queue) {
    queue->removeWaiter(this);
    lock();
    auto firstRemoved = std::remove(queues_.begin(), queues_.end(), queue);
    auto entries = queues_.end() - firstRemoved;
    queues_.erase(firstRemoved, queues_.end());
    unlock();
    // One reference was taken per entry.
    for (; entries > 0; --entries) {
        queue->unref();
    }
    return ZM_OK;
}
