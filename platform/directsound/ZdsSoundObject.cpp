/*
 * Implements the DirectSound object as a checked entry to one shared device. open() picks the sink
 * and builds the device; until that succeeds, the calls that need a device answer
 * DSERR_UNINITIALIZED. Buffers made here receive the same shared pointer, so the device can
 * outlive this object, though its destructor closes it. Settings that other objects read, such as
 * the cooperative level and the primary, are touched under the device's mutex.
 */
#include "ZdsSoundObject.h"

#include <new>

#include "ZdsBufferObject.h"
#include "ZdsFormat.h"
#include "ZdsOutputChoice.h"
#include "ZdsPrimaryBufferObject.h"
#include "ZpLog.h"

namespace {

bool knownSpeakerConfig(DWORD config) {
    // Only the low byte holds the speaker kind; higher bits can carry a geometry. 0x00140004 is
    // therefore judged as kind 4.
    DWORD kind = config & 0xFF;
    return kind >= DSSPEAKER_HEADPHONE && kind <= DSSPEAKER_SURROUND;
}

}  // namespace

ZdsSoundObject::~ZdsSoundObject() {
    // Closed explicitly because buffers may still hold the device, so dropping this pointer need
    // not destroy it. An object that was never opened has none.
    if (device_) device_->close();
}

HRESULT ZdsSoundObject::open(const GUID* device) {
    // Null, GUID_NULL and ZDS_OUTPUT_DEVICE all mean the one output there is.
    if (device && !(*device == GUID_NULL) && !(*device == ZDS_OUTPUT_DEVICE)) return DSERR_NODRIVER;
    if (ZdsMachine::deviceAbsent()) {
        ZpLog::postError(0xc00000a0u, "Sound output: there is no sound device");
        return DSERR_NODRIVER;
    }
    std::unique_ptr<ZdsSink> sink = ZdsOutputChoice::current(true).open();
    if (!sink) return DSERR_NODRIVER;
    // Assigned only once a sink is open, so a failed attempt leaves the object unopened and
    // Initialize can be called again.
    device_ = std::make_shared<ZdsDevice>(std::move(sink));
    return DS_OK;
}

HRESULT ZdsSoundObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the IDirectSound base, giving one identity pointer for both
    // interfaces.
    if (iid == IID_IUnknown || iid == IID_IDirectSound)
        *out = static_cast<IDirectSound*>(this);
    else if (iid == IID_IZdsDevice)
        *out = static_cast<IZdsDevice*>(this);
    else
        return E_NOINTERFACE;
    addRef();
    return S_OK;
}

HRESULT ZdsSoundObject::CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out, IUnknown* outer) {
    if (!desc || !out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    return checked("CreateSoundBuffer", desc->dwFlags, [&]() -> HRESULT {
        if (outer) return DSERR_NOAGGREGATION;
        if (!device_) return DSERR_UNINITIALIZED;
        // Both structure sizes are accepted; the fields read below exist in the shorter
        // DSBUFFERDESC1 as well.
        if (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != sizeof(DSBUFFERDESC1)) return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary takes neither a size nor a format here; its format is set later through
            // SetFormat.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            // Held across the test and the creation, so two threads cannot each make a primary.
            std::lock_guard<std::mutex> lock(device_->mutex());
            // One primary per device: a second request shares the first while it lives.
            if (!device_->primary || !device_->primary->share()) {
                // Also reached when share() fails because the old primary is being destroyed. That
                // one's destructor then sees another pointer in the device and leaves it alone. A
                // shared primary keeps the flags of its first request.
                device_->primary = new (std::nothrow) ZdsPrimaryBufferObject(device_, desc->dwFlags);
                if (!device_->primary) return DSERR_OUTOFMEMORY;
            }
            *out = device_->primary;
            return DS_OK;
        }
        if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (!zdsIsPlayableFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
        // Besides the DirectSound limits, the buffer must hold at least one whole frame.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign)
            return DSERR_INVALIDPARAM;
        auto* buffer = new (std::nothrow) ZdsBufferObject(device_, desc->dwFlags, *desc->lpwfxFormat, desc->dwBufferBytes);
        if (!buffer) return DSERR_OUTOFMEMORY;
        *out = buffer;
        return DS_OK;
    });
}

HRESULT ZdsSoundObject::GetCaps(LPDSCAPS caps) {
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    return checked("GetCaps", 0, [&]() -> HRESULT {
        if (!device_) return DSERR_UNINITIALIZED;
        *caps = ZdsMachine::caps();
        return DS_OK;
    });
}

HRESULT ZdsSoundObject::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) {
    if (!original || !out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    return checked("DuplicateSoundBuffer", 0, [&]() -> HRESULT {
        if (!device_) return DSERR_UNINITIALIZED;
        // Only a ZdsBufferObject can be duplicated; the cast gives null for the primary, which is
        // a different class.
        auto* source = dynamic_cast<ZdsBufferObject*>(original);
        if (!source) return DSERR_INVALIDCALL;
        auto* copy = new (std::nothrow) ZdsBufferObject(device_, *source);
        if (!copy) return DSERR_OUTOFMEMORY;
        *out = copy;
        return DS_OK;
    });
}

HRESULT ZdsSoundObject::SetCooperativeLevel(HWND window, DWORD level) {
    return checked("SetCooperativeLevel", 0, [&]() -> HRESULT {
        if (!device_) return DSERR_UNINITIALIZED;
        if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        // ZdsPrimaryBufferObject::SetFormat reads this level to decide whether the caller may
        // change the format.
        device_->cooperativeLevel = level;
        return DS_OK;
    });
}

HRESULT ZdsSoundObject::Compact() { return device_ ? DS_OK : DSERR_UNINITIALIZED; }

HRESULT ZdsSoundObject::GetSpeakerConfig(LPDWORD config) {
    if (!config) return DSERR_INVALIDPARAM;
    if (!device_) return DSERR_UNINITIALIZED;
    std::lock_guard<std::mutex> lock(device_->mutex());
    *config = device_->speakerConfig;
    return DS_OK;
}

HRESULT ZdsSoundObject::SetSpeakerConfig(DWORD config) {
    return checked("SetSpeakerConfig", 0, [&]() -> HRESULT {
        if (!device_) return DSERR_UNINITIALIZED;
        if (!knownSpeakerConfig(config)) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(device_->mutex());
        device_->speakerConfig = config;
        return DS_OK;
    });
}

HRESULT ZdsSoundObject::Initialize(const GUID* device) {
    return checked("Initialize", 0, [&]() -> HRESULT {
        // Refuses a second opening, which would replace the device that existing buffers share.
        if (device_) return DSERR_ALREADYINITIALIZED;
        return open(device);
    });
}

HRESULT ZdsSoundObject::SetClock(ZdsDeviceClock* clock) {
    if (!device_) return DSERR_UNINITIALIZED;
    device_->setClock(clock);
    return DS_OK;
}

HRESULT ZdsSoundObject::ClockMoved() {
    if (!device_) return DSERR_UNINITIALIZED;
    device_->clockMoved();
    return DS_OK;
}

HRESULT ZdsSoundObject::GetMixedFrames(uint64_t* frames) {
    if (!frames) return DSERR_INVALIDPARAM;
    if (!device_) return DSERR_UNINITIALIZED;
    *frames = device_->mixedFrames();
    return DS_OK;
}
