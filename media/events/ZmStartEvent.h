#pragma once
// A start was accepted.
#include "ZmEvent.h"
#include "ZmTime.h"

class ZmStartEvent : public ZmEvent {
public:
    ZmStartEvent() : ZmEvent(nullptr, ZM_START_EVENT) {}
    ZmStartEvent(ZmNode* source, ZmTime mediaTime, ZmTime startTime)
        : ZmEvent(source, ZM_START_EVENT), mediaTime(mediaTime), startTime(startTime) {}

    // The media time when started and the reference time of the start.
    ZmTime mediaTime;
    ZmTime startTime;

protected:
    ~ZmStartEvent() override = default;
};
