/*
 * Carries the old and new duration together, so a receiver can compare them without asking the
 * source.
 */
#pragma once
// The duration became known or changed.
#include "ZmEvent.h"
#include "ZmTime.h"

class ZmDurationChangedEvent : public ZmEvent {
public:
    ZmDurationChangedEvent() : ZmEvent(nullptr, ZM_DURATION_CHANGED_EVENT) {}
    ZmDurationChangedEvent(ZmNode* source, ZmTime oldDuration, ZmTime newDuration)
        : ZmEvent(source, ZM_DURATION_CHANGED_EVENT),
          oldDuration(oldDuration),
          newDuration(newDuration) {}

    ZmTime oldDuration;
    ZmTime newDuration;

protected:
    // Protected, so outside code drops its reference instead of deleting the event.
    ~ZmDurationChangedEvent() override = default;
};
