/*
 * Decides whether a requested audio format fits this one and, if so, builds a concrete format for
 * the stream.
 */
#include "ZmAudioFormat.h"

#include <new>

ZmAudioFormat::~ZmAudioFormat() = default;

ZmFormat* ZmAudioFormat::match(ZmFormat* request) {
    if (!request || request->getFormatType() != ZM_AUDIO_FORMAT) {
        return nullptr;
    }
    auto* wanted = static_cast<ZmAudioFormat*>(request);
    // Only the request's ANY is a wildcard: a request for 16-bit does not match an own value of
    // ANY.
    if (wanted->getSampleFormat() != ZM_SAMPLE_ANY && wanted->getSampleFormat() != sampleFormat_) {
        return nullptr;
    }
    if (wanted->getChannels() != ZM_CHANNELS_ANY && wanted->getChannels() != channels_) {
        return nullptr;
    }
    if (wanted->getSamplingRate() != kAnyRate && wanted->getSamplingRate() != samplingRate_) {
        return nullptr;
    }
    StreamStyle style = wanted->getStreamStyle();
    if (style != STYLE_ANY && style != streamStyle_) {
        return nullptr;
    }
    // Null also when memory runs out, which the caller sees just like a mismatch.
    return new (std::nothrow) ZmAudioFormat(
        sampleFormat_ == ZM_SAMPLE_ANY ? ZM_SAMPLE_16BIT : sampleFormat_,
        channels_ == ZM_CHANNELS_ANY ? ZM_CHANNELS_STEREO : channels_,
        samplingRate_ == kAnyRate ? kDefaultRate : samplingRate_, streaming_,
        streamStyle_ == STYLE_ANY ? STYLE_DIRECT : streamStyle_);
}
