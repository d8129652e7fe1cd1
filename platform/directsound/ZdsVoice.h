#pragma once
// The playing state of one secondary sound buffer: its sound data (shared with its
// duplicates), format, controls, cursor and 3D settings. The device mixes it into the
// output; everything here is guarded by the device's mutex.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZdsVoiceParameters.h"

struct ZdsVoice {
    static constexpr uint32_t kOutputRate = 44100;

    std::shared_ptr<std::vector<uint8_t>> data;
    WAVEFORMATEX format{};
    DWORD flags = 0;
    LONG volume = DSBVOLUME_MAX;
    LONG pan = DSBPAN_CENTER;
    DWORD frequency = 0;  // samples per second now playing
    bool playing = false;
    bool looping = false;
    // The play cursor in sample frames, and how far towards the next one in 1/44100ths.
    uint32_t frame = 0;
    uint32_t phase = 0;
    ZdsDeferred<ZdsBuffer3D> spatial;

    uint32_t frames() const { return static_cast<uint32_t>(data->size() / format.nBlockAlign); }
    uint32_t playCursor() const { return frame * format.nBlockAlign; }
    // Ahead of the play cursor by about 10 ms of sound while playing.
    uint32_t writeCursor() const;

    // Adds count output frames (stereo, interleaved) of this voice to sum and moves the
    // cursor by frequency × count / 44100 sample frames: wrapping when looping, stopping at
    // the end otherwise.
    void mixInto(int32_t* sum, size_t count, const ZdsListener3D& listener);
};
