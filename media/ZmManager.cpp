/*
 * Ties the media core together: it starts timers, audio and video, owns the players and joins
 * outputs to inputs through a common format. Sound settings such as the audible mode are stored
 * first and then passed to the mixer if there is one. One lock, playerListLock_, guards both the
 * player list and the list of VRML supports. A manager comes from createManager and ends in
 * closeManager, which takes everything down in order and deletes the manager itself.
 */
#include "ZmManager.h"

#include <cstring>
#include <mutex>
#include <new>

#include "ZmFormat.h"
#include "ZmInputConnectable.h"
#include "ZmMixer.h"
#include "ZmOutputConnectable.h"
#include "ZmPlayer.h"
#include "ZmVrmlSupport.h"
#include "ZmTimeBase.h"
#include "ZmWin32Manager.h"
#include "ZptMutex.h"
#include "ZptThreadManager.h"
#include "ZptVersion.h"

ZmManager* ZmManager::createManager(ZptThreadManager* threadManager, ZmTimeSource* timeSource) {
    // Callers must expect null: no manager is made when the version check fails.
    if (!ZptCheckVersion(1, 16)) {
        return nullptr;
    }
    return new ZmWin32Manager(threadManager, timeSource);
}

// A null thread manager selects the one ZptThreadManager hands out.
ZmManager::ZmManager(ZptThreadManager* threadManager)
    : threadManager_(threadManager ? threadManager : ZptThreadManager::getThreadManager()),
      playerListLock_(ZptMutex::create()),
      channelLock_(ZptMutex::create()) {}

// Releases none of the raw pointers held here; closeManager does that before it deletes the
// manager.
ZmManager::~ZmManager() = default;

// Brings up what is asked for and not yet running, in the order timers, audio, video, and stops at
// the first failure. Each part is marked only once it succeeded, so if audio fails after timers, a
// repeated call goes straight to audio.
ZmResult ZmManager::initSubSystem(uint32_t flags) {
    if ((flags & kTimers) && !isInitialised(kTimers)) {
        ZmResult result = initTimers();
        if (result != ZM_OK) {
            return result;
        }
        initialised_ |= kTimers;
    }
    if ((flags & kAudio) && !isInitialised(kAudio)) {
        ZmResult result = initAudio();
        if (result != ZM_OK) {
            return result;
        }
        initialised_ |= kAudio;
    }
    if ((flags & kVideo) && !isInitialised(kVideo)) {
        ZmResult result = initVideo();
        if (result != ZM_OK) {
            return result;
        }
        initialised_ |= kVideo;
    }
    return ZM_OK;
}

void ZmManager::closeManager() {
    // Media nodes may outlive the manager: their glue must not call into it any more.
    playerListLock_->lock();
    std::list<ZmVrmlSupport*> supports;
    supports.swap(vrmlSupports_);
    playerListLock_->unlock();
    for (ZmVrmlSupport* support : supports) {
        support->detachFromManager();
    }
    // Players go before the mixer and the time base, so that both still exist while the players
    // shut down. The locks go last, since destroyAllPlayers still takes playerListLock_.
    destroyAllPlayers();
    delete mixer_;
    mixer_ = nullptr;
    delete masterTimeBase_;
    masterTimeBase_ = nullptr;
    deleteChannelInfo();
    delete channelLock_;
    channelLock_ = nullptr;
    delete playerListLock_;
    playerListLock_ = nullptr;
    // The manager must live on the heap, and no caller may touch it after this call.
    delete this;
}

ZmResult ZmManager::setWindow(ZmWindow* window) {
    // The window can be set once; a second call fails and keeps the first.
    if (!window || window_) {
        return ZM_FAIL;
    }
    window_ = window;
    return ZM_OK;
}

ZmResult ZmManager::setWindowState(ZmWindowState state) {
    windowState_ = state;
    return ZM_OK;
}

ZmManager::ZmWindowState ZmManager::getWindowState() {
    return windowState_;
}

void ZmManager::suspendAll() {}

void ZmManager::resumeAll() {}

char ZmManager::isSuspended() {
    return suspended_;
}

ZmTimeBase* ZmManager::getMasterTimeBase() {
    return masterTimeBase_;
}

ZmMixer* ZmManager::getMixer() {
    return mixer_;
}

ZmResult ZmManager::setListenerLocation(const float* position, const float* up,
                                        const float* direction) {
    // Without audio there is no listener to move, which counts as success; audio started but
    // lacking a mixer is an error.
    if (!isInitialised(kAudio)) {
        return ZM_OK;
    }
    if (!mixer_) {
        return ZM_AUDIO_NOT_INITIALISED;
    }
    return mixer_->setListenerLocation(position, up, direction);
}

ZmResult ZmManager::setAudibleMode(ZmAudibleMode_s mode) {
    // The range test relies on the modes being consecutive, 0 to 2.
    if (mode < MUTE_NOT_ACTIVE || mode > MUTE_NEVER) {
        return ZM_FAIL;
    }
    // Stored even when there is no mixer, so getAudibleMode returns the new mode although the call
    // reports ZM_AUDIO_NOT_INITIALISED. The spatialize and speaker settings work the same way.
    audibleMode_ = mode;
    return mixer_ ? mixer_->setAudibleMode(mode) : ZM_AUDIO_NOT_INITIALISED;
}

ZmAudibleMode_s ZmManager::getAudibleMode() {
    return audibleMode_;
}

ZmResult ZmManager::setSpatializeSounds(char spatialize) {
    spatializeSounds_ = spatialize;
    return mixer_ ? mixer_->setSpatializeSounds(spatialize) : ZM_AUDIO_NOT_INITIALISED;
}

char ZmManager::getSpatializeSounds() {
    return spatializeSounds_;
}

ZmResult ZmManager::setSpeakerConfig(ZmSpeakerConfiguration config) {
    speakerConfig_ = config;
    return mixer_ ? mixer_->setSpeakerConfig(config) : ZM_AUDIO_NOT_INITIALISED;
}

ZmSpeakerConfiguration ZmManager::getSpeakerConfig() {
    return speakerConfig_;
}

ZmResult ZmManager::setMaxAudioChannels(int16_t channels) {
    // -1 is let through as it is; other values below 1 are raised, so 0 and -5 both become 1.
    if (channels != -1 && channels < 1) {
        channels = 1;
    }
    maxAudioChannels_ = channels;
    return isInitialised(kAudio) ? updateChannelInfo() : ZM_OK;
}

int16_t ZmManager::getMaxAudioChannels() {
    return maxAudioChannels_;
}

ZmResult ZmManager::setStartUpLatency(const ZmTime& latency) {
    startUpLatency_ = latency.normalized();
    return ZM_OK;
}

const ZmTime& ZmManager::getStartUpLatency() {
    return startUpLatency_;
}

ZmResult ZmManager::updateChannelInfo() {
    return ZM_OK;
}

ZmResult ZmManager::deleteChannelInfo() {
    return ZM_OK;
}

// ---- players ----

ZmResult ZmManager::createPlayer(char*, ZmPlayer** player) {
    // This version makes no player; it clears the caller's pointer so that no stale one is left
    // behind the failure.
    if (player) {
        *player = nullptr;
    }
    return ZM_FAIL;
}

// The list owns its players from here on. Add a player once only, since destroyAllPlayers deletes
// every entry.
ZmResult ZmManager::addPlayer(ZmPlayer* player) {
    if (!player) {
        return ZM_FAIL;
    }
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    playerList_.push_front(player);
    return ZM_OK;
}

// Compares addresses without looking into the player, so it may be asked about one that has
// already been destroyed.
ZmResult ZmManager::verifyPlayer(ZmPlayer* player) {
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    for (ZmPlayer* listed : playerList_) {
        if (listed == player) {
            return ZM_OK;
        }
    }
    return ZM_UNKNOWN_PLAYER;
}

ZmResult ZmManager::destroyPlayer(ZmPlayer* player) {
    {
        std::lock_guard<ZptMutex> guard(*playerListLock_);
        // verifyPlayer locks playerListLock_ again while this guard holds it, so the mutex must
        // let its holder re-enter. The check also makes a second destroy of a removed player
        // return ZM_UNKNOWN_PLAYER instead of deleting twice.
        if (playerList_.empty() || verifyPlayer(player) != ZM_OK) {
            return ZM_UNKNOWN_PLAYER;
        }
        playerList_.remove(player);
    }
    // Deleted outside the lock: the player's own threads may verify players while it shuts
    // down.
    delete player;
    return ZM_OK;
}

ZmResult ZmManager::destroyAllPlayers() {
    std::list<ZmPlayer*> players;
    {
        std::lock_guard<ZptMutex> guard(*playerListLock_);
        // Emptying the list first means verifyPlayer already rejects these players while they are
        // being deleted, and the deletes run without the lock.
        players.swap(playerList_);
    }
    for (ZmPlayer* player : players) {
        delete player;
    }
    return ZM_OK;
}

// Gives the player's "Audio" and "Video" outputs a default renderer where they have no connection,
// and reports which kinds ended up connected. The lock is held throughout, so destroyPlayer can't
// remove the player meanwhile.
ZmResult ZmManager::connectAllUnconnected(ZmPlayer* player) {
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    if (verifyPlayer(player) != ZM_OK) {
        return ZM_NOT_ALL_CONNECTED;
    }
    char** names = nullptr;
    short count = 0;
    player->listOutputs(names, &count);
    if (count < 1 || !names) {
        return ZM_NO_OUTPUTS;
    }
    bool audio = false;
    bool video = false;
    for (short i = 0; i < count; ++i) {
        const char* name = names[i];
        if (!name) {
            continue;
        }
        bool isAudio = std::strcmp(name, "Audio") == 0;
        bool isVideo = std::strcmp(name, "Video") == 0;
        // Outputs with other names are left alone and don't affect the result.
        if (!isAudio && !isVideo) {
            continue;
        }
        ZmOutputConnectable* output = nullptr;
        player->getOutputConnectable(name, &output);
        // An output that is already connected counts as done and keeps its connection.
        bool done = output && output->connectedTo();
        if (!done) {
            done = (isAudio ? addDefaultAudioRenderer(player) : addDefaultVideoRenderer(player)) == ZM_OK;
        }
        if (done) {
            (isAudio ? audio : video) = true;
        }
    }
    if (audio && video) {
        return ZM_CONNECTED_BOTH;
    }
    // One kind is enough for a success code: if audio connects and the video renderer fails, the
    // result is ZM_CONNECTED_AUDIO.
    if (audio) {
        return ZM_CONNECTED_AUDIO;
    }
    if (video) {
        return ZM_CONNECTED_VIDEO;
    }
    return ZM_NOT_ALL_CONNECTED;
}

ZmResult ZmManager::connect(ZmOutputConnectable* output, ZmInputConnectable* input) {
    if (!output || !input) {
        return ZM_FAIL;
    }
    ZmFormat* format = findMatchingFormat(output, input);
    if (!format) {
        return ZM_NO_COMMON_FORMAT;
    }
    // Both ends agree on the format before either is connected. Each step runs only if the one
    // before gave ZM_OK, and the first other result is returned.
    ZmResult result = output->setFormat(format);
    if (result == ZM_OK) {
        result = input->setFormat(format);
    }
    if (result == ZM_OK) {
        result = output->connectTo(input);
    }
    if (result == ZM_OK) {
        result = input->connectTo(output);
    }
    // Drops the reference that came with the match, on success and failure alike; an end that
    // keeps the format needs a reference of its own.
    format->unref();
    return result;
}

// Returns the first format both ends can use, or null; the caller must unref it.
ZmFormat* ZmManager::findMatchingFormat(ZmOutputConnectable* output, ZmInputConnectable* input) {
    ZmFormat** outFormats = nullptr;
    ZmFormat** inFormats = nullptr;
    short outCount = 0;
    short inCount = 0;
    if (output->listFormats(outFormats, &outCount) != ZM_OK) {
        // A failed listing counts as empty, and its pointer is dropped so that the delete[] below
        // never sees it.
        outFormats = nullptr;
        outCount = 0;
    }
    if (input->listFormats(inFormats, &inCount) != ZM_OK) {
        inFormats = nullptr;
        inCount = 0;
    }
    ZmFormat* found = nullptr;
    if (outFormats && inFormats && outCount > 0 && inCount > 0) {
        // Pairs by rising i + j, then rising i: formats early in both lists win.
        for (int k = 0; !found && k <= outCount + inCount - 2; ++k) {
            // With two output and three input formats the pairs tried are (0,0), (0,1), (1,0),
            // (0,2), (1,1), (1,2); indexes past either list are skipped.
            for (int i = 0; !found && i <= k; ++i) {
                int j = k - i;
                if (i >= outCount || j >= inCount || !outFormats[i] || !inFormats[j]) {
                    continue;
                }
                found = outFormats[i]->match(inFormats[j]);
                // Asked the other way round as well, since a match may be recognised by only one
                // of the two formats.
                if (!found) {
                    found = inFormats[j]->match(outFormats[i]);
                }
            }
        }
    }
    // The arrays belong to this method, so listFormats must allocate them with new[].
    delete[] outFormats;
    delete[] inFormats;
    return found;
}

// The support is not owned: closeManager detaches it but does not delete it.
void ZmManager::addVrmlSupport(ZmVrmlSupport* support) {
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    vrmlSupports_.push_back(support);
}

void ZmManager::removeVrmlSupport(ZmVrmlSupport* support) {
    // A null lock means closeManager has already emptied the list, so there is nothing to remove.
    if (!playerListLock_) {
        return;
    }
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    vrmlSupports_.remove(support);
}
