#pragma once
// Plays Standard MIDI Files on a MIDI stream. The player is also its own audio port of
// channel type MIDI: the manager's channel allocation decides when it may sound, and the
// Sound node sets its gain, applied as a scale on every channel's volume (controller 7).
// The rate scales the tempo; a rate of 0 pauses the stream.
//
// It reads the whole file once at initialisation (duration and channels in use), then
// keeps two stream buffers in flight, refilled by the converter on the stream's callback
// thread as each comes back. When the file is done and both buffers are back, the callback
// hands the end to the player thread, which closes the stream and ends the media. A stop
// request or a lost channel closes the stream, so the next start plays from the top.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ZmAudioOutputPort.h"
#include "ZmEvent.h"
#include "ZmMidiStreamBuffer.h"
#include "ZmMidiStreamControls.h"
#include "ZmPlayer.h"
#include "ZmiMidi.h"

class ZmMidiStreamClock;
class ZmWin32MidiParser;

class ZmWin32MidiPlayer : public ZmPlayer, public ZmAudioOutputPort {
public:
    ZmWin32MidiPlayer(ZmManager* manager, ZmDataSource* source);
    ~ZmWin32MidiPlayer() override;

    ZmResult getNewAudioPort(ZmAudioOutputPort** port) override;

    // Port side.
    ZmResult setSoundLocation(const float* xyz) override;
    const float* getLocation() const override;
    // 513 outside [0, 1]; 513 also when not started (the gain is kept for the next start).
    ZmResult setGain(float gain) override;
    ZmResult setPan(float pan) override;
    float getPan() const override;
    float getGain() const override;
    ZmResult setPriority(float priority) override;
    float getPriority() const override;
    ZmResult setSpatialize(char spatialize) override;
    char getSpatialize() const override;
    ZmAudioChannelType_s getChannelType() const override { return MIDI; }
    ZmResult grantChannel() override;
    ZmResult revokeChannel() override;

    // Player side: a start due within ahead seconds has its stream started already.
    bool isSoundQueued(double ahead) override;

    // How long a stop waits for the stream to give its buffers back.
    static constexpr int kStopWaitMs = 5000;
    // The event type the callback posts when the file has played out.
    static constexpr ZmEventType_s kDrainedEventType = 0x4D44;

protected:
    void run() override;
    void handleNodeEvent(ZmEvent* event) override;
    ZmResult setRateAll(float* rate) override;
    ZmResult stopAll() override;
    void shutdown() override;
    bool onChangeState(ZmNodeState state) override;

private:
    enum CallbackStatus : unsigned {
        kRunning = 0,
        kStopRequested = 100,
        kFinished = 200,
        kDraining = 300,
    };

    // 1 once STOPPED; 1153 while the data is not there yet; else the catastrophic code.
    ZmResult initialise();
    // 1 on success, 0 on failure.
    int initPlayer();
    // A synthesizer's sound goes into a streaming voice of the manager's sound device.
    void attachSoundVoice();
    // Opens the stream when needed, restarts it and sends the volumes; false on failure.
    bool startStream();
    // Closes the stream once its buffers are back. The manager is told by the caller.
    void stopMidi();
    // The stream of a file that played out rings on until its sound has died away, or a
    // new start or a stop cuts it.
    void ringOut();
    // Under the player lock: the seconds of reference time until the clock's start (0 or
    // less once there), and the stream clock's time at reference time ref.
    double secondsUntilStart();
    double streamTimeOf(const ZmTime& ref);
    void freeBuffers();
    void setAllChannelVolume();
    // Calls the manager without the player lock (held once by the caller).
    void tellManager(bool active);
    ZmTime refTime();
    void handleMidiCallback(UINT message, DWORD_PTR parameter);
    void drained();
    static void streamCallback(HMIDIOUT out, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2);

    HMIDISTRM stream_ = nullptr;
    std::unique_ptr<ZmWin32MidiParser> converter_;
    std::unique_ptr<ZmMidiStreamClock> streamClock_;
    UINT device_ = MIDI_MAPPER;
    ZmMidiStreamControls controls_;
    ZmMidiStreamBuffer buffers_[2];
    unsigned returnedBuffers_ = 0;
    int currentBuffer_ = 0;
    bool headersPrepared_ = false;
    bool streamRunning_ = false;
    bool streamPaused_ = false;
    unsigned callbackStatus_ = kRunning;
    bool playing_ = false;
    bool fileOpen_ = false;
    // The stream started ahead of its start; the player is reported active once there.
    bool activeDue_ = false;
    // Since when (reference time) the stream of a file that played out rings on.
    bool ringingOut_ = false;
    ZmTime ringingSince_;
    // Set by the Sound node's thread, read by the manager on the player's.
    std::atomic<float> priority_{0.0f};
    std::atomic<bool> started_{false};
    // The handshake between a stop and the callback; guards the status, the buffer counts
    // and the converter while buffers are in flight.
    std::mutex callbackMutex_;
    std::condition_variable callbackChanged_;
};
