#pragma once
// When sound is audible, from the player's mute preference; the mixer interprets it.
#include <cstdint>

enum ZmAudibleMode_s : int32_t {
    MUTE_NOT_ACTIVE = 0,
    MUTE_MINIMIZED = 1,
    MUTE_NEVER = 2,
};
