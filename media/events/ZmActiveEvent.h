/*
 * Tags a reference-counted event as ZM_ACTIVE_EVENT; beyond that it carries only its source.
 */
#pragma once
// Output really began.
#include "ZmEvent.h"

class ZmActiveEvent : public ZmEvent {
public:
    explicit ZmActiveEvent(ZmNode* source = nullptr) : ZmEvent(source, ZM_ACTIVE_EVENT) {}

protected:
    ~ZmActiveEvent() override = default;
};
