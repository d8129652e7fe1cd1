#pragma once
// The sound sink of a media graph: a thread of its own pulls filled frames from the player's
// "Audio" output and writes them into a master port on the DirectSound mixer. A clip known
// to be shorter than 2 s is copied whole into a resident buffer that the device plays (and
// loops) by itself; everything else streams through a ring. Further Sound nodes get
// duplicates of the master, so one clip sounds at several places.
//
// The state lock guards the node state, the flags and the port table. The thread lets go of
// it while a write waits for room in the ring, so a stop is never held up by a device that
// does not play on; the stop ends such a write.
#include <cstdint>

#include "ZmAudioRendererNode.h"
#include "ZmInputConnectable.h"
#include "ZptWaitNotify.h"

class ZmAudioFormat;
class ZmAudioFrame;
class ZmQueue;
class ZmWin32AudioOutputPort;
class ZmWin32AudioPortConfig;
class ZmWin32Mixer;
class ZptThread;

class ZmWin32AudioRenderer : public ZmAudioRendererNode, public ZmInputConnectable {
public:
    static constexpr int kMaxPorts = 32;
    static constexpr int kMaxFrames = 6;

    ZmWin32AudioRenderer(ZmManager* manager, ZmWin32Mixer* mixer);
    // Ends the thread (which gives back every channel), then closes the ports in the mixer,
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
    bool isSoundQueued() override;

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
    bool onChangeState(ZmNodeState state) override;
    // Stores the duration and opens the output (a failure makes the renderer DEAD). 1.
    ZmResult setDuration(const ZmTime& duration) override;

private:
    static uint32_t threadEntry(void* renderer);
    void run();
    // Under the state lock: the buffer sizes, the master port and its channel, the frames.
    ZmResult openOutput();
    // One pass of a streaming renderer; the wait before the next, in ms.
    uint32_t pullStreaming();
    void pullResident();
    void finishResident();
    // Under the state lock.
    void handleStop(bool drain);
    // Writes silence to lift the ring back to the low-water mark when it fell to 3/4 of it.
    void padSilence(int32_t level);
    // Bytes queued in the master's ring, or -1.
    int32_t ringLevel();
    // Waits up to ms on the state lock (held), re-reading the state; false once no longer
    // STARTED.
    bool waitStarted(uint32_t ms);
    // Waits until seconds of sound have played on the time base, at most limitSeconds of
    // real time; false when the renderer left STARTED meanwhile. The state lock is held.
    bool waitPlayed(double seconds, double limitSeconds);
    void reportPorts(bool active);
    void playAll(char loop);
    void stopAll();
    ZmFrame* takeFrame();
    void returnFrame(ZmFrame* frame);
    ZmTime refNow();
    ZmTime mediaNow();
    void post(ZmEvent* event);
    template <typename Read>
    auto locked(Read read) {
        stateLock_.lock();
        auto value = read();
        stateLock_.unlock();
        return value;
    }

    char threadRunning_ = 0;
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
    ZmWin32AudioOutputPort* ports_[kMaxPorts] = {};
    ZmWin32AudioOutputPort* master_ = nullptr;
    char masterHandedOut_ = 0;
    ZmWin32AudioPortConfig* portConfig_ = nullptr;
    int16_t portCount_ = 0;
    ZptThread* thread_ = nullptr;
    ZptWaitNotify stateLock_;
    char hasWritten_ = 0;
    ZmQueue* emptyFrames_;
    int16_t framesMade_ = 0;
    char endOfMediaSeen_ = 0;
    char writingDone_ = 0;
    char portsActive_ = 0;
    // A resident clip started again while full: when it began to sound, on the time base.
    ZmTime residentPlayedFrom_;

    char* ownInputNames_[1];
    ZmInputConnectable* ownInputs_[1];
};
