/*
 * Registers a queue as a node's listener and takes events from it, either waiting for one or
 * emptying what is there. next() passes its reference to the caller; the other readers release
 * theirs.
 */
#include "EventQueue.h"

#include "HangLimit.h"
#include "ZmNode.h"
#include "ZmQueue.h"

EventQueue::EventQueue(ZmNode* node) : node_(node), queue_(new ZmQueue()) {
    node_->setEventListener(queue_);
}

// Listening ends first, so the node posts nothing more into the queue while it is drained and
// released.
EventQueue::~EventQueue() {
    detach();
    drain();
    queue_->unref();
}

void EventQueue::detach() {
    // The node is null after detach() or nodeGone(), so a second call, such as the destructor's,
    // does nothing.
    if (node_) {
        node_->removeEventListener(queue_);
        node_ = nullptr;
    }
}

ZmEvent* EventQueue::next() {
    return static_cast<ZmEvent*>(queue_->receive(1, ZmTime(double(kHangLimit.count()))));
}

ZmEventType_s EventQueue::nextType() {
    ZmEvent* event = next();
    if (!event) {
        return 0;
    }
    // Read before unref(), which may delete the event.
    ZmEventType_s type = event->getEventType();
    event->unref();
    return type;
}

std::vector<ZmEventType_s> EventQueue::drain() {
    std::vector<ZmEventType_s> types;
    while (auto* event = static_cast<ZmEvent*>(queue_->receive(0, ZmTime()))) {
        types.push_back(event->getEventType());
        event->unref();
    }
    return types;
}
