#pragma once
// Sound devices as the test describes them: whether PCM opens, and whether MIDI opens with
// PCM open and with it closed. Counts the probes (MIDI attempts) it answers.
#include <atomic>

#include "ZmSoundDeviceProbe.h"

class FakeSoundDeviceProbe : public ZmSoundDeviceProbe {
public:
    FakeSoundDeviceProbe(bool pcm, bool midiWithPcm, bool midiAlone)
        : pcm_(pcm), midiWithPcm_(midiWithPcm), midiAlone_(midiAlone) {}

    bool openPcm(ZmMixer* mixer) override;
    void closePcm(ZmMixer* mixer) override;
    bool openAndCloseMidi() override;

    std::atomic<int> midiAttempts{0};

private:
    bool pcm_;
    bool midiWithPcm_;
    bool midiAlone_;
    bool pcmOpen_ = false;
};
