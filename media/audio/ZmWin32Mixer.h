#pragma once
// The media core's audio device on DirectSound: one primary buffer, an optional 3D
// listener that follows the viewer, and one secondary buffer per open port (256 port slots,
// each with its own mutex). The device mixes by the manager's time source when one is given.
//
// This file's operations are the device side: opening and closing DirectSound, the primary
// buffer, the listener, the settings and the diagnostics, and the channel release and port
// close that closing needs. Opening ports and writing into them build on the port table
// and the protected operations below.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "ZmMixer.h"
#include "ZmMixerClock.h"
#include "ZmTime.h"
#include "ZmWin32AudioPortConfig.h"
#include "ZmWin32AudioPortData.h"
#include "ZdsDirectSound.h"

class ZptGateLock;
class ZptMutex;
class ZmTimeSource;

class ZmWin32Mixer : public ZmMixer {
public:
    enum State : int32_t { CLOSED = 0, UNINITIALIZED = 1, READY = 2 };
    static constexpr int kPortSlots = 256;

    // timeSource: what the device mixes by (null: the device's own steady clock).
    explicit ZmWin32Mixer(ZmTimeSource* timeSource = nullptr);
    ~ZmWin32Mixer() override;
    ZmWin32Mixer(const ZmWin32Mixer&) = delete;
    ZmWin32Mixer& operator=(const ZmWin32Mixer&) = delete;

    // Stores the window, enters COM (678 when it cannot) and finds out whether DirectSound 3D
    // can be used (DirectX 0x300 or later). The argument-free form only answers 513.
    ZmResult initMixer(void* hwnd) override;
    ZmResult initMixer();
    // closeDirectSound(true), then leaves COM; 1.
    ZmResult closeMixer() override;
    // Stored only while UNINITIALIZED (1), else 1001; they take effect as DirectSound opens.
    ZmResult setAudibleMode(ZmAudibleMode_s mode) override;
    ZmAudibleMode_s getAudibleMode() override;
    ZmResult setSpatializeSounds(char spatialize) override;
    char getSpatializeSounds() override;
    // Stored whatever the type; reaches DirectSound only while READY (513 for a type other
    // than 0 headphones, 1 mono, 2 stereo, or a refusal).
    ZmResult setSpeakerConfig(ZmSpeakerConfiguration config) override;
    ZmSpeakerConfiguration getSpeakerConfig() override;
    // Opens DirectSound for the window: 1, or 678, 1008, 1009, 1010 with the mixer closed.
    ZmResult initDirectSound() override;
    // Releases every port's channel and buffers (and, when full, closes the ports for good),
    // then the primary buffer, the listener and the DirectSound object; 1.
    ZmResult closeDirectSound(char full) override;
    // Waits up to 5 s for the first opening attempt of the process, then copies the report.
    ZmResult getDiagnostics(ZmDiagnostics& report) override;
    void setMidiCapable(char capable) override;
    // Position and direction in the scene's right-handed coordinates; all three vectors are
    // turned into DirectSound's by negating z. 513 without a listener or while not READY.
    ZmResult setListenerLocation(const float* position, const float* up, const float* direction) override;

    // Ports. A port keeps its slot until closePort; number receives the slot, or -1.
    ZmResult openPort(ZmWin32AudioPortConfig* config, int16_t* number);
    // A port sharing source's sound, listed in source's group. Needs 3D sound (998 without).
    // On failure nothing of the copy is left and number is -1.
    ZmResult duplicatePort(int16_t source, int16_t* number);
    // Closes one slot; a duplicate leaves its leader's list, a leader's members lead themselves.
    ZmResult closePort(int16_t number);
    ZmResult acquireChannel(int16_t number);
    // Channel release (destroyBuffers: release the device buffers, else stop the port).
    ZmResult releaseChannel(int16_t number, char destroyBuffers);

    // Parameters; stored even without channel, applied to the buffer only while it has one.
    ZmResult setGain(int16_t number, float gain);
    float getGain(int16_t number);
    ZmResult setPan(int16_t number, float pan);
    float getPan(int16_t number);
    ZmResult setPriority(int16_t number, float priority);
    float getPriority(int16_t number);
    ZmResult setSpatialize(int16_t number, char spatialize);
    char getSpatialize(int16_t number);
    ZmResult setTempo(int16_t number, float tempo);
    float getTempo(int16_t number);
    // Scene coordinates; stored with z negated, and answered so.
    ZmResult setSoundLocation(int16_t number, const float* xyz);
    const float* getLocation(int16_t number);

    // Writing and playback. writeFrames blocks until every frame is in the ring, paced
    // against the play cursor; writeResidentFrames appends to a clip held whole.
    ZmResult writeFrames(int16_t number, char* data, int32_t byteOffset, int32_t frames);
    ZmResult writeResidentFrames(int16_t number, char* data, int32_t byteOffset, int32_t frames);
    ZmResult fillSilence(int16_t number, int32_t frames);
    ZmResult fillSilence(int16_t number, const ZmTime& duration);
    ZmResult playPort(int16_t number, char loop);
    // Stops the port's buffer and rewinds it at the next write; clearLooping also forgets
    // that it looped.
    ZmResult stopPort(int16_t number, char clearLooping);
    ZmResult discardFrames(int16_t number);
    // Bytes that may be written before the play cursor: -1 not READY or no port, 0 no buffer.
    int32_t getFillable(int16_t number);
    // The writer that keeps a streaming ring ahead of its cursor without waiting. getQueued
    // answers the bytes written and not yet played (-1 not READY or no port, 0 no buffer),
    // following the cursor since the last look (a look at least every lap of the ring): what
    // has played is made silence at once, so that a cursor that runs past the last write
    // plays silence, never old sound, and the next write goes on just ahead of it.
    int32_t getQueued(int16_t number);
    // Writes what fits of bytes of data (silence when data is null) after the queued sound,
    // so that at most limit bytes are queued, in whole sample frames, and starts the group.
    // written receives the bytes taken. 996, 995 (also for a port without channel) or 999
    // for a port without buffer, 513 when the buffer cannot be locked.
    ZmResult writeAhead(int16_t number, const char* data, int32_t bytes, int32_t limit, int32_t* written);
    int32_t getFilled(int16_t number);
    // The times of the sound device's clock (the time source's seconds) at which the
    // port's group sounds from when it next starts (minus infinity: at once) and stops for
    // good (infinity: not before told): each on its own sample, whatever steps the device
    // mixes in. A device without times of its own keeps plain Play and Stop.
    ZmResult setPortSchedule(int16_t number, double startAt, double stopAt);
    // Play looping, or move to position, every buffer of record's group, leader first.
    void playAllPorts(ZmWin32AudioPortData* record);
    void setPositionAllPorts(ZmWin32AudioPortData* record, unsigned long position);

    int32_t getState();
    char isDirectSound3D();

    // A secondary buffer for a voice that is no port (the MIDI synthesizer's), opening the
    // sound device when it is not open; null when it cannot be made or the mixer is closed
    // for good. The caller owns the reference.
    IDirectSoundBuffer* createVoiceBuffer(const DSBUFFERDESC& desc);

    // What the mixers of the process found out, for getDiagnostics.
    static ZmDiagnostics diagnostics;
    // Open once an opening attempt has passed its enumeration step.
    static ZptGateLock* enumLock;
    static char enumerateRequested;

protected:
    void lock();
    void unlock();
    // The DirectX version, platform and DirectShow availability (GetDXAndWin32Version).
    virtual void probeVersions(unsigned long* dxVersion, unsigned long* platform, unsigned long* directShow);
    char initPrimarySoundBuffer();
    // Raises the primary's rate and width to what record's port plays; 1.
    ZmResult adjustPrimaryBuffer(ZmWin32AudioPortData* record);
    ZmResult setDSSpeakerConfig();
    static BOOL DSEnumCallBack(GUID* guid, const char* description, const char* module, void* context);
    ZmResult initSecondarySoundBuffer(ZmWin32AudioPortData* record);
    ZmResult duplicateSoundBuffer(int16_t source, int16_t target);
    // The caller holds the port's mutex.
    ZmResult doFillSilence(int16_t number, int32_t bytes);
    // Starts record's ring again at byte 0, all silence (the caller holds the port's mutex).
    void restartRing(ZmWin32AudioPortData* record);
    // Follows record's cursor since the last look (see getQueued); the bytes queued.
    int64_t followCursor(ZmWin32AudioPortData* record);

    // A port operation's hold on one slot: the slot's mutex for the hold's life, and what
    // the operation finds there. An invalid number holds nothing.
    class PortHold {
    public:
        PortHold(ZmWin32Mixer& mixer, int16_t number);
        bool valid() const { return slot_ != nullptr; }
        // Read afresh on each call: a writer that let go of the slot may find it changed.
        ZmWin32AudioPortData* record() const { return valid() ? mixer_.portRecord(number_) : nullptr; }
        int32_t state() const { return mixer_.getState(); }
        // 1 when the mixer is READY and the port exists; else 995 (no such port) or 996.
        ZmResult ready() const;
        // For the writers, which let go of the slot while they wait.
        std::unique_lock<ZptMutex>& lock() { return lock_; }
        ZptMutex* slot() const { return slot_; }

    private:
        ZmWin32Mixer& mixer_;
        int16_t number_;
        ZptMutex* slot_;
        std::unique_lock<ZptMutex> lock_;
    };

    // The record in slot number, or null.
    ZmWin32AudioPortData* portRecord(int16_t number);
    // The slot's mutex, made at the first use of the slot.
    ZptMutex* portMutex(int16_t number);

    // Read without the mixer mutex by the port operations, which hold a port mutex.
    std::atomic<int32_t> state_{UNINITIALIZED};
    ZmAudibleMode_s audibleMode_ = MUTE_NEVER;
    ZptMutex* mixerMutex_;
    void* window_ = nullptr;
    ZmWin32AudioPortData** ports_;
    ZptMutex** portMutexes_;
    char spatializeSounds_ = 1;
    ZmSpeakerConfiguration speakerConfig_;
    IDirectSound* directSound_ = nullptr;
    std::atomic<char> directSound3D_{0};
    void* library_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSound3DListener* listener_ = nullptr;
    float listenerPosition_[3] = {0, 0, 0};
    float listenerFront_[3] = {0, 0, 1};
    float listenerTop_[3] = {0, 1, 0};
    WAVEFORMATEX* primaryFormat_;

private:
    ZmResult applySpeakerConfig();
    // The first empty slot, or -1; the caller holds the mixer mutex.
    int16_t freeSlot() const;
    // Releases record's buffers.
    static void releaseBuffers(ZmWin32AudioPortData* record);
    // Waits up to ms (at most 1 s) of real time for done, looking every few milliseconds.
    template <typename Done>
    static void pacedWait(int32_t ms, Done done);
    // Whether a write into record may go on after a wait: channel and buffer still there.
    static bool stillAudible(const ZmWin32AudioPortData* record);
    void releaseDevice();

    ZmTimeSource* timeSource_;
    ZmMixerClock* clock_ = nullptr;
};
