/*
 * Plays the sound device's part in a player's audio path. The player fills the frames that
 * getEmptyFrame hands out; their bytes are copied into the shared recording when takeFilled pulls
 * them from the connected output or putFrame receives them, and the frames then go to a free list
 * for reuse. The recording's mutex guards what the test reads and changes from its own thread.
 * setFormat must come before the first frame, because it sets the bytes per sample frame used to
 * size and copy frames.
 */
#include "RecordingAudioRenderer.h"

#include <chrono>

#include "ZmAudioFormat.h"
#include "ZmAudioFrame.h"
#include "ZmEndOfMediaEvent.h"
#include "ZmOutputConnectable.h"
#include "ZmStartEvent.h"
#include "ZmStopAtTimeEvent.h"

std::vector<uint8_t> AudioRecording::played() {
    std::lock_guard<std::mutex> guard(m);
    return bytes;
}

size_t AudioRecording::playedSize() {
    std::lock_guard<std::mutex> guard(m);
    return bytes.size();
}

int AudioRecording::handedOut() {
    std::lock_guard<std::mutex> guard(m);
    return framesHandedOut;
}

int AudioRecording::ends() {
    std::lock_guard<std::mutex> guard(m);
    return endsOfMedia;
}

// From no limit, count becomes the whole budget; otherwise it adds to what is left. Starting at
// -1, allowing 3 gives 3, and 2 more gives 5; allowing 0 at the start holds back every frame.
void AudioRecording::allowFrames(long count) {
    std::lock_guard<std::mutex> guard(m);
    budget = budget < 0 ? count : budget + count;
    changed.notify_all();
}

RecordingAudioRenderer::RecordingAudioRenderer(std::shared_ptr<AudioRecording> recording, long capacity)
    : ZmAudioRendererNode(nullptr),
      recording_(std::move(recording)),
      capacity_(capacity),
      wanted_(new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, ZmAudioFormat::kAnyRate, 0,
                                ZmFormat::STYLE_QUEUED)) {
    state_ = STOPPED;
}

RecordingAudioRenderer::~RecordingAudioRenderer() {
    for (ZmAudioFrame* frame : free_) {
        delete frame;
    }
    wanted_->unref();
    if (agreed_) {
        agreed_->unref();
    }
}

ZmResult RecordingAudioRenderer::startAtTime(ZmTime refTime) {
    ZmResult result = ZmNode::startAtTime(refTime);
    postEvent(new ZmStartEvent(this, ZmTime(), refTime));
    return result;
}

ZmResult RecordingAudioRenderer::getNewAudioPort(ZmAudioOutputPort**) {
    return ZM_FAIL;
}

void RecordingAudioRenderer::reachStopTime() {
    postEvent(new ZmStopAtTimeEvent(this, ZmTime(), ZmTime()));
}

ZmResult RecordingAudioRenderer::setFormat(ZmFormat* format) {
    if (!format || format->getFormatType() != ZM_AUDIO_FORMAT) {
        return ZM_CANNOT_RENDER;
    }
    auto* audio = static_cast<ZmAudioFormat*>(format);
    // Referenced before the old format is let go, so agreeing on the same object again cannot free
    // it in between.
    audio->ref();
    if (agreed_) {
        agreed_->unref();
    }
    agreed_ = audio;
    // Bytes per sample frame: 16-bit stereo gives 2 * 2 = 4, 16-bit mono 1 * 2 = 2.
    frameBytes_ = (audio->getChannels() == ZM_CHANNELS_STEREO ? 2 : 1) *
                  (audio->getSampleFormat() == ZM_SAMPLE_16BIT ? 2 : 1);
    std::lock_guard<std::mutex> guard(recording_->m);
    recording_->sampleFormat = audio->getSampleFormat();
    recording_->channels = audio->getChannels();
    recording_->rate = audio->getSamplingRate();
    return ZM_OK;
}

ZmFormat* RecordingAudioRenderer::getFormat() {
    return agreed_;
}

ZmResult RecordingAudioRenderer::listFormats(ZmFormat**& formats, short* count) {
    formats = new ZmFormat*[1]{wanted_};
    *count = 1;
    return ZM_OK;
}

ZmResult RecordingAudioRenderer::connectTo(ZmOutputConnectable* output) {
    output_ = output;
    return ZM_OK;
}

void RecordingAudioRenderer::record(ZmAudioFrame* frame) {
    std::lock_guard<std::mutex> guard(recording_->m);
    const uint8_t* samples = frame->getBuffer();
    // The filled count is in sample frames, not bytes: 100 of them in 16-bit stereo append 400
    // bytes.
    recording_->bytes.insert(recording_->bytes.end(), samples,
                             samples + frame->getFilledCount() * frameBytes_);
}

void RecordingAudioRenderer::takeFilled() {
    if (!output_) {
        return;
    }
    while (ZmFrame* frame = output_->getFrameForTime(ZmTime(), ZmTime())) {
        auto* audio = static_cast<ZmAudioFrame*>(frame);
        record(audio);
        free_.push_back(audio);
    }
}

ZmFrame* RecordingAudioRenderer::getEmptyFrame(const ZmTime& timeout) {
    // Done first, so the samples are recorded even if no further frame is allowed, and before
    // locking, since record takes the same non-recursive mutex.
    takeFilled();
    {
        std::unique_lock<std::mutex> guard(recording_->m);
        // The timeout is in seconds: 0.05 becomes 50000 microseconds.
        auto limit = std::chrono::microseconds(int64_t(timeout.getValue() * 1e6));
        // Only a budget of 0 waits here; -1 passes at once and is not counted down below.
        if (!recording_->changed.wait_for(guard, limit, [&] { return recording_->budget != 0; })) {
            return nullptr;
        }
        if (recording_->budget > 0) {
            --recording_->budget;
        }
        ++recording_->framesHandedOut;
    }
    ZmAudioFrame* frame;
    if (free_.empty()) {
        frame = new ZmAudioFrame(capacity_, frameBytes_);
    } else {
        frame = free_.back();
        free_.pop_back();
    }
    // A reused frame still carries the count of its last filling.
    frame->setFilledCount(0);
    return frame;
}

ZmResult RecordingAudioRenderer::putEmptyFrame(ZmFrame* frame) {
    free_.push_back(static_cast<ZmAudioFrame*>(frame));
    return ZM_OK;
}

void RecordingAudioRenderer::notifyEndOfMedia() {
    // Counted before the last samples show, so that a test that sees them sees the end too.
    {
        std::lock_guard<std::mutex> guard(recording_->m);
        ++recording_->endsOfMedia;
    }
    // Outside the block above because record locks the mutex again.
    takeFilled();
    if (!getLoop()) {
        postEvent(new ZmEndOfMediaEvent(this, ZmTime()));
    }
}

ZmResult RecordingAudioRenderer::putFrame(ZmFrame* frame) {
    auto* audio = static_cast<ZmAudioFrame*>(frame);
    record(audio);
    free_.push_back(audio);
    return ZM_OK;
}
