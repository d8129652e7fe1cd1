/*
 * Passes its own type to the base class's protected constructor, which stores the media time; it
 * adds no field.
 */
#pragma once
// A stop was requested through the API.
#include "ZmStopEvent.h"

class ZmStopByRequestEvent : public ZmStopEvent {
public:
    ZmStopByRequestEvent() : ZmStopEvent(nullptr, ZM_STOP_BY_REQUEST_EVENT, ZmTime()) {}
    ZmStopByRequestEvent(ZmNode* source, ZmTime mediaTime)
        : ZmStopEvent(source, ZM_STOP_BY_REQUEST_EVENT, mediaTime) {}

protected:
    ~ZmStopByRequestEvent() override = default;
};
