#pragma once
// The concrete media manager: makes the master time base, the mixer (and, later, the
// players) for this platform.
#include <cstdint>

#include "ZmManager.h"

class ZmSoundDeviceProbe;

class ZmWin32Manager : public ZmManager {
public:
    ZmWin32Manager(ZptThreadManager* threadManager, ZmTimeSource* timeSource = nullptr);

    // On success also keeps the handle of a ZmWin32Window.
    ZmResult setWindow(ZmWindow* window) override;

    void* getHwnd() const { return hwnd_; }

    ZmResult getDiagnostics(ZmDiagnostics& report) override;
    // From the time source the manager was made with; a manager without one keeps real time.
    bool timeFollowsRealTime() override;
    ZmTimeSource* getTimeSource() override { return timeSource_; }

    // The process's way of probing the sound devices; null restores the built-in one. Set
    // before any manager starts audio.
    static void setSoundDeviceProbe(ZmSoundDeviceProbe* probe);

    // By the source's MIME type, compared exactly: MIDI types get the MIDI player,
    // "application/x-sva" the plug-in's, others the graph player when DirectShow is usable,
    // else the WAVE player. 513 with null when none results.
    ZmResult createPlayer(ZmDataSource* source, ZmPlayer** player) override;
    using ZmManager::createPlayer;
    // A ZmWin32AudioRenderer on the mixer behind the player's unconnected "Audio" output that
    // offers at least one format; 513 when there is none, it is connected, or no mixer.
    ZmResult addDefaultAudioRenderer(ZmPlayer* player) override;
    // A ZmBaseVideoRenderer behind the player's "Video" output; the player's downstream
    // control deletes it with the player's other nodes.
    ZmResult addDefaultVideoRenderer(ZmPlayer* player) override;

    // Process-wide, made when the library is loaded: what the sound hardware can do
    // (kNotProbed until the first probe), the lock around that probe, and the lock that
    // serialises opening and closing MIDI streams.
    static constexpr uint32_t kNotProbed = 0x10000000u;
    static uint32_t exclusivityProperties;
    static ZptMutex* exPropsLock;
    static ZptMutex* midiAccessMutex;

protected:
    ~ZmWin32Manager() override;

    // The DirectSound mixer on the manager's time source; null when no mixer can be made
    // here, and audio then comes up without PCM voices.
    virtual ZmMixer* makeMixer();
    // True when the audio renderer filter's class can be found, the filter library (loaded by
    // name) registering it first when it is missing; false when it cannot. The filters' classes
    // of the library beside the player are the process's own from then on.
    virtual char verifyDshowFilters();
    // Limits and exclusions of both channel types from the process's probe of the devices,
    // which the first manager to start audio runs. 1.
    ZmResult initChannelInfo();

    // One factory per player kind; null when that kind cannot be made here.
    virtual ZmPlayer* makeMidiPlayer(ZmDataSource* source);
    virtual ZmPlayer* makeGraphPlayer(ZmDataSource* source);
    virtual ZmPlayer* makeWavePlayer(ZmDataSource* source);
    // Through the plug-in library's "CreatePlayer"; the library stays loaded.
    virtual ZmPlayer* makePluginPlayer(ZmDataSource* source);

    char directShowUsable_ = 0;

    ZmResult initTimers() override;
    // Bring up the timers, then the mixer (configured with the stored settings) and the
    // channel types from the probe of the sound devices; video needs audio.
    ZmResult initAudio() override;
    ZmResult initVideo() override;
    // RAW opens the mixer's sound device; MIDI needs nothing opened.
    ZmResult startupChannelType(ZmAudioChannelType_s type) override;
    ZmResult shutdownChannelType(ZmAudioChannelType_s type) override;

private:
    ZmTimeSource* timeSource_;
    void* hwnd_ = nullptr;
};
