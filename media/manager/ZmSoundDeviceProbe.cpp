#include "ZmSoundDeviceProbe.h"

#include "ZmMixer.h"
#include "ZmiMidi.h"

ZmSoundDeviceProbe::~ZmSoundDeviceProbe() = default;

bool ZmSoundDeviceProbe::openPcm(ZmMixer* mixer) {
    return mixer && mixer->initDirectSound() == ZM_OK;
}

void ZmSoundDeviceProbe::closePcm(ZmMixer* mixer) {
    if (mixer) {
        mixer->closeDirectSound(0);
    }
}

bool ZmSoundDeviceProbe::openAndCloseMidi() {
    HMIDISTRM stream = nullptr;
    UINT device = MIDI_MAPPER;
    if (midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        return false;
    }
    midiStreamClose(stream);
    return true;
}
