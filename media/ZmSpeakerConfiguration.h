#pragma once
// Speaker layout handed to the mixer, by value.
#include <cstdint>

struct ZmSpeakerConfiguration {
    enum : int32_t { HEADPHONES = 0, MONO = 1, STEREO = 2 };

    int32_t type = STEREO;
    int16_t angle = 30;  // degrees between the speakers
};
