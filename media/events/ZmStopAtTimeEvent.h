#pragma once
// The stop time was reached.
#include "ZmStopEvent.h"

class ZmStopAtTimeEvent : public ZmStopEvent {
public:
    ZmStopAtTimeEvent() : ZmStopEvent(nullptr, ZM_STOP_AT_TIME_EVENT, ZmTime()) {}
    ZmStopAtTimeEvent(ZmNode* source, ZmTime mediaTime, ZmTime stopTime)
        : ZmStopEvent(source, ZM_STOP_AT_TIME_EVENT, mediaTime), stopTime(stopTime) {}

    // The reference time the stop was set for.
    ZmTime stopTime;

protected:
    ~ZmStopAtTimeEvent() override = default;
};
