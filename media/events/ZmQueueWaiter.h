#pragma once
// Sleeps on several queues at once: a player waits for its API requests and its downstream
// events together. Each watched queue is held with a reference and reports its messages to
// this waiter (a queue has at most one).
#include <vector>

#include "ZmResult.h"
#include "ZptWaitNotify.h"

class ZmQueue;

class ZmQueueWaiter : public ZptWaitNotify {
public:
    // The queues to watch, ended by a null pointer.
    explicit ZmQueueWaiter(ZmQueue* first, ...);
    ZmQueueWaiter(const ZmQueueWaiter&) = delete;
    ZmQueueWaiter& operator=(const ZmQueueWaiter&) = delete;
    ~ZmQueueWaiter();

    // 289 as soon as a watched queue holds a message; 291 when ms milliseconds passed
    // without one (ZPT_WAIT_FOREVER: no limit).
    ZmResult wait(uint32_t ms);
    // Stops watching queue and releases it; 1.
    ZmResult removeQueue(ZmQueue* queue);

private:
    bool anyQueued();

    // Changed and read under this waiter's lock; queues' own locks are never taken under it.
    std::vector<ZmQueue*> queues_;
};
