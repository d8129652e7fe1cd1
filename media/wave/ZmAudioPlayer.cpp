/*
 * Runs one thread that takes the player from UNINITIALIZED through reading the header to STOPPED
 * and, while it is STARTED, moves samples from the parser to the renderer. A frame is borrowed
 * from the connected input, filled by the parser and queued on the output; when a step fails it
 * goes back to the input. Every pass of run() also chooses how long awaitWork sleeps before the
 * next. initPlayer must succeed before the state becomes STOPPED, so produce() can rely on a
 * parser and an output. The flags started_, ownEnd_ and suspended_ are read and changed here under
 * the player's lock.
 */
#include "ZmAudioPlayer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ZmActiveEvent.h"
#include "ZmAudioFormat.h"
#include "ZmAudioFrame.h"
#include "ZmAudioOutputConnectable.h"
#include "ZmBasicClock.h"
#include "ZmDurationChangedEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmInputConnectable.h"
#include "ZmPullDataSource.h"
#include "ZmTimeBase.h"
#include "ZmWAVEParser.h"

namespace {

constexpr uint32_t kDownloadPollMs = 100;
constexpr uint32_t kNoFramePollMs = 250;
// Half a second, given as seconds and microseconds.
const ZmTime kEmptyFrameWait(0, 500000);

}  // namespace

// The thread starts last, so run() finds output_ settled. A null output_ does not fail here; run()
// reports it later as ZM_OUT_OF_MEMORY.
ZmAudioPlayer::ZmAudioPlayer(ZmManager* manager, ZmDataSource* source)
    : ZmPlayer(manager, source), source_(source) {
    output_ = new (std::nothrow) ZmAudioOutputConnectable();
    if (output_ && addOutputConnectable("Audio", output_) != ZM_OK) {
        delete output_;
        output_ = nullptr;
    }
    startThread(&ZmAudioPlayer::callPlayerRunLoop);
}

ZmAudioPlayer::~ZmAudioPlayer() {
    // Done in this destructor because virtual calls still reach this class's run() and shutdown()
    // here; from the base destructor they no longer would.
    waitAndShutdown();
}

uint32_t ZmAudioPlayer::callPlayerRunLoop(void* player) {
    static_cast<ZmAudioPlayer*>(player)->run();
    return 0;
}

ZmResult ZmAudioPlayer::createParser() {
    delete parser_;
    parser_ = nullptr;
    const char* type = source_ ? source_->getContentName() : nullptr;
    // The comparison is exact and case-sensitive, and a source without a type is refused like an
    // unknown one.
    if (!type || (std::strcmp(type, "audio/wav") != 0 && std::strcmp(type, "audio/x-wav") != 0)) {
        return ZM_CANNOT_RENDER;
    }
    parser_ = new (std::nothrow) ZmWAVEParser();
    return parser_ ? ZM_OK : ZM_OUT_OF_MEMORY;
}

ZmResult ZmAudioPlayer::initPlayer() {
    ZmResult result = createParser();
    if (result != ZM_OK) {
        return result;
    }
    result = parser_->open(this, source_);
    if (result != ZM_OK) {
        return result;
    }
    ZmFormat* format = nullptr;
    result = parser_->readHeader(&format);
    if (result != ZM_OK) {
        return result;
    }
    // The new duration and its event go out under one lock, so no other holder of the lock sees
    // one without the other.
    lock();
    duration_ = parser_->getDuration();
    auto* changed = new (std::nothrow) ZmDurationChangedEvent(this, ZmTime::zero(), duration_);
    if (changed) {
        postEvent(changed);
    }
    unlock();

    auto* audio = static_cast<ZmAudioFormat*>(format);
    ZmSampleFormat_s sampleFormat = audio->getSampleFormat();
    ZmAudioChannels_s channels = audio->getChannels();
    float rate = audio->getSamplingRate();
    // 16-bit stereo gives 2 * 2 = 4 bytes and 8-bit mono gives 1. At 44100 Hz, 4 bytes make
    // bytesPerSecond_ 176400, which seekToTime and pauseAfter use to turn time into bytes and
    // back.
    short frameBytes = static_cast<short>((channels == ZM_CHANNELS_STEREO ? 2 : 1) *
                                          (sampleFormat == ZM_SAMPLE_16BIT ? 2 : 1));
    output_->initFormats(sampleFormat, channels, rate, frameBytes, ZmFormat::STYLE_QUEUED, 0);
    output_->initConnectable(this);
    bytesPerSampleFrame_ = frameBytes;
    bytesPerSecond_ = static_cast<long>(rate) * frameBytes;
    // Drops the reference readHeader handed over; the values needed from the format were copied
    // out above.
    format->unref();
    return ZM_OK;
}

void ZmAudioPlayer::run() {
    lock();
    started_ = 0;
    unlock();
    uint32_t waitMs = 0;
    while (awaitWork(waitMs)) {

        lock();
        ZmNodeState state = getCurrentState();
        if (state == UNINITIALIZED && setCurrentState(INITIALIZING)) {
            state = INITIALIZING;
            // The lock is released before connect(), which may block for as long as the source
            // likes. The local state is already INITIALIZING, so this same pass goes on to look
            // for data.
            unlock();
            if (source_) {
                source_->connect();
                source_->start();
            }
        } else {
            unlock();
        }
        // Sleeping until woken is the default; the branches below shorten it when they have to
        // poll.
        waitMs = kWaitForever;

        if (state == INITIALIZING) {
            // Only a pull source names a file to read.
            auto* pull = dynamic_cast<ZmPullDataSource*>(source_);
            if (!pull) {
                catastrophicError(ZM_FAIL);
                break;
            }
            if (!pull->dataAvailable()) {
                waitMs = kDownloadPollMs;
                continue;
            }
            ZmResult result = output_ ? initPlayer() : ZM_OUT_OF_MEMORY;
            if (result != ZM_OK) {
                catastrophicError(result);
                break;
            }
            lock();
            // If the state change is refused, no initialized event is posted.
            if (setCurrentState(STOPPED)) {
                auto* initialized = new (std::nothrow) ZmInitializedEvent(this, ZM_BUILT_AUDIO);
                if (initialized) {
                    postEvent(initialized);
                }
            }
            unlock();
        } else if (state == STARTED) {
            if (!produce(&waitMs)) {
                break;
            }
        }
    }
    leaveRunLoop();
}

// Checks run from cheapest to costliest: already ended, not yet due, past the stop time,
// suspended. Only then is a frame asked for. The return is false only after a catastrophic error.
bool ZmAudioPlayer::produce(uint32_t* waitMs) {
    *waitMs = kWaitForever;
    ZmBasicClock* clock = getClock();
    lock();
    if (ownEnd_) {
        unlock();
        return true;
    }
    // Until the clock reaches its start time.
    double stallMs = (clock->getMediaTime() - clock->getSyncTime() - startLatency_).getValue() * 1000.0;
    // Under one millisecond counts as due, since it would round to a wait of 0. The cap at
    // kWaitForever - 1 keeps a very long stall from turning into an endless sleep.
    if (stallMs >= 1.0) {
        *waitMs = static_cast<uint32_t>(std::min(stallMs, double(kWaitForever - 1)));
        unlock();
        return true;
    }
    if (timeBase_ && timeBase_->getRefTime() >= clock->getStopTime()) {
        ownEnd_ = 1;
        handleStopTime(this);
        started_ = 0;
        unlock();
        return true;
    }
    // started_ limits the active event to one per start; a loop back to the beginning leaves it
    // set.
    if (!started_) {
        started_ = 1;
        auto* active = new (std::nothrow) ZmActiveEvent(this);
        if (active) {
            postEvent(active);
        }
    }
    if (suspended_) {
        unlock();
        return true;
    }
    // Unlocked before asking for a frame, because that call may wait for the renderer.
    unlock();

    // Started without a renderer, the player has nothing to fill: it looks again later
    // rather than spin.
    ZmInputConnectable* input = output_ ? output_->connectedTo() : nullptr;
    ZmFrame* empty = input ? input->getEmptyFrame(kEmptyFrameWait) : nullptr;
    if (!empty) {
        *waitMs = kNoFramePollMs;
        return true;
    }
    auto* frame = dynamic_cast<ZmAudioFrame*>(empty);
    if (!frame) {
        input->putEmptyFrame(empty);
        catastrophicError(ZM_FAIL);
        return false;
    }
    long before = frame->getFilledCount();
    char endOfFile = 0;
    ZmResult result = parser_->readFrame(frame, &endOfFile);
    if (result != ZM_OK) {
        input->putEmptyFrame(frame);
        catastrophicError(result);
        return false;
    }
    // The frame may arrive partly filled, so only the difference counts as read.
    long added = frame->getFilledCount() - before;
    framesSinceWrap_ += added;
    if (output_->queueFrame(frame) != ZM_OK) {
        input->putEmptyFrame(frame);
    }
    if (!endOfFile) {
        *waitMs = pauseAfter(added);
        return true;
    }

    input->notifyEndOfMedia();
    lock();
    // A looping file without samples would wrap for ever without playing anything.
    bool empties = wrapped_ && framesSinceWrap_ == 0;
    // The first empty pass still wraps, because wrapped_ is 0. The second finds wrapped_ set and
    // no frames read, so it falls through to ownEnd_ and the player idles in STARTED without an
    // end-of-media event.
    if (loop_ && !empties) {
        unlock();
        if (parser_->seek(0) != ZM_OK) {
            catastrophicError(ZM_FAIL);
            return false;
        }
        wrapped_ = 1;
        framesSinceWrap_ = 0;
        *waitMs = 0;
        return true;
    }
    ownEnd_ = 1;
    if (!loop_) {
        started_ = 0;
        handleEOM(this);
    }
    unlock();
    return true;
}

// Waits about as long as the samples play, less 100 ms so that the next frame is ready early. 4096
// sample frames at 8000 Hz and rate 1 last 512 ms and give 412; at rate 2 they last 256 ms and
// give 156. Up to 100 ms nothing is taken off, and longer than a second gives 1000. A rate of zero
// or below gives 900.
uint32_t ZmAudioPlayer::pauseAfter(long sampleFrames) {
    lock();
    float rate = getClock()->getRate();
    unlock();
    double ms = 1000.0;
    if (rate > 0.0f && bytesPerSecond_ > 0) {
        ms = double(sampleFrames) * double(bytesPerSampleFrame_) * 1000.0 / (double(bytesPerSecond_) * rate);
    }
    if (ms > 1000.0) {
        return 1000;
    }
    if (ms > 100.0) {
        ms -= 100.0;
    }
    return static_cast<uint32_t>(ms);
}

ZmResult ZmAudioPlayer::seekToTime(const ZmTime& mediaTime) {
    if (!parser_) {
        return ZM_FAIL;
    }
    double offset = mediaTime.getValue() * double(bytesPerSecond_);
    // Far beyond any file the parser puts it at the end of the samples; before the start
    // it refuses it.
    long byteOffset = offset >= double(LONG_MAX) ? LONG_MAX : offset < 0.0 ? -1 : static_cast<long>(offset);
    // At a whole sample frame: a part of one would swap the channels of all that follows.
    if (byteOffset > 0 && byteOffset < LONG_MAX && bytesPerSampleFrame_ > 1)
        byteOffset -= byteOffset % bytesPerSampleFrame_;
    // A seek starts the count over, so an earlier wrap cannot make the next end look like that of
    // an empty file.
    wrapped_ = 0;
    framesSinceWrap_ = 0;
    return parser_->seek(byteOffset);
}

ZmResult ZmAudioPlayer::setTimeAll(ZmTime mediaTime) {
    // The base class goes first; if it refuses the time, the file stays where it was.
    ZmResult result = ZmPlayer::setTimeAll(mediaTime);
    if (result != ZM_OK) {
        return result;
    }
    return seekToTime(mediaTime);
}

void ZmAudioPlayer::handleSuspend() {
    lock();
    // With suspended_ clear, this is the way back from a suspension: the clock may have moved on
    // meanwhile, so the file is moved to the clock's media time before the loop is woken.
    if (!suspended_ && parser_) {
        seekToTime(getClock()->getMediaTime());
    }
    notifyAll();
    unlock();
}

void ZmAudioPlayer::shutdown() {
    // The renderer pulls from the output: it goes before the output does.
    if (!downstreamFound_) {
        findAllDownStream();
    }
    destroyAll();
    delete parser_;
    parser_ = nullptr;
    delete output_;
    output_ = nullptr;
    // Names and arrays are released with free, then cleared, so a second call would find nothing
    // here to release again.
    for (short i = 0; i < outputCount_; ++i) {
        std::free(outputNames_[i]);
    }
    std::free(outputNames_);
    std::free(outputs_);
    outputNames_ = nullptr;
    outputs_ = nullptr;
    outputCount_ = 0;
}
