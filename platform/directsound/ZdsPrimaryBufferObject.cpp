/*
 * Implements the primary buffer as a front for state that mostly lives in the shared device.
 * Format, volume, pan and the playing flag are kept here, while the listener settings and the
 * mixed frame count come from the device. Fields that change are read and written under the
 * device's mutex, and the 3D setters share changeListener(), which checks the apply flag before it
 * locks. The sound object creates this buffer and records it in the device; the destructor removes
 * that record.
 */
#include "ZdsPrimaryBufferObject.h"

#include <algorithm>
#include <cstring>

#include "ZdsFormat.h"

namespace {

// The bytes the primary reports: a tenth of a second of the mix.
constexpr DWORD kPrimaryBytes = ZdsSink::kRate / 10 * ZdsSink::kChannels * 2;

// Reported until SetFormat succeeds. The derived fields must agree: 2 channels of 8 bits make 2
// bytes a frame, and 22050 frames of 2 bytes make 44100 bytes a second.
WAVEFORMATEX defaultFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    format.wBitsPerSample = 8;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 44100;
    return format;
}

}  // namespace

// Does not register itself in device_->primary: the creator does that while holding the device's
// mutex, so taking that mutex here would deadlock. The primary flag is forced on so that GetCaps
// reports it whatever the caller passed.
ZdsPrimaryBufferObject::ZdsPrimaryBufferObject(std::shared_ptr<ZdsDevice> device, DWORD flags)
    : device_(std::move(device)), flags_(flags | DSBCAPS_PRIMARYBUFFER), format_(defaultFormat()) {}

ZdsPrimaryBufferObject::~ZdsPrimaryBufferObject() {
    std::lock_guard<std::mutex> lock(device_->mutex());
    // The device holds a plain pointer, which must not outlive the object. It is cleared only if
    // it still points here, because a new primary may already have replaced one whose last
    // reference was gone.
    if (device_->primary == this) device_->primary = nullptr;
}

HRESULT ZdsPrimaryBufferObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the IDirectSoundBuffer base: the class inherits IUnknown along
    // two interface paths, and COM identity needs the same pointer each time.
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)
        *out = static_cast<IDirectSoundBuffer*>(this);
    else if (iid == IID_IDirectSound3DListener && (flags_ & DSBCAPS_CTRL3D) && !ZdsMachine::listenerRefused())
        *out = static_cast<IDirectSound3DListener*>(this);
    else
        return E_NOINTERFACE;
    // The returned pointer carries its own reference, which the caller must release. The refusal
    // above returns before this, with the output already null.
    addRef();
    return S_OK;
}

// ---- IDirectSoundBuffer ------------------------------------------------------------------

HRESULT ZdsPrimaryBufferObject::GetCaps(LPDSBCAPS caps) {
    // The caller must fill in dwSize beforehand; a structure of another size is refused before
    // anything is written to it.
    if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = kPrimaryBytes;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    if (!play && !write) return DSERR_INVALIDPARAM;
    uint64_t frames = device_->mixedFrames();
    // The position counts bytes of the 16-bit stereo mix, not of the stored format, and wraps at a
    // tenth of a second: 4410 frames of 4 bytes are 17640. After 5000 mixed frames it is 20000 %
    // 17640 = 2360. It follows the device's frame count, whether or not this buffer is marked as
    // playing.
    DWORD position = static_cast<DWORD>(frames * ZdsSink::kChannels * 2 % kPrimaryBytes);
    // Either pointer may be null, but not both; the two cursors are reported as equal.
    if (play) *play = position;
    if (write) *write = position;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) {
    if (!format && !written) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    // A null format asks for the size needed. Otherwise the copy is cut to the caller's size, so a
    // short buffer gets only the leading bytes and written tells how many.
    DWORD bytes = format ? std::min<DWORD>(size, sizeof(WAVEFORMATEX)) : sizeof(WAVEFORMATEX);
    if (format) std::memcpy(format, &format_, bytes);
    if (written) *written = bytes;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetVolume(LPLONG volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *volume = volume_;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetPan(LPLONG pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *pan = pan_;
    return DS_OK;
}

// The primary has no adjustable frequency, so the getter and the setter both refuse.
HRESULT ZdsPrimaryBufferObject::GetFrequency(LPDWORD) { return DSERR_CONTROLUNAVAIL; }

HRESULT ZdsPrimaryBufferObject::GetStatus(LPDWORD status) {
    if (!status) return DSERR_INVALIDPARAM;
    // Playing and looping are reported together because Play accepts nothing but looping playback.
    std::lock_guard<std::mutex> lock(device_->mutex());
    *status = playing_ ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
    return DS_OK;
}

// The constructor already ties the buffer to its device, so there is nothing left to initialise.
HRESULT ZdsPrimaryBufferObject::Initialize(IDirectSound*, LPCDSBUFFERDESC) { return DSERR_ALREADYINITIALIZED; }

// Refused at every cooperative level, DSSCL_WRITEPRIMARY included, and the output pointers are
// left untouched.
HRESULT ZdsPrimaryBufferObject::Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) {
    return DSERR_PRIOLEVELNEEDED;
}

HRESULT ZdsPrimaryBufferObject::Play(DWORD, DWORD priority, DWORD flags) {
    return checked("Play", flags_, [&]() -> HRESULT {
        // The priority must be 0 and the looping flag must be set; a refused call neither starts
        // the device nor changes the status.
        if (priority != 0 || !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
        // The device mixes from here on, silence while nothing else plays: what it records
        // runs from the moment its output plays.
        device_->start();
        // The mutex is taken only after start() has returned, so this method does not hold it
        // while the device starts.
        std::lock_guard<std::mutex> lock(device_->mutex());
        playing_ = true;
        return DS_OK;
    });
}

// The position comes from the device's frame count and cannot be moved by the caller.
HRESULT ZdsPrimaryBufferObject::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }

HRESULT ZdsPrimaryBufferObject::SetFormat(LPCWAVEFORMATEX format) {
    return checked("SetFormat", flags_, [&]() -> HRESULT {
        if (!format) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        // The level is checked before the format, so a caller below DSSCL_PRIORITY gets
        // DSERR_PRIOLEVELNEEDED even for a format that is unplayable. It is read under the mutex
        // because SetCooperativeLevel writes it there.
        if (device_->cooperativeLevel < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        if (!zdsIsPlayableFormat(*format)) return DSERR_BADFORMAT;
        format_ = *format;
        // Only the fixed WAVEFORMATEX part is copied, so no extra bytes may be announced. The byte
        // rate is recomputed instead of taken from the caller: 22050 frames of 4 bytes give 88200.
        format_.cbSize = 0;
        format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
        return DS_OK;
    });
}

HRESULT ZdsPrimaryBufferObject::SetVolume(LONG volume) {
    // Out-of-range values are refused, not clamped, and the previous volume stays.
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    volume_ = volume;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::SetPan(LONG pan) {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    pan_ = pan;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::SetFrequency(DWORD) { return DSERR_CONTROLUNAVAIL; }

// Clears only the reported status; the device is not told to stop mixing. Stopping a buffer that
// is not playing also succeeds.
HRESULT ZdsPrimaryBufferObject::Stop() {
    std::lock_guard<std::mutex> lock(device_->mutex());
    playing_ = false;
    return DS_OK;
}

// Lock never hands out a region, so there is none that could be given back.
HRESULT ZdsPrimaryBufferObject::Unlock(LPVOID, DWORD, LPVOID, DWORD) { return DSERR_INVALIDPARAM; }

HRESULT ZdsPrimaryBufferObject::Restore() { return DS_OK; }

// ---- IDirectSound3DListener --------------------------------------------------------------

template <class Change>
HRESULT ZdsPrimaryBufferObject::changeListener(const char* call, DWORD apply, Change change) {
    // Common path of the listener setters. It refuses flag bits other than DS3D_DEFERRED, takes
    // the device's mutex and passes the change to the listener state together with the apply
    // value. The callbacks do their own range checks, and must not lock the mutex again.
    return checked(call, flags_, [&]() -> HRESULT {
        if (apply & ~DS3D_DEFERRED) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        return device_->listener().apply(apply, change);
    });
}

HRESULT ZdsPrimaryBufferObject::GetAllParameters(LPDS3DLISTENER parameters) {
    // As in GetCaps, dwSize must be set by the caller before the call.
    if (!parameters || parameters->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    // The reference points into the device's state, so the mutex stays held until the last field
    // is copied; the values therefore belong to one moment.
    const ZdsListener3D& l = device_->listener().current;
    parameters->vPosition = l.position;
    parameters->vVelocity = l.velocity;
    parameters->vOrientFront = l.front;
    parameters->vOrientTop = l.top;
    parameters->flDistanceFactor = l.distanceFactor;
    parameters->flRolloffFactor = l.rolloffFactor;
    parameters->flDopplerFactor = l.dopplerFactor;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetDistanceFactor(D3DVALUE* factor) {
    if (!factor) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *factor = device_->listener().current.distanceFactor;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetDopplerFactor(D3DVALUE* factor) {
    if (!factor) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *factor = device_->listener().current.dopplerFactor;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetOrientation(D3DVECTOR* front, D3DVECTOR* top) {
    // Both vectors are required; one cannot be asked for without the other.
    if (!front || !top) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *front = device_->listener().current.front;
    *top = device_->listener().current.top;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetPosition(D3DVECTOR* position) {
    if (!position) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *position = device_->listener().current.position;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetRolloffFactor(D3DVALUE* factor) {
    if (!factor) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *factor = device_->listener().current.rolloffFactor;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::GetVelocity(D3DVECTOR* velocity) {
    if (!velocity) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *velocity = device_->listener().current.velocity;
    return DS_OK;
}

HRESULT ZdsPrimaryBufferObject::SetAllParameters(LPCDS3DLISTENER p, DWORD apply) {
    if (!p || p->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    return changeListener("SetAllParameters", apply, [&](ZdsListener3D& l) -> HRESULT {
        // The ranges are checked before the first assignment, so a refused structure changes none
        // of the fields.
        if (!(p->flDistanceFactor > 0) || p->flRolloffFactor < DS3D_MINROLLOFFFACTOR ||
            p->flRolloffFactor > DS3D_MAXROLLOFFFACTOR || p->flDopplerFactor < DS3D_MINDOPPLERFACTOR ||
            p->flDopplerFactor > DS3D_MAXDOPPLERFACTOR)
            return DSERR_INVALIDPARAM;
        l.position = p->vPosition;
        l.velocity = p->vVelocity;
        l.front = p->vOrientFront;
        l.top = p->vOrientTop;
        l.distanceFactor = p->flDistanceFactor;
        l.rolloffFactor = p->flRolloffFactor;
        l.dopplerFactor = p->flDopplerFactor;
        return DS_OK;
    });
}

HRESULT ZdsPrimaryBufferObject::SetDistanceFactor(D3DVALUE factor, DWORD apply) {
    return changeListener("SetDistanceFactor", apply, [&](ZdsListener3D& l) -> HRESULT {
        // Written as a negated comparison so that NaN, for which every ordered comparison is
        // false, is refused along with zero and negative values.
        if (!(factor > 0)) return DSERR_INVALIDPARAM;
        l.distanceFactor = factor;
        return DS_OK;
    });
}

HRESULT ZdsPrimaryBufferObject::SetDopplerFactor(D3DVALUE factor, DWORD apply) {
    return changeListener("SetDopplerFactor", apply, [&](ZdsListener3D& l) -> HRESULT {
        // The negated range test refuses NaN too; both limits are accepted.
        if (!(factor >= DS3D_MINDOPPLERFACTOR && factor <= DS3D_MAXDOPPLERFACTOR)) return DSERR_INVALIDPARAM;
        l.dopplerFactor = factor;
        return DS_OK;
    });
}

HRESULT ZdsPrimaryBufferObject::SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ, D3DVALUE topX,
                                               D3DVALUE topY, D3DVALUE topZ, DWORD apply) {
    return changeListener("SetOrientation", apply, [&](ZdsListener3D& l) -> HRESULT {
        // The vectors are stored as given, without normalising. ZdsPanner scales them to unit
        // length when it computes gains and uses default axes for a zero vector.
        l.front = {frontX, frontY, frontZ};
        l.top = {topX, topY, topZ};
        return DS_OK;
    });
}

HRESULT ZdsPrimaryBufferObject::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return changeListener("SetPosition", apply, [&](ZdsListener3D& l) -> HRESULT {
        l.position = {x, y, z};
        return DS_OK;
    });
}

HRESULT ZdsPrimaryBufferObject::SetRolloffFactor(D3DVALUE factor, DWORD apply) {
    return changeListener("SetRolloffFactor", apply, [&](ZdsListener3D& l) -> HRESULT {
        // A factor of 0 turns distance attenuation off in ZdsPanner::spatialGains.
        if (!(factor >= DS3D_MINROLLOFFFACTOR && factor <= DS3D_MAXROLLOFFFACTOR)) return DSERR_INVALIDPARAM;
        l.rolloffFactor = factor;
        return DS_OK;
    });
}

HRESULT ZdsPrimaryBufferObject::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return changeListener("SetVelocity", apply, [&](ZdsListener3D& l) -> HRESULT {
        l.velocity = {x, y, z};
        return DS_OK;
    });
}

HRESULT ZdsPrimaryBufferObject::CommitDeferredSettings() {
    return checked("CommitDeferredSettings", flags_, [&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(device_->mutex());
        // The commit is asked of the device, not of its listener alone, and runs under the mutex
        // that the setters use.
        device_->commitDeferred();
        return DS_OK;
    });
}
