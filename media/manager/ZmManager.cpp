/*
 * Runs the media core's shared state: it starts the timer, audio and video subsystems, shares a
 * limited number of audio channels among ports, keeps the list of players and joins outputs to
 * inputs. Ports register with requestPortChannel, report starts and stops through
 * updatePortChannel and leave through releasePortChannel. Meanwhile their records move between the
 * active, waiting and inactive lists of their type, and grantChannel or revokeChannel tells the
 * port. channelLock_ guards those lists; playerListLock_ guards the players, the pump, the pool
 * and the nodes' glue. closeManager destroys the object, so it must be the last call.
 */
#include "ZmManager.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <mutex>
#include <new>

#include "ZmAudioPump.h"
#include "ZmPlayerPool.h"
#include "ZmAudioRendererNode.h"
#include "ZmFormat.h"
#include "ZmInputConnectable.h"
#include "ZmLog.h"
#include "ZmMixer.h"
#include "ZmOutputConnectable.h"
#include "ZmPlayer.h"
#include "ZmVrmlSupport.h"
#include "ZmTimeBase.h"
#include "ZmWin32Manager.h"
#include "ZptMutex.h"
#include "ZptThreadManager.h"
#include "ZptVersion.h"

// Returns null when the version check fails. Otherwise the caller holds a heap object that it ends
// with closeManager, not with delete.
ZmManager* ZmManager::createManager(ZptThreadManager* threadManager, ZmTimeSource* timeSource) {
    if (!ZptCheckVersion(1, 16)) {
        return nullptr;
    }
    return new ZmWin32Manager(threadManager, timeSource);
}

ZmManager::ZmManager(ZptThreadManager* threadManager)
    : threadManager_(threadManager ? threadManager : ZptThreadManager::getThreadManager()),
      playerListLock_(ZptMutex::create()),
      channelLock_(ZptMutex::create()) {}

ZmManager::~ZmManager() = default;

// Each flag is set only after its subsystem started, so a call can be repeated. If kTimers |
// kAudio fails in initAudio, kTimers stays set and the next call goes straight to initAudio.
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

// The order matters: glue is detached and players are deleted while the pump, mixer and time base
// still exist, and the locks go last because the earlier steps take them.
void ZmManager::closeManager() {
    // Media nodes may outlive the manager: their glue must not call into it any more.
    playerListLock_->lock();
    std::list<ZmVrmlSupport*> supports;
    // Swapped out under the lock, so that detachFromManager runs without it and a removal
    // meanwhile cannot disturb the loop.
    supports.swap(vrmlSupports_);
    playerListLock_->unlock();
    for (ZmVrmlSupport* support : supports) {
        support->detachFromManager();
    }
    destroyAllPlayers();
    // Its renderers have gone with the players.
    delete audioPump_;
    audioPump_ = nullptr;
    delete playerPool_;
    playerPool_ = nullptr;
    if (mixer_) {
        mixer_->closeMixer();
    }
    delete mixer_;
    mixer_ = nullptr;
    delete masterTimeBase_;
    masterTimeBase_ = nullptr;
    deleteChannelInfo();
    delete channelLock_;
    channelLock_ = nullptr;
    delete playerListLock_;
    playerListLock_ = nullptr;
    delete this;
}

ZmResult ZmManager::setWindow(ZmWindow* window) {
    // The window can be set once; a second call fails even with the same window.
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
    // Without audio there is no listener to move, which counts as success; only audio that is
    // initialised but has no mixer is an error.
    if (!isInitialised(kAudio)) {
        return ZM_OK;
    }
    if (!mixer_) {
        return ZM_AUDIO_NOT_INITIALISED;
    }
    return mixer_->setListenerLocation(position, up, direction);
}

ZmResult ZmManager::setAudibleMode(ZmAudibleMode_s mode) {
    if (mode < MUTE_NOT_ACTIVE || mode > MUTE_NEVER) {
        return ZM_FAIL;
    }
    // Kept even when there is no mixer, so getAudibleMode reports the new mode although the call
    // returns ZM_AUDIO_NOT_INITIALISED.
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
    // -1 is let through as the request for the default limit, which updateChannelInfo turns into
    // 64. Any other value below 1 becomes 1, so 0 and -5 both give one channel.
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

// ---- channel allocation ----

void ZmManager::refresh(ZmPortRecord& record, const ZmTime& time, char wantsToPlay) {
    record.priority = record.port->getPriority();
    record.gain = record.port->getGain();
    record.requestTime = time;
    record.wantsToPlay = wantsToPlay;
}

// Only ports that want to play are ranked. The inactive list has no order, as records are looked
// up there by port.
void ZmManager::queue(ZmChannelInfo& info, const ZmPortRecord& record) {
    if (record.wantsToPlay) {
        ZmChannelInfo::insertRanked(info.waitingPorts, record);
    } else {
        info.inactivePorts.push_front(record);
    }
}

// Needs a non-empty activePorts, whose last record is the weakest. A port that still wants to play
// goes to the front of the waiting list, so it is the first to get a channel back.
void ZmManager::kickOutWeakest(ZmChannelInfo& info) {
    ZmPortRecord record = info.activePorts.back();
    info.activePorts.pop_back();
    --info.count;
    record.port->revokeChannel();
    if (record.wantsToPlay) {
        info.waitingPorts.push_front(record);
    } else {
        info.inactivePorts.push_front(record);
    }
}

// Kicks from the back, which keeps the order: active A, B, C that all want to play are pushed to
// the front of the waiting list as C, B, A and end up there as A, B, C.
void ZmManager::preempt(ZmChannelInfo& info) {
    while (!info.activePorts.empty()) {
        kickOutWeakest(info);
    }
}

// Callers check first that a port is waiting. The record is appended without ranking, which makes
// it the next one kickOutWeakest would take.
void ZmManager::serveWaiting(ZmChannelInfo& info) {
    ZmPortRecord record = info.waitingPorts.front();
    info.waitingPorts.pop_front();
    info.activePorts.push_back(record);
    ++info.count;
    record.port->grantChannel();
}

void ZmManager::moveRanked(ZmChannelInfo::Records& list, ZmChannelInfo::Records::iterator from,
                           ZmChannelInfo::Records& to) {
    // Copied and erased before the insertion, because list and to may be the same list: re-ranking
    // must not compare the record with its own old entry. The iterator is invalid afterwards.
    ZmPortRecord record = *from;
    list.erase(from);
    ZmChannelInfo::insertRanked(to, record);
}

// For a record that is not active yet, since count goes up by one. The caller has made sure that
// the type is started and has a free channel.
void ZmManager::activate(ZmChannelInfo& info, ZmChannelInfo::Records& list,
                         ZmChannelInfo::Records::iterator from) {
    // Read before moveRanked, which erases the element behind the iterator.
    ZmAudioOutputPort* port = from->port;
    moveRanked(list, from, info.activePorts);
    ++info.count;
    port->grantChannel();
}

// Handles a port that wants to play while its type has no active port and an excluding type is
// started. The port either takes over from that whole type or waits.
void ZmManager::wantWithoutActive(ZmAudioChannelType_s type, ZmChannelInfo::Records& list,
                                  ZmChannelInfo::Records::iterator from) {
    ZmChannelInfo& info = channelInfo_[type];
    ZmAudioChannelType_s other = RAW;
    if (!excludingChannelActive(type, other)) {
        return;
    }
    ZmChannelInfo& excluding = channelInfo_[other];
    // The front is the other type's best port, so outranking it means outranking all of them. A
    // port that beats only the weaker ones may not drive the type out.
    if (!excluding.activePorts.empty() && from->outranks(excluding.activePorts.front())) {
        preempt(excluding);
    }
    // Also true when the other type was started but idle; then the switch needs no comparison.
    if (excluding.activePorts.empty()) {
        shutdownChannelType(other);
        startupChannelType(type);
        if (info.started) {
            activate(info, list, from);
            return;
        }
    }
    // Reached when the other type holds its ground or this type failed to start.
    moveRanked(list, from, info.waitingPorts);
}

// Registers a port and gives it a channel if one can be had. ZM_OK also covers a port that was
// only queued; grantChannel is what tells it that it has a channel. That call and revokeChannel
// arrive with channelLock_ held.
ZmResult ZmManager::requestPortChannel(ZmAudioOutputPort* port, const ZmTime& time) {
    if (!port || !validType(port->getChannelType())) {
        ZmLog::postDebug("%s", "requestPortChannel: no port or an unknown channel type");
        return ZM_CHANNEL_TYPE_UNAVAILABLE;
    }
    ZmAudioChannelType_s type = port->getChannelType();
    std::lock_guard<ZptMutex> guard(*channelLock_);
    ZmChannelInfo& info = channelInfo_[type];
    if (info.limit == 0) {
        return ZM_CHANNEL_TYPE_UNAVAILABLE;
    }
    // The last 0 says that the port does not want to play yet, so queue() files it as inactive and
    // it competes for a channel again once updatePortChannel reports a start.
    ZmPortRecord record{port, port->getPriority(), time, port->getGain(), 0};
    ZmAudioChannelType_s other = RAW;
    // With a port of this type already active, the question of exclusion is settled and only the
    // limit counts.
    if (info.count == 0 && excludingChannelActive(type, other)) {
        ZmChannelInfo& excluding = channelInfo_[other];
        if (!excluding.activePorts.empty() && record.outranks(excluding.activePorts.front())) {
            preempt(excluding);
        }
        if (!excluding.activePorts.empty()) {
            queue(info, record);
            return ZM_OK;
        }
        shutdownChannelType(other);
    }
    if (!info.started) {
        startupChannelType(type);
        if (!info.started) {
            queue(info, record);
            return ZM_OK;
        }
    }
    // With a limit of 2 and two active ports, a newcomer that outranks the second takes its place:
    // count drops to 1 in kickOutWeakest and returns to 2. One that does not is queued.
    if (info.count < info.limit) {
        ZmChannelInfo::insertRanked(info.activePorts, record);
        ++info.count;
        port->grantChannel();
    } else if (!info.activePorts.empty() && record.outranks(info.activePorts.back())) {
        kickOutWeakest(info);
        ZmChannelInfo::insertRanked(info.activePorts, record);
        ++info.count;
        port->grantChannel();
    } else {
        queue(info, record);
    }
    return ZM_OK;
}

// Reports that a registered port starts or stops wanting to play. Its priority and gain are read
// afresh, so this is also how changes in them reach the ranking. A port found in none of the lists
// is ignored with ZM_OK.
ZmResult ZmManager::updatePortChannel(ZmAudioOutputPort* port, const ZmTime& time,
                                      char wantsToPlay) {
    if (!port || !validType(port->getChannelType())) {
        ZmLog::postDebug("%s", "updatePortChannel: no port or an unknown channel type");
        return ZM_CHANNEL_TYPE_UNAVAILABLE;
    }
    ZmAudioChannelType_s type = port->getChannelType();
    std::lock_guard<ZptMutex> guard(*channelLock_);
    ZmChannelInfo& info = channelInfo_[type];
    if (info.limit == 0) {
        return ZM_CHANNEL_TYPE_UNAVAILABLE;
    }
    ZmAudioChannelType_s other = RAW;
    if (!wantsToPlay) {
        if (port->hasChannel()) {
            auto it = ZmChannelInfo::find(info.activePorts, port);
            if (it == info.activePorts.end()) {
                return ZM_OK;
            }
            refresh(*it, time, 0);
            // A stopped port keeps its channel as long as nobody waits for it, in this type or in
            // one that this type excludes. It is re-ranked, so that a stronger port can still push
            // it out.
            if (!excludedChannelWaiting(type, other) && info.waitingPorts.empty()) {
                moveRanked(info.activePorts, it, info.activePorts);
            } else {
                info.inactivePorts.push_front(*it);
                info.activePorts.erase(it);
                --info.count;
                port->revokeChannel();
                // Runs after the record and count are updated, because it decides from the lists
                // who gets the free channel.
                releaseWaitingPort(type);
            }
        } else {
            auto it = ZmChannelInfo::find(info.waitingPorts, port);
            if (it != info.waitingPorts.end()) {
                refresh(*it, time, 0);
                // Off the waiting list, so that serveWaiting cannot hand a channel to a port that
                // has stopped.
                info.inactivePorts.push_front(*it);
                info.waitingPorts.erase(it);
            }
        }
        return ZM_OK;
    }

    if (port->hasChannel()) {
        auto it = ZmChannelInfo::find(info.activePorts, port);
        if (it != info.activePorts.end()) {
            // Already has a channel, so only its rank among the active ports can change.
            refresh(*it, time, 1);
            moveRanked(info.activePorts, it, info.activePorts);
        }
        return ZM_OK;
    }
    // Remembers which list holds the record, since the moves below erase it from there.
    ZmChannelInfo::Records* list = &info.inactivePorts;
    auto it = ZmChannelInfo::find(info.inactivePorts, port);
    if (it == info.inactivePorts.end()) {
        list = &info.waitingPorts;
        it = ZmChannelInfo::find(info.waitingPorts, port);
        if (it == info.waitingPorts.end()) {
            return ZM_OK;
        }
    }
    refresh(*it, time, 1);
    // A free channel goes to a port that starts playing just as it would to a registration;
    // otherwise such a port could wait for good while channels stay free.
    if (info.count < info.limit && !excludingChannelActive(type, other)) {
        if (!info.started) {
            startupChannelType(type);
        }
        if (info.started) {
            activate(info, *list, it);
        } else {
            moveRanked(*list, it, info.waitingPorts);
        }
        return ZM_OK;
    }
    // From here on, either the channels are used up or an excluding type is started. A port coming
    // from the inactive list of a stopped type just joins the waiting list; if it reports again
    // from there, it goes on to wantWithoutActive and may drive the other type out.
    if (!info.started && list == &info.inactivePorts) {
        moveRanked(*list, it, info.waitingPorts);
    } else if (!info.activePorts.empty()) {
        if (it->outranks(info.activePorts.back())) {
            kickOutWeakest(info);
            activate(info, *list, it);
        } else {
            moveRanked(*list, it, info.waitingPorts);
        }
    } else {
        wantWithoutActive(type, *list, it);
    }
    return ZM_OK;
}

// The lists hold plain pointers, so a port must be released here before it is destroyed, or a
// later grantChannel would reach a dead object.
void ZmManager::releasePortChannel(ZmAudioOutputPort* port) {
    if (!port || !validType(port->getChannelType())) {
        return;
    }
    ZmAudioChannelType_s type = port->getChannelType();
    std::lock_guard<ZptMutex> guard(*channelLock_);
    ZmChannelInfo& info = channelInfo_[type];
    if (info.limit == 0) {
        return;
    }
    auto it = ZmChannelInfo::find(info.activePorts, port);
    // Only a port that held a channel leaves one to pass on; dropping a waiting or inactive record
    // changes nothing for the others.
    if (port->hasChannel() && it != info.activePorts.end()) {
        port->revokeChannel();
        info.activePorts.erase(it);
        --info.count;
        releaseWaitingPort(type);
        return;
    }
    for (ZmChannelInfo::Records* list : {&info.waitingPorts, &info.inactivePorts}) {
        auto found = ZmChannelInfo::find(*list, port);
        if (found != list->end()) {
            list->erase(found);
            return;
        }
    }
}

// Called with channelLock_ held, after a port of this type lost its channel. The channel goes to
// this type's best waiting port, unless a type kept out by this one has a stronger claim; then the
// whole type gives way.
ZmResult ZmManager::releaseWaitingPort(ZmAudioChannelType_s type) {
    ZmChannelInfo& info = channelInfo_[type];
    ZmAudioChannelType_s other = RAW;
    if (!excludedChannelWaiting(type, other)) {
        if (!info.waitingPorts.empty()) {
            serveWaiting(info);
        }
        return ZM_OK;
    }
    ZmChannelInfo& blocked = channelInfo_[other];
    bool switchOver = false;
    // With no port left active or waiting here, the blocked type takes over without a comparison.
    if (info.activePorts.empty() && info.waitingPorts.empty()) {
        switchOver = true;
    } else if (!info.waitingPorts.empty()) {
        switchOver = blocked.waitingPorts.front().outranks(info.waitingPorts.front());
        if (!switchOver) {
            serveWaiting(info);
        }
    } else {
        // Nobody waits here, so the blocked port is measured against this type's best active port
        // and must beat it to switch.
        switchOver = blocked.waitingPorts.front().outranks(info.activePorts.front());
    }
    if (switchOver) {
        // Ports must lose their channels before their type shuts down, and this type must stop
        // before the one it excludes can start.
        preempt(info);
        shutdownChannelType(type);
        startupChannelType(other);
        if (blocked.started) {
            serveWaiting(blocked);
        }
    }
    return ZM_OK;
}

// Sets other only when it returns 1. Exclusion has a direction: if MIDI's excludedBy[RAW] is set
// and RAW is started, asking for MIDI gives 1 and RAW, while asking for RAW looks at RAW's own
// flags.
char ZmManager::excludingChannelActive(ZmAudioChannelType_s type, ZmAudioChannelType_s& other) {
    for (ZmAudioChannelType_s o : {RAW, MIDI}) {
        if (o != type && channelInfo_[type].excludedBy[o] && channelInfo_[o].started) {
            other = o;
            return 1;
        }
    }
    return 0;
}

// The reverse question: which type with waiting ports does this type keep out. With MIDI's
// excludedBy[RAW] set and a MIDI port waiting, asking for RAW gives 1 and MIDI.
char ZmManager::excludedChannelWaiting(ZmAudioChannelType_s type, ZmAudioChannelType_s& other) {
    for (ZmAudioChannelType_s o : {RAW, MIDI}) {
        if (channelInfo_[o].excludedBy[type] && !channelInfo_[o].waitingPorts.empty()) {
            other = o;
            return 1;
        }
    }
    return 0;
}

// Brings the RAW limit into line with maxAudioChannels_. Going from 4 to 2 with three active ports
// kicks out the weakest one; raising the limit serves waiting ports until it is reached or none
// are left.
ZmResult ZmManager::updateChannelInfo() {
    std::lock_guard<ZptMutex> guard(*channelLock_);
    ZmChannelInfo& info = channelInfo_[RAW];
    // A type that cannot be rendered stays that way, and the setting is put back to 0 to say so.
    if (info.limit == 0) {
        maxAudioChannels_ = 0;
        return ZM_OK;
    }
    if (info.limit == maxAudioChannels_) {
        return ZM_OK;
    }
    info.limit = maxAudioChannels_ == -1 ? int16_t{64} : maxAudioChannels_;
    while (info.count > info.limit) {
        kickOutWeakest(info);
    }
    while (info.count < info.limit && !info.waitingPorts.empty()) {
        serveWaiting(info);
    }
    return ZM_OK;
}

ZmResult ZmManager::deleteChannelInfo() {
    return ZM_OK;
}

// ---- players ----

ZmResult ZmManager::createPlayer(char*, ZmPlayer** player) {
    if (player) {
        *player = nullptr;
    }
    return ZM_FAIL;
}

ZmResult ZmManager::useThisDataSourceCreator(DataSourceCreator) {
    return ZM_OK;
}

ZmResult ZmManager::addPlayer(ZmPlayer* player) {
    if (!player) {
        return ZM_FAIL;
    }
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    playerList_.push_front(player);
    return ZM_OK;
}

// Compares pointers without following them, so it can be asked about a player that has already
// been deleted.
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
        // verifyPlayer takes playerListLock_ again, so this relies on the mutex letting its holder
        // lock it twice. Checking and removing under one lock lets just one of two concurrent
        // callers delete the player.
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
        // Once the list is swapped out, verifyPlayer no longer knows these players, and the
        // deletions run without the lock.
        players.swap(playerList_);
    }
    for (ZmPlayer* player : players) {
        delete player;
    }
    return ZM_OK;
}

// Gives each "Audio" and "Video" output without a partner a default renderer. The result names
// what is connected in the end, including outputs that already were: sound connected but video
// failing gives ZM_CONNECTED_AUDIO.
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
        if (!isAudio && !isVideo) {
            continue;
        }
        ZmOutputConnectable* output = nullptr;
        player->getOutputConnectable(name, &output);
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
    if (audio) {
        return ZM_CONNECTED_AUDIO;
    }
    if (video) {
        return ZM_CONNECTED_VIDEO;
    }
    return ZM_NOT_ALL_CONNECTED;
}

double ZmManager::soundLookAhead() {
    constexpr double kRealTimeLookAhead = 0.5;
    return timeFollowsRealTime() ? kRealTimeLookAhead : lookAhead_.load();
}

double ZmManager::soundDecodeLead() {
    constexpr double kRealTimeLead = 2.0;
    // In real time this gives 2.0, as the look-ahead is 0.5; the maximum keeps decoding from ever
    // falling short of the look-ahead. Otherwise both use the value from the last waitForSound.
    return timeFollowsRealTime() ? std::max(kRealTimeLead, soundLookAhead()) : lookAhead_.load();
}

double ZmManager::shortSoundLookAhead() {
    constexpr double kRealTimeLookAhead = 0.05;
    return timeFollowsRealTime() ? kRealTimeLookAhead : lookAhead_.load();
}

// Every player must have its sound queued. The variant below also stops waiting, in later calls
// too, for players that report being given up on.
bool ZmManager::waitForQueuedSound(std::chrono::milliseconds limit, double ahead) {
    return waitForSound(limit, ahead, false);
}

bool ZmManager::waitForQueuedSoundGivingUp(std::chrono::milliseconds limit, double ahead) {
    return waitForSound(limit, ahead, true);
}

bool ZmManager::soundQueued(ZmPlayer* player, double ahead) {
    ZmOutputConnectable* output = nullptr;
    if (player->getOutputConnectable("Audio", &output) != ZM_OK || !output) {
        // A player that sounds by itself says so itself.
        return player->isSoundQueued(ahead) && !player->deliveringEvents();
    }
    ZmInputConnectable* input = output->connectedTo();
    // An output joined to nothing, or to another kind of node, leaves renderer null; then only the
    // pending events count.
    auto* renderer = input ? dynamic_cast<ZmAudioRendererNode*>(input->getNode()) : nullptr;
    // A start still on its way to the player is sound due that is not queued yet.
    if (renderer && (player->hasQueuedMessages() || !renderer->isSoundQueued(ahead))) return false;
    // What the player told the world's nodes (a clip's end) reaches them before the clock
    // moves on, as it would within the step in real time.
    return !player->deliveringEvents();
}

bool ZmManager::waitForSound(std::chrono::milliseconds limit, double ahead, bool givingUp) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Set before the first look, so that soundLookAhead already gives the renderers the distance
    // this wait asks for. Negative values count as 0.
    lookAhead_ = std::max(0.0, ahead);
    ZmAudioPump* pump = getAudioPump();
    // The renderers' passes come at once while this waits for them.
    if (pump) pump->hurry(true);
    bool queued = false;
    for (;;) {
        // Read before the look, so one full look always follows the deadline. A limit of 0 checks
        // exactly once, without sleeping.
        const bool last = std::chrono::steady_clock::now() >= deadline;
        queued = true;
        {
            // Held for one look and dropped for the sleep, so players can be added or destroyed
            // during a long wait.
            std::lock_guard<ZptMutex> guard(*playerListLock_);
            for (ZmPlayer* player : playerList_) {
                if (givingUp && player->soundWaitGivenUp()) continue;
                if (soundQueued(player, ahead)) continue;
                queued = false;
                // The last look finds every player still behind, to give up on each.
                if (!(givingUp && last)) break;
                player->giveUpSoundWait();
            }
        }
        if (queued || last) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop ends only by break, so every wait that hurried the pump also ends the hurry.
    if (pump) pump->hurry(false);
    return queued;
}

// Starts the RAW type ahead of any port. If it is already started, that is success; a type with
// limit 0 or one shut out by a started type fails.
ZmResult ZmManager::openSoundOutput() {
    ZmResult result = initSubSystem(kAudio);
    if (result != ZM_OK) {
        return result;
    }
    std::lock_guard<ZptMutex> guard(*channelLock_);
    ZmChannelInfo& info = channelInfo(RAW);
    ZmAudioChannelType_s other = RAW;
    if (info.started || info.limit == 0 || excludingChannelActive(RAW, other)) {
        return info.started ? ZM_OK : ZM_FAIL;
    }
    return startupChannelType(RAW);
}

// Made on first use, under the lock so that two first callers share one pump. Callers must expect
// null: when memory runs out nothing is stored, and the next call tries again.
ZmAudioPump* ZmManager::getAudioPump() {
    if (!playerListLock_) {
        return nullptr;
    }
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    if (!audioPump_) {
        audioPump_ = new (std::nothrow) ZmAudioPump(threadManager_);
    }
    return audioPump_;
}

ZmPlayerPool* ZmManager::getPlayerPool() {
    if (!playerListLock_) {
        return nullptr;
    }
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    if (!playerPool_) {
        playerPool_ = new (std::nothrow) ZmPlayerPool(threadManager_, ZmPlayerPool::defaultSize());
    }
    return playerPool_;
}

// Both ends agree on the format before either is connected, and the first failing step decides the
// result.
ZmResult ZmManager::connect(ZmOutputConnectable* output, ZmInputConnectable* input) {
    if (!output || !input) {
        return ZM_FAIL;
    }
    ZmFormat* format = findMatchingFormat(output, input);
    if (!format) {
        return ZM_NO_COMMON_FORMAT;
    }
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
    // findMatchingFormat hands over a reference, which is given back here whether or not the
    // connection succeeded.
    format->unref();
    return result;
}

ZmFormat* ZmManager::findMatchingFormat(ZmOutputConnectable* output, ZmInputConnectable* input) {
    ZmFormat** outFormats = nullptr;
    ZmFormat** inFormats = nullptr;
    short outCount = 0;
    short inCount = 0;
    if (output->listFormats(outFormats, &outCount) != ZM_OK) {
        // Reset so that the checks and the delete[] below work the same for a list that failed.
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
            // With two formats on each side the pairs come as (0,0), (0,1), (1,0), (1,1). The
            // bound for k is 2 + 2 - 2 = 2, the sum of the last pair; index pairs beyond either
            // list are skipped.
            for (int i = 0; !found && i <= k; ++i) {
                int j = k - i;
                if (i >= outCount || j >= inCount || !outFormats[i] || !inFormats[j]) {
                    continue;
                }
                // Asked in both directions, since one format may recognise the other without the
                // reverse being true.
                found = outFormats[i]->match(inFormats[j]);
                if (!found) {
                    found = inFormats[j]->match(outFormats[i]);
                }
            }
        }
    }
    // Frees the arrays only, not the formats they point to.
    delete[] outFormats;
    delete[] inFormats;
    return found;
}

void ZmManager::addVrmlSupport(ZmVrmlSupport* support) {
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    vrmlSupports_.push_back(support);
}

// Does nothing for glue that is not listed, as after closeManager has swapped the list out.
void ZmManager::removeVrmlSupport(ZmVrmlSupport* support) {
    if (!playerListLock_) {
        return;
    }
    std::lock_guard<ZptMutex> guard(*playerListLock_);
    vrmlSupports_.remove(support);
}
