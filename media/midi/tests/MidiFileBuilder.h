/*
 * Tests join event bytes with operator+, let midiFile frame them as chunks and give the result to
 * a TempFile, whose path can be opened while it lives. The track bytes are not checked, so damaged
 * files can be made as easily as good ones.
 */
#pragma once
// Standard MIDI Files made in a test: a header and tracks of raw bytes, written to a
// temporary file that goes away with the builder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes midiFile(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks,
                      uint32_t headerLength = 6) {
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, static_cast<uint8_t>(headerLength)};
    Bytes header = {static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format),
                    static_cast<uint8_t>(tracks.size() >> 8), static_cast<uint8_t>(tracks.size()),
                    static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
    // A length of 8 appends two zero bytes after the division, while 4 cuts the division off. Only
    // the low byte of the length is written above, so it must stay below 256.
    header.resize(headerLength, 0);
    file.insert(file.end(), header.begin(), header.end());
    for (const Bytes& track : tracks) {
        uint32_t n = static_cast<uint32_t>(track.size());
        Bytes chunk = {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                       static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        file.insert(file.end(), chunk.begin(), chunk.end());
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

// A set-tempo meta event after delta.
inline Bytes tempoEvent(uint8_t delta, uint32_t tempo) {
    // delta is a single byte and must stay below 128, or its top bit would announce another.
    return {delta, 0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
            static_cast<uint8_t>(tempo)};
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        char name[] = "/tmp/halvorn-midi-XXXXXX";
        int fd = mkstemp(name);
        // Taken after mkstemp, which writes the chosen name over the X's.
        path_ = name;
        if (fd >= 0) {
            if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) < 0) {
                path_.clear();
            }
            close(fd);
        }
    }
    ~TempFile() { unlink(path_.c_str()); }
    // A copy's destructor would delete the file under the other object.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};
