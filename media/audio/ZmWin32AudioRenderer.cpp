#include "ZmWin32AudioRenderer.h"

#include <chrono>
#include <cmath>
#include <new>

#include "ZmAudioFormat.h"
#include "ZmAudioFrame.h"
#include "ZmBasicClock.h"
#include "ZmEndOfMediaEvent.h"
#include "ZmManager.h"
#include "ZmOutputConnectable.h"
#include "ZmPrefetchCompleteEvent.h"
#include "ZmQueue.h"
#include "ZmStartEvent.h"
#include "ZmStopAtTimeEvent.h"
#include "ZmStopByRequestEvent.h"
#include "ZmTimeBase.h"
#include "ZmWin32AudioOutputPort.h"
#include "ZmWin32AudioPortConfig.h"
#include "ZmWin32Mixer.h"
#include "ZptThreadManager.h"

namespace {

char kAudioInputName[] = "Audio";

constexpr uint32_t kPlayingWaitMs = 25;
constexpr uint32_t kIdleWaitMs = 50;
constexpr uint32_t kResidentLoopWaitMs = 100;
// How often a wait for sound to play looks at the clock again.
constexpr uint32_t kLookMs = 5;
// Streaming and resident clips: below this duration a clip is held whole.
constexpr double kResidentLimitSeconds = 2.0;
const ZmTime kStartSilence(0, 500000);
const ZmTime kDrainSilence(0, 100000);

ZptThreadManager* threadManagerOf(ZmManager* manager) {
    return manager ? manager->getThreadManager() : ZptThreadManager::getThreadManager();
}

double secondsOf(const ZmTime& time) {
    return static_cast<double>(time.sec()) + time.usec() * 0.000001;
}

}  // namespace

ZmWin32AudioRenderer::ZmWin32AudioRenderer(ZmManager* manager, ZmWin32Mixer* mixer)
    : ZmAudioRendererNode(manager),
      mixer_(mixer),
      acceptedFormat_(new (std::nothrow) ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, ZmAudioFormat::kAnyRate, 0,
                                                       ZmFormat::STYLE_QUEUED)),
      emptyFrames_(new ZmQueue()) {
    ownInputNames_[0] = kAudioInputName;
    ownInputs_[0] = this;
    inputNames_ = ownInputNames_;
    inputs_ = ownInputs_;
    inputCount_ = 1;
    state_ = STOPPED;

    ZptThreadManager* threads = threadManagerOf(manager);
    stateLock_.lock();
    thread_ = threads->create(&ZmWin32AudioRenderer::threadEntry, this, 4, 1, 2);
    threadRunning_ = thread_ != nullptr;
    ZptThread* thread = thread_;
    stateLock_.unlock();
    if (thread && threads->start(thread) != ZPT_OK) {
        stateLock_.lock();
        threadRunning_ = 0;
        stateLock_.unlock();
    }
}

ZmWin32AudioRenderer::~ZmWin32AudioRenderer() {
    stateLock_.lock();
    if (getCurrentState() == STARTED) {
        handleStop(false);
        setCurrentState(STOPPED);
    }
    const bool running = threadRunning_;
    setCurrentState(DEAD);
    stateLock_.notifyAll();
    ZptThread* thread = thread_;
    thread_ = nullptr;
    stateLock_.unlock();
    ZptThreadManager* threads = threadManagerOf(getManager());
    if (thread) {
        // The thread gives back every port's channel as it ends.
        if (running) threads->wait(thread, ZPT_WAIT_FOREVER);
        threads->deleteThread(thread);
    }
    if (!running && getManager()) {
        for (int16_t i = 0; i < portCount_; ++i) getManager()->releasePortChannel(ports_[i]);
    }
    // Slots are few: the ports go with the renderer, duplicates before the master.
    for (int16_t i = portCount_ - 1; i >= 0; --i) {
        if (mixer_) mixer_->closePort(ports_[i]->getPortNumber());
        delete ports_[i];
        ports_[i] = nullptr;
    }
    master_ = nullptr;
    portCount_ = 0;
    delete portConfig_;
    inputNames_ = nullptr;
    inputs_ = nullptr;
    inputCount_ = 0;

    flush();
    while (auto* frame = static_cast<ZmFrame*>(emptyFrames_->receive(0, ZmTime()))) delete frame;
    emptyFrames_->unref();
    if (acceptedFormat_) acceptedFormat_->unref();
    if (agreedFormat_) agreedFormat_->unref();
}

// ---- connectable side -----------------------------------------------------------------

ZmResult ZmWin32AudioRenderer::setFormat(ZmFormat* format) {
    if (!format || format->getFormatType() != ZM_AUDIO_FORMAT) return ZM_CANNOT_RENDER;
    format->ref();
    stateLock_.lock();
    if (agreedFormat_) agreedFormat_->unref();
    agreedFormat_ = static_cast<ZmAudioFormat*>(format);
    stateLock_.unlock();
    return format->getStreamStyle() == ZmFormat::STYLE_QUEUED ? ZM_OK : ZM_CANNOT_RENDER;
}

ZmFormat* ZmWin32AudioRenderer::getFormat() { return agreedFormat_; }

ZmResult ZmWin32AudioRenderer::listFormats(ZmFormat**& formats, short* count) {
    if (!count) return ZM_FAIL;
    formats = acceptedFormat_ ? new (std::nothrow) ZmFormat*[1]{acceptedFormat_} : nullptr;
    if (!formats) {
        *count = 0;
        return ZM_OUT_OF_MEMORY;
    }
    *count = 1;
    return ZM_OK;
}

ZmResult ZmWin32AudioRenderer::connectTo(ZmOutputConnectable* output) {
    output_ = output;
    return ZM_OK;
}

ZmOutputConnectable* ZmWin32AudioRenderer::connectedTo() { return output_; }

ZmFrame* ZmWin32AudioRenderer::getEmptyFrame(const ZmTime& timeout) {
    if (auto* frame = static_cast<ZmFrame*>(emptyFrames_->receive(0, ZmTime()))) return frame;
    stateLock_.lock();
    ZmFrame* made = nullptr;
    const bool open = bytesPerSampleFrame_ > 0;
    if (open && framesMade_ < kMaxFrames) {
        made = new (std::nothrow) ZmAudioFrame(frameSize_ / bytesPerSampleFrame_, bytesPerSampleFrame_);
        if (made) ++framesMade_;
    }
    stateLock_.unlock();
    if (made || !open) return made;
    return static_cast<ZmFrame*>(emptyFrames_->receive(1, timeout));
}

ZmResult ZmWin32AudioRenderer::putEmptyFrame(ZmFrame* frame) {
    auto* audio = dynamic_cast<ZmAudioFrame*>(frame);
    if (!audio) return ZM_FAIL;
    audio->setFilledCount(0);
    emptyFrames_->send(audio);
    return ZM_OK;
}

void ZmWin32AudioRenderer::notifyEndOfMedia() {
    stateLock_.lock();
    endOfMediaSeen_ = 1;
    writingDone_ = 0;
    stateLock_.unlock();
}

ZmResult ZmWin32AudioRenderer::putFrame(ZmFrame*) { return ZM_OK; }

void ZmWin32AudioRenderer::flush() {
    if (!output_) return;
    while (ZmFrame* frame = output_->getFrameForTime(ZmTime::zero(), ZmTime::zero())) putEmptyFrame(frame);
}

// ---- node side ------------------------------------------------------------------------

bool ZmWin32AudioRenderer::onChangeState(ZmNodeState state) {
    switch (state) {
        case DEAD:
        case STOPPED:
        case PREFETCHING:
        case STARTED:
            return ZmNode::onChangeState(state);
        default:
            return false;
    }
}

ZmResult ZmWin32AudioRenderer::startAtTime(ZmTime refTime) {
    stateLock_.lock();
    ZmResult result = ZmNode::startAtTime(refTime);
    const ZmTime media = mediaNow();
    stateLock_.unlock();
    post(new (std::nothrow) ZmStartEvent(this, media, refTime));
    stateLock_.lock();
    if (setCurrentState(STARTED)) {
        endOfMediaSeen_ = 0;
        writingDone_ = 0;
    }
    stateLock_.notifyAll();
    stateLock_.unlock();
    return result;
}

void ZmWin32AudioRenderer::stop() {
    stateLock_.lock();
    if (getCurrentState() == STARTED) {
        handleStop(false);
        setCurrentState(STOPPED);
    }
    const ZmTime media = mediaNow();
    stateLock_.notifyAll();
    stateLock_.unlock();
    post(new (std::nothrow) ZmStopByRequestEvent(this, media));
}

ZmResult ZmWin32AudioRenderer::stopAtTime(ZmTime refTime) {
    return locked([&] { return ZmNode::stopAtTime(refTime); });
}

ZmTime ZmWin32AudioRenderer::getStopTime() {
    return locked([&] { return ZmNode::getStopTime(); });
}

float ZmWin32AudioRenderer::getRate() {
    return locked([&] { return ZmNode::getRate(); });
}

ZmResult ZmWin32AudioRenderer::setMediaTime(ZmTime mediaTime) {
    return locked([&] { return ZmNode::setMediaTime(mediaTime); });
}

ZmTime ZmWin32AudioRenderer::getMediaTime() {
    return locked([&] { return ZmNode::getMediaTime(); });
}

ZmTime ZmWin32AudioRenderer::getSyncTime() {
    return locked([&] { return ZmNode::getSyncTime(); });
}

ZmResult ZmWin32AudioRenderer::setTimeBase(ZmTimeBase* timeBase) {
    return locked([&] { return ZmNode::setTimeBase(timeBase); });
}

ZmTimeBase* ZmWin32AudioRenderer::getTimeBase() {
    return locked([&] { return ZmNode::getTimeBase(); });
}

ZmNode::ZmNodeState ZmWin32AudioRenderer::getState() {
    return locked([&] { return getCurrentState(); });
}

ZmResult ZmWin32AudioRenderer::setRate(float* rate) {
    if (!rate) return ZM_FAIL;
    stateLock_.lock();
    ZmBasicClock* clock = getClock();
    if (getCurrentState() == STARTED) {
        clock->stop();
        clock->setRate(rate);
        clock->startAtTime(refNow());
    } else {
        clock->setRate(rate);
    }
    rate_ = *rate;
    ZmResult result = ZM_OK;
    for (int16_t i = 0; i < portCount_; ++i) {
        ZmResult tempo = ports_[i]->setTempo(rate_);
        if (result == ZM_OK) result = tempo;
    }
    stateLock_.unlock();
    return result;
}

void ZmWin32AudioRenderer::setLoop(char loop) {
    stateLock_.lock();
    ZmNode::setLoop(loop);
    if (getCurrentState() == STARTED && resident_) playAll(loop);
    stateLock_.unlock();
}

void ZmWin32AudioRenderer::prefetch() {
    stateLock_.lock();
    if (getCurrentState() == STOPPED) setCurrentState(PREFETCHING);
    stateLock_.notifyAll();
    stateLock_.unlock();
}

ZmResult ZmWin32AudioRenderer::setDuration(const ZmTime& duration) {
    stateLock_.lock();
    ZmNode::setDuration(duration);
    // A renderer opens once: a second master would hold a slot that nothing plays.
    if (!master_ && getCurrentState() != DEAD && openOutput() != ZM_OK) setCurrentState(DEAD);
    stateLock_.notifyAll();
    stateLock_.unlock();
    return ZM_OK;
}

ZmResult ZmWin32AudioRenderer::getNewAudioPort(ZmAudioOutputPort** port) {
    if (!port) return ZM_FAIL;
    *port = nullptr;
    stateLock_.lock();
    if (!master_) {
        stateLock_.unlock();
        return ZM_FAIL;
    }
    if (portCount_ == 1 && !masterHandedOut_) {
        masterHandedOut_ = 1;
        *port = master_;
        stateLock_.unlock();
        return ZM_OK;
    }
    if (portCount_ >= kMaxPorts) {
        stateLock_.unlock();
        return ZM_FAIL;
    }
    auto* copy = new (std::nothrow) ZmWin32AudioOutputPort(mixer_);
    if (!copy) {
        stateLock_.unlock();
        return ZM_OUT_OF_MEMORY;
    }
    ZmResult result = master_->duplicatePort(copy);
    if (result != ZM_OK) {
        delete copy;
        stateLock_.unlock();
        return result;
    }
    if (!getManager() || getManager()->requestPortChannel(copy, ZmTime::zero()) != ZM_OK) {
        // A duplicate that may never sound would only hold its slot.
        if (getManager()) getManager()->releasePortChannel(copy);
        mixer_->closePort(copy->getPortNumber());
        delete copy;
        stateLock_.unlock();
        return ZM_FAIL;
    }
    // A copy starts at tempo 1: it plays at the renderer's rate like the master.
    if (rate_ != 1.0f) copy->setTempo(rate_);
    ports_[portCount_++] = copy;
    *port = copy;
    stateLock_.unlock();
    return ZM_OK;
}

bool ZmWin32AudioRenderer::isSoundQueued() {
    return locked([&] {
        if (getCurrentState() != STARTED || !master_) return true;
        // Not yet at the scheduled start: nothing is due.
        ZmBasicClock* clock = getClock();
        if (secondsOf(clock->getMediaTime() - clock->getSyncTime()) * 1000.0 >= 1.0) return true;
        if (resident_) return residentFull_ != 0;
        if (endOfMediaSeen_) return true;
        const int32_t level = ringLevel();
        return level >= lowWater_;
    });
}

// ---- opening ----------------------------------------------------------------------------

ZmResult ZmWin32AudioRenderer::openOutput() {
    if (!agreedFormat_ || !mixer_) return ZM_NO_FORMAT;
    const ZmSampleFormat_s sampleFormat = agreedFormat_->getSampleFormat();
    const ZmAudioChannels_s channels = agreedFormat_->getChannels();
    const float rate = agreedFormat_->getSamplingRate();
    const char streaming = agreedFormat_->getIsStreaming();
    bytesPerSampleFrame_ = (channels == ZM_CHANNELS_STEREO ? 2 : 1) * (sampleFormat == ZM_SAMPLE_16BIT ? 2 : 1);
    bytesPerSecond_ = static_cast<int32_t>(std::trunc(rate)) * bytesPerSampleFrame_;
    const double seconds = secondsOf(duration_);
    resident_ = seconds > 0 && seconds < kResidentLimitSeconds;
    if (resident_)
        bufferSize_ = static_cast<int32_t>(std::ceil(seconds * bytesPerSecond_));
    else
        bufferSize_ = static_cast<int32_t>(std::ceil(bytesPerSecond_ * (streaming ? 6.0 : 1.5)));
    if (bufferSize_ % 2 && bytesPerSampleFrame_ % 2 == 0) ++bufferSize_;
    frameSize_ = static_cast<int32_t>(std::ceil(bytesPerSecond_ * 0.5));
    lowWater_ = static_cast<int32_t>(bytesPerSecond_ * 0.075);

    delete portConfig_;
    portConfig_ = new (std::nothrow)
        ZmWin32AudioPortConfig(channels, sampleFormat, rate, bufferSize_, streaming, resident_);
    if (!portConfig_) return ZM_OUT_OF_MEMORY;
    auto* master = new (std::nothrow) ZmWin32AudioOutputPort(mixer_);
    if (!master) return ZM_OUT_OF_MEMORY;
    ZmResult result = master->openPort(portConfig_);
    if (result != ZM_OK) {
        delete master;
        setCurrentState(DEAD);
        return result;
    }
    master_ = master;
    ports_[0] = master;
    portCount_ = 1;
    if (!getManager() || getManager()->requestPortChannel(master_, ZmTime::zero()) != ZM_OK) setCurrentState(DEAD);
    for (int i = framesMade_; i < kMaxFrames; ++i) {
        auto* frame = new (std::nothrow) ZmAudioFrame(frameSize_ / bytesPerSampleFrame_, bytesPerSampleFrame_);
        if (!frame) break;
        ++framesMade_;
        emptyFrames_->send(frame);
    }
    return ZM_OK;
}

// ---- the thread -------------------------------------------------------------------------

uint32_t ZmWin32AudioRenderer::threadEntry(void* renderer) {
    static_cast<ZmWin32AudioRenderer*>(renderer)->run();
    return 0;
}

void ZmWin32AudioRenderer::run() {
    uint32_t waitMs = 0;
    ZmNodeState waitedIn = STOPPED;
    for (;;) {
        stateLock_.lock();
        // A change made while the last pass ran skips the wait: no wake-up is lost.
        if (getCurrentState() != DEAD && getCurrentState() == waitedIn) stateLock_.wait(waitMs);
        const ZmNodeState state = getCurrentState();
        stateLock_.unlock();
        if (state == DEAD) break;
        waitedIn = state;
        waitMs = 0;
        switch (state) {
            case STOPPED:
                if (portsActive_) reportPorts(false);
                waitMs = ZPT_WAIT_FOREVER;
                break;
            case PREFETCHING: {
                stateLock_.lock();
                if (!master_ && openOutput() != ZM_OK) setCurrentState(DEAD);
                // Settled before the report: whoever hears it reads the state it reports.
                if (getCurrentState() == PREFETCHING) setCurrentState(STOPPED);
                stateLock_.unlock();
                // Reported even after a failure: the player waits for it.
                post(new (std::nothrow) ZmPrefetchCompleteEvent(this));
                break;
            }
            case STARTED: {
                stateLock_.lock();
                ZmBasicClock* clock = getClock();
                const double ahead = secondsOf(clock->getMediaTime() - clock->getSyncTime());
                if (ahead * 1000.0 >= 1.0) {
                    // Not yet at the scheduled start: looked at again soon, the clock may be
                    // moved by hand.
                    stateLock_.unlock();
                    waitMs = static_cast<uint32_t>(std::min(ahead * 1000.0, double(kPlayingWaitMs)));
                    break;
                }
                const ZmTime stopTime = clock->getStopTime();
                if (clock->getTimeBase() && refNow() >= stopTime) {
                    handleStop(false);
                    setCurrentState(STOPPED);
                    const ZmTime media = mediaNow();
                    stateLock_.unlock();
                    post(new (std::nothrow) ZmStopAtTimeEvent(this, media, stopTime));
                    break;
                }
                stateLock_.unlock();
                if (!portsActive_) {
                    reportPorts(true);
                    stateLock_.lock();
                    if (agreedFormat_ && agreedFormat_->getIsStreaming()) streamingStartPending_ = 1;
                    stateLock_.unlock();
                }
                stateLock_.lock();
                const bool started = getCurrentState() == STARTED;
                const bool resident = resident_;
                if (started && resident) pullResident();
                stateLock_.unlock();
                if (!started) break;
                if (resident) {
                    waitMs = kPlayingWaitMs;
                } else {
                    const uint32_t first = pullStreaming();
                    waitMs = first < kPlayingWaitMs ? kPlayingWaitMs : pullStreaming();
                }
                break;
            }
            default:
                waitMs = kIdleWaitMs;
                break;
        }
    }
    if (getManager()) {
        stateLock_.lock();
        ZmWin32AudioOutputPort* ports[kMaxPorts];
        const int16_t count = portCount_;
        for (int16_t i = 0; i < count; ++i) ports[i] = ports_[i];
        stateLock_.unlock();
        for (int16_t i = 0; i < count; ++i) getManager()->releasePortChannel(ports[i]);
    }
    stateLock_.lock();
    threadRunning_ = 0;
    stateLock_.notifyAll();
    stateLock_.unlock();
}

void ZmWin32AudioRenderer::reportPorts(bool active) {
    stateLock_.lock();
    ZmWin32AudioOutputPort* ports[kMaxPorts];
    const int16_t count = portCount_;
    for (int16_t i = 0; i < count; ++i) ports[i] = ports_[i];
    portsActive_ = active;
    stateLock_.unlock();
    if (!getManager()) return;
    const ZmTime time = active ? refNow() : ZmTime::zero();
    for (int16_t i = 0; i < count; ++i)
        if (getManager()->updatePortChannel(ports[i], time, active) != ZM_OK) break;
}

uint32_t ZmWin32AudioRenderer::pullStreaming() {
    ZmFrame* frame = takeFrame();
    uint32_t answer = 0;
    stateLock_.lock();
    const bool endSeen = endOfMediaSeen_;
    const bool written = hasWritten_;
    stateLock_.unlock();
    auto* audio = dynamic_cast<ZmAudioFrame*>(frame);
    if (!audio) {
        if (frame) returnFrame(frame);
        if (!endSeen) {
            const int32_t level = ringLevel();
            if (level >= 0 && level <= lowWater_ && written) {
                padSilence(level);
                return kPlayingWaitMs;
            }
            return kIdleWaitMs;
        }
        stateLock_.lock();
        writingDone_ = 1;
        stateLock_.unlock();
    } else {
        stateLock_.lock();
        const bool startSilence = streamingStartPending_;
        streamingStartPending_ = 0;
        stateLock_.unlock();
        if (startSilence) master_->fillSilence(kStartSilence);
        // Without the state lock: a stop must get through while the ring waits for room.
        master_->writeFrames(reinterpret_cast<char*>(audio->getBuffer()), 0,
                             static_cast<int32_t>(audio->getFilledCount()));
        stateLock_.lock();
        hasWritten_ = 1;
        stateLock_.unlock();
    }

    stateLock_.lock();
    if (writingDone_) {
        if (!getLoop()) {
            bool ended = false;
            if (getCurrentState() == STARTED) {
                handleStop(true);
                ended = getCurrentState() == STARTED && setCurrentState(STOPPED);
            }
            stateLock_.unlock();
            if (ended) post(new (std::nothrow) ZmEndOfMediaEvent(this, mediaNow()));
            answer = 1;
        } else {
            // The source starts over by itself.
            writingDone_ = 0;
            endOfMediaSeen_ = 0;
            stateLock_.unlock();
            answer = 0;
        }
    } else {
        stateLock_.unlock();
        const int32_t level = ringLevel();
        if (level >= 0 && level < lowWater_) {
            padSilence(level);
            answer = kPlayingWaitMs;
        }
    }
    if (audio) returnFrame(audio);
    return answer;
}

void ZmWin32AudioRenderer::padSilence(int32_t level) {
    if (level <= lowWater_ * 3 / 4 && bytesPerSampleFrame_ > 0)
        master_->fillSilence((lowWater_ - level) / bytesPerSampleFrame_);
}

void ZmWin32AudioRenderer::pullResident() {
    if (residentFull_) {
        if (!residentStarted_) {
            playAll(getLoop());
            residentStarted_ = 1;
        }
        if (!getLoop()) {
            // The clip plays out in the device; it ends after its duration on the clock.
            const double seconds = secondsOf(duration_) / (rate_ > 0 ? rate_ : 1.0f);
            if (waitPlayed(seconds, seconds + 1.0)) finishResident();
            return;
        }
        // The device loops the clip; the source, looping too, is drained.
        if (ZmFrame* frame = takeFrame()) returnFrame(frame);
        waitStarted(kResidentLoopWaitMs);
        return;
    }
    ZmFrame* frame = takeFrame();
    auto* audio = dynamic_cast<ZmAudioFrame*>(frame);
    if (!audio) {
        if (frame) returnFrame(frame);
        if (!endOfMediaSeen_) {
            waitStarted(kIdleWaitMs);
            return;
        }
        writingDone_ = 1;
    } else if (audio->getFilledCount() > 0) {
        ZmResult result = master_->writeResidentFrames(reinterpret_cast<char*>(audio->getBuffer()), 0,
                                                       static_cast<int32_t>(audio->getFilledCount()));
        if (result == ZM_PORT_BUFFER_FULL) {
            endOfMediaSeen_ = 1;
            writingDone_ = 1;
        }
    }
    // A resident clip sounds from its first block.
    if (!residentStarted_) {
        playAll(getLoop());
        residentStarted_ = 1;
    }
    if (writingDone_) {
        residentFull_ = 1;
        if (!getLoop()) finishResident();
    }
    if (audio) returnFrame(audio);
}

void ZmWin32AudioRenderer::finishResident() {
    setCurrentState(STOPPED);
    getClock()->stop();
    flush();
    residentStarted_ = 0;
    post(new (std::nothrow) ZmEndOfMediaEvent(this, mediaNow()));
}

void ZmWin32AudioRenderer::handleStop(bool drain) {
    getClock()->stop();
    if (resident_) {
        stopAll();
        residentStarted_ = 0;
        hasWritten_ = 0;
        return;
    }
    if (drain && master_ && rate_ > 0 && bytesPerSecond_ > 0) {
        const int32_t level = ringLevel();
        if (level > 0) {
            // The silence covers the ring behind the last sound while it plays out.
            master_->fillSilence(kDrainSilence);
            const double seconds = double(level) / bytesPerSecond_ / rate_;
            waitPlayed(seconds, seconds + 1.0);
        }
    }
    stopAll();
    hasWritten_ = 0;
    flush();
}

char ZmWin32AudioRenderer::isResidentFull() {
    return locked([&] { return residentFull_; });
}

// ---- helpers ----------------------------------------------------------------------------

int32_t ZmWin32AudioRenderer::ringLevel() {
    if (!master_) return -1;
    const int32_t fillable = master_->getFillable();
    return fillable < 0 ? -1 : bufferSize_ - fillable;
}

bool ZmWin32AudioRenderer::waitStarted(uint32_t ms) {
    stateLock_.wait(ms);
    return getCurrentState() == STARTED;
}

bool ZmWin32AudioRenderer::waitPlayed(double seconds, double limitSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(limitSeconds));
    const ZmTime until = refNow() + ZmTime(seconds);
    while (refNow() < until) {
        if (Clock::now() >= giveUp) return getCurrentState() == STARTED;
        if (!waitStarted(kLookMs)) return false;
    }
    return getCurrentState() == STARTED;
}

void ZmWin32AudioRenderer::playAll(char loop) {
    for (int16_t i = 0; i < portCount_; ++i) ports_[i]->playPort(loop);
}

void ZmWin32AudioRenderer::stopAll() {
    for (int16_t i = 0; i < portCount_; ++i) ports_[i]->stopPort();
}

ZmFrame* ZmWin32AudioRenderer::takeFrame() {
    return output_ ? output_->getFrameForTime(refNow(), ZmTime::zero()) : nullptr;
}

void ZmWin32AudioRenderer::returnFrame(ZmFrame* frame) {
    if (frame) putEmptyFrame(frame);
}

ZmTime ZmWin32AudioRenderer::refNow() {
    ZmTimeBase* timeBase = locked([&] { return getClock()->getTimeBase(); });
    if (timeBase) return timeBase->getRefTime();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return ZmTime(std::chrono::duration<double>(since).count());
}

ZmTime ZmWin32AudioRenderer::mediaNow() {
    return locked([&] { return getClock()->getMediaTime(); });
}

void ZmWin32AudioRenderer::post(ZmEvent* event) {
    if (event) postEvent(event);
}
