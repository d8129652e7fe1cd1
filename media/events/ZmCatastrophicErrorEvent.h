#pragma once
// An unrecoverable failure; result is the media core result code that describes it.
#include "ZmEvent.h"
#include "ZmResult.h"

class ZmCatastrophicErrorEvent : public ZmEvent {
public:
    ZmCatastrophicErrorEvent() : ZmEvent(nullptr, ZM_CATASTROPHIC_ERROR_EVENT) {}
    ZmCatastrophicErrorEvent(ZmNode* source, ZmResult result)
        : ZmEvent(source, ZM_CATASTROPHIC_ERROR_EVENT), result(result) {}

    ZmResult getResult() const { return result; }

    ZmResult result = 0;
    // The player's thread warned why already: the event needs no words of its own.
    bool told = false;

protected:
    ~ZmCatastrophicErrorEvent() override = default;
};
