#include "ZmWin32Manager.h"

#include <cstring>
#include <new>

#include "ZmBaseVideoRenderer.h"
#include "ZmDataSource.h"
#include "ZmLog.h"
#include "ZmMixer.h"
#include "ZmOutputConnectable.h"
#include "ZmPlayer.h"
#include "ZmWin32TimeBase.h"
#include "ZmWin32Window.h"
#include "ZptWin32Library.h"

uint32_t ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
ZptMutex* ZmWin32Manager::exPropsLock = nullptr;
ZptMutex* ZmWin32Manager::midiAccessMutex = nullptr;

ZmWin32Manager::ZmWin32Manager(ZptThreadManager* threadManager, ZmTimeSource* timeSource)
    : ZmManager(threadManager), timeSource_(timeSource) {}

ZmWin32Manager::~ZmWin32Manager() = default;

ZmResult ZmWin32Manager::setWindow(ZmWindow* window) {
    ZmResult result = ZmManager::setWindow(window);
    if (result == ZM_OK) {
        if (auto* win32Window = dynamic_cast<ZmWin32Window*>(window)) {
            hwnd_ = win32Window->getHwnd();
        }
    }
    return result;
}

ZmResult ZmWin32Manager::initTimers() {
    if (isInitialised(kTimers) || masterTimeBase_) {
        return ZM_OK;
    }
    masterTimeBase_ = new (std::nothrow) ZmWin32TimeBase(this, timeSource_);
    return masterTimeBase_ ? ZM_OK : ZM_OUT_OF_MEMORY;
}

ZmResult ZmWin32Manager::initAudio() {
    if (isInitialised(kAudio)) {
        return ZM_OK;
    }
    return initTimers();
}

ZmResult ZmWin32Manager::initVideo() {
    ZmResult result = initTimers();
    if (result != ZM_OK) {
        return result;
    }
    return initAudio();
}

ZmResult ZmWin32Manager::createPlayer(ZmDataSource* source, ZmPlayer** player) {
    if (!player) {
        return ZM_FAIL;
    }
    *player = nullptr;
    const char* type = source ? source->getContentName() : nullptr;
    if (!type) {
        ZmLog::postDebug("createPlayer: no source or no content type");
        return ZM_FAIL;
    }
    ZmPlayer* made = nullptr;
    if (std::strcmp(type, "music/midi") == 0 || std::strcmp(type, "x-music/x-midi") == 0) {
        made = makeMidiPlayer(source);
    } else if (std::strcmp(type, "application/x-sva") == 0) {
        made = makePluginPlayer(source);
    } else if (directShowUsable_) {
        made = makeGraphPlayer(source);
    } else {
        made = makeWavePlayer(source);
    }
    if (!made) {
        return ZM_FAIL;
    }
    addPlayer(made);
    *player = made;
    return ZM_OK;
}

ZmPlayer* ZmWin32Manager::makeMidiPlayer(ZmDataSource*) {
    return nullptr;
}

ZmPlayer* ZmWin32Manager::makeGraphPlayer(ZmDataSource*) {
    return nullptr;
}

ZmPlayer* ZmWin32Manager::makeWavePlayer(ZmDataSource*) {
    return nullptr;
}

ZmPlayer* ZmWin32Manager::makePluginPlayer(ZmDataSource* source) {
    using CreatePlayerEntry = ZmPlayer* (*)(ZmManager*, ZmDataSource*);
    // Loaded by plain name only, so a source's type never chooses a path.
    ZptModuleHandle library = ZptWin32Library::LoadWin32Library("zm12_rmaplayer.dll");
    if (!library) {
        return nullptr;
    }
    auto entry = reinterpret_cast<CreatePlayerEntry>(
        ZptWin32Library::GetWin32ProcAddress(library, "CreatePlayer"));
    return entry ? entry(this, source) : nullptr;
}

ZmResult ZmWin32Manager::addDefaultAudioRenderer(ZmPlayer*) {
    return ZM_FAIL;
}

ZmResult ZmWin32Manager::addDefaultVideoRenderer(ZmPlayer* player) {
    ZmOutputConnectable* output = nullptr;
    if (!player || player->getOutputConnectable("Video", &output) != ZM_OK || !output) {
        return ZM_FAIL;
    }
    auto* renderer = new (std::nothrow) ZmBaseVideoRenderer(this);
    if (!renderer) {
        return ZM_OUT_OF_MEMORY;
    }
    ZmResult result = connect(output, renderer);
    if (result != ZM_OK) {
        delete renderer;
    }
    return result;
}

ZmResult ZmWin32Manager::startupChannelType(ZmAudioChannelType_s type) {
    if (type == RAW) {
        if (!mixer_) {
            return ZM_AUDIO_NOT_INITIALISED;
        }
        ZmResult result = mixer_->initDirectSound();
        if (result != ZM_OK) {
            return result;
        }
    }
    channelInfo(type).started = 1;
    return ZM_OK;
}

ZmResult ZmWin32Manager::shutdownChannelType(ZmAudioChannelType_s type) {
    if (type == RAW && mixer_) {
        mixer_->closeDirectSound(0);
    }
    channelInfo(type).started = 0;
    return ZM_OK;
}
