#include "ZmManager.h"

#include "ZmMixer.h"
#include "ZmTimeBase.h"
#include "ZmWin32Manager.h"
#include "ZptMutex.h"
#include "ZptThreadManager.h"
#include "ZptVersion.h"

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
