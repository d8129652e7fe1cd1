#pragma once
// The root of the media core: made once per scene through createManager, it hands out the
// master time base and keeps the audio settings for the mixer. closeManager tears it down.
//
// Sub-systems are initialised on demand (initSubSystem) and at most once; one that fails is
// tried again by the next call that asks for it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>

#include "ZmAudibleMode.h"
#include "ZmAudioOutputPort.h"
#include "ZmChannelInfo.h"
#include "ZmResult.h"
#include "ZmSpeakerConfiguration.h"
#include "ZmTime.h"

class ZmAudioPump;
class ZmPlayerPool;
class ZmDataSource;
class ZmDiagnostics;
class ZmFormat;
class ZmInputConnectable;
class ZmMixer;
class ZmOutputConnectable;
class ZmPlayer;
class ZmVrmlSupport;
class ZmTimeBase;
class ZmTimeSource;
class ZmWindow;
class ZptMutex;
class ZptThreadManager;

class ZmManager {
public:
    using ZmWindowState = int32_t;

    // Bits of initSubSystem.
    static constexpr uint32_t kTimers = 0x1;
    static constexpr uint32_t kAudio = 0x10;
    static constexpr uint32_t kVideo = 0x100;

    // Null when the toolkit is older than 1.16. Every media thread is made through
    // threadManager (the process's one when null). timeSource, when given, is where the
    // master time base reads the time of day; it is not owned and must outlive the manager.
    static ZmManager* createManager(ZptThreadManager* threadManager,
                                    ZmTimeSource* timeSource = nullptr);

    ZptThreadManager* getThreadManager() const { return threadManager_; }

    virtual ZmResult initSubSystem(uint32_t flags);
    // Detaches the glue, destroys the players, closes and deletes the mixer, then the time
    // base, the channel records and the locks, then the manager itself.
    virtual void closeManager();

    // 513 for a null window or when a window is already set (the first one stays).
    virtual ZmResult setWindow(ZmWindow* window);
    virtual ZmResult setWindowState(ZmWindowState state);
    virtual ZmWindowState getWindowState();

    // Suspension is not part of this design: these do nothing and it is never suspended.
    virtual void suspendAll();
    virtual void resumeAll();
    virtual char isSuspended();

    // Null before the timers are initialised.
    virtual ZmTimeBase* getMasterTimeBase();
    // Null until audio has made a mixer.
    virtual ZmMixer* getMixer();

    // Settings are stored first so that a mixer made later starts with them.
    virtual ZmResult setListenerLocation(const float* position, const float* up,
                                         const float* direction);
    virtual ZmResult setAudibleMode(ZmAudibleMode_s mode);
    virtual ZmAudibleMode_s getAudibleMode();
    virtual ZmResult setSpatializeSounds(char spatialize);
    virtual char getSpatializeSounds();
    virtual ZmResult setSpeakerConfig(ZmSpeakerConfiguration config);
    virtual ZmSpeakerConfiguration getSpeakerConfig();
    // -1 means automatic; any other value below 1 becomes 1.
    virtual ZmResult setMaxAudioChannels(int16_t channels);
    virtual int16_t getMaxAudioChannels();
    // Stored normalised (microseconds below one second).
    virtual ZmResult setStartUpLatency(const ZmTime& latency);
    virtual const ZmTime& getStartUpLatency();

    // The audio/video support report; 683 without a mixer.
    virtual ZmResult getDiagnostics(ZmDiagnostics& report) = 0;

    // Players: the manager owns the players in its list and deletes them.
    // A player for source, listed; 513 with null when none can play it.
    virtual ZmResult createPlayer(ZmDataSource* source, ZmPlayer** player) = 0;
    // Players are made from data sources only: 513 with null.
    virtual ZmResult createPlayer(char* url, ZmPlayer** player);
    virtual ZmResult addPlayer(ZmPlayer* player);
    // 1 once removed and deleted; 682 for a player not in the list.
    virtual ZmResult destroyPlayer(ZmPlayer* player);
    // 1 for a player in the list, else 682.
    virtual ZmResult verifyPlayer(ZmPlayer* player);
    // Players are made from data sources the caller made: a creator of sources by URL is
    // accepted and never used. 1.
    using DataSourceCreator = ZmResult (*)(char* url, ZmDataSource** source);
    virtual ZmResult useThisDataSourceCreator(DataSourceCreator creator);
    // Gives the player's unconnected "Audio" and "Video" outputs default renderers. 65 audio
    // only, 66 video only, 67 both, 68 no outputs, 675 none or not one of the players.
    virtual ZmResult connectAllUnconnected(ZmPlayer* player);
    // Waits, at most limit of real time, until every player's audio renderer has queued the
    // sound due within ahead seconds of the clock: a clock moved by hand must not outrun the
    // renderers, or the device mixes silence for the time they missed. False when the limit
    // passed first.
    bool waitForQueuedSound(std::chrono::milliseconds limit, double ahead);
    // The same for a run that must not stall at every step on a clip whose sound never comes:
    // the players whose sound is still not queued when the limit passes are given up on, and
    // this leaves them out from then on; those queued are waited for as before.
    bool waitForQueuedSoundGivingUp(std::chrono::milliseconds limit, double ahead);
    // How long before its time a sound starts being queued for the device, so that it
    // starts there to the sample: a clock moved by hand, the step last waited for; on the
    // real clock, half a second, which a busy machine's threads still meet when they wait
    // their turn for a processor several times between a clip's decoding and its device.
    double soundLookAhead();
    // How long before its time a clip of sound alone starts being decoded, on the real clock:
    // opening and decoding its file takes processor time that a busy machine hands out
    // slowly (above a second at a load average of 50 on 8 cores), so it is decoded well
    // before the look-ahead and waits there. A clock moved by hand: the look-ahead.
    double soundDecodeLead();
    // On the real clock, the look-ahead of a player whose early start cuts what still
    // sounds of its last (notes ringing out): a few of the device's mixes.
    double shortSoundLookAhead();
    // Opens the sound device now (audio initialised on the way) and keeps it open until the
    // manager closes, so that what the device records runs from here, sound or none. 1, or
    // the failure.
    ZmResult openSoundOutput();
    // The one thread that serves every audio renderer of this manager; made at the first
    // call, gone with the manager (after its players).
    ZmAudioPump* getAudioPump();
    // The threads that run the loops of this manager's players, shared by all of them; made
    // at the first call, gone with the manager (after its players).
    ZmPlayerPool* getPlayerPool();
    // Whether the clock follows real time (false for a clock moved by hand).
    virtual bool timeFollowsRealTime() { return true; }
    // Where the master time base reads the time of day; null for the system's clock.
    virtual ZmTimeSource* getTimeSource() { return nullptr; }
    virtual ZmResult addDefaultAudioRenderer(ZmPlayer* player) = 0;
    virtual ZmResult addDefaultVideoRenderer(ZmPlayer* player) = 0;
    // Agrees a format both ends accept and connects them; 684 when there is none.
    virtual ZmResult connect(ZmOutputConnectable* output, ZmInputConnectable* input);

    // Channel allocation. A port registers once when opened (request), says whether it wants
    // to play (update) and leaves when closed (release). 681 when its type cannot be rendered.
    virtual ZmResult requestPortChannel(ZmAudioOutputPort* port, const ZmTime& time);
    virtual ZmResult updatePortChannel(ZmAudioOutputPort* port, const ZmTime& time,
                                       char wantsToPlay);
    virtual void releasePortChannel(ZmAudioOutputPort* port);

    // The glue objects made over this manager, detached when it closes so that none calls
    // into a manager that is gone.
    void addVrmlSupport(ZmVrmlSupport* support);
    void removeVrmlSupport(ZmVrmlSupport* support);

    ZmManager(const ZmManager&) = delete;
    ZmManager& operator=(const ZmManager&) = delete;

protected:
    explicit ZmManager(ZptThreadManager* threadManager);
    // Only closeManager deletes a manager.
    virtual ~ZmManager();

    virtual ZmResult initTimers() = 0;
    virtual ZmResult initAudio() = 0;
    virtual ZmResult initVideo() = 0;
    // Applies the maximum audio channels to the RAW limit (64 when automatic), revoking the
    // weakest or serving waiting ports; without PCM audio the maximum becomes 0.
    virtual ZmResult updateChannelInfo();
    virtual ZmResult deleteChannelInfo();
    // Opens the device of a type and marks it started; a type left unstarted queues its ports.
    virtual ZmResult startupChannelType(ZmAudioChannelType_s type) = 0;
    virtual ZmResult shutdownChannelType(ZmAudioChannelType_s type) = 0;
    // A started type o that keeps type from starting.
    virtual char excludingChannelActive(ZmAudioChannelType_s type, ZmAudioChannelType_s& other);
    // A type o that type keeps from starting and that has ports waiting.
    virtual char excludedChannelWaiting(ZmAudioChannelType_s type, ZmAudioChannelType_s& other);
    // Called with the channel lock held whenever a channel of type was given back.
    virtual ZmResult releaseWaitingPort(ZmAudioChannelType_s type);

    // Under the channel lock.
    ZmChannelInfo& channelInfo(ZmAudioChannelType_s type) { return channelInfo_[type]; }

    // Deletes every player; the list is empty afterwards. 1.
    virtual ZmResult destroyAllPlayers();
    // A new format (the caller's) that both ends accept, preferring formats early in both
    // lists; null when no pair matches.
    virtual ZmFormat* findMatchingFormat(ZmOutputConnectable* output, ZmInputConnectable* input);

    bool isInitialised(uint32_t subSystem) const { return (initialised_ & subSystem) != 0; }

    char suspended_ = 0;
    ZmTimeBase* masterTimeBase_ = nullptr;
    ZmMixer* mixer_ = nullptr;
    ZmWindow* window_ = nullptr;
    ZmWindowState windowState_ = 1;
    uint32_t initialised_ = 0;
    ZptThreadManager* threadManager_ = nullptr;
    ZptMutex* playerListLock_ = nullptr;
    ZptMutex* channelLock_ = nullptr;
    int16_t maxAudioChannels_ = -1;
    ZmAudibleMode_s audibleMode_ = MUTE_NOT_ACTIVE;
    ZmSpeakerConfiguration speakerConfig_;
    char spatializeSounds_ = 0;
    ZmTime startUpLatency_{0, 100000};
    ZmChannelInfo channelInfo_[2];
    // Newest first; both lists under the player-list lock.
    std::list<ZmPlayer*> playerList_;
    std::list<ZmVrmlSupport*> vrmlSupports_;
    // Under the player-list lock.
    ZmAudioPump* audioPump_ = nullptr;
    ZmPlayerPool* playerPool_ = nullptr;
    std::atomic<double> lookAhead_{0.0};

private:
    // Under the player-list lock: whether the sound of player due within ahead is queued.
    static bool soundQueued(ZmPlayer* player, double ahead);
    bool waitForSound(std::chrono::milliseconds limit, double ahead, bool givingUp);
    static bool validType(ZmAudioChannelType_s type) { return type == RAW || type == MIDI; }
    static void refresh(ZmPortRecord& record, const ZmTime& time, char wantsToPlay);
    static void queue(ZmChannelInfo& info, const ZmPortRecord& record);
    static void kickOutWeakest(ZmChannelInfo& info);
    static void preempt(ZmChannelInfo& info);
    static void serveWaiting(ZmChannelInfo& info);
    // Moves the record at from (in list) into the active list and grants its channel.
    static void activate(ZmChannelInfo& info, ZmChannelInfo::Records& list,
                         ZmChannelInfo::Records::iterator from);
    static void moveRanked(ZmChannelInfo::Records& list, ZmChannelInfo::Records::iterator from,
                           ZmChannelInfo::Records& to);
    // A port of type that wants to play while type holds no channel.
    void wantWithoutActive(ZmAudioChannelType_s type, ZmChannelInfo::Records& list,
                           ZmChannelInfo::Records::iterator from);
};
