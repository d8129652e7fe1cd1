/*
 * Carries only the event type and its source, which defaults to null.
 */
#pragma once
// The node shuts down.
#include "ZmEvent.h"

class ZmShutdownEvent : public ZmEvent {
public:
    explicit ZmShutdownEvent(ZmNode* source = nullptr) : ZmEvent(source, ZM_SHUTDOWN_EVENT) {}

protected:
    ~ZmShutdownEvent() override = default;
};
