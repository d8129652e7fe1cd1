#pragma once
// A queue registered as a node's event receiver: events arrive synchronously as the node
// posts them, and the test takes them in order, waiting with a deadline for one to come.
#include <vector>

#include "ZmEvent.h"

class ZmNode;
class ZmQueue;

class EventQueue {
public:
    explicit EventQueue(ZmNode* node);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // The next event (the caller releases it), waiting up to the hang limit; null then.
    ZmEvent* next();
    // The type of the next event, or 0 when none came by the hang limit.
    ZmEventType_s nextType();
    // The types of the events already queued, released.
    std::vector<ZmEventType_s> drain();
    // Stops listening.
    void detach();
    // The node was deleted while the queue listened: nothing is asked of it any more.
    void nodeGone() { node_ = nullptr; }

private:
    ZmNode* node_;
    ZmQueue* queue_;
};
