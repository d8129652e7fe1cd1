/*
 * Loads a finished WAVE file, checks its 44-byte header against 16-bit stereo PCM at 44100 Hz, and
 * measures levels and zero crossings over ranges of frames. Wrong header fields are reported as
 * expectations, and reading goes on where it can.
 */
#include "ZdsWaveReadback.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Copied byte by byte, so the offset needs no alignment; the file's little-endian order is taken
// as the machine's.
uint32_t word(const std::vector<char>& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t half(const std::vector<char>& bytes, size_t at) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

}  // namespace

ZdsWaveReadback ZdsWaveReadback::read(const std::string& path) {
    ZdsWaveReadback result;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GE(bytes.size(), 44u) << path;
    if (bytes.size() < 44) return result;
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(half(bytes, 20), 1);
    EXPECT_EQ(half(bytes, 22), 2);
    EXPECT_EQ(word(bytes, 24), 44100u);
    EXPECT_EQ(half(bytes, 34), 16);
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    uint32_t dataBytes = word(bytes, 40);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    EXPECT_EQ(word(bytes, 4), 36 + dataBytes);
    EXPECT_EQ(bytes.size(), 44 + size_t{dataBytes}) << "the sizes were not patched";
    // Bounded by what the file really holds, so too large a size in the header cannot cause a read
    // past the end.
    size_t available = std::min<size_t>(dataBytes, bytes.size() - 44) / 2;
    result.samples.resize(available);
    std::memcpy(result.samples.data(), bytes.data() + 44, available * 2);
    return result;
}

int ZdsWaveReadback::peak(int side, size_t from, size_t to) const {
    int best = 0;
    // Widened to int first, so -32768 gives 32768.
    for (size_t f = from; f < to && f < frames(); ++f) best = std::max(best, std::abs(int{samples[2 * f + side]}));
    return best;
}

int ZdsWaveReadback::zeroCrossings(int side, size_t from, size_t to) const {
    int crossings = 0;
    int previous = 0;
    for (size_t f = from; f < to && f < frames(); ++f) {
        int sign = samples[2 * f + side] > 0 ? 1 : (samples[2 * f + side] < 0 ? -1 : 0);
        // Zeros are skipped: 5, 0, -3 counts once and 5, 0, 4 not at all.
        if (sign != 0) {
            if (previous != 0 && sign != previous) ++crossings;
            previous = sign;
        }
    }
    return crossings;
}
