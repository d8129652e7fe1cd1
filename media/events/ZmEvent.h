#pragma once
// What a media graph node reports, shared by reference count between every receiver. The
// creator holds the first reference and hands it on with ZmNode::postEvent, which consumes it.
// Receivers read the fields of the event classes directly after testing getEventType().
#include <cstdint>

#include "ZmRefCount.h"

class ZmNode;

using ZmEventType_s = int32_t;

enum : ZmEventType_s {
    ZM_END_OF_MEDIA_EVENT = 1,
    ZM_DURATION_CHANGED_EVENT = 2,
    ZM_PREFETCH_COMPLETE_EVENT = 3,
    ZM_START_EVENT = 4,
    ZM_ACTIVE_EVENT = 5,
    ZM_STOP_EVENT = 6,
    ZM_STOP_AT_TIME_EVENT = 7,
    ZM_STOP_BY_REQUEST_EVENT = 8,
    ZM_INITIALIZED_EVENT = 9,
    ZM_SHUTDOWN_EVENT = 10,
    ZM_SET_GAIN_EVENT = 11,
    ZM_CATASTROPHIC_ERROR_EVENT = -100,
};

class ZmEvent : public ZmRefCount {
public:
    ZmEvent() = default;
    ZmEvent(ZmNode* source, ZmEventType_s type) : source(source), type(type) {}
    // A copy is a new event with a single reference of its own.
    ZmEvent(const ZmEvent&) = default;
    ZmEvent& operator=(const ZmEvent&) = default;

    ZmNode* getSource() const { return source; }
    ZmEventType_s getEventType() const { return type; }

    // Not referenced: a receiver must not use it once the node is gone.
    ZmNode* source = nullptr;
    ZmEventType_s type = 0;

protected:
    ~ZmEvent() override;
};
