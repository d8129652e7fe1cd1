#pragma once
// One playable sound voice: gain, pan, priority, position and spatialisation, on a channel
// that channel allocation grants and revokes. The mixer's ports and the MIDI player
// implement it; Sound nodes drive it.
#include "ZmResult.h"

enum ZmAudioChannelType_s : int32_t {
    RAW = 0,
    MIDI = 1,
};

class ZmAudioOutputPort {
public:
    virtual ~ZmAudioOutputPort();

    virtual ZmResult setSoundLocation(const float* xyz) = 0;
    virtual const float* getLocation() const = 0;
    virtual ZmResult setGain(float gain) = 0;
    virtual ZmResult setPan(float pan) = 0;
    virtual float getPan() const = 0;
    virtual float getGain() const = 0;
    virtual ZmResult setPriority(float priority) = 0;
    virtual float getPriority() const = 0;
    virtual ZmResult setSpatialize(char spatialize) = 0;
    virtual char getSpatialize() const = 0;
    virtual char hasChannel() const { return hasChannel_; }
    virtual ZmAudioChannelType_s getChannelType() const { return channelType_; }
    virtual ZmResult grantChannel() = 0;
    virtual ZmResult revokeChannel() = 0;

protected:
    char hasChannel_ = 0;
    ZmAudioChannelType_s channelType_ = RAW;
};
