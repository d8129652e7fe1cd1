#pragma once
// A reader of one sound file format for the audio player: it opens the file its data source
// names, reads the header into a format and a duration, and then fills audio frames with the
// samples from a byte position in the sample data on.
#include "ZmResult.h"
#include "ZmTime.h"

class ZmAudioFrame;
class ZmDataSource;
class ZmFormat;
class ZmNode;

class ZmAudioParser {
public:
    ZmAudioParser() = default;
    ZmAudioParser(const ZmAudioParser&) = delete;
    ZmAudioParser& operator=(const ZmAudioParser&) = delete;
    virtual ~ZmAudioParser();

    virtual ZmResult open(ZmNode* owner, ZmDataSource* source) = 0;
    // On 1, *format is a new audio format (the caller's reference) with the samples' layout.
    virtual ZmResult readHeader(ZmFormat** format) = 0;
    // -1 s until a header was read.
    virtual ZmTime getDuration();
    // byteOffset counts from the first sample byte.
    virtual ZmResult seek(long byteOffset) = 0;
    // Adds whole sample frames after the frame's filled ones; *endOfFile tells whether the
    // samples ran out.
    virtual ZmResult readFrame(ZmAudioFrame* frame, char* endOfFile) = 0;

protected:
    ZmNode* owner_ = nullptr;
    ZmTime duration_{-1, 0};
    ZmDataSource* source_ = nullptr;  // not owned
};
