#pragma once
// A DirectSound mixer on a chosen DirectX level and DirectShow answer, with its device
// objects and protected operations open to tests.
#include "ZmWin32Mixer.h"

class TestMixer : public ZmWin32Mixer {
public:
    explicit TestMixer(ZmTimeSource* source = nullptr, unsigned long dxVersion = 0x501, unsigned long directShow = 1)
        : ZmWin32Mixer(source), dxVersion_(dxVersion), directShow_(directShow) {}

    using ZmWin32Mixer::adjustPrimaryBuffer;
    using ZmWin32Mixer::portMutex;
    using ZmWin32Mixer::setDSSpeakerConfig;

    IDirectSound* sound() const { return directSound_; }
    IDirectSoundBuffer* primary() const { return primary_; }
    IDirectSound3DListener* listener() const { return listener_; }
    const WAVEFORMATEX& primaryFormat() const { return *primaryFormat_; }
    // Puts record into slot number, as opening a port does.
    void placePort(int16_t number, ZmWin32AudioPortData* record) {
        portMutex(number);
        ports_[number] = record;
    }
    ZmWin32AudioPortData* port(int16_t number) { return portRecord(number); }
    ZptMutex& mixerMutex() { return *mixerMutex_; }

protected:
    void probeVersions(unsigned long* dxVersion, unsigned long* platform, unsigned long* directShow) override {
        *dxVersion = dxVersion_;
        *platform = 2;
        *directShow = directShow_;
    }

private:
    unsigned long dxVersion_;
    unsigned long directShow_;
};
