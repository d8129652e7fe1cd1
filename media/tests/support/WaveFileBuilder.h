#pragma once
// RIFF WAVE files put together chunk by chunk, so that a test can write exactly the header
// it means, damaged or not, and save it where a player can open it.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct WaveFields {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t samplesPerSecond = 8000;
    uint16_t bitsPerSample = 8;
    // 0: derived from the fields above, as a sound file has them.
    uint16_t blockAlign = 0;
    uint32_t averageBytesPerSecond = 0;

    uint16_t alignOrDerived() const;
    uint32_t averageOrDerived() const;
};

class WaveFileBuilder {
public:
    // "RIFF", the RIFF length (filled in by bytes()) and the form type.
    explicit WaveFileBuilder(const char* riff = "RIFF", const char* form = "WAVE");

    // A chunk with its length and, after an odd length, the pad byte.
    WaveFileBuilder& chunk(const char* id, const Bytes& body);
    // A chunk whose length field says declared while only body follows.
    WaveFileBuilder& chunkDeclaring(const char* id, uint32_t declared, const Bytes& body);
    // A 16-byte fmt chunk (more when extra is given).
    WaveFileBuilder& fmt(const WaveFields& fields, const Bytes& extra = {});
    WaveFileBuilder& data(const Bytes& samples) { return chunk("data", samples); }
    // A LIST chunk of metadata, as recorders put before or after the samples.
    WaveFileBuilder& list(size_t length = 26);

    Bytes bytes() const;

private:
    Bytes bytes_;
};

// The usual file: RIFF, fmt and data.
Bytes waveFile(const WaveFields& fields, const Bytes& samples);

// Samples that tell their positions apart: byte i is (i * 7 + 3) mod 251.
Bytes countingSamples(size_t count);
// 16-bit stereo frames: a sine on the left, silence on the right.
Bytes leftSineStereo(size_t frames, uint32_t rate);

// A folder of its own for the test's files, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes bytes to name in the folder; the full path.
    std::string write(const std::string& name, const Bytes& bytes);
    std::string path(const std::string& name) const;

private:
    std::string folder_;
};

// A file kept in the source tree beside the tests.
Bytes readFile(const std::string& path);
