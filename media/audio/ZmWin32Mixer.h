#pragma once
// The media core's audio device on DirectSound: one primary buffer, an optional 3D
// listener that follows the viewer, and one secondary buffer per open port (256 port slots,
// each with its own mutex). The device mixes by the manager's time source when one is given.
//
// This file's operations are the device side: opening and closing DirectSound, the primary
// buffer, the listener, the settings and the diagnostics, and the channel release and port
// close that closing needs. Opening ports and writing into them build on the port table
// and the protected operations below.
#include <cstdint>

#include "ZmMixer.h"
#include "ZmMixerClock.h"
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

    // Channel release (destroyBuffers: release the device buffers, else stop the port) and
    // closing one port slot.
    ZmResult releaseChannel(int16_t number, char destroyBuffers);
    ZmResult closePort(int16_t number);
    // Stops the port's buffer and rewinds it at the next write; clearLooping also forgets
    // that it looped.
    ZmResult stopPort(int16_t number, char clearLooping);

    int32_t getState();
    char isDirectSound3D();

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

    // The record in slot number, or null.
    ZmWin32AudioPortData* portRecord(int16_t number);
    // The slot's mutex, made at the first use of the slot.
    ZptMutex* portMutex(int16_t number);

    int32_t state_ = UNINITIALIZED;
    ZmAudibleMode_s audibleMode_ = MUTE_NEVER;
    ZptMutex* mixerMutex_;
    void* window_ = nullptr;
    ZmWin32AudioPortData** ports_;
    ZptMutex** portMutexes_;
    char spatializeSounds_ = 1;
    ZmSpeakerConfiguration speakerConfig_;
    IDirectSound* directSound_ = nullptr;
    char directSound3D_ = 0;
    void* library_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    IDirectSound3DListener* listener_ = nullptr;
    float listenerPosition_[3] = {0, 0, 0};
    float listenerFront_[3] = {0, 0, 1};
    float listenerTop_[3] = {0, 1, 0};
    WAVEFORMATEX* primaryFormat_;

private:
    ZmResult applySpeakerConfig();
    void releaseDevice();

    ZmTimeSource* timeSource_;
    ZmMixerClock* clock_ = nullptr;
};
