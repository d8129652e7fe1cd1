/*
 * Opens and closes a DirectSound device and keeps its primary buffer, 3D listener, speaker setting
 * and process-wide diagnostics. initMixer comes first, because it stores the window and the 3D
 * choice that initDirectSound works from; READY is set only at the end of initDirectSound, and
 * port operations test that state. Device pointers and settings are changed under the mixer mutex,
 * which nested calls take again, so it has to be recursive. closeDirectSound lets the ports go
 * before the device they play on. The diagnostics are shared by the mixers of the process and have
 * a mutex of their own.
 */
#include "ZmWin32Mixer.h"

#include <cstring>
#include <mutex>
#include <new>

#include "ZcCom.h"
#include "ZmDXVersionProbe.h"
#include "ZmLog.h"
#include "ZptGateLock.h"
#include "ZptMutex.h"
#include "ZsWin32.h"

ZmDiagnostics ZmWin32Mixer::diagnostics;
ZptGateLock* ZmWin32Mixer::enumLock = nullptr;
char ZmWin32Mixer::enumerateRequested = 0;

namespace {

// Guards the static diagnostics record and whether a mixer has filled its libraries yet.
std::mutex gDiagnosticsMutex;
bool gLibrariesRecorded = false;

// The gate lives as long as the library.
struct EnumLockOwner {
    EnumLockOwner() { ZmWin32Mixer::enumLock = ZptGateLock::create(); }
    ~EnumLockOwner() {
        delete ZmWin32Mixer::enumLock;
        ZmWin32Mixer::enumLock = nullptr;
    }
} gEnumLockOwner;

constexpr uint32_t kDiagnosticsWaitMs = 5000;
constexpr const char* kPrimaryDriver = "Primary Sound Driver";

}  // namespace

// The arrays start as nulls: a null record marks a free slot, a null mutex one that portMutex has
// yet to make. Without a time source clock_ stays null and its attach and detach are skipped.
ZmWin32Mixer::ZmWin32Mixer(ZmTimeSource* timeSource)
    : mixerMutex_(ZptMutex::create()),
      ports_(new ZmWin32AudioPortData*[kPortSlots]()),
      portMutexes_(new ZptMutex*[kPortSlots]()),
      primaryFormat_(new WAVEFORMATEX{}),
      timeSource_(timeSource) {
    if (timeSource_) clock_ = new ZmMixerClock(timeSource_);
}

ZmWin32Mixer::~ZmWin32Mixer() {
    // A mixer destroyed without closeMixer still lets its device go.
    releaseDevice();
    // Only after releaseDevice, which still calls detach on the clock.
    delete clock_;
    if (ports_) {
        for (int i = 0; i < kPortSlots; ++i) delete ports_[i];
        delete[] ports_;
    }
    delete primaryFormat_;
    delete mixerMutex_;
    for (int i = 0; i < kPortSlots; ++i) delete portMutexes_[i];
    delete[] portMutexes_;
    if (library_) FreeLibrary(static_cast<HMODULE>(library_));
}

void ZmWin32Mixer::lock() { mixerMutex_->lock(); }

void ZmWin32Mixer::unlock() { mixerMutex_->unlock(); }

void ZmWin32Mixer::probeVersions(unsigned long* dxVersion, unsigned long* platform, unsigned long* directShow) {
    GetDXAndWin32Version(dxVersion, platform, directShow);
}

ZmResult ZmWin32Mixer::initMixer() { return ZM_FAIL; }

// Has to run before initDirectSound, and on the thread that will call closeMixer: COM counts its
// entries per thread, and closeMixer gives back the one made here. Success leaves state_ alone, so
// a new mixer stays UNINITIALIZED.
ZmResult ZmWin32Mixer::initMixer(void* hwnd) {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    window_ = hwnd;
    // S_FALSE, the answer when this thread is already in COM in the same mode, passes; a thread
    // entered in another mode fails.
    if (FAILED(CoInitialize(nullptr))) {
        state_ = CLOSED;
        return ZM_COM_INIT_FAILED;
    }
    unsigned long dxVersion = 0;
    unsigned long platform = 0;
    unsigned long directShow = 0;
    probeVersions(&dxVersion, &platform, &directShow);
    {
        std::lock_guard<std::mutex> diagnosticsGuard(gDiagnosticsMutex);
        if (!gLibrariesRecorded) {
            gLibrariesRecorded = true;
            ZmDiagnostics::setText(diagnostics.soundLibraryName, "DirectX");
            diagnostics.soundLibraryVersion = static_cast<int32_t>(dxVersion);
            ZmDiagnostics::setText(diagnostics.decoderName, directShow > 0 ? "DirectShow" : "None");
            diagnostics.decoderVersion = static_cast<int32_t>(directShow);
        }
    }
    // A version of 0x700 gives 1 and 0x200 gives 0; initDirectSound also picks its way of making
    // the device by this.
    directSound3D_ = dxVersion >= 0x300;
    return ZM_OK;
}

// Makes the object, then sets the cooperative level, then the primary buffer. A failed step leaves
// the mixer CLOSED but keeps ports_, so a later call can try again; a READY mixer answers at once.
ZmResult ZmWin32Mixer::initDirectSound() {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    if (state_ == READY) return ZM_OK;
    // Whatever this attempt comes to, getDiagnostics need not wait for it any longer.
    struct OpenGate {
        ~OpenGate() {
            if (enumLock) enumLock->open();
        }
    } openGate;
    if (FAILED(CoInitialize(nullptr))) {
        state_ = CLOSED;
        return ZM_COM_INIT_FAILED;
    }
    // What an earlier failed attempt left behind goes before a new device is made.
    releaseDevice();
    // COM hands the object over unopened, so Initialize must follow; the null there picks the
    // default device.
    if (directSound3D_) {
        if (FAILED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                                    reinterpret_cast<void**>(&directSound_))) ||
            !directSound_ || FAILED(directSound_->Initialize(nullptr))) {
            ZmLog::postDebug("initDirectSound: the DirectSound object could not be made or opened");
            state_ = CLOSED;
            return ZM_SOUND_CREATE_FAILED;
        }
    } else {
        if (!library_) library_ = LoadLibraryA("DSOUND.DLL");
        auto create = library_ ? reinterpret_cast<ZdsDirectSoundCreateEntry>(
                                     GetProcAddress(static_cast<HMODULE>(library_), "DirectSoundCreate"))
                               : nullptr;
        if (!create || FAILED(create(nullptr, &directSound_, nullptr)) || !directSound_) {
            ZmLog::postDebug("initDirectSound: DirectSoundCreate failed");
            directSound_ = nullptr;
            state_ = CLOSED;
            return ZM_SOUND_CREATE_FAILED;
        }
    }
    if (clock_) clock_->attach(directSound_);
    if (!enumerateRequested && !library_) {
        library_ = LoadLibraryA("DSOUND.DLL");
        auto enumerate = library_ ? reinterpret_cast<ZdsDirectSoundEnumerateEntry>(
                                        GetProcAddress(static_cast<HMODULE>(library_), "DirectSoundEnumerateA"))
                                  : nullptr;
        if (enumerate) enumerate(&ZmWin32Mixer::DSEnumCallBack, this);
    }
    // SetFormat on the primary buffer needs the priority level, so this comes before
    // initPrimarySoundBuffer.
    if (FAILED(directSound_->SetCooperativeLevel(static_cast<HWND>(window_), DSSCL_PRIORITY))) {
        ZmLog::postDebug("initDirectSound: the cooperative level was refused");
        state_ = CLOSED;
        return ZM_SOUND_COOPERATIVE_LEVEL_FAILED;
    }
    if (!initPrimarySoundBuffer()) {
        ZmLog::postDebug("initDirectSound: the primary buffer could not be set up");
        state_ = CLOSED;
        return ZM_SOUND_PRIMARY_BUFFER_FAILED;
    }
    // Set last, because port operations read it without the mixer mutex and then use the device.
    state_ = READY;
    CoUninitialize();
    return ZM_OK;
}

// Records the first device that is not the default entry and ends the enumeration with FALSE; TRUE
// asks for the next device. A card name already recorded stays.
BOOL ZmWin32Mixer::DSEnumCallBack(GUID*, const char* description, const char*, void*) {
    if (description && std::strcmp(description, kPrimaryDriver) == 0) return TRUE;
    {
        std::lock_guard<std::mutex> diagnosticsGuard(gDiagnosticsMutex);
        if (!diagnostics.cardName) ZmDiagnostics::setText(diagnostics.cardName, description);
    }
    enumerateRequested = 1;
    if (enumLock) enumLock->open();
    return FALSE;
}

// Starts the primary at a modest format taken from the device's caps; adjustPrimaryBuffer raises
// it as ports need more. Answers 1 when sound can play, with or without 3D, else 0. The caller
// holds the mixer mutex.
char ZmWin32Mixer::initPrimarySoundBuffer() {
    std::memset(primaryFormat_, 0, sizeof(WAVEFORMATEX));
    primaryFormat_->wFormatTag = WAVE_FORMAT_PCM;
    primaryFormat_->nChannels = 2;
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    if (SUCCEEDED(directSound_->GetCaps(&caps))) {
        primaryFormat_->wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY8BIT) ? 8 : 16;
        primaryFormat_->nSamplesPerSec = caps.dwMinSecondarySampleRate > 8000 ? caps.dwMinSecondarySampleRate : 8000;
    }
    // With 8 bits at 8000 Hz, 8 / 8 * 2 makes 2 bytes a frame and 2 * 8000 makes 16000 bytes a
    // second.
    primaryFormat_->nBlockAlign = static_cast<WORD>(primaryFormat_->wBitsPerSample / 8 * primaryFormat_->nChannels);
    primaryFormat_->nAvgBytesPerSec = primaryFormat_->nBlockAlign * primaryFormat_->nSamplesPerSec;

    const bool with3D = directSound3D_ && spatializeSounds_;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (with3D ? DSBCAPS_CTRL3D : 0);
    if (FAILED(directSound_->CreateSoundBuffer(&desc, &primary_, nullptr)) || !primary_) {
        primary_ = nullptr;
        return 0;
    }
    // After a refusal the format in force is read back, so that adjustPrimaryBuffer compares with
    // what the device really plays.
    if (FAILED(primary_->SetFormat(primaryFormat_))) primary_->GetFormat(primaryFormat_, sizeof(WAVEFORMATEX), nullptr);
    if (FAILED(primary_->Play(0, 0, DSBPLAY_LOOPING))) return 0;
    if (with3D) {
        if (FAILED(primary_->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener_))) ||
            !listener_) {
            // Without a listener there is no 3D sound on this mixer: ports pan instead.
            listener_ = nullptr;
            directSound3D_ = 0;
            return 1;
        }
        listener_->SetRolloffFactor(0.0f, DS3D_DEFERRED);
        // Replays the stored pose, so one given to setListenerLocation before the device opened
        // takes effect here. The commit applies the deferred calls together.
        listener_->SetPosition(listenerPosition_[0], listenerPosition_[1], listenerPosition_[2], DS3D_DEFERRED);
        listener_->SetOrientation(listenerFront_[0], listenerFront_[1], listenerFront_[2], listenerTop_[0],
                                  listenerTop_[1], listenerTop_[2], DS3D_DEFERRED);
        listener_->CommitDeferredSettings();
    }
    return 1;
}

// Only raises the primary, so a port with a low rate leaves a better one's quality alone. From
// 8000 Hz at 8 bits, a 22050 Hz 16-bit port leads to 22050 Hz, 4 bytes a frame and 88200 bytes a
// second. Reopening the device starts low again.
ZmResult ZmWin32Mixer::adjustPrimaryBuffer(ZmWin32AudioPortData* record) {
    if (!record) return ZM_OK;
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    bool changed = false;
    // A rate of zero or below becomes 0, which cannot win the comparison; converting a negative
    // float to DWORD would be undefined.
    DWORD rate = record->rate > 0 ? static_cast<DWORD>(record->rate) : 0;
    if (rate > primaryFormat_->nSamplesPerSec) {
        primaryFormat_->nSamplesPerSec = rate;
        changed = true;
    }
    if (record->isSixteenBit() && primaryFormat_->wBitsPerSample < 16) {
        primaryFormat_->wBitsPerSample = 16;
        changed = true;
    }
    if (changed) {
        primaryFormat_->nBlockAlign = static_cast<WORD>(primaryFormat_->wBitsPerSample / 8 * primaryFormat_->nChannels);
        primaryFormat_->nAvgBytesPerSec = primaryFormat_->nBlockAlign * primaryFormat_->nSamplesPerSec;
        if (primary_ && FAILED(primary_->SetFormat(primaryFormat_)))
            primary_->GetFormat(primaryFormat_, sizeof(WAVEFORMATEX), nullptr);
    }
    return ZM_OK;
}

ZmResult ZmWin32Mixer::setListenerLocation(const float* position, const float* up, const float* direction) {
    if (!position || !up || !direction) return ZM_FAIL;
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    // DirectSound's coordinates are left-handed: z turns round for every vector, the up
    // vector too, or a view pitched past 45° would hear left and right swapped.
    for (int i = 0; i < 3; ++i) {
        float sign = i == 2 ? -1.0f : 1.0f;
        listenerPosition_[i] = position[i] * sign;
        listenerFront_[i] = direction[i] * sign;
        listenerTop_[i] = up[i] * sign;
    }
    // The pose is stored by now, so this ZM_FAIL does not lose it: initPrimarySoundBuffer hands it
    // to the next listener.
    if (!listener_ || state_ != READY) return ZM_FAIL;
    if (FAILED(listener_->SetPosition(listenerPosition_[0], listenerPosition_[1], listenerPosition_[2],
                                      DS3D_DEFERRED)) ||
        FAILED(listener_->SetOrientation(listenerFront_[0], listenerFront_[1], listenerFront_[2], listenerTop_[0],
                                         listenerTop_[1], listenerTop_[2], DS3D_DEFERRED)) ||
        FAILED(listener_->CommitDeferredSettings())) {
        ZmLog::postDebug("setListenerLocation: the listener refused the update");
        return ZM_FAIL;
    }
    return ZM_OK;
}

// The caller holds the mixer mutex. A type outside the three fails before the device is touched.
ZmResult ZmWin32Mixer::applySpeakerConfig() {
    DWORD type = 0;
    switch (speakerConfig_.type) {
        case ZmSpeakerConfiguration::HEADPHONES:
            type = DSSPEAKER_HEADPHONE;
            break;
        case ZmSpeakerConfiguration::MONO:
            type = DSSPEAKER_MONO;
            break;
        case ZmSpeakerConfiguration::STEREO:
            type = DSSPEAKER_STEREO;
            break;
        default:
            return ZM_FAIL;
    }
    if (!directSound_ || FAILED(directSound_->SetSpeakerConfig(type))) return ZM_FAIL;
    return ZM_OK;
}

ZmResult ZmWin32Mixer::setSpeakerConfig(ZmSpeakerConfiguration config) {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    speakerConfig_ = config;
    return state_ == READY ? applySpeakerConfig() : ZM_OK;
}

ZmResult ZmWin32Mixer::setDSSpeakerConfig() {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    return applySpeakerConfig();
}

ZmSpeakerConfiguration ZmWin32Mixer::getSpeakerConfig() {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    return speakerConfig_;
}

// Refused outside UNINITIALIZED because initSecondarySoundBuffer turns the mode into a creation
// flag: ports made before and after a change would behave differently.
ZmResult ZmWin32Mixer::setAudibleMode(ZmAudibleMode_s mode) {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    if (state_ != UNINITIALIZED) return ZM_MIXER_WRONG_STATE;
    audibleMode_ = mode;
    return ZM_OK;
}

ZmAudibleMode_s ZmWin32Mixer::getAudibleMode() {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    return audibleMode_;
}

// The flag decides whether the primary gets a listener and whether port buffers get 3D or pan
// control, and those have to agree for as long as the device is open.
ZmResult ZmWin32Mixer::setSpatializeSounds(char spatialize) {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    if (state_ != UNINITIALIZED) return ZM_MIXER_WRONG_STATE;
    spatializeSounds_ = spatialize;
    return ZM_OK;
}

char ZmWin32Mixer::getSpatializeSounds() {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    return spatializeSounds_;
}

// Takes no mixer mutex, so it can wait while another thread is inside initDirectSound. A timeout
// is only logged: the report is copied as it stands and the answer is still ZM_OK.
ZmResult ZmWin32Mixer::getDiagnostics(ZmDiagnostics& report) {
    if (!enumLock || enumLock->wait(kDiagnosticsWaitMs) != ZPT_OK)
        ZmLog::postDebug("getDiagnostics: no device enumeration finished in time");
    std::lock_guard<std::mutex> diagnosticsGuard(gDiagnosticsMutex);
    report = diagnostics;
    return ZM_OK;
}

void ZmWin32Mixer::setMidiCapable(char capable) {
    std::lock_guard<std::mutex> diagnosticsGuard(gDiagnosticsMutex);
    diagnostics.midiCapable = static_cast<uint8_t>(capable);
}

IDirectSoundBuffer* ZmWin32Mixer::createVoiceBuffer(const DSBUFFERDESC& desc) {
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    // A null ports_ marks a mixer closed for good, which is not opened again. A CLOSED state with
    // ports_ still there comes from a failed attempt, and that is tried once more here, with the
    // mixer mutex locked a second time by this thread.
    if (state_ != READY && (!ports_ || initDirectSound() != ZM_OK)) return nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(directSound_->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
    return buffer;
}

// Without full the ports keep their records, and acquireChannel can make their buffers anew once
// the device is open again. With full the records are deleted and ports_ becomes null.
ZmResult ZmWin32Mixer::closeDirectSound(char full) {
    {
        std::lock_guard<ZptMutex> guard(*mixerMutex_);
        // No port makes a buffer on the closing device from here on.
        if (state_ == READY) state_ = UNINITIALIZED;
    }
    // Each port is let go with its own mutex taken before the mixer's, the order of every
    // port operation: holding the mixer's here would deadlock against them.
    for (int16_t number = 0; number < kPortSlots; ++number) {
        bool open = false;
        {
            std::lock_guard<ZptMutex> guard(*mixerMutex_);
            open = portRecord(number) != nullptr;
        }
        if (!open) continue;
        releaseChannel(number, 1);
        if (full) closePort(number);
    }
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    if (full) {
        // Set only after the loop: releaseChannel and closePort turn back at CLOSED and would
        // leave the buffers unreleased.
        state_ = CLOSED;
        if (ports_) {
            // Records are still here if the mixer was already CLOSED, as after a failed opening,
            // since closePort then skips them.
            for (int i = 0; i < kPortSlots; ++i) delete ports_[i];
            delete[] ports_;
            ports_ = nullptr;
        }
    } else {
        state_ = UNINITIALIZED;
    }
    releaseDevice();
    return ZM_OK;
}

ZmResult ZmWin32Mixer::closeMixer() {
    closeDirectSound(1);
    CoUninitialize();
    return ZM_OK;
}

// Nulls each pointer it releases, so it can run again on a half-made or already released device.
// The clock is detached while the DirectSound object still exists.
void ZmWin32Mixer::releaseDevice() {
    if (primary_) {
        primary_->Stop();
        primary_->Release();
        primary_ = nullptr;
    }
    if (listener_) {
        listener_->Release();
        listener_ = nullptr;
    }
    if (directSound_) {
        if (clock_) clock_->detach();
        directSound_->Release();
        directSound_ = nullptr;
    }
}

int32_t ZmWin32Mixer::getState() { return state_; }

char ZmWin32Mixer::isDirectSound3D() { return directSound3D_; }

// ---- the port table ----------------------------------------------------------------------

ZmWin32AudioPortData* ZmWin32Mixer::portRecord(int16_t number) {
    if (!ports_ || number < 0 || number >= kPortSlots) return nullptr;
    return ports_[number];
}

ZmWin32Mixer::PortHold::PortHold(ZmWin32Mixer& mixer, int16_t number)
    : mixer_(mixer), number_(number), slot_(mixer.portMutex(number)) {
    if (slot_) lock_ = std::unique_lock<ZptMutex>(*slot_);
}

// A bad number is reported ahead of the mixer's state, an empty slot after it: while the mixer is
// not READY, an empty slot answers ZM_MIXER_NOT_READY.
ZmResult ZmWin32Mixer::PortHold::ready() const {
    if (!valid()) return ZM_PORT_INVALID;
    if (state() != READY) return ZM_MIXER_NOT_READY;
    return record() ? ZM_OK : ZM_PORT_INVALID;
}

// Slot mutexes outlive their ports: closePort leaves them and the destructor deletes them. A
// thread waiting on one while its port closes therefore finds the record gone, not the mutex.
ZptMutex* ZmWin32Mixer::portMutex(int16_t number) {
    if (number < 0 || number >= kPortSlots) return nullptr;
    std::lock_guard<ZptMutex> guard(*mixerMutex_);
    if (!portMutexes_[number]) portMutexes_[number] = ZptMutex::create();
    return portMutexes_[number];
}
