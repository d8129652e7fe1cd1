/*
 * Implements a sound buffer as a thin, checked front to one voice_, which the device's mixer reads
 * while it mixes. The constructors register the voice with the device and the destructor takes it
 * out; in between, methods check their arguments and then read or change the voice under the
 * device's mutex. Playing and stopping only set fields that the mixer acts on later, possibly on
 * the device's own thread. Sample bytes are held through a shared pointer, so duplicates play the
 * same data, and Lock and Unlock must come in pairs to keep the count of held regions right. The
 * 3D setters all pass through change3D.
 */
#include "ZdsBufferObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The device learns of the voice only in the last statement, so everything before it can be filled
// in without the mutex. The body uses device_, as the device parameter has been moved from.
ZdsBufferObject::ZdsBufferObject(std::shared_ptr<ZdsDevice> device, DWORD flags, const WAVEFORMATEX& format,
                                 DWORD bytes)
    : device_(std::move(device)) {
    voice_.format = format;
    // Only the plain WAVEFORMATEX is stored, so it must not announce extra bytes behind it.
    voice_.format.cbSize = 0;
    // Worked out afresh instead of taken from the caller: 22050 Hz with 4-byte blocks gives 88200.
    voice_.format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    voice_.flags = flags;
    voice_.frequency = format.nSamplesPerSec;
    voice_.data = std::make_shared<ZdsSoundBytes>(bytes);
    // Silence: zero for 16-bit samples, 128 for unsigned 8-bit ones.
    if (format.wBitsPerSample == 8) std::fill(voice_.data->begin(), voice_.data->end(), uint8_t{0x80});
    std::lock_guard<std::mutex> lock(device_->mutex());
    device_->addVoice(&voice_);
}

ZdsBufferObject::ZdsBufferObject(std::shared_ptr<ZdsDevice> device, const ZdsBufferObject& original)
    : device_(std::move(device)) {
    // Taken before the first copy, since the original is already registered and its fields change
    // under this mutex.
    std::lock_guard<std::mutex> lock(device_->mutex());
    // The pointer is copied, not the bytes: what is written through one buffer is heard from both.
    voice_.data = original.voice_.data;
    voice_.format = original.voice_.format;
    voice_.flags = original.voice_.flags;
    voice_.volume = original.voice_.volume;
    voice_.pan = original.voice_.pan;
    voice_.frequency = original.voice_.frequency;
    // Of the 3D state only the current settings are taken over. Play state, cursor and start or
    // stop times are not copied either.
    voice_.spatial.current = original.voice_.spatial.current;
    device_->addVoice(&voice_);
}

ZdsBufferObject::~ZdsBufferObject() {
    // The device keeps a bare pointer to voice_, so the voice has to leave the list under the
    // mutex, when no mixing is under way. The guard is released before the members, device_ among
    // them, are destroyed.
    std::lock_guard<std::mutex> lock(device_->mutex());
    // Regions never unlocked hold the bytes its duplicates still play.
    for (const Region& region : locks_)
        if (!region.copy) --voice_.data->held;
    device_->removeVoice(&voice_);
}

HRESULT ZdsBufferObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered with the IDirectSoundBuffer base each time, so that callers can compare
    // IUnknown pointers to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)
        *out = static_cast<IDirectSoundBuffer*>(this);
    else if (iid == IID_IDirectSound3DBuffer && (voice_.flags & DSBCAPS_CTRL3D))
        *out = static_cast<IDirectSound3DBuffer*>(this);
    else if (iid == IID_IZdsBuffer)
        *out = static_cast<IZdsBuffer*>(this);
    else
        return E_NOINTERFACE;
    addRef();
    return S_OK;
}

// ---- IDirectSoundBuffer ------------------------------------------------------------------

HRESULT ZdsBufferObject::GetCaps(LPDSBCAPS caps) {
    // The caller must fill in dwSize before the call; any other size is refused and nothing is
    // written.
    if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    caps->dwFlags = voice_.flags | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = static_cast<DWORD>(voice_.data->size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    if (!play && !write) return DSERR_INVALIDPARAM;
    // Both cursors are read under one lock, so they describe the same moment.
    std::lock_guard<std::mutex> lock(device_->mutex());
    if (play) *play = voice_.playCursor();
    if (write) *write = voice_.writeCursor();
    return DS_OK;
}

HRESULT ZdsBufferObject::GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) {
    if (!format && !written) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    // A null format asks only for the size needed. With a buffer of 16 bytes, the first 16 are
    // copied and 16 is reported.
    DWORD bytes = format ? std::min<DWORD>(size, sizeof(WAVEFORMATEX)) : sizeof(WAVEFORMATEX);
    if (format) std::memcpy(format, &voice_.format, bytes);
    if (written) *written = bytes;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetVolume(LPLONG volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    // The flags are set in the constructors and not changed by this class afterwards, so they are
    // tested before the mutex is taken.
    if (!(voice_.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *volume = voice_.volume;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetPan(LPLONG pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(voice_.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *pan = voice_.pan;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetFrequency(LPDWORD frequency) {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(voice_.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *frequency = voice_.frequency;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetStatus(LPDWORD status) {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *status = (voice_.playing ? DSBSTATUS_PLAYING : 0) | (voice_.playing && voice_.looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT ZdsBufferObject::Initialize(IDirectSound*, LPCDSBUFFERDESC) { return DSERR_ALREADYINITIALIZED; }

// A region that runs past the end wraps to the start. In a buffer of 1000 bytes, offset 800 and
// 400 bytes give a first part of 200 at 800 and a second part of 200 at 0.
HRESULT ZdsBufferObject::Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                              LPDWORD secondBytes, DWORD flags) {
    return checked("Lock", voice_.flags, [&]() -> HRESULT {
        if (!first || !firstBytes) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        const DWORD size = static_cast<DWORD>(voice_.data->size());
        // The flags override the caller's offset and size, so they are applied before the range
        // check.
        if (flags & DSBLOCK_FROMWRITECURSOR) offset = voice_.writeCursor();
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        Region region;
        region.firstOffset = offset;
        region.firstBytes = std::min(bytes, size - offset);
        // A caller that passes no second pointer gets just the part up to the end, 200 bytes in
        // the example above.
        region.secondBytes = second ? bytes - region.firstBytes : 0;
        uint8_t* data = voice_.data->data();
        uint8_t* secondStart = data;
        // The test covers every registered voice with the same data, so a playing duplicate also
        // leads to a copy. The choice is made once, here, and Unlock follows it through
        // region.copy even if playing starts or stops in between.
        if (device_->plays(*voice_.data)) {
            // One block holds both parts, the second straight after the first. It is filled with
            // the present bytes, so parts the caller leaves alone are written back unchanged.
            region.copy.reset(new (std::nothrow) uint8_t[region.firstBytes + region.secondBytes]);
            if (!region.copy) return DSERR_OUTOFMEMORY;
            std::memcpy(region.copy.get(), data + offset, region.firstBytes);
            std::memcpy(region.copy.get() + region.firstBytes, data, region.secondBytes);
            region.first = region.copy.get();
            secondStart = region.first + region.firstBytes;
        } else {
            region.first = data + offset;
            // Counted per region, so the bytes stay held until the last direct region is given
            // back.
            ++voice_.data->held;
        }
        *first = region.first;
        *firstBytes = region.firstBytes;
        if (second) *second = region.secondBytes ? secondStart : nullptr;
        if (secondBytes) *secondBytes = region.secondBytes;
        // Moving the region hands over ownership of the copy without moving its bytes, so the
        // pointers just given to the caller stay valid.
        locks_.push_back(std::move(region));
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::Unlock(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) {
    std::lock_guard<std::mutex> lock(device_->mutex());
    // The address handed out by Lock identifies the region, so the caller must pass back exactly
    // that pointer.
    auto found = std::find_if(locks_.begin(), locks_.end(), [&](const Region& r) { return r.first == first; });
    if (!first || found == locks_.end()) return DSERR_INVALIDPARAM;
    const Region& region = *found;
    uint8_t* data = voice_.data->data();
    uint8_t* secondStart = region.copy ? region.first + region.firstBytes : data;
    // Fewer bytes than were locked may be given back, but not more. The second pointer matters
    // only when its byte count is not zero. A refused call leaves the region locked, so it can be
    // tried again.
    if (firstBytes > region.firstBytes || secondBytes > region.secondBytes ||
        (secondBytes && second != secondStart))
        return DSERR_INVALIDPARAM;
    if (region.copy) {
        // Only the bytes the caller reports go back. With the region of 200 and 200 above, Unlock
        // with 200 and 50 writes bytes 800 to 999 and 0 to 49.
        std::memcpy(data + region.firstOffset, region.first, firstBytes);
        std::memcpy(data, secondStart, secondBytes);
    } else {
        --voice_.data->held;
    }
    // This frees the copy, if there was one; region and the caller's pointers into the copy are
    // dead from here on.
    locks_.erase(found);
    return DS_OK;
}

HRESULT ZdsBufferObject::Play(DWORD, DWORD priority, DWORD flags) {
    return checked("Play", voice_.flags, [&]() -> HRESULT {
        if (priority != 0) return DSERR_INVALIDPARAM;
        // start() takes the device's mutex itself, and std::mutex cannot be taken twice by one
        // thread, so this must come before the lock.
        device_->start();
        std::lock_guard<std::mutex> lock(device_->mutex());
        // Playing already, a voice goes on as it was; one that waits for its time starts now.
        voice_.startAt = -HUGE_VAL;
        // The cursor is not touched, so a stopped voice goes on from where it was. A time set by
        // StopAt also stays in force.
        voice_.playing = true;
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::PlayAt(double seconds, DWORD flags) {
    return checked("Play", voice_.flags, [&]() -> HRESULT {
        // NaN fails every comparison, and the device's frameAt would turn it into frame 0, which
        // means starting at once.
        if (std::isnan(seconds)) return DSERR_INVALIDPARAM;
        device_->start();
        std::lock_guard<std::mutex> lock(device_->mutex());
        // A voice that plays or already waits keeps its timing, and only its looping changes.
        // Otherwise playing is set at once although the mixer leaves the voice silent until
        // startAt; meanwhile Lock hands out copies.
        if (!voice_.playing) voice_.startAt = seconds;
        voice_.playing = true;
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::StopAt(double seconds) {
    return checked("Stop", voice_.flags, [&]() -> HRESULT {
        if (std::isnan(seconds)) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        // Only noted here: the mixer ends the voice at that frame and then resets the field to
        // HUGE_VAL. On a stopped voice the time stays until a later Play meets it or Stop clears
        // it.
        voice_.stopAt = seconds;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetCurrentPosition(DWORD position) {
    return checked("SetCurrentPosition", voice_.flags, [&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(device_->mutex());
        if (position >= voice_.data->size()) return DSERR_INVALIDPARAM;
        // Rounds down to a whole block, so a cursor never lands between channels: with 4-byte
        // blocks, position 1003 becomes frame 250, which is byte 1000.
        voice_.frame = position / voice_.format.nBlockAlign;
        voice_.phase = 0;
        return DS_OK;
    });
}

// The format is fixed once a constructor has stored it, so every call is refused.
HRESULT ZdsBufferObject::SetFormat(LPCWAVEFORMATEX) { return DSERR_INVALIDCALL; }

HRESULT ZdsBufferObject::SetVolume(LONG volume) {
    return checked("SetVolume", voice_.flags, [&]() -> HRESULT {
        if (!(voice_.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        // Volumes are hundredths of a decibel of attenuation: 0 is full volume, and -600 is 6 dB
        // quieter.
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        voice_.volume = volume;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetPan(LONG pan) {
    return checked("SetPan", voice_.flags, [&]() -> HRESULT {
        if (!(voice_.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        // Also in hundredths of a decibel: 0 is the centre, negative values favour the left and
        // positive ones the right.
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        voice_.pan = pan;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetFrequency(DWORD frequency) {
    return checked("SetFrequency", voice_.flags, [&]() -> HRESULT {
        if (!(voice_.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        // DSBFREQUENCY_ORIGINAL is 0 and lies below the minimum, so it has to be let through
        // before the range test.
        if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        // The real rate is stored instead of the 0, so a 22050 Hz buffer set back to its original
        // rate reports 22050 from GetFrequency.
        voice_.frequency = frequency == DSBFREQUENCY_ORIGINAL ? voice_.format.nSamplesPerSec : frequency;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::Stop() {
    return checked("Stop", voice_.flags, [&]() -> HRESULT {
        std::lock_guard<std::mutex> lock(device_->mutex());
        // The cursor stays where it is, so Stop works as a pause; SetCurrentPosition(0) is what
        // rewinds.
        voice_.playing = false;
        // Both scheduled times are dropped, so an old StopAt cannot cut short the next Play.
        voice_.startAt = -HUGE_VAL;
        voice_.stopAt = HUGE_VAL;
        return DS_OK;
    });
}

// The samples live in ordinary memory that is not lost to other programs, so there is nothing to
// bring back.
HRESULT ZdsBufferObject::Restore() { return DS_OK; }

// ---- IDirectSound3DBuffer ----------------------------------------------------------------

template <class Change>
HRESULT ZdsBufferObject::change3D(const char* call, DWORD apply, Change change) {
    // The common path of the 3D setters: change receives the settings to alter, checks its values
    // and returns a result code. It is handed on with the mutex held, so it must not call a method
    // of this class that locks.
    return checked(call, voice_.flags, [&]() -> HRESULT {
        // DS3D_IMMEDIATE is 0 and DS3D_DEFERRED is 1, so an apply of 2 is refused. The device's
        // commitDeferred later commits the spatial state of each voice.
        if (apply & ~DS3D_DEFERRED) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        return voice_.spatial.apply(apply, change);
    });
}

HRESULT ZdsBufferObject::GetAllParameters(LPDS3DBUFFER parameters) {
    if (!parameters || parameters->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    // One lock spans all the copies, so the values form a consistent set, which a series of single
    // getters cannot promise.
    std::lock_guard<std::mutex> lock(device_->mutex());
    const ZdsBuffer3D& s = voice_.spatial.current;
    parameters->vPosition = s.position;
    parameters->vVelocity = s.velocity;
    parameters->dwInsideConeAngle = s.insideConeAngle;
    parameters->dwOutsideConeAngle = s.outsideConeAngle;
    parameters->vConeOrientation = s.coneOrientation;
    parameters->lConeOutsideVolume = s.coneOutsideVolume;
    parameters->flMinDistance = s.minDistance;
    parameters->flMaxDistance = s.maxDistance;
    parameters->dwMode = s.mode;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetConeAngles(LPDWORD inside, LPDWORD outside) {
    // Either pointer may be null when only one angle is wanted.
    if (!inside && !outside) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    if (inside) *inside = voice_.spatial.current.insideConeAngle;
    if (outside) *outside = voice_.spatial.current.outsideConeAngle;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetConeOrientation(D3DVECTOR* orientation) {
    if (!orientation) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *orientation = voice_.spatial.current.coneOrientation;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetConeOutsideVolume(LPLONG volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *volume = voice_.spatial.current.coneOutsideVolume;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetMaxDistance(D3DVALUE* distance) {
    if (!distance) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *distance = voice_.spatial.current.maxDistance;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetMinDistance(D3DVALUE* distance) {
    if (!distance) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *distance = voice_.spatial.current.minDistance;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetMode(LPDWORD mode) {
    if (!mode) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *mode = voice_.spatial.current.mode;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetPosition(D3DVECTOR* position) {
    if (!position) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *position = voice_.spatial.current.position;
    return DS_OK;
}

HRESULT ZdsBufferObject::GetVelocity(D3DVECTOR* velocity) {
    if (!velocity) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *velocity = voice_.spatial.current.velocity;
    return DS_OK;
}

HRESULT ZdsBufferObject::SetAllParameters(LPCDS3DBUFFER p, DWORD apply) {
    // Tested before change3D, because the change reads through p.
    if (!p || p->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    return change3D("SetAllParameters", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        // Every test comes before the first assignment, so one bad value leaves all the settings
        // as they were. The mode is unsigned and DS3DMODE_DISABLE is its highest value, so one
        // comparison is enough.
        if (p->dwMode > DS3DMODE_DISABLE || p->dwInsideConeAngle > DS3D_MAXCONEANGLE ||
            p->dwOutsideConeAngle > DS3D_MAXCONEANGLE || p->flMinDistance <= 0 || p->flMaxDistance <= 0 ||
            p->lConeOutsideVolume < DSBVOLUME_MIN || p->lConeOutsideVolume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        s.position = p->vPosition;
        s.velocity = p->vVelocity;
        s.insideConeAngle = p->dwInsideConeAngle;
        s.outsideConeAngle = p->dwOutsideConeAngle;
        s.coneOrientation = p->vConeOrientation;
        s.coneOutsideVolume = p->lConeOutsideVolume;
        s.minDistance = p->flMinDistance;
        s.maxDistance = p->flMaxDistance;
        s.mode = p->dwMode;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetConeAngles(DWORD inside, DWORD outside, DWORD apply) {
    return change3D("SetConeAngles", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        // Each angle is checked on its own, up to 360 degrees; the inside angle is not compared
        // with the outside one.
        if (inside > DS3D_MAXCONEANGLE || outside > DS3D_MAXCONEANGLE) return DSERR_INVALIDPARAM;
        s.insideConeAngle = inside;
        s.outsideConeAngle = outside;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return change3D("SetConeOrientation", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        // Stored as given, without scaling it to unit length.
        s.coneOrientation = {x, y, z};
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetConeOutsideVolume(LONG volume, DWORD apply) {
    return change3D("SetConeOutsideVolume", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        s.coneOutsideVolume = volume;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetMaxDistance(D3DVALUE distance, DWORD apply) {
    return change3D("SetMaxDistance", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // distances. The minimum distance is not consulted, so the two can be set in either order.
        if (!(distance > 0)) return DSERR_INVALIDPARAM;
        s.maxDistance = distance;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetMinDistance(D3DVALUE distance, DWORD apply) {
    return change3D("SetMinDistance", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        if (!(distance > 0)) return DSERR_INVALIDPARAM;
        s.minDistance = distance;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetMode(DWORD mode, DWORD apply) {
    return change3D("SetMode", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        if (mode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
        s.mode = mode;
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return change3D("SetPosition", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        // Any coordinates are accepted; only the apply flag can make this setter's own checks
        // fail.
        s.position = {x, y, z};
        return DS_OK;
    });
}

HRESULT ZdsBufferObject::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return change3D("SetVelocity", apply, [&](ZdsBuffer3D& s) -> HRESULT {
        s.velocity = {x, y, z};
        return DS_OK;
    });
}
