/*
 * Tags an event as ZM_PREFETCH_COMPLETE_EVENT; the type and an optional source are all it reports.
 */
#pragma once
// A prefetch finished.
#include "ZmEvent.h"

class ZmPrefetchCompleteEvent : public ZmEvent {
public:
    explicit ZmPrefetchCompleteEvent(ZmNode* source = nullptr)
        : ZmEvent(source, ZM_PREFETCH_COMPLETE_EVENT) {}

protected:
    ~ZmPrefetchCompleteEvent() override = default;
};
