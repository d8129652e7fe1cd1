#pragma once
// The audio mixer the manager owns once audio is initialised. Results are media core codes.
#include "ZmAudibleMode.h"
#include "ZmDiagnostics.h"
#include "ZmResult.h"
#include "ZmSpeakerConfiguration.h"

class ZmMixer {
public:
    virtual ~ZmMixer();

    // Opens the mixer for the host window hwnd.
    virtual ZmResult initMixer(void* hwnd) = 0;
    // Closes the sound device for good; the engine calls it when its scene resets.
    virtual ZmResult closeMixer() = 0;
    virtual ZmResult setAudibleMode(ZmAudibleMode_s mode) = 0;
    virtual ZmAudibleMode_s getAudibleMode() = 0;
    virtual ZmResult setSpatializeSounds(char spatialize) = 0;
    virtual char getSpatializeSounds() = 0;
    virtual ZmResult setSpeakerConfig(ZmSpeakerConfiguration config) = 0;
    virtual ZmSpeakerConfiguration getSpeakerConfig() = 0;
    // Opens the sound device for PCM voices; closeDirectSound releases it again (with false the
    // ports stay open without their device buffers).
    virtual ZmResult initDirectSound() = 0;
    virtual ZmResult closeDirectSound(char closePorts) = 0;
    // Copies the support report into report.
    virtual ZmResult getDiagnostics(ZmDiagnostics& report) = 0;
    virtual void setMidiCapable(char capable) = 0;
    virtual ZmResult setListenerLocation(const float* position, const float* up,
                                         const float* direction) = 0;
};
