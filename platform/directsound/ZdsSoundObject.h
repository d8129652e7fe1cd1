#pragma once
// The DirectSound object, made by DirectSoundCreate or, unopened, by CoCreateInstance of
// CLSID_DirectSound (then opened by Initialize). It opens the output HALVORN_AUDIO names;
// releasing its last reference stops the mixer and closes the output.
#include <memory>

#include "ZdsDevice.h"
#include "ZdsDirectSound.h"
#include "ZdsObjectBase.h"

class ZdsSoundObject final : private ZdsObjectBase, public IDirectSound, public IZdsDevice {
public:
    ZdsSoundObject() = default;

    // Opens device (null: the default one); DSERR_NODRIVER, logged, when it cannot.
    HRESULT open(const GUID* device);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }

    // IDirectSound
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out, IUnknown* outer) override;
    HRESULT GetCaps(LPDSCAPS caps) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT Compact() override;
    HRESULT GetSpeakerConfig(LPDWORD config) override;
    HRESULT SetSpeakerConfig(DWORD config) override;
    HRESULT Initialize(const GUID* device) override;

    // IZdsDevice
    HRESULT SetClock(ZdsDeviceClock* clock) override;
    HRESULT ClockMoved() override;
    HRESULT GetMixedFrames(uint64_t* frames) override;

private:
    ~ZdsSoundObject() override;

    std::shared_ptr<ZdsDevice> device_;
};
