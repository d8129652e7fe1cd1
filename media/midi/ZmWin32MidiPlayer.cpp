/*
 * Plays a MIDI file through a Windows MIDI stream fed by two buffers in turn. The player's own
 * thread loads the file in run, waits for the clip's start, starts the stream and ends it at the
 * stop time. Meanwhile a returned buffer brings a callback that converts the next stretch of the
 * file and sends it; when nothing is left, a drained event hands the ending back to the player
 * thread. callbackMutex_ guards the buffer count and callbackStatus_, while the player lock covers
 * the play state. Sound also needs a channel from the manager, which may be granted late or
 * revoked while the clip plays.
 */
#include "ZmWin32MidiPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ZmActiveEvent.h"
#include "ZmBasicClock.h"
#include "ZmDurationChangedEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmLog.h"
#include "ZmManager.h"
#include "ZmMediaNaming.h"
#include "ZmMidiSoundVoice.h"
#include "ZmMidiStreamClock.h"
#include "ZmPullDataSource.h"
#include "ZmQueue.h"
#include "ZmSetGainEvent.h"
#include "ZmTimeBase.h"
#include "ZmWin32Manager.h"
#include "ZmWin32MidiParser.h"
#include "ZmWin32Mixer.h"
#include "ZmWin32NewMidiParser.h"
#include "ZmWin32TimeBase.h"
#include "ZmiClock.h"
#include "ZptMutex.h"

namespace {

constexpr uint32_t kForever = 0xffffffffu;
// A start this close counts as reached: a clock moved in steps lands a hair before it.
constexpr double kStartTolerance = 0.001;
// How often a stream that rings on is looked at, and the longest it rings on the clock.
constexpr uint32_t kRingLookMs = 20;
constexpr double kLongestRing = 5.0;

// Carries nothing but its type and source, by which handleNodeEvent knows it and calls drained on
// the player thread.
class ZmMidiDrainedEvent : public ZmEvent {
public:
    explicit ZmMidiDrainedEvent(ZmNode* source) : ZmEvent(source, ZmWin32MidiPlayer::kDrainedEventType) {}

protected:
    ~ZmMidiDrainedEvent() override = default;
};

// Holds the shared MIDI mutex for a scope, around opening and closing a stream. Without a mutex it
// does nothing.
class MidiAccess {
public:
    MidiAccess() {
        if (ZmWin32Manager::midiAccessMutex) {
            ZmWin32Manager::midiAccessMutex->lock();
        }
    }
    ~MidiAccess() {
        if (ZmWin32Manager::midiAccessMutex) {
            ZmWin32Manager::midiAccessMutex->unlock();
        }
    }
};

}  // namespace

ZmWin32MidiPlayer::ZmWin32MidiPlayer(ZmManager* manager, ZmDataSource* source)
    : ZmPlayer(manager, source) {
    hasChannel_ = 0;
    channelType_ = MIDI;
    startThread();
}

ZmWin32MidiPlayer::~ZmWin32MidiPlayer() {
    waitAndShutdown();
}

ZmResult ZmWin32MidiPlayer::getNewAudioPort(ZmAudioOutputPort** port) {
    if (port) {
        *port = this;
    }
    return ZM_OK;
}

// ---- port side ----

ZmResult ZmWin32MidiPlayer::setSoundLocation(const float*) {
    return ZM_OK;
}

const float* ZmWin32MidiPlayer::getLocation() const {
    return nullptr;
}

ZmResult ZmWin32MidiPlayer::setGain(float gain) {
    // Written so that NaN fails too, since a comparison with NaN is false.
    if (!(gain >= 0.0f && gain <= 1.0f)) {
        return ZM_FAIL;
    }
    // Stored before the check for a started player, so a gain set earlier still scales the volumes
    // once the stream runs.
    controls_.gain = gain;
    if (!started_) {
        return ZM_FAIL;
    }
    auto* event = new (std::nothrow) ZmSetGainEvent(this, gain);
    if (event) {
        getNodeEventQueue()->send(event);
    }
    return ZM_OK;
}

ZmResult ZmWin32MidiPlayer::setPan(float) {
    return ZM_OK;
}

float ZmWin32MidiPlayer::getPan() const {
    return 0.0f;
}

float ZmWin32MidiPlayer::getGain() const {
    return controls_.gain;
}

ZmResult ZmWin32MidiPlayer::setPriority(float priority) {
    priority_.store(priority);
    return ZM_OK;
}

float ZmWin32MidiPlayer::getPriority() const {
    return priority_.load();
}

ZmResult ZmWin32MidiPlayer::setSpatialize(char) {
    return ZM_OK;
}

char ZmWin32MidiPlayer::getSpatialize() const {
    return 0;
}

ZmResult ZmWin32MidiPlayer::grantChannel() {
    lock();
    hasChannel_ = 1;
    // Covers a channel that comes after the clip began: run has set playing_ but could not start
    // the stream.
    if (playing_ && !streamRunning_) {
        startStream();
    }
    unlock();
    return ZM_OK;
}

ZmResult ZmWin32MidiPlayer::revokeChannel() {
    hasChannel_ = 0;
    lock();
    // playing_ stays set, so a later grantChannel can start the clip again.
    if (playing_) {
        stopMidi();
    }
    unlock();
    return ZM_OK;
}

// ---- player side ----

bool ZmWin32MidiPlayer::onChangeState(ZmNodeState state) {
    if (!ZmPlayer::onChangeState(state)) {
        return false;
    }
    started_ = state == STARTED;
    return true;
}

ZmTime ZmWin32MidiPlayer::refTime() {
    return timeBase_ ? timeBase_->getRefTime() : ZmTime::zero();
}

// Expects the player lock held and gives it up during the manager's call. State must be set before
// and tested again after, because a grant or revoke may have happened meanwhile.
void ZmWin32MidiPlayer::tellManager(bool active) {
    ZmManager* manager = getManager();
    if (!manager) {
        return;
    }
    ZmTime time = active ? refTime() : ZmTime::zero();
    // The manager calls back into grantChannel and revokeChannel under its channel lock,
    // which then take the player lock: it is never called with the player lock held.
    unlock();
    manager->updatePortChannel(this, time, active ? 1 : 0);
    lock();
}

// A turn after awaitWork takes the player lock and acts on the node state. waitMs begins as
// kForever and is shortened to the next moment that matters: the start, the stop or a look at the
// ringing sound.
void ZmWin32MidiPlayer::run() {
    uint32_t waitMs = 0;
    while (awaitWork(waitMs)) {
        lock();
        waitMs = kForever;
        ZmNodeState state = getCurrentState();
        if (state == DEAD) {
            unlock();
            break;
        }
        if (state == UNINITIALIZED) {
            // Set before the lock is dropped, so the next turn initialises instead of connecting
            // again.
            setCurrentState(INITIALIZING);
            unlock();
            if (dataSource_) {
                dataSource_->connect();
                dataSource_->start();
            }
            waitMs = 0;
            continue;
        }
        if (state == INITIALIZING) {
            unlock();
            ZmResult result = initialise();
            // The data is not there yet; the state stays INITIALIZING and the next try is made
            // after a wait of up to 100 ms.
            if (result == ZM_BUSY) {
                waitMs = 100;
                continue;
            }
            if (result != ZM_OK) {
                catastrophicError(result);
                break;
            }
            continue;
        }
        // ownEnd_ marks that this play has ended, by stop time or end of media, and keeps later
        // turns from starting it again.
        if (state == STARTED && !ownEnd_) {
            ZmTime stopTime = getClock()->getStopTime();
            bool stopArmed = timeBase_ && stopTime != ZmTime::maxTime();
            // The stream starts a look-ahead before the clip's start, at the start's time on
            // its clock: the notes then sound at their times to the sample.
            const double until = secondsUntilStart();
            const double early = until - (getManager() ? getManager()->shortSoundLookAhead() : 0.0);
            // Looked at before the start, so a clip whose stop time has passed ends without being
            // started.
            if (stopArmed && timeBase_->getRefTime() >= stopTime) {
                if (playing_) {
                    stopMidi();
                    playing_ = false;
                    tellManager(false);
                }
                activeDue_ = false;
                ownEnd_ = 1;
                handleStopTime(this);
            } else if (early > kStartTolerance) {
                // Rounded up so that the wait does not end short: 0.2505 s gives 251 ms. Longer
                // waits are cut to a second and worked out again.
                waitMs = static_cast<uint32_t>(std::min(1000.0, std::ceil(early * 1000.0)));
            } else {
                if (!playing_) {
                    // Both flags are set before tellManager, because the manager may call
                    // grantChannel from there, which starts the stream only if playing_ is set.
                    // The test after the call then avoids a second start.
                    playing_ = true;
                    activeDue_ = true;
                    // A new start cuts what is left of the last one's sound.
                    if (ringingOut_) {
                        ringingOut_ = false;
                        stopMidi();
                    }
                    tellManager(true);
                    if (playing_ && hasChannel_ && !streamRunning_) {
                        startStream();
                    }
                }
                // The stream starts early, the active event does not. With a look-ahead of 0.1 s
                // the stream is started 0.1 s before the clip's start, and the event follows after
                // a wait of 100 ms.
                if (activeDue_ && until > kStartTolerance) {
                    waitMs = static_cast<uint32_t>(std::min(1000.0, std::ceil(until * 1000.0)));
                } else if (activeDue_) {
                    activeDue_ = false;
                    auto* active = new (std::nothrow) ZmActiveEvent(this);
                    if (active) {
                        postEvent(active);
                    }
                }
                if (stopArmed) {
                    // A clock that follows real time is looked at again when the stop is due.
                    double left = (stopTime - timeBase_->getRefTime()).getValue();
                    // The lower bound of 1 ms keeps a stop that is almost due from giving a wait
                    // of zero; 0.25 s left gives 250 ms.
                    waitMs = std::min(waitMs, static_cast<uint32_t>(std::min(1000.0, std::max(1.0, left * 1000.0))));
                }
            }
        }
        // Stands outside the branch above, which ownEnd_ closes while the last notes still ring.
        if (ringingOut_) {
            ringOut();
            if (ringingOut_) {
                waitMs = std::min(waitMs, kRingLookMs);
            }
        }
        unlock();
    }
    if (ZmManager* manager = getManager()) {
        manager->releasePortChannel(this);
    }
    leaveRunLoop();
}

// Returns ZM_BUSY until the source has data. Then a first parser gives the duration and the
// channels used, a second is opened to feed the stream, and a channel is asked for before the
// state becomes STOPPED.
ZmResult ZmWin32MidiPlayer::initialise() {
    auto* source = dynamic_cast<ZmPullDataSource*>(dataSource_);
    if (!source) {
        return ZM_MIDI_FILE_OPEN_FAILED;
    }
    if (!source->dataAvailable()) {
        return ZM_BUSY;
    }
    const char* name = source->getLocalFileName();
    if (!name) {
        return ZM_MIDI_FILE_OPEN_FAILED;
    }
    // Reading the file, which may have come since the turn began.
    const ZmMediaNaming naming(dataSource_);
    lock();
    // The player keeps its own copy of the name, because stopMidi closes the converter and
    // initPlayer opens the file by this name again.
    std::free(localFileName_);
    localFileName_ = strdup(name);
    unlock();
    if (!localFileName_) {
        return ZM_OUT_OF_MEMORY;
    }

    auto reader = std::make_unique<ZmWin32NewMidiParser>();
    ZmResult loaded = reader->load(localFileName_);
    if (loaded == ZM_FAIL) {
        // Damaged or missing: the converter would fail on it or play it wrongly.
        return ZM_MIDI_FILE_OPEN_FAILED;
    }
    lock();
    if (loaded == ZM_OK) {
        int64_t last = std::max<int64_t>(0, reader->lastTick());
        int64_t ns = reader->getTempoMap().ticksToNanoseconds(last, reader->getDivision());
        ZmTime previous = duration_;
        // Nanoseconds are split into seconds and microseconds: 2500000000 becomes 2 and 500000.
        duration_ = ZmTime(ns / 1000000000, (ns % 1000000000) / 1000);
        auto* changed = new (std::nothrow) ZmDurationChangedEvent(this, previous, duration_);
        if (changed) {
            postEvent(changed);
        }
        // Used channels begin at 100, so the gain has a value to scale before the file sets
        // controller 7 itself.
        for (int c = 0; c < 16; ++c) {
            controls_.channelVolumes[c] = reader->channelUsed(c) ? 100 : 0;
        }
    } else {
        // Neither loaded nor refused: the channels in use are not known, so each gets 100, and the
        // duration stays as it was.
        for (auto& volume : controls_.channelVolumes) {
            volume = 100;
        }
    }
    unlock();
    reader.reset();

    converter_ = std::make_unique<ZmWin32MidiParser>(&controls_);
    if (!converter_->open(localFileName_)) {
        return ZM_MIDI_FILE_OPEN_FAILED;
    }
    fileOpen_ = true;

    if (ZmManager* manager = getManager()) {
        // Only this answer counts as a failure. With another the player goes on, and the channel
        // may still come through grantChannel.
        if (manager->requestPortChannel(this, ZmTime::zero()) == ZM_CHANNEL_TYPE_UNAVAILABLE) {
            return ZM_MIDI_UNAVAILABLE;
        }
    }
    lock();
    auto* initialized = new (std::nothrow) ZmInitializedEvent(this, ZM_BUILT_AUDIO);
    if (initialized) {
        postEvent(initialized);
    }
    setCurrentState(STOPPED);
    unlock();
    return ZM_OK;
}

// Opens what is missing (file, stream, buffer memory), then fills and sends the buffers. A newly
// opened stream is paused, so nothing plays until startStream sets it going. Returns 1, or 0 on
// failure.
int ZmWin32MidiPlayer::initPlayer() {
    if (!fileOpen_) {
        if (!converter_ || !converter_->open(localFileName_)) {
            return 0;
        }
        fileOpen_ = true;
    }
    auto failed = [this] {
        converter_->close();
        fileOpen_ = false;
        return 0;
    };
    if (!stream_) {
        MidiAccess access;
        if (midiStreamOpen(&stream_, &device_, 1, reinterpret_cast<DWORD_PTR>(&streamCallback),
                           reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            stream_ = nullptr;
            return 0;
        }
        ZmManager* manager = getManager();
        auto* timeBase = manager ? dynamic_cast<ZmWin32TimeBase*>(manager->getMasterTimeBase()) : nullptr;
        // The clock is made before the sound voice, since attachSoundVoice asks it whether it
        // follows real time.
        if (timeBase && timeBase->getTimeSource()) {
            streamClock_ = std::make_unique<ZmMidiStreamClock>(timeBase->getTimeSource(), stream_);
        }
        if (ZmiStreamRendersSound(stream_)) {
            attachSoundVoice();
        }
    }
    for (ZmMidiStreamBuffer& buffer : buffers_) {
        if (!buffer.header.lpData) {
            buffer.header.lpData = new (std::nothrow) char[ZmMidiStreamBuffer::kSize]();
            if (!buffer.header.lpData) {
                return 0;
            }
        }
        buffer.header.dwBufferLength = ZmMidiStreamBuffer::kSize;
    }
    // The deltas in the buffers are file ticks, so the stream needs the file's division, set
    // before it runs.
    MIDIPROPTIMEDIV division{sizeof(MIDIPROPTIMEDIV), converter_->getDivision()};
    if (midiStreamProperty(stream_, reinterpret_cast<BYTE*>(&division), MIDIPROP_SET | MIDIPROP_TIMEDIV) !=
        MMSYSERR_NOERROR) {
        return failed();
    }
    // Held until the buffers are sent, so a callback for the first cannot use the converter while
    // the second is being filled.
    std::lock_guard<std::mutex> guard(callbackMutex_);
    returnedBuffers_ = 0;
    currentBuffer_ = 0;
    for (int i = 0; i < 2; ++i) {
        ZmMidiStreamBuffer& buffer = buffers_[i];
        buffer.resetConversion();
        if (!headersPrepared_) {
            buffer.header.dwFlags = 0;
        }
        int32_t result = converter_->convertToBuffer(i == 0, &buffer);
        if (result != ZmWin32MidiParser::kOk && result != ZmWin32MidiParser::kDone) {
            return failed();
        }
        buffer.header.dwBytesRecorded = buffer.bytesRecorded;
        if (!headersPrepared_ && midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(stream_), &buffer.header,
                                                      sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
            return failed();
        }
        if (midiStreamOut(stream_, &buffer.header, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) {
            playing_ = false;
            // What went out already is waited for as if it were both.
            returnedBuffers_ = static_cast<unsigned>(2 - i);
            return failed();
        }
        // kDone comes from the second conversion, when the first buffer already reached the end of
        // the file. The empty buffer has been sent too, because handleMidiCallback counts two
        // returns before it ends the media.
        if (result == ZmWin32MidiParser::kDone) {
            break;
        }
    }
    currentBuffer_ = 0;
    headersPrepared_ = true;
    return 1;
}

// Gives a stream that renders its own sound a voice on the mixer's device. Without a mixer or a
// voice it logs a line and returns, and the stream still runs, unheard.
void ZmWin32MidiPlayer::attachSoundVoice() {
    ZmManager* manager = getManager();
    auto* mixer = manager ? dynamic_cast<ZmWin32Mixer*>(manager->getMixer()) : nullptr;
    if (!mixer) {
        ZmLog::postDebug("%s", "MIDI player: no sound device; the synthesizer is not heard");
        return;
    }
    WAVEFORMATEX format = ZmMidiSoundVoice::format();
    IDirectSoundBuffer* buffer = mixer->createVoiceBuffer(ZmMidiSoundVoice::description(&format));
    std::unique_ptr<ZmMidiSoundVoice> voice =
        ZmMidiSoundVoice::start(buffer, !streamClock_ || streamClock_->followsRealTime());
    if (buffer) {
        buffer->Release();
    }
    if (!voice) {
        ZmLog::postDebug("%s", "MIDI player: the sound device gave no voice; the synthesizer is not heard");
        return;
    }
    ZmiStreamSetPcmOutput(stream_, std::move(voice));
}

bool ZmWin32MidiPlayer::startStream() {
    if (!stream_ && !initPlayer()) {
        return false;
    }
    {
        // Set before the restart, because buffers may come back as soon as the stream runs.
        std::lock_guard<std::mutex> guard(callbackMutex_);
        callbackStatus_ = kRunning;
    }
    // The stream's time begins at the clip's start, or now for a start gone by (a channel
    // granted late plays the file from its beginning then).
    const ZmTime now = refTime();
    const ZmTime start = getClock()->isRunning() ? std::max(getClock()->getStartRefTime(), now) : now;
    const double at = streamTimeOf(start);
    // NaN means that neither the time base nor a stream clock gave a time, so the stream is
    // restarted without one.
    const MMRESULT restarted = std::isnan(at) ? midiStreamRestart(stream_) : ZmiStreamRestartAt(stream_, at);
    if (restarted != MMSYSERR_NOERROR) {
        return false;
    }
    streamRunning_ = true;
    streamPaused_ = false;
    // At rate 0 the stream is started and paused straight away, so setRateAll can let it go on
    // later.
    if (controls_.tempoScale.load() == 0.0f) {
        midiStreamPause(stream_);
        streamPaused_ = true;
    }
    setAllChannelVolume();
    return true;
}

void ZmWin32MidiPlayer::setAllChannelVolume() {
    if (!started_ || !stream_) {
        return;
    }
    float gain = controls_.gain;
    for (DWORD c = 0; c < 16; ++c) {
        // The message has the status byte lowest, then controller 7, then the value: channel 2 at
        // volume 100 and gain 0.5 gives 0x3207B2.
        auto value = static_cast<DWORD>(controls_.channelVolumes[c] * gain);
        midiOutShortMsg(reinterpret_cast<HMIDIOUT>(stream_), (0xB0 | c) | 7 << 8 | value << 16);
    }
}

// Stops the stream, waits for its buffers, then closes file and stream, so that the next start
// opens both anew. If stopping fails or the buffers do not come back in time, it returns with the
// stream still open and streamRunning_ unchanged.
void ZmWin32MidiPlayer::stopMidi() {
    std::unique_lock<std::mutex> guard(callbackMutex_);
    bool settled = !fileOpen_ && !started_ && callbackStatus_ == kFinished;
    if (!settled) {
        if (callbackStatus_ != kFinished && callbackStatus_ != kDraining) {
            callbackStatus_ = kStopRequested;
        }
        // Buffers that are all back already will bring no callback to wait for.
        if (!stream_ || !headersPrepared_ || returnedBuffers_ >= 2) {
            callbackStatus_ = kFinished;
        }
        if (stream_ && callbackStatus_ != kFinished) {
            // Stopping makes the stream hand back its buffers, and the callback needs this mutex
            // to count them.
            guard.unlock();
            if (midiStreamStop(stream_) != MMSYSERR_NOERROR ||
                midiOutReset(reinterpret_cast<HMIDIOUT>(stream_)) != MMSYSERR_NOERROR) {
                return;
            }
            guard.lock();
            callbackChanged_.wait_for(guard, std::chrono::milliseconds(kStopWaitMs),
                                      [this] { return callbackStatus_ == kFinished; });
        }
    }
    if (callbackStatus_ != kFinished) {
        // The stream still holds the buffers: nothing may be freed under it.
        return;
    }
    callbackStatus_ = kRunning;
    guard.unlock();
    if (fileOpen_) {
        converter_->close();
        fileOpen_ = false;
    }
    if (stream_) {
        // The sound voice goes before the clock: once the stream stops following the world's
        // clock nothing clears the voice's ring, and a device mixing on would play it again.
        ZmiStreamSetPcmOutput(stream_, nullptr);
        streamClock_.reset();
        freeBuffers();
        MidiAccess access;
        midiStreamClose(stream_);
        stream_ = nullptr;
    }
    streamRunning_ = false;
    streamPaused_ = false;
}

// Runs before the stream is closed, as unpreparing takes its handle. The headers are unprepared
// before their memory is deleted, and cleared so that initPlayer allocates again.
void ZmWin32MidiPlayer::freeBuffers() {
    if (headersPrepared_) {
        for (ZmMidiStreamBuffer& buffer : buffers_) {
            midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(stream_), &buffer.header, sizeof(MIDIHDR));
        }
        headersPrepared_ = false;
    }
    for (ZmMidiStreamBuffer& buffer : buffers_) {
        delete[] buffer.header.lpData;
        buffer.header = MIDIHDR{};
    }
}

void ZmWin32MidiPlayer::streamCallback(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    reinterpret_cast<ZmWin32MidiPlayer*>(instance)->handleMidiCallback(message, p1);
}

// Refills the buffer that has come back and sends it. At the end of the file it only counts: the
// first return makes 1 with kDraining, the second makes 2 with kFinished and the drained event. A
// requested stop counts the same way but sends no event.
void ZmWin32MidiPlayer::handleMidiCallback(UINT message, DWORD_PTR) {
    if (message != MOM_DONE) {
        return;
    }
    std::lock_guard<std::mutex> guard(callbackMutex_);
    if (callbackStatus_ == kFinished) {
        return;
    }
    ++returnedBuffers_;
    if (callbackStatus_ == kRunning) {
        if (!started_) {
            return;
        }
        // Buffers return in the order they were sent, so currentBuffer_ is the one just back;
        // after a send the other is next.
        ZmMidiStreamBuffer& buffer = buffers_[currentBuffer_];
        buffer.resetConversion();
        int32_t result = converter_->convertToBuffer(false, &buffer);
        if (result == ZmWin32MidiParser::kOk) {
            buffer.header.dwBytesRecorded = buffer.bytesRecorded;
            if (midiStreamOut(stream_, &buffer.header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR) {
                currentBuffer_ ^= 1;
                --returnedBuffers_;
                return;
            }
        }
        // Done, a damaged event or a failed send: the media ends once both buffers are back.
        callbackStatus_ = kDraining;
    }
    if (returnedBuffers_ < 2) {
        return;
    }
    if (callbackStatus_ == kStopRequested) {
        callbackStatus_ = kFinished;
        callbackChanged_.notify_all();
    } else if (callbackStatus_ == kDraining) {
        callbackStatus_ = kFinished;
        callbackChanged_.notify_all();
        // Stream calls are not allowed here: the player thread closes it.
        auto* event = new (std::nothrow) ZmMidiDrainedEvent(this);
        if (event) {
            getNodeEventQueue()->send(event);
        }
    }
}

// Ends the media on the player thread once both buffers are back, but leaves the stream open for
// ringOut to close.
void ZmWin32MidiPlayer::drained() {
    if (!playing_) {
        // A stop came first and closed the stream already.
        return;
    }
    // The last notes' release plays out in the open stream; the media has ended all the same.
    ringingOut_ = true;
    ringingSince_ = refTime();
    ownEnd_ = 1;
    // Cleared before tellManager, so a revokeChannel made from there does not cut the sound still
    // ringing.
    playing_ = false;
    activeDue_ = false;
    tellManager(false);
    handleEOM(this);
    notifyAll();
}

void ZmWin32MidiPlayer::ringOut() {
    if (stream_ && ZmiStreamSounding(stream_) && (refTime() - ringingSince_).getValue() < kLongestRing) {
        return;
    }
    // callbackStatus_ is already kFinished after draining, so stopMidi closes the stream without
    // waiting.
    ringingOut_ = false;
    stopMidi();
}

// Negative once the start has passed; 0, which run takes as start now, without a running clock or
// a time base.
double ZmWin32MidiPlayer::secondsUntilStart() {
    ZmBasicClock* clock = getClock();
    if (!clock->isRunning() || !timeBase_) {
        return 0.0;
    }
    return (clock->getStartRefTime() - timeBase_->getRefTime()).getValue();
}

// Asks the time base first and falls back to the stream clock's present time. NaN comes out if
// neither can tell, which startStream checks for.
double ZmWin32MidiPlayer::streamTimeOf(const ZmTime& ref) {
    const double at = timeBase_ ? timeBase_->timeOfDayAt(ref) : std::nan("");
    return std::isnan(at) && streamClock_ ? streamClock_->seconds() : at;
}

// False tells the caller that work is still open: a message waits, or a start within ahead seconds
// has not been made. A start 0.05 s away with ahead 0.1 gives false until run has set playing_.
bool ZmWin32MidiPlayer::isSoundQueued(double ahead) {
    if (hasQueuedMessages()) {
        return false;
    }
    lock();
    const bool due = getCurrentState() == STARTED && !ownEnd_ && !playing_ && secondsUntilStart() < ahead - kStartTolerance;
    unlock();
    return !due;
}

void ZmWin32MidiPlayer::handleNodeEvent(ZmEvent* event) {
    if (event->getEventType() == ZM_SET_GAIN_EVENT) {
        setAllChannelVolume();
        event->unref();
        return;
    }
    if (event->getEventType() == kDrainedEventType && event->getSource() == this) {
        event->unref();
        drained();
        return;
    }
    ZmPlayer::handleNodeEvent(event);
}

// Rate 0 pauses the stream; another rate lets it run again and asks the converter for a rescaled
// tempo. That goes into the next buffer the converter fills, so buffers already sent keep the old
// tempo.
ZmResult ZmWin32MidiPlayer::setRateAll(float* rate) {
    ZmResult result = ZmPlayer::setRateAll(rate);
    if (result != ZM_OK) {
        return result;
    }
    controls_.tempoScale = *rate;
    if (started_ && stream_) {
        if (*rate == 0.0f) {
            if (streamRunning_ && !streamPaused_) {
                midiStreamPause(stream_);
                streamPaused_ = true;
            }
        } else {
            if (streamPaused_) {
                midiStreamRestart(stream_);
                streamPaused_ = false;
            }
            controls_.tempoChange = true;
        }
    }
    return ZM_OK;
}

ZmResult ZmWin32MidiPlayer::stopAll() {
    ZmResult result = ZmPlayer::stopAll();
    // A clip that is just ringing out has playing_ cleared already and is left for ringOut to
    // close.
    if (playing_) {
        stopMidi();
        playing_ = false;
        tellManager(false);
    }
    return result;
}

void ZmWin32MidiPlayer::shutdown() {
    // A stream left open would call back into a player that is gone.
    if (stream_) {
        stopMidi();
    }
    if (stream_) {
        midiStreamClose(stream_);
        stream_ = nullptr;
    }
    if (converter_) {
        converter_->close();
        fileOpen_ = false;
    }
}
