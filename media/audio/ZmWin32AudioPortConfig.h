#pragma once
// What a port is opened with: its sample layout and rate, the size of its buffer, and
// whether it streams through a ring or holds a whole clip.
#include <cstdint>

#include "ZmAudioFormat.h"

class ZmWin32AudioPortConfig {
public:
    ZmWin32AudioPortConfig(ZmAudioChannels_s channels, ZmSampleFormat_s format, float rate, int32_t bufferSize,
                           char isStreaming, char isResident)
        : channels_(channels),
          format_(format),
          rate_(rate),
          bufferSize_(bufferSize),
          isStreaming_(isStreaming),
          isResident_(isResident) {}

    ZmAudioChannels_s getChannels() const { return channels_; }
    ZmSampleFormat_s getFormat() const { return format_; }
    float getRate() const { return rate_; }
    int32_t getBufferSize() const { return bufferSize_; }
    char getIsStreaming() const { return isStreaming_; }
    char getIsResident() const { return isResident_; }

private:
    ZmAudioChannels_s channels_;
    ZmSampleFormat_s format_;
    float rate_;
    int32_t bufferSize_;
    char isStreaming_;
    char isResident_;
};
