#pragma once
// PCM sound of one sample format, channel count and rate. In a request the "any" values
// (sample format and channels ANY, rate -1.0) accept whatever the other side has.
#include "ZmFormat.h"

enum ZmSampleFormat_s : int32_t {
    ZM_SAMPLE_8BIT = 0,
    ZM_SAMPLE_16BIT = 1,
    ZM_SAMPLE_ANY = 2,
};

enum ZmAudioChannels_s : int32_t {
    ZM_CHANNELS_MONO = 0,
    ZM_CHANNELS_STEREO = 1,
    ZM_CHANNELS_ANY = 2,
};

class ZmAudioFormat : public ZmFormat {
public:
    static constexpr float kAnyRate = -1.0f;
    static constexpr float kDefaultRate = 44100.0f;

    ZmAudioFormat(ZmSampleFormat_s sampleFormat, ZmAudioChannels_s channels, float samplingRate,
                  char streaming, StreamStyle style)
        : ZmFormat(ZM_AUDIO_FORMAT, style),
          sampleFormat_(sampleFormat),
          channels_(channels),
          samplingRate_(samplingRate),
          streaming_(streaming) {}
    ZmAudioFormat(const ZmAudioFormat&) = default;

    // Null unless each value of the request is "any" or exactly this format's (the rate
    // compared exactly). The result has this format's values, its "any" ones replaced by
    // 16-bit, stereo, 44100 and STYLE_DIRECT; the streaming flag is copied.
    ZmFormat* match(ZmFormat* request) override;

    virtual ZmSampleFormat_s getSampleFormat() { return sampleFormat_; }
    virtual ZmAudioChannels_s getChannels() { return channels_; }
    virtual float getSamplingRate() { return samplingRate_; }
    virtual char getIsStreaming() { return streaming_; }

protected:
    ~ZmAudioFormat() override;

private:
    ZmSampleFormat_s sampleFormat_;
    ZmAudioChannels_s channels_;
    float samplingRate_;
    char streaming_;
};
