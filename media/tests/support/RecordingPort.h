/*
 * Keeps the gain it is given, starting at 1, and accepts the other settings without storing them:
 * the location stays at the origin, while pan, priority and spatialize read back as 0. Its setters
 * and channel calls answer ZM_OK, so callers never see them fail.
 */
#pragma once
// A sound port that only keeps what it is told.
#include "ZmAudioOutputPort.h"

class RecordingPort : public ZmAudioOutputPort {
public:
    ZmResult setSoundLocation(const float*) override { return ZM_OK; }
    const float* getLocation() const override { return location_; }
    ZmResult setGain(float gain) override {
        gain_ = gain;
        return ZM_OK;
    }
    ZmResult setPan(float) override { return ZM_OK; }
    float getPan() const override { return 0.0f; }
    float getGain() const override { return gain_; }
    ZmResult setPriority(float) override { return ZM_OK; }
    float getPriority() const override { return 0.0f; }
    ZmResult setSpatialize(char) override { return ZM_OK; }
    char getSpatialize() const override { return 0; }
    ZmResult grantChannel() override { return ZM_OK; }
    ZmResult revokeChannel() override { return ZM_OK; }

private:
    float location_[3] = {0, 0, 0};
    float gain_ = 1.0f;
};
