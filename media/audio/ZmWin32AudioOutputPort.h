#pragma once
// One numbered port of a DirectSound mixer, as a playable voice. Every operation passes on
// to the mixer with the port's number; destroying the object leaves the mixer's port open.
#include <cstdint>

#include "ZmAudioOutputPort.h"
#include "ZmTime.h"

class ZmWin32AudioPortConfig;
class ZmWin32Mixer;

class ZmWin32AudioOutputPort : public ZmAudioOutputPort {
public:
    ZmWin32AudioOutputPort() = default;
    explicit ZmWin32AudioOutputPort(ZmWin32Mixer* mixer) : mixer_(mixer) {}
    ~ZmWin32AudioOutputPort() override = default;

    ZmResult openPort(ZmWin32AudioPortConfig* config);
    // On success copy becomes a port of this one's group.
    ZmResult duplicatePort(ZmWin32AudioOutputPort* copy);

    ZmResult setSoundLocation(const float* xyz) override;
    const float* getLocation() const override;
    ZmResult setGain(float gain) override;
    ZmResult setPan(float pan) override;
    float getPan() const override;
    float getGain() const override;
    ZmResult setPriority(float priority) override;
    float getPriority() const override;
    ZmResult setSpatialize(char spatialize) override;
    char getSpatialize() const override;
    ZmResult grantChannel() override;
    ZmResult revokeChannel() override;

    ZmResult setTempo(float tempo);
    float getTempo() const;
    ZmResult writeFrames(char* data, int32_t byteOffset, int32_t frames);
    ZmResult writeResidentFrames(char* data, int32_t byteOffset, int32_t frames);
    ZmResult fillSilence(int32_t frames);
    ZmResult fillSilence(const ZmTime& duration);
    ZmResult playPort(char loop);
    // Stops and forgets looping.
    ZmResult stopPort();
    ZmResult discardFrames();
    int32_t getFillable() const;
    int32_t getFilled() const;
    // The mixer's getQueued for this port.
    int32_t getQueued() const;

    ZmWin32Mixer* getMixer() const { return mixer_; }
    int16_t getPortNumber() const { return number_; }
    void setPortNumber(int16_t number) { number_ = number; }

private:
    ZmWin32Mixer* mixer_ = nullptr;
    int16_t number_ = -1;
};
