/*
 * Passes filled audio frames to the connected input, either at once or through a queue that the
 * consumer empties with getFrameForTime. initFormats must come before initConnectable, which
 * builds the own format from the recorded values; setFormat compares against that format, and
 * getFormat reveals it only after agreement. The style given to initFormats decides the path of a
 * frame in queueFrame, getFrameForTime and flush.
 */
#include "ZmAudioOutputConnectable.h"

#include <new>

#include "ZmAudioFrame.h"
#include "ZmInputConnectable.h"
#include "ZmLog.h"
#include "ZmQueue.h"

ZmAudioOutputConnectable::ZmAudioOutputConnectable() : frames_(new ZmQueue()) {}

ZmAudioOutputConnectable::~ZmAudioOutputConnectable() {
    if (streamStyle_ == ZmFormat::STYLE_QUEUED) {
        ZmLog::postDebug("ZmAudioOutputConnectable:  flushing fullFrameQueue\n");
    }
    // Whatever the style now, a frame queued earlier is still the consumer's.
    while (ZmFrame* frame = takeQueued()) {
        if (input_) {
            input_->putEmptyFrame(frame);
        } else {
            delete frame;
        }
    }
    if (ownFormat_) {
        ownFormat_->unref();
    }
    // Comes after the loop above, which still takes frames from this queue.
    frames_->unref();
}

ZmResult ZmAudioOutputConnectable::initFormats(ZmSampleFormat_s sampleFormat,
                                               ZmAudioChannels_s channels, float rate,
                                               short bytesPerSampleFrame,
                                               ZmFormat::StreamStyle style, char streaming) {
    sampleFormat_ = sampleFormat;
    channels_ = channels;
    samplingRate_ = rate;
    bytesPerSampleFrame_ = bytesPerSampleFrame;
    streamStyle_ = style;
    streaming_ = streaming;
    return ZM_OK;
}

void ZmAudioOutputConnectable::initConnectable(ZmNode* node) {
    node_ = node;
    // A second call replaces the own format, so the earlier one is released first.
    if (ownFormat_) {
        ownFormat_->unref();
    }
    ownFormat_ = new (std::nothrow)
        ZmAudioFormat(sampleFormat_, channels_, samplingRate_, streaming_, streamStyle_);
}

ZmResult ZmAudioOutputConnectable::setFormat(ZmFormat* format) {
    // Before initConnectable there is no own format, and any request is refused. The type is
    // checked ahead of the cast below.
    if (!format || !ownFormat_ || format->getFormatType() != ZM_AUDIO_FORMAT) {
        return ZM_WRONG_FORMAT_TYPE;
    }
    auto* audio = static_cast<ZmAudioFormat*>(format);
    audio->ref();
    bool equal = audio->getSampleFormat() == ownFormat_->getSampleFormat() &&
                 audio->getChannels() == ownFormat_->getChannels() &&
                 audio->getSamplingRate() == ownFormat_->getSamplingRate() &&
                 audio->getStreamStyle() == ownFormat_->getStreamStyle();
    audio->unref();
    if (!equal) {
        return ZM_WRONG_FORMAT_TYPE;
    }
    formatAgreed_ = 1;
    return ZM_OK;
}

ZmFormat* ZmAudioOutputConnectable::getFormat() {
    // No reference is added for the caller.
    return formatAgreed_ ? ownFormat_ : nullptr;
}

ZmResult ZmAudioOutputConnectable::listFormats(ZmFormat**& formats, short* count) {
    return listOwnFormat(ownFormat_, formats, count);
}

ZmNode* ZmAudioOutputConnectable::getNode() {
    return node_;
}

void ZmAudioOutputConnectable::flush() {
    // Without an input the frames stay queued; the destructor deletes them if none is connected by
    // then.
    if (streamStyle_ != ZmFormat::STYLE_QUEUED || !input_) {
        return;
    }
    while (ZmFrame* frame = takeQueued()) {
        input_->putEmptyFrame(frame);
    }
}

ZmResult ZmAudioOutputConnectable::connectTo(ZmInputConnectable* input) {
    if (input_) {
        ZmLog::postDebug("ZmAudioOutputConnectable:  trying to connect after already connected!\n");
        return ZM_FAIL;
    }
    input_ = input;
    return ZM_OK;
}

ZmInputConnectable* ZmAudioOutputConnectable::connectedTo() {
    return input_;
}

ZmResult ZmAudioOutputConnectable::setSuggestedFrameRate(float) {
    return ZM_FAIL;
}

// The call has no effect, and isActive answers 0 regardless.
void ZmAudioOutputConnectable::setActive(char) {}

char ZmAudioOutputConnectable::isActive() {
    return 0;
}

ZmFrame* ZmAudioOutputConnectable::getFrameForTime(ZmTime, ZmTime, ZmTime) {
    return nullptr;
}

ZmFrame* ZmAudioOutputConnectable::getFrameForTime(ZmTime, ZmTime) {
    if (streamStyle_ != ZmFormat::STYLE_QUEUED) {
        return nullptr;
    }
    return takeQueued();
}

ZmResult ZmAudioOutputConnectable::queueFrame(ZmAudioFrame* frame) {
    if (!frame) {
        return ZM_FAIL;
    }
    if (streamStyle_ == ZmFormat::STYLE_QUEUED) {
        // The queue deals in void pointers, so the frame is converted to ZmFrame first, the type
        // that takeQueued casts back to.
        frames_->send(static_cast<ZmFrame*>(frame));
        return ZM_OK;
    }
    if (!input_) {
        return ZM_FAIL;
    }
    return input_->putFrame(frame);
}

ZmFrame* ZmAudioOutputConnectable::takeQueued() {
    // Does not wait; the null from an empty queue ends the loops in flush and the destructor.
    return static_cast<ZmFrame*>(frames_->receive(0, ZmTime()));
}
