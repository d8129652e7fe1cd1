#pragma once
// Reads uncompressed PCM RIFF WAVE files (8 or 16 bits, mono or stereo). The header is
// checked against itself and against the file's real size before anything is believed:
// a damaged file is refused with 1077 (676 for a compressed one), and no length the file
// declares ever sizes an allocation. Only the data chunk's bytes are played, and a data
// chunk cut short by a truncated download plays what is there.
#include <cstdint>
#include <cstdio>

#include "ZmAudioParser.h"

class ZmWAVEParser : public ZmAudioParser {
public:
    ZmWAVEParser() = default;
    ~ZmWAVEParser() override;

    // Opens the source's local file: 1, or 516 when there is none or it does not open.
    ZmResult open(ZmNode* owner, ZmDataSource* source) override;
    // 1; 1077 for a file that is not a sound PCM WAVE file; 676 for a format tag other than
    // PCM; 515 without memory for the format; 513 when nothing is open.
    ZmResult readHeader(ZmFormat** format) override;
    // Rounded down to a whole sample frame, so that channels and sample bytes stay in step;
    // an offset past the samples lands at their end. 513 for a negative offset, before a
    // header or when the file cannot be positioned.
    ZmResult seek(long byteOffset) override;
    // 517 when the file reports a read error; 513 before a header.
    ZmResult readFrame(ZmAudioFrame* frame, char* endOfFile) override;

    // The fmt chunk's fields, as the file has them.
    struct FormatRecord {
        uint16_t formatTag = 0;
        uint16_t channels = 0;
        uint32_t samplesPerSecond = 0;
        uint32_t averageBytesPerSecond = 0;
        uint16_t blockAlign = 0;
        uint16_t bitsPerSample = 0;
    };
    const FormatRecord& getFormatRecord() const { return format_; }
    // Sample bytes that will be played: the data chunk's length as far as the file holds it,
    // in whole sample frames.
    long getDataLength() const { return dataLength_; }

private:
    bool readBytes(void* buffer, size_t count);
    bool readU16(uint16_t* value);
    bool readU32(uint32_t* value);
    // Skips chunks up to the one named id; the file is then at its contents.
    ZmResult findChunk(const char* id, uint32_t* length);
    ZmResult checkFormat();

    FormatRecord format_;
    bool headerRead_ = false;
    std::FILE* file_ = nullptr;
    long fileSize_ = 0;
    long dataStart_ = 0;
    long dataLength_ = 0;
    long position_ = 0;
};
