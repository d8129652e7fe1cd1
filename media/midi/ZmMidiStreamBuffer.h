#pragma once
// One stream buffer: the header the stream services play, and where the converter is in
// filling it.
#include <cstdint>

#include "ZmiMidi.h"

struct ZmMidiStreamBuffer {
    static constexpr uint32_t kSize = 1024;

    MIDIHDR header{};
    uint32_t startOffset = 0;
    uint32_t maxLength = kSize;
    uint32_t bytesRecorded = 0;
    uint32_t startTick = 0;
    bool timeIsUp = false;

    // Ready for the next conversion (the data block stays).
    void resetConversion() {
        startOffset = 0;
        maxLength = kSize;
        startTick = 0;
        bytesRecorded = 0;
        timeIsUp = false;
    }
};
