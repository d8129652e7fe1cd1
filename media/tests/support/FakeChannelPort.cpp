/*
 * Keeps the priority and gain it is given, and records channel grants and revokes without touching
 * a sound device.
 */
#include "FakeChannelPort.h"

FakeChannelPort::FakeChannelPort(ZmAudioChannelType_s type, float priority, float gain)
    : priority_(priority), gain_(gain) {
    channelType_ = type;
}

ZmResult FakeChannelPort::setGain(float gain) {
    gain_ = gain;
    return ZM_OK;
}

ZmResult FakeChannelPort::setPriority(float priority) {
    priority_ = priority;
    return ZM_OK;
}

ZmResult FakeChannelPort::grantChannel() {
    // Counted on every call, so a repeated grant shows in the count though hasChannel_ stays 1.
    ++grants;
    hasChannel_ = 1;
    return ZM_OK;
}

ZmResult FakeChannelPort::revokeChannel() {
    ++revokes;
    hasChannel_ = 0;
    return ZM_OK;
}
