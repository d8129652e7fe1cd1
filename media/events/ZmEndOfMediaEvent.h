#pragma once
// The media ran out.
#include "ZmEvent.h"
#include "ZmTime.h"

class ZmEndOfMediaEvent : public ZmEvent {
public:
    ZmEndOfMediaEvent() : ZmEvent(nullptr, ZM_END_OF_MEDIA_EVENT) {}
    ZmEndOfMediaEvent(ZmNode* source, ZmTime mediaTime)
        : ZmEvent(source, ZM_END_OF_MEDIA_EVENT), mediaTime(mediaTime) {}

    // The media time at which the media ran out.
    ZmTime mediaTime;

protected:
    ~ZmEndOfMediaEvent() override = default;
};
