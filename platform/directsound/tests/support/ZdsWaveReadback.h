#pragma once
// What a "wav:FILE" output recorded: the interleaved 16-bit stereo frames, read back after
// the device closed, and measures of them.
#include <cstdint>
#include <string>
#include <vector>

struct ZdsWaveReadback {
    // Fails the test unless path holds a 44100 Hz 16-bit stereo WAVE file whose sizes agree
    // with its length.
    static ZdsWaveReadback read(const std::string& path);

    size_t frames() const { return samples.size() / 2; }
    int16_t left(size_t frame) const { return samples[2 * frame]; }
    int16_t right(size_t frame) const { return samples[2 * frame + 1]; }
    // The largest magnitude on one side (0 left, 1 right) over [from, to) frames.
    int peak(int side, size_t from, size_t to) const;
    // Sign changes on one side over [from, to).
    int zeroCrossings(int side, size_t from, size_t to) const;

    std::vector<int16_t> samples;
};
