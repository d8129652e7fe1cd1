#pragma once
// A stop happened. The two kinds of stop derive from it and keep its field.
#include "ZmEvent.h"
#include "ZmTime.h"

class ZmStopEvent : public ZmEvent {
public:
    ZmStopEvent() : ZmEvent(nullptr, ZM_STOP_EVENT) {}
    ZmStopEvent(ZmNode* source, ZmTime mediaTime)
        : ZmEvent(source, ZM_STOP_EVENT), mediaTime(mediaTime) {}

    // The media time when stopped.
    ZmTime mediaTime;

protected:
    ZmStopEvent(ZmNode* source, ZmEventType_s type, ZmTime mediaTime)
        : ZmEvent(source, type), mediaTime(mediaTime) {}
    ~ZmStopEvent() override = default;
};
