#pragma once
// What channel allocation remembers about one registered port, refreshed at each request
// or update.
#include "ZmTime.h"

class ZmAudioOutputPort;

struct ZmPortRecord {
    ZmAudioOutputPort* port = nullptr;
    float priority = 0.0f;
    ZmTime requestTime;
    float gain = 0.0f;
    char wantsToPlay = 0;

    // True when this record goes before other. Not a strict order: for equal priorities
    // above 0.5 the newer and the louder record can each outrank the other.
    bool outranks(const ZmPortRecord& other) const;
};
