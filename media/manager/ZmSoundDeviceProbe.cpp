/*
 * Opens and closes PCM through the given mixer, counting a null mixer as no device, and reports
 * MIDI as unavailable.
 */
#include "ZmSoundDeviceProbe.h"

#include "ZmMixer.h"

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
    return false;
}
