#pragma once
// How loud a buffer sounds on each side of the output: its volume, its pan, and for a 3D
// buffer the direction of the source as the listener hears it.
#include "ZdsVoiceParameters.h"

struct ZdsGains {
    float left = 1.0f;
    float right = 1.0f;
};

class ZdsPanner {
public:
    // 10^(hundredths of a decibel / 2000); DSBVOLUME_MIN is silence.
    static float volumeGain(LONG volume);
    // The other side is attenuated by |pan|; a full pan silences it.
    static ZdsGains panGains(LONG pan);
    // Equal-power panning by the source's azimuth in the listener's frame (right is top ×
    // front), scaled down with distance unless the rolloff factor is 0. DISABLE leaves the
    // sound centred at full level; HEADRELATIVE takes the position in the listener's frame.
    static ZdsGains spatialGains(const ZdsListener3D& listener, const ZdsBuffer3D& source);
};
