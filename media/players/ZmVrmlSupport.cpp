#include "ZmVrmlSupport.h"

#include <cmath>
#include <mutex>
#include <new>

#include "ZmAudioOutputPort.h"
#include "ZmManager.h"
#include "ZmMediaInfo.h"
#include "ZmPlayer.h"
#include "ZmSoundNodeNotifier.h"
#include "ZmTimeBase.h"
#include "ZptMutex.h"

namespace {

// A clip further than this into its timeline is not started unless it loops.
const ZmTime kLongestCatchUp(7200, 0);
// Clips shorter than this always begin at their start.
const ZmTime kShortestCatchUp(2, 0);

}  // namespace

ZmVrmlSupport::ZmVrmlSupport(ZmManager* manager) {
    internalInit(manager);
}

ZmVrmlSupport::ZmVrmlSupport(ZmPlayer* player, ZmManager* manager) {
    internalInit(manager);
    setPlayer(player);
}

void ZmVrmlSupport::internalInit(ZmManager* manager) {
    manager_ = manager;
    mediaInfo_ = new ZmMediaInfo();
    mutex_ = ZptMutex::create();
    if (manager_) {
        manager_->addVrmlSupport(this);
    }
}

ZmVrmlSupport::~ZmVrmlSupport() {
    mutex_->lock();
    ZmManager* manager = manager_;
    ZmPlayer* player = player_;
    manager_ = nullptr;
    player_ = nullptr;
    mutex_->unlock();
    if (manager) {
        if (player) {
            manager->destroyPlayer(player);
        }
        manager->removeVrmlSupport(this);
    }
    while (SoundNodeRecord* record = soundNodes_) {
        soundNodes_ = record->next;
        delete record;
    }
    while (FreePort* free = freePorts_) {
        freePorts_ = free->next;
        delete free;
    }
    delete mediaInfo_;
    delete mutex_;
}

void ZmVrmlSupport::setPlayer(ZmPlayer* player) {
    if (!player) {
        return;
    }
    std::lock_guard<ZptMutex> guard(*mutex_);
    player_ = player;
}

ZmPlayer* ZmVrmlSupport::getPlayer() {
    std::lock_guard<ZptMutex> guard(*mutex_);
    return player_;
}

bool ZmVrmlSupport::playerKnown() {
    return manager_ && player_ && manager_->verifyPlayer(player_) == ZM_OK;
}

void ZmVrmlSupport::clearPorts() {
    for (SoundNodeRecord* record = soundNodes_; record; record = record->next) {
        record->notifier->setAudioPort(nullptr);
        record->port = nullptr;
    }
    while (FreePort* free = freePorts_) {
        freePorts_ = free->next;
        delete free;
    }
}

ZmResult ZmVrmlSupport::destroyPlayer() {
    std::lock_guard<ZptMutex> guard(*mutex_);
    playerReady_ = 0;
    clearPorts();
    if (manager_ && player_) {
        manager_->destroyPlayer(player_);
    }
    player_ = nullptr;
    return ZM_OK;
}

void ZmVrmlSupport::detachFromManager() {
    std::lock_guard<ZptMutex> guard(*mutex_);
    playerReady_ = 0;
    clearPorts();
    player_ = nullptr;
    manager_ = nullptr;
}

ZmAudioOutputPort* ZmVrmlSupport::takePort() {
    if (FreePort* free = freePorts_) {
        freePorts_ = free->next;
        ZmAudioOutputPort* port = free->port;
        delete free;
        return port;
    }
    ZmAudioOutputPort* port = nullptr;
    if (getAudioPort(&port) != ZM_OK) {
        return nullptr;
    }
    return port;
}

ZmResult ZmVrmlSupport::finishInitializingPlayer() {
    std::lock_guard<ZptMutex> guard(*mutex_);
    if (!manager_ || !player_) {
        return ZM_FAIL;
    }
    if (manager_->connectAllUnconnected(player_) == ZM_NOT_ALL_CONNECTED) {
        return ZM_NOT_ALL_CONNECTED;
    }
    ZmResult result = player_->setTimeBase(manager_->getMasterTimeBase());
    if (result != ZM_OK) {
        return result;
    }
    mediaInfo_->duration = player_->getDuration();
    playerReady_ = 1;
    if (!soundNodes_) {
        if (!freePorts_) {
            // One port made in advance, so the first Sound node need not wait for it.
            ZmAudioOutputPort* port = nullptr;
            if (getAudioPort(&port) == ZM_OK && port) {
                freePorts_ = new (std::nothrow) FreePort{port};
            }
        }
    } else {
        for (SoundNodeRecord* record = soundNodes_; record; record = record->next) {
            if (!record->port) {
                record->port = takePort();
            }
            if (record->port) {
                record->notifier->setAudioPort(record->port);
            }
        }
    }
    if (changeBits_) {
        recalculateMediaInfo();
    }
    return ZM_OK;
}

// ---- fields ----

void ZmVrmlSupport::beginChangingFields(const ZmTime& time) {
    ZmTime split;
    split.setValue(time.getValue());
    batchTime_ = split;
    batch_ = 1;
}

void ZmVrmlSupport::beginChangingFields() {
    batchTime_ = ZmTime::zero();
    batch_ = 1;
}

void ZmVrmlSupport::doneChangingFields() {
    recalculateMediaInfo();
    batch_ = 0;
}

void ZmVrmlSupport::fieldChanged(unsigned long bit) {
    changeBits_ |= bit;
    if (!batch_) {
        recalculateMediaInfo();
    }
}

void ZmVrmlSupport::setStartTime(ZmTime time) {
    mediaInfo_->startTime = time;
    fieldChanged(START_CHANGED);
}

void ZmVrmlSupport::setStopTime(ZmTime time) {
    mediaInfo_->stopTime = time;
    fieldChanged(STOP_CHANGED);
}

void ZmVrmlSupport::setLoop(char loop) {
    mediaInfo_->loop = loop;
    fieldChanged(LOOP_CHANGED);
}

void ZmVrmlSupport::setRate(float rate) {
    mediaInfo_->rate = rate;
    fieldChanged(RATE_CHANGED);
}

ZmResult ZmVrmlSupport::setPlayerControl(char control) {
    playerControl_ = control;
    if (control && changeBits_) {
        recalculateMediaInfo();
    }
    return ZM_OK;
}

ZmTime ZmVrmlSupport::getStartTime() {
    return mediaInfo_->startTime;
}

ZmTime ZmVrmlSupport::getStopTime() {
    return mediaInfo_->stopTime;
}

char ZmVrmlSupport::getLoop() {
    return mediaInfo_->loop;
}

float ZmVrmlSupport::getRate() {
    return mediaInfo_->rate;
}

void ZmVrmlSupport::stop() {
    std::lock_guard<ZptMutex> guard(*mutex_);
    if (playerReady_ && player_) {
        player_->stop();
    }
}

void ZmVrmlSupport::recalculateMediaInfo() {
    if (!playerReady_ || !playerControl_) {
        return;
    }
    std::lock_guard<ZptMutex> guard(*mutex_);
    if (!playerKnown()) {
        return;
    }
    ZmMediaInfo& info = *mediaInfo_;
    if (changeBits_ & LOOP_CHANGED) {
        player_->setLoop(info.loop);
        if (player_->getState() != ZmNode::STARTED) {
            changeBits_ |= START_CHANGED;
        }
    }
    if (changeBits_ & RATE_CHANGED) {
        player_->setRate(&info.rate);
    }
    bool noStopTime = info.stopTime <= info.startTime;
    if (changeBits_ & STOP_CHANGED) {
        player_->stopAtTime(noStopTime ? ZmTime::maxTime() : info.stopTime);
        changeBits_ |= START_CHANGED;
    }
    if (changeBits_ & START_CHANGED) {
        ZmTime mediaTime;
        if (player_->getState() == ZmNode::STARTED) {
            player_->stop();
        }
        ZmTimeBase* master = manager_->getMasterTimeBase();
        const ZmTime now = master ? master->getRefTime() : batchTime_;
        const bool past = info.startTime <= batchTime_;
        if (past) {
            mediaTime = (now - info.startTime) * info.rate;
            if (info.loop && info.duration > ZmTime::zero()) {
                mediaTime.setValue(std::fmod(mediaTime.getValue(), info.duration.getValue()));
            }
        }
        // The start-up latency is the device's: a clip due less than that long ago starts
        // whole, that much late, rather than with its first sound cut off; one due longer
        // ago is joined where it has got to. A negative latency starts the clip later
        // instead; the stored start stays as set, so that each recalculation moves it once
        // only. Pictures wait for no device: a player with video keeps to the world's time,
        // lest each picture come early.
        ZmVideoRenderer* video = nullptr;
        player_->getVideoRenderer(&video);
        // Whether the start is that long ago is the world's to say: by the time of the event
        // that set it, not by when this thread got here, which on a busy machine may be well
        // after; a clip started at the time of its event is started whole, that much late.
        ZmTime latency = video ? ZmTime::zero() : manager_->getStartUpLatency();
        ZmTime startAt = info.startTime;
        const bool setInTime = past && batchTime_ - info.startTime < latency;
        if (latency < ZmTime::zero()) {
            startAt = info.startTime - latency;
        } else if (setInTime || mediaTime < latency * info.rate) {
            mediaTime = ZmTime::zero();
        }
        // A clip joined where it has got to runs its clock from now, at that media time: its
        // laps, its end and a resumed graph then fall where the world's time puts them.
        if (past && startAt < now) {
            startAt = now;
        }
        // A looping movie shows the picture of its time whatever its length.
        const bool fromStart = info.duration < kShortestCatchUp && !(info.loop && video);
        if (mediaTime < kLongestCatchUp || info.loop) {
            player_->setMediaTime(fromStart ? ZmTime::zero() : mediaTime);
            if (noStopTime) {
                player_->stopAtTime(ZmTime::maxTime());
            }
            player_->startAtTime(startAt);
        }
    }
    changeBits_ = 0;
}

// ---- Sound nodes ----

ZmResult ZmVrmlSupport::getAudioPort(ZmAudioOutputPort** port) {
    std::lock_guard<ZptMutex> guard(*mutex_);
    if (!playerKnown()) {
        return ZM_FAIL;
    }
    ZmResult result = player_->getNewAudioPort(port);
    if (result == ZM_OK && *port) {
        (*port)->setGain(0.0f);
    }
    return result;
}

ZmResult ZmVrmlSupport::addSoundNode(ZmSoundNodeNotifier* notifier) {
    if (!notifier) {
        return ZM_FAIL;
    }
    std::lock_guard<ZptMutex> guard(*mutex_);
    SoundNodeRecord* record = soundNodes_;
    while (record && record->notifier != notifier) {
        record = record->next;
    }
    if (!record) {
        record = new (std::nothrow) SoundNodeRecord{notifier};
        if (!record) {
            return ZM_OUT_OF_MEMORY;
        }
        record->next = soundNodes_;
        soundNodes_ = record;
    }
    if (playerReady_ && !record->port) {
        record->port = takePort();
        if (record->port) {
            notifier->setAudioPort(record->port);
        }
    }
    return ZM_OK;
}

ZmResult ZmVrmlSupport::removeSoundNode(ZmSoundNodeNotifier* notifier) {
    std::lock_guard<ZptMutex> guard(*mutex_);
    SoundNodeRecord** link = &soundNodes_;
    while (*link && (*link)->notifier != notifier) {
        link = &(*link)->next;
    }
    SoundNodeRecord* record = *link;
    if (!record) {
        return ZM_OK;
    }
    if (ZmAudioOutputPort* port = record->port) {
        bool listed = false;
        for (FreePort* free = freePorts_; free; free = free->next) {
            listed = listed || free->port == port;
        }
        if (!listed) {
            if (auto* free = new (std::nothrow) FreePort{port}) {
                free->next = freePorts_;
                freePorts_ = free;
            }
        }
    }
    *link = record->next;
    delete record;
    return ZM_OK;
}

ZmVideoRenderer* ZmVrmlSupport::getVideoRenderer() {
    std::lock_guard<ZptMutex> guard(*mutex_);
    if (!playerKnown()) {
        return nullptr;
    }
    ZmVideoRenderer* renderer = nullptr;
    player_->getVideoRenderer(&renderer);
    return renderer;
}
