/*
 * Remembers whether PCM is open, so the MIDI answer depends on the order of calls.
 */
#include "FakeSoundDeviceProbe.h"

bool FakeSoundDeviceProbe::openPcm(ZmMixer*) {
    pcmOpen_ = pcm_;
    return pcm_;
}

void FakeSoundDeviceProbe::closePcm(ZmMixer*) {
    pcmOpen_ = false;
}

bool FakeSoundDeviceProbe::openAndCloseMidi() {
    ++midiAttempts;
    return pcmOpen_ ? midiWithPcm_ : midiAlone_;
}
