#pragma once
// The glue through which an AudioClip or MovieTexture drives its player: it turns the
// clip's startTime, stopTime, loop and rate into player calls by the VRML start rules, and
// hands the player's audio ports to the Sound nodes that play the clip.
//
// Field setters, batches and setPlayerControl take no lock (the media node calls them from
// one thread); the mutex guards the player binding and the port hand-out, and is held while
// waiting for the player's answers (the player thread never takes it).
#include "ZmResult.h"
#include "ZmTime.h"

class ZmAudioOutputPort;
class ZmManager;
class ZmMediaInfo;
class ZmPlayer;
class ZmSoundNodeNotifier;
class ZmVideoRenderer;
class ZptMutex;

class ZmVrmlSupport {
public:
    explicit ZmVrmlSupport(ZmManager* manager);
    ZmVrmlSupport(ZmPlayer* player, ZmManager* manager);
    ZmVrmlSupport(const ZmVrmlSupport&) = delete;
    ZmVrmlSupport& operator=(const ZmVrmlSupport&) = delete;
    // Has the manager destroy a bound player.
    virtual ~ZmVrmlSupport();

    // A null player is refused and the binding kept.
    void setPlayer(ZmPlayer* player);
    ZmPlayer* getPlayer();
    // Connects the player's outputs, gives it the master time base, hands ports to the
    // Sound nodes and applies the recorded field changes. 675 when the manager does not know
    // the player or could connect none of its outputs; a refused time base's result.
    ZmResult finishInitializingPlayer();
    // Sound nodes lose their ports and the manager destroys the player. 1.
    ZmResult destroyPlayer();

    // Field changes inside a batch are only recorded; doneChangingFields applies them as of
    // the batch's time.
    void beginChangingFields(const ZmTime& time);
    void beginChangingFields();
    void doneChangingFields();
    void setStartTime(ZmTime time);
    void setStopTime(ZmTime time);
    void setLoop(char loop);
    void setRate(float rate);
    // While off, field changes are only recorded; switching on applies them. 1.
    ZmResult setPlayerControl(char control);

    // As set (the rate as the player corrected it).
    ZmTime getStartTime();
    ZmTime getStopTime();
    char getLoop();
    float getRate();
    void stop();

    // 513 for null. Once the player is ready the node gets a port (gain 0) at once.
    ZmResult addSoundNode(ZmSoundNodeNotifier* notifier);
    // The node's port is kept for the next Sound node. 1.
    ZmResult removeSoundNode(ZmSoundNodeNotifier* notifier);
    // The renderer behind the player's "Video" output; null without one, without a player
    // or for a player the manager no longer knows.
    ZmVideoRenderer* getVideoRenderer();

    // Called by the manager as it closes: the Sound nodes lose their ports and the player
    // and the manager are forgotten. Later calls answer 513 or null.
    void detachFromManager();

protected:
    void recalculateMediaInfo();
    // 513 for a player the manager no longer knows; else the player's answer (a port got
    // gain 0).
    ZmResult getAudioPort(ZmAudioOutputPort** port);

private:
    struct SoundNodeRecord {
        ZmSoundNodeNotifier* notifier;
        ZmAudioOutputPort* port = nullptr;
        SoundNodeRecord* next = nullptr;
    };
    struct FreePort {
        ZmAudioOutputPort* port;
        FreePort* next = nullptr;
    };

    enum ChangeBits : unsigned long {
        START_CHANGED = 1,
        STOP_CHANGED = 2,
        LOOP_CHANGED = 4,
        RATE_CHANGED = 8,
    };

    void internalInit(ZmManager* manager);
    void fieldChanged(unsigned long bit);
    bool playerKnown();
    // The first free port, or a new one; null when neither came.
    ZmAudioOutputPort* takePort();
    void clearPorts();

    SoundNodeRecord* soundNodes_ = nullptr;
    ZmMediaInfo* mediaInfo_ = nullptr;
    ZmPlayer* player_ = nullptr;
    ZmManager* manager_ = nullptr;
    ZmTime batchTime_;
    unsigned long changeBits_ = 0;
    char batch_ = 0;
    char playerReady_ = 0;
    char playerControl_ = 1;
    FreePort* freePorts_ = nullptr;
    ZptMutex* mutex_ = nullptr;
};
