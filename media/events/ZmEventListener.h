#pragma once
// Receives a node's events on the node's poster thread, one at a time. The event is valid for
// the call; a listener that keeps it takes a reference.
class ZmEvent;

class ZmEventListener {
public:
    virtual ~ZmEventListener();
    virtual void handleEvent(ZmEvent* event) = 0;
};
