/*
 * Builds the Windows side of the manager: time base, mixer, players and default renderers, plus
 * the probing of what the sound device can do. initAudio ties it together, and its order matters:
 * the mixer takes its time source from the time base, and the channel probe opens PCM through the
 * mixer. The DirectShow check made on the way decides later which kind of player createPlayer
 * makes. What the probe learns is kept in statics shared by the managers of the process, behind
 * locks that must exist before audio starts. The filter helpers put this player's own library
 * ahead of any other, first in the registry, then in the process's class table.
 */
#include "ZmWin32Manager.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>

#include "ZcCom.h"
#include "ZcServerLibraries.h"
#include "ZcText.h"
#include "ZcUnknown.h"
#include "ZmAudioPlayer.h"
#include "ZdsDirectShow.h"
#include "ZmAMPlayer.h"
#include "ZmBaseVideoRenderer.h"
#include "ZmDXVersionProbe.h"
#include "ZmDataSource.h"
#include "ZmSoundDeviceProbe.h"
#include "ZptLibraryResolver.h"
#include "ZptMutex.h"
#include "ZsWin32.h"
#include "ZmLog.h"
#include "ZmMixer.h"
#include "ZmFormat.h"
#include "ZmInputConnectable.h"
#include "ZmOutputConnectable.h"
#include "ZmPlayer.h"
#include "ZmRendererFilterIds.h"
#include "ZmWin32MidiPlayer.h"
#include "ZmTimeSource.h"
#include "ZmWin32TimeBase.h"
#include "ZmWin32AudioRenderer.h"
#include "ZmWin32Mixer.h"
#include "ZmWin32Window.h"
#include "ZptWin32Library.h"

namespace {
// The class's server library could not be found.
constexpr HRESULT kLibraryOfClassNotFound = zcResult(0x800401F8u);
}  // namespace

// Once probed, 0x1 means PCM opens, 0x10 that MIDI opens and 0x100 that both can be open together.
// So 0x111 is no exclusion and 0x11 is one at a time.
uint32_t ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
// initChannelInfo locks this and midiAccessMutex without a null check, so both must be created
// before audio is initialised.
ZptMutex* ZmWin32Manager::exPropsLock = nullptr;
ZptMutex* ZmWin32Manager::midiAccessMutex = nullptr;

ZmWin32Manager::ZmWin32Manager(ZptThreadManager* threadManager, ZmTimeSource* timeSource)
    : ZmManager(threadManager), timeSource_(timeSource) {}

ZmWin32Manager::~ZmWin32Manager() = default;

ZmResult ZmWin32Manager::setWindow(ZmWindow* window) {
    ZmResult result = ZmManager::setWindow(window);
    // A refused window leaves hwnd_ alone, so the handle keeps matching the window the base class
    // holds. initAudio passes hwnd_ to the mixer as it stands at that moment.
    if (result == ZM_OK) {
        if (auto* win32Window = dynamic_cast<ZmWin32Window*>(window)) {
            hwnd_ = win32Window->getHwnd();
        }
    }
    return result;
}

bool ZmWin32Manager::timeFollowsRealTime() { return !timeSource_ || timeSource_->followsRealTime(); }

ZmResult ZmWin32Manager::initTimers() {
    // initAudio and initVideo call this directly, so the pointer is tested as well as the bit: a
    // second time base would replace the one already handed out.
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
    ZmResult result = initTimers();
    if (result != ZM_OK) {
        return result;
    }
    // The graph layer's classes are this process's own: they are there before the probe
    // looks for a filter graph.
    if (SUCCEEDED(CoInitialize(nullptr))) {
        ZdsRegisterClasses();
        CoUninitialize();
    }
    unsigned long dxVersion = 0;
    unsigned long platform = 0;
    unsigned long directShow = 0;
    GetDXAndWin32Version(&dxVersion, &platform, &directShow);
    // Provisional: a version of at least 1 still has to be backed by filters that can be created,
    // or createPlayer falls back to the wave player.
    directShowUsable_ = directShow >= 1;
    if (directShowUsable_ && !verifyDshowFilters()) {
        directShowUsable_ = 0;
    }
    // A mixer left by an earlier attempt that failed further on is used again, not replaced.
    if (!mixer_) {
        mixer_ = makeMixer();
    }
    if (mixer_) {
        result = mixer_->initMixer(hwnd_);
        if (result != ZM_OK) {
            return result;
        }
        // Settings made before there was a mixer exist only in the manager's fields, so they are
        // handed over here.
        mixer_->setAudibleMode(audibleMode_);
        mixer_->setSpatializeSounds(spatializeSounds_);
        mixer_->setSpeakerConfig(speakerConfig_);
    }
    // Needs the mixer, as PCM is probed through it. updateChannelInfo comes after because it works
    // on the limits and exclusions set here.
    result = initChannelInfo();
    if (result != ZM_OK) {
        return result;
    }
    return updateChannelInfo();
}

ZmResult ZmWin32Manager::initVideo() {
    ZmResult result = initTimers();
    if (result != ZM_OK) {
        return result;
    }
    // Audio comes up with video: initAudio also settles directShowUsable_, which createPlayer
    // reads to choose the player.
    return initAudio();
}

// The content type picks the player: MIDI and the plug-in type have their own, and everything else
// goes to the graph player or, without usable DirectShow, to the wave player. The caller's pointer
// is null on every failure once it has been given; a player that was made is listed first, so the
// manager owns it.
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

ZmPlayer* ZmWin32Manager::makeMidiPlayer(ZmDataSource* source) {
    return new (std::nothrow) ZmWin32MidiPlayer(this, source);
}

ZmPlayer* ZmWin32Manager::makeGraphPlayer(ZmDataSource* source) {
    return new (std::nothrow) ZmAMPlayer(this, source);
}

ZmPlayer* ZmWin32Manager::makeWavePlayer(ZmDataSource* source) {
    return new (std::nothrow) ZmAudioPlayer(this, source);
}

// Null when the library or its entry is absent, which createPlayer reports as a failure. The
// library is not freed here because the code of the returned player lives in it.
ZmPlayer* ZmWin32Manager::makePluginPlayer(ZmDataSource* source) {
    using CreatePlayerEntry = ZmPlayer* (*)(ZmManager*, ZmDataSource*);
    // Loaded by plain name only, so a source's type never chooses a path.
    ZptModuleHandle library = ZptWin32Library::LoadWin32Library("zm12_rmaplayer.dll");
    if (!library) {
        return nullptr;
    }
    // The cast fixes the contract with the library: the export must have exactly this signature,
    // as nothing checks it at run time.
    auto entry = reinterpret_cast<CreatePlayerEntry>(
        ZptWin32Library::GetWin32ProcAddress(library, "CreatePlayer"));
    return entry ? entry(this, source) : nullptr;
}

ZmResult ZmWin32Manager::addDefaultAudioRenderer(ZmPlayer* player) {
    ZmOutputConnectable* output = nullptr;
    if (!player || player->getOutputConnectable("Audio", &output) != ZM_OK || !output) {
        return ZM_FAIL;
    }
    // An output that already feeds something is refused before a renderer is made for it.
    if (output->connectedTo()) {
        return ZM_FAIL;
    }
    ZmFormat** formats = nullptr;
    short count = 0;
    // The list is fetched just to learn that the output offers at least one format; the array is
    // dropped at once and connect agrees the actual format.
    if (output->listFormats(formats, &count) != ZM_OK || !formats || count < 1) {
        delete[] formats;
        return ZM_FAIL;
    }
    delete[] formats;
    // The renderer needs this platform's mixer; the cast also gives null when no mixer has been
    // made, so both cases fail here.
    auto* mixer = dynamic_cast<ZmWin32Mixer*>(mixer_);
    if (!mixer) {
        return ZM_FAIL;
    }
    auto* renderer = new (std::nothrow) ZmWin32AudioRenderer(this, mixer);
    if (!renderer) {
        return ZM_OUT_OF_MEMORY;
    }
    ZmInputConnectable* input = nullptr;
    ZmResult result = renderer->getInputConnectable("Audio", &input) == ZM_OK && input
                          ? connect(output, input)
                          : ZM_FAIL;
    // The player's downstream control deletes a connected renderer with its other nodes.
    if (result != ZM_OK) {
        delete renderer;
    }
    return result;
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
    // The video renderer is itself the input to connect, unlike the audio one, which is asked for
    // its "Audio" input. Until connected it belongs to this method, hence the delete on failure.
    ZmResult result = connect(output, renderer);
    if (result != ZM_OK) {
        delete renderer;
    }
    return result;
}

// Only RAW has a device to open here; MIDI is simply marked. When the device fails to open,
// started stays as it was, so the ports of that type go on waiting. The caller holds the channel
// lock, as channelInfo requires.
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

namespace {
ZmSoundDeviceProbe builtInProbe;
ZmSoundDeviceProbe* soundProbe = &builtInProbe;
}  // namespace

// Null brings back the built-in probe. The probe is not owned and must outlive its use. Results
// already stored in exclusivityProperties are kept, so a new probe is asked only while that still
// reads kNotProbed.
void ZmWin32Manager::setSoundDeviceProbe(ZmSoundDeviceProbe* probe) {
    soundProbe = probe ? probe : &builtInProbe;
}

ZmMixer* ZmWin32Manager::makeMixer() {
    // The device mixes by the time source of the master time base, so a manual clock hears
    // exactly the time it is moved, and the device's times are the time base's in every mode.
    auto* timeBase = dynamic_cast<ZmWin32TimeBase*>(masterTimeBase_);
    // The time base's own source comes first; timeSource_ serves when there is no time base of
    // this type or it has no source.
    return new (std::nothrow) ZmWin32Mixer(timeBase && timeBase->getTimeSource() ? timeBase->getTimeSource()
                                                                                 : timeSource_);
}

namespace {

constexpr const char* kFilterLibrary = "hvm13_dshow";

// Loads the filter library by name and has it register its classes; false when it is
// missing, lacks the entry or refuses.
char registerFilterLibrary() {
    char name[32];
    std::snprintf(name, sizeof name, "%s.dll", kFilterLibrary);
    ZptModuleHandle library = ZptWin32Library::LoadWin32Library(name);
    if (!library) {
        return 0;
    }
    using RegisterEntry = HRESULT (*)();
    auto entry = reinterpret_cast<RegisterEntry>(
        ZptWin32Library::GetWin32ProcAddress(library, "DllRegisterServer"));
    char registered = 0;
    // An exception out of the library's entry counts as a refusal, so the library is still freed
    // below and audio start-up goes on.
    try {
        registered = entry && SUCCEEDED(entry());
    } catch (...) {
        registered = 0;
    }
    // What was registered stays in the registry, so the library need not remain loaded.
    ZptWin32Library::FreeWin32Library(library);
    return registered;
}

// The library the registry names as the server of the class; "" when it names none.
std::string registeredServer(REFCLSID clsid) {
    OLECHAR id[40] = {};
    if (StringFromGUID2(clsid, id, 40) == 0) return "";
    const std::string name = "CLSID\\" + ZcText::narrow(id) + "\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    char path[4096] = {};
    // One byte is held back so that the zeroed buffer stays terminated even when the value fills
    // it.
    DWORD size = sizeof path - 1;
    const LONG read = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(path), &size);
    RegCloseKey(key);
    // The size reported for a registry string may count its terminator, and strnlen cuts the path
    // at the first zero within it. A value too long for the buffer fails the read and gives "".
    return read == ERROR_SUCCESS ? std::string(path, strnlen(path, size)) : std::string();
}

// The registry is one per user, shared by every build and install: a filter class that
// is not registered, or names a library other than the one beside this player (another
// build's, or one that has gone), is registered again from this player's own copy. Without
// a copy of its own the entry stands as it is.
void registerOwnFiltersOverOthers() {
    const std::string own = ZptLibraryResolver::installedCopy(kFilterLibrary);
    if (own.empty()) return;
    for (REFCLSID clsid : {CLSID_ZmAMAudio, CLSID_ZmAMVideo}) {
        const std::string named = registeredServer(clsid);
        // Both classes must name this player's copy. The first that does not triggers one
        // registration of the whole library and ends the loop, so a library is not registered
        // twice.
        if (!named.empty() && ZptLibraryResolver::sameLibrary(named, own)) continue;
        if (named.empty())
            ZmLog::postTrace("ZmWin32Manager: the filters are not registered: registering this player's '%s'\n",
                             own.c_str());
        else
            ZmLog::postTrace("ZmWin32Manager: the filters are registered from '%s', not this player's '%s': "
                             "registering its own\n",
                             named.c_str(), own.c_str());
        if (!registerFilterLibrary())
            ZmLog::postTrace("ZmWin32Manager: this player's filter library '%s' refused to register\n", own.c_str());
        return;
    }
}

// The entry is the registry's, and another player may write it between this player's
// registration and its first movie: another build starting at the same instant, on the
// same registry, registers its own copy over this one's. The filters' classes are taken
// from this player's own copy into the process's class table, which is found before the
// registry, for the life of the process. Without a copy of its own, or one that serves
// neither class, the registry's entry decides as before.
void takeOwnFilterClasses() {
    // Guards taken and the whole exchange, so two managers starting together do not register the
    // classes twice. A failed attempt leaves taken false, and the next manager tries again.
    static std::mutex mutex;
    static bool taken = false;
    std::lock_guard<std::mutex> guard(mutex);
    if (taken) return;
    std::string own = ZptLibraryResolver::installedCopy(kFilterLibrary);
    if (own.empty()) return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(own, error);
    // The absolute form keeps the path valid whatever the current directory is; if it cannot be
    // worked out, the path is used as found.
    if (!error) own = absolute.lexically_normal().string();
    const CLSID classes[] = {CLSID_ZmAMAudio, CLSID_ZmAMVideo};
    void* objects[2] = {};
    // Both class objects are fetched before either is registered, so a library that serves just
    // one changes nothing: the object already obtained is released and the registry decides.
    for (size_t i = 0; i < 2; ++i) {
        if (SUCCEEDED(ZcServerLibraries::getClassObject(own, classes[i], IID_IClassFactory, &objects[i])) &&
            objects[i])
            continue;
        ZmLog::postTrace("ZmWin32Manager: this player's filter library '%s' does not serve the filters\n",
                         own.c_str());
        for (void* object : objects)
            if (object) static_cast<IUnknown*>(object)->Release();
        return;
    }
    for (size_t i = 0; i < 2; ++i) {
        DWORD cookie = 0;
        if (SUCCEEDED(CoRegisterClassObject(classes[i], static_cast<IUnknown*>(objects[i]), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie)))
            taken = true;
        // COM holds its own reference to a registered object, so the one obtained above is given
        // back whether or not registration succeeded.
        static_cast<IUnknown*>(objects[i])->Release();
    }
}

}  // namespace

// Answers 1 when the audio filter's class can be had. Own filters are registered and taken first,
// so the lookup that follows finds them ahead of another copy. The paths past the first check all
// reach CoUninitialize, which balances CoInitialize.
char ZmWin32Manager::verifyDshowFilters() {
    if (FAILED(CoInitialize(nullptr))) {
        return 0;
    }
    registerOwnFiltersOverOthers();
    takeOwnFilterClasses();
    void* factory = nullptr;
    const HRESULT found =
        CoGetClassObject(CLSID_ZmAMAudio, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory);
    char answer = 0;
    if (SUCCEEDED(found)) {
        if (factory) {
            static_cast<IUnknown*>(factory)->Release();
        }
        // Only errors that mean a missing class or library are worth a registration; any other
        // failure leaves the answer 0, and initAudio then turns DirectShow off.
        answer = 1;
    } else if (found == REGDB_E_CLASSNOTREG || found == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) ||
               found == kLibraryOfClassNotFound) {
        answer = registerFilterLibrary();
    }
    CoUninitialize();
    return answer;
}

// Sets the limits and mutual exclusions of the two channel types, from the device the first time
// and from the stored bits afterwards. Locks are taken in the order exPropsLock, channelLock_,
// then midiAccessMutex for each MIDI attempt; code that takes more than one must keep that order
// or risk a deadlock.
ZmResult ZmWin32Manager::initChannelInfo() {
    std::lock_guard<ZptMutex> propsGuard(*exPropsLock);
    std::lock_guard<ZptMutex> channelGuard(*channelLock_);
    ZmChannelInfo& midi = channelInfo(MIDI);
    ZmChannelInfo& raw = channelInfo(RAW);
    midi.limit = 1;
    midi.count = 0;
    midi.started = 0;
    midi.excludedBy[MIDI] = 0;
    // Automatic (-1) gives 64 channels; a setting of 8 gives 8. A device without PCM brings this
    // down to 0 below.
    raw.limit = maxAudioChannels_ == -1 ? int16_t{64} : maxAudioChannels_;
    raw.count = 0;
    raw.started = 0;
    raw.excludedBy[RAW] = 0;

    auto openMidi = [] {
        std::lock_guard<ZptMutex> midiGuard(*midiAccessMutex);
        return soundProbe->openAndCloseMidi();
    };
    bool midiCapable = false;
    if (exclusivityProperties == kNotProbed) {
        uint32_t properties = 0;
        // PCM stays open during the first MIDI attempt on purpose: success then proves that both
        // work together, which is what 0x100 records.
        if (soundProbe->openPcm(mixer_)) {
            properties |= 0x1;
        } else {
            raw.limit = 0;
        }
        if (openMidi()) {
            properties |= 0x110;
            midiCapable = true;
        } else {
            // MIDI failed beside PCM, so PCM is closed and MIDI tried alone. If that works, the
            // bits end as 0x11 and each type excludes the other. With the built-in probe MIDI
            // fails again: its limit becomes 0 and, on a device with PCM, 0x1 is stored.
            midi.excludedBy[RAW] = 1;
            soundProbe->closePcm(mixer_);
            bool midiAlone = openMidi();
            if (midiAlone) {
                properties |= 0x10;
                midiCapable = true;
            } else {
                midi.limit = 0;
            }
            bool pcmAgain = soundProbe->openPcm(mixer_);
            if (midiAlone || !pcmAgain) {
                raw.excludedBy[MIDI] = 1;
            }
        }
        // The probe leaves the device closed; startupChannelType opens it when RAW is really
        // started.
        soundProbe->closePcm(mixer_);
        exclusivityProperties = properties;
    } else {
        if (!(exclusivityProperties & 0x1)) {
            raw.limit = 0;
        }
        if (!(exclusivityProperties & 0x10)) {
            midi.limit = 0;
        } else {
            midiCapable = true;
        }
        // Both types work but not together, as with 0x11, so the exclusions found by the first
        // probe are set again for this manager. With 0x111 neither is set.
        if ((exclusivityProperties & 0x11) == 0x11 && !(exclusivityProperties & 0x100)) {
            raw.excludedBy[MIDI] = 1;
            midi.excludedBy[RAW] = 1;
        }
    }
    // Told on both paths, since each manager has its own mixer while the probe's result is shared.
    if (midiCapable && mixer_) {
        mixer_->setMidiCapable(1);
    }
    return ZM_OK;
}

ZmResult ZmWin32Manager::getDiagnostics(ZmDiagnostics& report) {
    return mixer_ ? mixer_->getDiagnostics(report) : ZM_AUDIO_NOT_INITIALISED;
}
