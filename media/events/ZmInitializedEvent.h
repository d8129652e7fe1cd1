#pragma once
// A player finished building its graph; result is what the build gave.
#include "ZmEvent.h"
#include "ZmResult.h"

class ZmInitializedEvent : public ZmEvent {
public:
    ZmInitializedEvent() : ZmEvent(nullptr, ZM_INITIALIZED_EVENT) {}
    ZmInitializedEvent(ZmNode* source, ZmResult result)
        : ZmEvent(source, ZM_INITIALIZED_EVENT), result(result) {}

    ZmResult result = 0;

protected:
    ~ZmInitializedEvent() override = default;
};
