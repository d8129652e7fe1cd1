#pragma once
// What the player lets the converter read and change while it writes a buffer: the gain
// that scales every channel volume (controller 7), the scale that divides every tempo, the
// request for a rescaled tempo at the start of the next buffer, and the last unscaled
// volume of each channel.
#include <atomic>

struct ZmMidiStreamControls {
    std::atomic<float> gain{1.0f};
    std::atomic<float> tempoScale{1.0f};
    std::atomic<bool> tempoChange{false};
    std::atomic<unsigned> channelVolumes[16] = {};
};
