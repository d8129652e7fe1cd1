#pragma once
// A sound port for channel allocation: the test sets its type, priority and gain, and it
// counts the grants and revokes it is told of.
#include "ZmAudioOutputPort.h"

class FakeChannelPort : public ZmAudioOutputPort {
public:
    explicit FakeChannelPort(ZmAudioChannelType_s type = RAW, float priority = 0.3f,
                             float gain = 1.0f);

    ZmResult setSoundLocation(const float*) override { return ZM_OK; }
    const float* getLocation() const override { return location_; }
    ZmResult setGain(float gain) override;
    ZmResult setPan(float) override { return ZM_OK; }
    float getPan() const override { return 0.0f; }
    float getGain() const override { return gain_; }
    ZmResult setPriority(float priority) override;
    float getPriority() const override { return priority_; }
    ZmResult setSpatialize(char) override { return ZM_OK; }
    char getSpatialize() const override { return 0; }
    ZmResult grantChannel() override;
    ZmResult revokeChannel() override;

    int grants = 0;
    int revokes = 0;

private:
    float location_[3] = {0, 0, 0};
    float priority_;
    float gain_;
};
