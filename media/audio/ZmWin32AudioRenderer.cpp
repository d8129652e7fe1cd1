#include "ZmWin32AudioRenderer.h"

#include <algorithm>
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

namespace {

char kAudioInputName[] = "Audio";

// Passes of a playing renderer; quicker while its first sound is on its way.
constexpr uint32_t kPlayingWaitMs = 25;
constexpr uint32_t kStartingWaitMs = 5;
constexpr uint32_t kResidentLoopWaitMs = 100;
// Streaming and resident clips: below this duration a clip is held whole.
constexpr double kResidentLimitSeconds = 2.0;
// A streaming ring is kept this full, at most: room for the next frame comes as it plays.
constexpr double kHighWater = 0.75;
const ZmTime kStartSilence(0, 500000);
const ZmTime kTimeTolerance(0, 1000);

double secondsOf(const ZmTime& time) {
    return static_cast<double>(time.sec()) + time.usec() * 0.000001;
}

// Milliseconds until seconds have passed, at least 1, at most limit.
uint32_t msFor(double seconds, uint32_t limit) {
    if (!(seconds > 0)) return 0;
    return static_cast<uint32_t>(std::clamp(std::ceil(seconds * 1000.0), 1.0, double(limit)));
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
    pump_ = manager ? manager->getAudioPump() : nullptr;
    // Nothing would ever write into the ports: the renderer is dead from the start. It joins
    // the pump at its first wake, once whole: a pass must not meet a half-made renderer.
    if (!pump_ || !pump_->running()) {
        pump_ = nullptr;
        state_ = DEAD;
    }
}

void ZmWin32AudioRenderer::leavePump() {
    if (pump_) pump_->remove(this);
    pump_ = nullptr;
}

ZmWin32AudioRenderer::~ZmWin32AudioRenderer() {
    // No pass runs from here on.
    leavePump();
    stateLock_.lock();
    if (getCurrentState() == STARTED) handleStop();
    setCurrentState(DEAD);
    dropPending();
    stateLock_.unlock();
    if (getManager()) {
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
        draining_ = 0;
    }
    stateLock_.unlock();
    wake();
    return result;
}

void ZmWin32AudioRenderer::stop() {
    stateLock_.lock();
    if (getCurrentState() == STARTED) {
        handleStop();
        setCurrentState(STOPPED);
    }
    const ZmTime media = mediaNow();
    stateLock_.unlock();
    wake();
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
    if (getCurrentState() == STARTED && resident_) {
        if (!loop && residentStarted_) {
            // The round under way plays to its end, and the clip ends with it.
            const double round = residentRound();
            const double played = secondsOf(refNow() - residentFrom_);
            residentEnd_ = refNow() + ZmTime(round > 0 && played >= 0 ? round - std::fmod(played, round) : 0.0);
        }
        playAll(loop);
    }
    stateLock_.unlock();
}

void ZmWin32AudioRenderer::prefetch() {
    stateLock_.lock();
    if (getCurrentState() == STOPPED) setCurrentState(PREFETCHING);
    stateLock_.unlock();
    wake();
}

ZmResult ZmWin32AudioRenderer::setDuration(const ZmTime& duration) {
    stateLock_.lock();
    ZmNode::setDuration(duration);
    // A renderer opens once: a second master would hold a slot that nothing plays.
    if (!master_ && getCurrentState() != DEAD && openOutput() != ZM_OK) setCurrentState(DEAD);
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

bool ZmWin32AudioRenderer::isSoundQueued(double ahead) {
    return locked([&] {
        if (getCurrentState() != STARTED || !master_ || !(rate_ > 0)) return true;
        // A pass must have seen the clock where it is: its start, its stop time or its end
        // may be due there.
        if (servedAt_ != refNow()) return false;
        // The scheduled start lies past the time to be mixed: nothing is due before it.
        const double until = std::max(0.0, secondsUntilStart());
        if (until >= ahead - secondsOf(kTimeTolerance)) return true;
        if (resident_) return residentStarted_ != 0;
        // All the clip's sound is in: nothing more will come.
        if (writingDone_ || draining_) return true;
        // The device takes each sample between two: the one after the last due is needed too,
        // unless the source's lap ended there and its next comes only once the clock is there.
        const double due = (ahead - until) * bytesPerClockSecond();
        return queuedBytes() >= due + (lapEnded_ && lapsWaitForClock_ ? -2.0 : 2.0) * bytesPerSampleFrame_;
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
    // The device plays whole sample frames and wraps after the last whole one: a ring with
    // a part of one more would shift the channels by that part at each round.
    bufferSize_ = wholeFrames(bufferSize_);
    frameSize_ = wholeFrames(static_cast<int32_t>(std::ceil(bytesPerSecond_ * 0.5)));
    lowWater_ = static_cast<int32_t>(bytesPerSecond_ * 0.075) / bytesPerSampleFrame_ * bytesPerSampleFrame_;
    highWater_ = static_cast<int32_t>(bufferSize_ * kHighWater) / bytesPerSampleFrame_ * bytesPerSampleFrame_;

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
    // Frames are made as the producer asks for them (getEmptyFrame): a short clip needs few.
    return ZM_OK;
}

int32_t ZmWin32AudioRenderer::wholeFrames(int32_t bytes) const {
    const int32_t frame = std::max<int32_t>(1, bytesPerSampleFrame_);
    return (bytes + frame - 1) / frame * frame;
}

// ---- the pump's passes --------------------------------------------------------------------

uint32_t ZmWin32AudioRenderer::pump() {
    stateLock_.lock();
    switch (getCurrentState()) {
        case STOPPED: {
            const bool report = portsActive_;
            stateLock_.unlock();
            if (report) reportPorts(false);
            return kIdle;
        }
        case PREFETCHING: {
            if (!master_ && openOutput() != ZM_OK) setCurrentState(DEAD);
            // Settled before the report: whoever hears it reads the state it reports.
            if (getCurrentState() == PREFETCHING) setCurrentState(STOPPED);
            stateLock_.unlock();
            // Reported even after a failure: the player waits for it.
            post(new (std::nothrow) ZmPrefetchCompleteEvent(this));
            return 0;
        }
        case STARTED: {
            const uint32_t wait = serveStarted();
            stateLock_.unlock();
            return wait;
        }
        default:
            stateLock_.unlock();
            return kIdle;
    }
}

uint32_t ZmWin32AudioRenderer::serveStarted() {
    servedAt_ = refNow();
    ZmBasicClock* clock = getClock();
    // Not yet within the look-ahead of the scheduled start; looked at again then, or
    // sooner: the clock may be moved by hand.
    const double early = secondsUntilStart() - lookAhead();
    if (early >= secondsOf(kTimeTolerance)) return msFor(early, kPlayingWaitMs);
    const ZmTime stopTime = clock->getStopTime();
    // Within a millisecond counts as reached, as for the start: a clock moved in steps of a
    // twelfth of a second lands a hair before times that are whole steps away.
    if (clock->getTimeBase() && refNow() + kTimeTolerance >= stopTime) {
        handleStop();
        setCurrentState(STOPPED);
        const ZmTime media = mediaNow();
        stateLock_.unlock();
        post(new (std::nothrow) ZmStopAtTimeEvent(this, media, stopTime));
        stateLock_.lock();
        return 0;
    }
    if (!portsActive_) {
        stateLock_.unlock();
        reportPorts(true);
        stateLock_.lock();
        if (getCurrentState() != STARTED) return 0;
        if (agreedFormat_ && agreedFormat_->getIsStreaming()) streamingStartPending_ = 1;
    }
    schedulePorts();
    const uint32_t wait = resident_ ? serveResident() : serveStreaming();
    // Looked at again by the stop time at the latest.
    if (getCurrentState() == STARTED && stopTime != ZmTime::maxTime())
        return std::min(wait, msFor(secondsOf(stopTime - refNow()), wait));
    return wait;
}

uint32_t ZmWin32AudioRenderer::serveStreaming() {
    // Whole frames go in as far as the ring has room; the rest of one waits for the next pass.
    for (;;) {
        if (!pending_) {
            ZmFrame* frame = takeFrame();
            pending_ = dynamic_cast<ZmAudioFrame*>(frame);
            pendingOffset_ = 0;
            if (!pending_) {
                returnFrame(frame);
                break;
            }
            lapEnded_ = 0;
        }
        if (streamingStartPending_) {
            const int32_t silence = wholeFrames(static_cast<int32_t>(secondsOf(kStartSilence) * bytesPerSecond_));
            if (writeAhead(nullptr, silence) < silence) break;
            streamingStartPending_ = 0;
        }
        const int32_t total = static_cast<int32_t>(pending_->getFilledCount()) * bytesPerSampleFrame_;
        const int32_t taken = writeAhead(reinterpret_cast<const char*>(pending_->getBuffer()) + pendingOffset_,
                                         total - pendingOffset_);
        pendingOffset_ += taken;
        if (taken > 0) hasWritten_ = 1;
        if (pendingOffset_ < total) break;
        returnFrame(pending_);
        pending_ = nullptr;
    }
    if (!pending_ && endOfMediaSeen_) writingDone_ = 1;
    if (writingDone_) {
        if (getLoop()) {
            // The source starts over by itself, once its lap has played out.
            writingDone_ = 0;
            endOfMediaSeen_ = 0;
            lapEnded_ = 1;
            return 0;
        }
        // The ring plays out what it holds (past it the cursor finds only silence); the clip
        // ends once the last of it has played.
        draining_ = 1;
        const int32_t queued = queuedBytes();
        if (queued > 0) return msFor(queued / bytesPerClockSecond(), kPlayingWaitMs);
        endStreaming();
        return 0;
    }
    // A source that falls behind is covered with silence, never with what played before.
    const int32_t queued = queuedBytes();
    if (hasWritten_ && !pending_ && queued < lowWater_ * 3 / 4 && getManager() &&
        getManager()->timeFollowsRealTime())
        writeAhead(nullptr, lowWater_ - queued);
    return hasWritten_ ? kPlayingWaitMs : kStartingWaitMs;
}

uint32_t ZmWin32AudioRenderer::serveResident() {
    if (!residentFull_) {
        while (!writingDone_) {
            ZmFrame* frame = takeFrame();
            auto* audio = dynamic_cast<ZmAudioFrame*>(frame);
            if (!audio) {
                returnFrame(frame);
                if (endOfMediaSeen_) writingDone_ = 1;
                break;
            }
            if (audio->getFilledCount() > 0 &&
                master_->writeResidentFrames(reinterpret_cast<char*>(audio->getBuffer()), 0,
                                             static_cast<int32_t>(audio->getFilledCount())) == ZM_PORT_BUFFER_FULL) {
                endOfMediaSeen_ = 1;
                writingDone_ = 1;
            }
            returnFrame(audio);
        }
        // The clip sounds once it is whole: played from a part, the cursor would overtake
        // the writing.
        if (!writingDone_) return kStartingWaitMs;
        residentFull_ = 1;
        playAll(getLoop());
        residentStarted_ = 1;
        residentFrom_ = std::max(refNow(), getClock()->getStartRefTime());
        // On its first run a clip that does not loop ends as soon as it is whole.
        if (!getLoop()) {
            finishResident();
            return 0;
        }
        return kResidentLoopWaitMs;
    }
    if (!residentStarted_) {
        playAll(getLoop());
        residentStarted_ = 1;
        residentFrom_ = std::max(refNow(), getClock()->getStartRefTime());
        residentEnd_ = residentFrom_ + ZmTime(residentRound());
    }
    if (!getLoop()) {
        // The clip plays out in the device; it ends after its duration on the clock.
        const double left = secondsOf(residentEnd_ - refNow());
        if (left > 0) return msFor(left, kPlayingWaitMs);
        finishResident();
        return 0;
    }
    // The device loops the clip; the source, looping too, is drained.
    while (ZmFrame* frame = takeFrame()) returnFrame(frame);
    return kResidentLoopWaitMs;
}

double ZmWin32AudioRenderer::secondsUntilStart() {
    ZmBasicClock* clock = getClock();
    if (!clock->isRunning() || !clock->getTimeBase()) return 0.0;
    return secondsOf(clock->getStartRefTime() - refNow());
}

double ZmWin32AudioRenderer::lookAhead() {
    return getManager() ? getManager()->soundLookAhead() : 0.0;
}

double ZmWin32AudioRenderer::deviceTimeOf(const ZmTime& ref) {
    ZmTimeBase* timeBase = getClock()->getTimeBase();
    const double at = timeBase ? timeBase->timeOfDayAt(ref) : std::nan("");
    return std::isnan(at) ? -HUGE_VAL : at;
}

void ZmWin32AudioRenderer::schedulePorts() {
    if (!mixer_) return;
    ZmBasicClock* clock = getClock();
    // The device starts the clip on the sample of its start and stops it on that of its stop
    // time, whatever steps it mixes in: sound for either is written ahead of it.
    if (!startScheduled_) {
        scheduledStart_ = deviceTimeOf(clock->getStartRefTime());
        if (residentStarted_) scheduledStart_ = -HUGE_VAL;
    }
    const ZmTime stopTime = clock->getStopTime();
    const double stopAt = stopTime == ZmTime::maxTime() ? HUGE_VAL : deviceTimeOf(stopTime);
    if (startScheduled_ && stopAt == scheduledStop_) return;
    for (int16_t i = 0; i < portCount_; ++i) mixer_->setPortSchedule(ports_[i]->getPortNumber(), scheduledStart_, stopAt);
    startScheduled_ = 1;
    scheduledStop_ = stopAt;
}

double ZmWin32AudioRenderer::residentRound() {
    return secondsOf(duration_) / (rate_ > 0 ? rate_ : 1.0f);
}

void ZmWin32AudioRenderer::finishResident() {
    startScheduled_ = 0;
    scheduledStop_ = HUGE_VAL;
    setCurrentState(STOPPED);
    getClock()->stop();
    flush();
    residentStarted_ = 0;
    const ZmTime media = mediaNow();
    stateLock_.unlock();
    post(new (std::nothrow) ZmEndOfMediaEvent(this, media));
    stateLock_.lock();
}

void ZmWin32AudioRenderer::endStreaming() {
    handleStop();
    setCurrentState(STOPPED);
    const ZmTime media = mediaNow();
    stateLock_.unlock();
    post(new (std::nothrow) ZmEndOfMediaEvent(this, media));
    stateLock_.lock();
}

void ZmWin32AudioRenderer::handleStop() {
    getClock()->stop();
    lapEnded_ = 0;
    startScheduled_ = 0;
    scheduledStop_ = HUGE_VAL;
    stopAll();
    residentStarted_ = 0;
    hasWritten_ = 0;
    draining_ = 0;
    unheard_ = 0;
    dropPending();
    if (!resident_) flush();
}

char ZmWin32AudioRenderer::isResidentFull() {
    return locked([&] { return residentFull_; });
}

// ---- writing ------------------------------------------------------------------------------

bool ZmWin32AudioRenderer::heard() {
    return master_ && master_->hasChannel() && mixer_ && mixer_->getState() == ZmWin32Mixer::READY;
}

int32_t ZmWin32AudioRenderer::writeAhead(const char* data, int32_t bytes) {
    if (bytes <= 0 || !master_) return 0;
    if (heard()) {
        int32_t written = 0;
        if (mixer_->writeAhead(master_->getPortNumber(), data, bytes, highWater_, &written) == ZM_OK) {
            unheard_ = 0;
            return written;
        }
    }
    // Nobody can hear the port: the sound is taken at the pace the clock plays it.
    if (!unheard_) {
        unheard_ = 1;
        unheardBytes_ = 0;
        unheardSince_ = refNow();
    }
    const int64_t room = highWater_ - queuedBytes();
    const int32_t taken = static_cast<int32_t>(std::clamp<int64_t>(room, 0, bytes));
    unheardBytes_ += taken;
    return taken;
}

int32_t ZmWin32AudioRenderer::queuedBytes() {
    if (!master_) return 0;
    if (!unheard_) return std::max(0, master_->getQueued());
    const double played = secondsOf(refNow() - unheardSince_) * bytesPerClockSecond();
    if (played > unheardBytes_) {
        // Fallen behind the clock: what was missed is gone, as silence would be.
        unheardBytes_ = 0;
        unheardSince_ = refNow();
        return 0;
    }
    return static_cast<int32_t>(unheardBytes_ - static_cast<int64_t>(played));
}

double ZmWin32AudioRenderer::bytesPerClockSecond() const {
    return std::max(1.0, static_cast<double>(bytesPerSecond_) * (rate_ > 0 ? rate_ : 1.0f));
}

// ---- helpers ----------------------------------------------------------------------------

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

void ZmWin32AudioRenderer::playAll(char loop) {
    for (int16_t i = 0; i < portCount_; ++i) ports_[i]->playPort(loop);
}

void ZmWin32AudioRenderer::stopAll() {
    for (int16_t i = 0; i < portCount_; ++i) ports_[i]->stopPort();
}

void ZmWin32AudioRenderer::dropPending() {
    if (pending_) returnFrame(pending_);
    pending_ = nullptr;
    pendingOffset_ = 0;
}

ZmFrame* ZmWin32AudioRenderer::takeFrame() {
    return output_ ? output_->getFrameForTime(refNow(), ZmTime::zero()) : nullptr;
}

void ZmWin32AudioRenderer::returnFrame(ZmFrame* frame) {
    if (frame) putEmptyFrame(frame);
}

void ZmWin32AudioRenderer::wake() {
    if (!pump_) return;
    if (pumped_.exchange(true))
        pump_->wake(this);
    else
        pump_->add(this);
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
