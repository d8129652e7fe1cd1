#pragma once
// How the manager finds out what the sound devices can do: PCM is opened and closed through
// the mixer, MIDI by opening and at once closing a stream on the MIDI mapper. The caller
// holds the MIDI access lock around openAndCloseMidi.
class ZmMixer;

class ZmSoundDeviceProbe {
public:
    virtual ~ZmSoundDeviceProbe();

    // True when the sound device opened for PCM voices (mixer may be null: no PCM).
    virtual bool openPcm(ZmMixer* mixer);
    virtual void closePcm(ZmMixer* mixer);
    // True when a MIDI stream could be opened. No MIDI stream service is built in yet.
    virtual bool openAndCloseMidi();
};
