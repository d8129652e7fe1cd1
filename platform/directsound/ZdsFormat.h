#pragma once
// The PCM formats the layer plays: 1 or 2 channels of 8 or 16 bits, 100 to 100000 samples
// per second, with a block align that matches.
#include "ZdsDirectSound.h"

inline bool zdsIsPlayableFormat(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nSamplesPerSec >= DSBFREQUENCY_MIN && format.nSamplesPerSec <= DSBFREQUENCY_MAX &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}
