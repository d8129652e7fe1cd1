#pragma once
// The sound sink of a media graph: it takes filled frames from the player's "Audio" output
// and writes them into a master port on the DirectSound mixer. A clip known to be shorter
// than 2 s is copied whole into a resident buffer that the device plays (and loops) by
// itself, once it is whole; everything else streams through a ring kept ahead of the
// device's cursor by whole frames. Further Sound nodes get duplicates of the master, so one
// clip sounds at several places.
//
// The renderer has no thread of its own: the manager's audio pump serves every renderer
// with short passes that never wait. The state lock guards the node state, the flags and
// the port table; passes and control calls take it in turn.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "ZmAudioPump.h"
#include "ZmAudioRendererNode.h"
#include "ZmInputConnectable.h"
#include "ZptWaitNotify.h"

class ZmAudioFormat;
class ZmAudioFrame;
class ZmQueue;
class ZmWin32AudioOutputPort;
class ZmWin32AudioPortConfig;
class ZmWin32Mixer;

class ZmWin32AudioRenderer : public ZmAudioRendererNode, public ZmInputConnectable, private ZmAudioPumped {
public:
    static constexpr int kMaxPorts = 32;
    static constexpr int kMaxFrames = 6;

    ZmWin32AudioRenderer(ZmManager* manager, ZmWin32Mixer* mixer);
    // Leaves the pump, gives back every channel, then closes the ports in the mixer,
    // duplicates first, so that their slots can be used again.
    ~ZmWin32AudioRenderer() override;
    ZmWin32AudioRenderer(const ZmWin32AudioRenderer&) = delete;
    ZmWin32AudioRenderer& operator=(const ZmWin32AudioRenderer&) = delete;

    // Node side.
    ZmResult startAtTime(ZmTime refTime) override;
    // Posts ZmStopByRequestEvent in every state.
    void stop() override;
    // The other clock operations and the state, under the state lock.
    ZmResult stopAtTime(ZmTime refTime) override;
    ZmTime getStopTime() override;
    float getRate() override;
    ZmResult setMediaTime(ZmTime mediaTime) override;
    ZmTime getMediaTime() override;
    ZmTime getSyncTime() override;
    ZmResult setTimeBase(ZmTimeBase* timeBase) override;
    ZmTimeBase* getTimeBase() override;
    ZmNodeState getState() override;
    // The clock's rate, then the ports' tempo: the first answer other than 1, else 1.
    ZmResult setRate(float* rate) override;
    // A playing resident clip switches between looping and running out at once.
    void setLoop(char loop) override;
    void prefetch() override;
    // 513 without a master; the master itself the first time; else a duplicate with a
    // channel requested (998 without 3D sound, 513 when refused or beyond 32 ports).
    ZmResult getNewAudioPort(ZmAudioOutputPort** port) override;
    bool isSoundQueued(double ahead) override;
    // A resident clip: the device loops its buffer.
    bool loopsWholeClip() override { return isResident() != 0; }
    void setLapsWaitForClock(bool wait) override { lapsWaitForClock_ = wait; }

    // Connectable side.
    // 676 unless an audio format of the queued style (an audio format is kept even then).
    ZmResult setFormat(ZmFormat* format) override;
    ZmFormat* getFormat() override;
    ZmResult listFormats(ZmFormat**& formats, short* count) override;
    ZmNode* getNode() override { return this; }
    // Every frame waiting in the connected output goes back to the pool.
    void flush() override;
    ZmResult connectTo(ZmOutputConnectable* output) override;
    ZmOutputConnectable* connectedTo() override;
    // A frame from the pool, a new one while fewer than six exist, else one given back
    // within timeout; null before the output is open or when none came.
    ZmFrame* getEmptyFrame(const ZmTime& timeout) override;
    ZmResult putEmptyFrame(ZmFrame* frame) override;
    void notifyEndOfMedia() override;
    // Frames are pulled, never pushed: nothing happens.
    ZmResult putFrame(ZmFrame* frame) override;

    // What the output was opened with (0 before).
    int32_t getBufferSize() const { return bufferSize_; }
    int32_t getFrameSize() const { return frameSize_; }
    int32_t getLowWater() const { return lowWater_; }
    char isResident() const { return resident_; }
    // A resident clip is whole in its buffer.
    char isResidentFull();
    ZmWin32AudioOutputPort* getMasterPort() const { return master_; }

protected:
    // A subclass leaves the pump first thing in its destructor: a pass must not meet an
    // object whose own part is already gone.
    void leavePump();
    bool onChangeState(ZmNodeState state) override;
    // Stores the duration and opens the output (a failure makes the renderer DEAD). 1.
    ZmResult setDuration(const ZmTime& duration) override;

private:
    // One pass of the pump.
    uint32_t pump() override;
    // Passes by state; the state lock is held and may be let go of for the manager and
    // events. Each answers the wait before the next pass.
    uint32_t serveStarted();
    uint32_t serveStreaming();
    uint32_t serveResident();
    // Under the state lock: the buffer sizes, the master port and its channel.
    ZmResult openOutput();
    // bytes rounded up to whole sample frames.
    int32_t wholeFrames(int32_t bytes) const;
    // Writes bytes of data (silence when null) ahead in the ring; the bytes taken. A master
    // without channel or buffer takes them as the clock passes, unheard.
    int32_t writeAhead(const char* data, int32_t bytes);
    // Bytes queued ahead of the device's cursor (or, unheard, of the clock).
    int32_t queuedBytes();
    bool heard();
    void finishResident();
    // Seconds of one round of the resident clip on the clock.
    double residentRound();
    // Seconds of reference time until the clock's scheduled start (0 or less once there).
    double secondsUntilStart();
    // How long before its start a clip's sound goes in (the manager's look-ahead).
    double lookAhead();
    // The sound device's time at reference time ref; minus infinity when time stands still.
    double deviceTimeOf(const ZmTime& ref);
    // Under the state lock: tells the mixer the start and stop times of every port.
    void schedulePorts();
    void endStreaming();
    // Under the state lock.
    void handleStop();
    void reportPorts(bool active);
    void playAll(char loop);
    void stopAll();
    void dropPending();
    ZmFrame* takeFrame();
    void returnFrame(ZmFrame* frame);
    void wake();
    ZmTime refNow();
    ZmTime mediaNow();
    double bytesPerClockSecond() const;
    void post(ZmEvent* event);
    template <typename Read>
    auto locked(Read read) {
        stateLock_.lock();
        auto value = read();
        stateLock_.unlock();
        return value;
    }

    ZmAudioPump* pump_ = nullptr;
    // Served by the pump since the first wake.
    std::atomic<bool> pumped_{false};
    ZmWin32Mixer* mixer_;
    ZmAudioFormat* acceptedFormat_;
    ZmOutputConnectable* output_ = nullptr;
    ZmAudioFormat* agreedFormat_ = nullptr;
    int32_t bufferSize_ = 0;
    int32_t frameSize_ = 0;
    int32_t bytesPerSecond_ = 0;
    int32_t bytesPerSampleFrame_ = 0;
    char resident_ = 0;
    char residentStarted_ = 0;
    char streamingStartPending_ = 0;
    char residentFull_ = 0;
    float rate_ = 1.0f;
    int32_t lowWater_ = 0;
    // How far ahead a streaming ring is filled.
    int32_t highWater_ = 0;
    ZmWin32AudioOutputPort* ports_[kMaxPorts] = {};
    ZmWin32AudioOutputPort* master_ = nullptr;
    char masterHandedOut_ = 0;
    ZmWin32AudioPortConfig* portConfig_ = nullptr;
    int16_t portCount_ = 0;
    ZptWaitNotify stateLock_;
    char hasWritten_ = 0;
    ZmQueue* emptyFrames_;
    int16_t framesMade_ = 0;
    char endOfMediaSeen_ = 0;
    char writingDone_ = 0;
    char portsActive_ = 0;
    // Where the clock was at the last pass of a playing renderer.
    ZmTime servedAt_;
    // The frame being written, and how many of its bytes are in already.
    ZmAudioFrame* pending_ = nullptr;
    int32_t pendingOffset_ = 0;
    // A clip that has all its sound in the ring ends when the last of it has played.
    char draining_ = 0;
    // A looping source's lap is all in the ring and the next has not begun to come.
    char lapEnded_ = 0;
    std::atomic<bool> lapsWaitForClock_{false};
    // A resident clip started again while full, or told to stop looping, ends here.
    ZmTime residentEnd_;
    // Where the device began to play the resident clip, its rounds counted from there.
    ZmTime residentFrom_;
    // Sound taken while the master cannot be heard: bytes since when, on the clock.
    int64_t unheardBytes_ = 0;
    ZmTime unheardSince_;
    char unheard_ = 0;
    // The device times given to the ports for the start under way and its stop time.
    char startScheduled_ = 0;
    double scheduledStart_ = -HUGE_VAL;
    double scheduledStop_ = HUGE_VAL;

    char* ownInputNames_[1];
    ZmInputConnectable* ownInputs_[1];
};
