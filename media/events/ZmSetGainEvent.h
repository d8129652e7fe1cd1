/*
 * Carries a gain value from a node; built without arguments it has no source and a gain of 0.
 */
#pragma once
// A gain change, linear 0 to 1.
#include "ZmEvent.h"

class ZmSetGainEvent : public ZmEvent {
public:
    ZmSetGainEvent() : ZmEvent(nullptr, ZM_SET_GAIN_EVENT) {}
    ZmSetGainEvent(ZmNode* source, float gain) : ZmEvent(source, ZM_SET_GAIN_EVENT), gain(gain) {}

    float getGain() const { return gain; }

    float gain = 0.0f;

protected:
    ~ZmSetGainEvent() override = default;
};
