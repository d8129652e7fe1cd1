#pragma once
// The primary buffer of a device: the format it is given is stored and reported (the mix
// itself is 44100 Hz 16-bit stereo), and it answers the 3D listener when it was made with
// DSBCAPS_CTRL3D. Its sound cannot be locked: nothing writes the primary directly.
#include <memory>

#include "ZdsDevice.h"
#include "ZdsDirectSound.h"
#include "ZdsObjectBase.h"

class ZdsPrimaryBufferObject final : private ZdsObjectBase, public IDirectSoundBuffer, public IDirectSound3DListener {
public:
    ZdsPrimaryBufferObject(std::shared_ptr<ZdsDevice> device, DWORD flags);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    // A reference for the device's next request of its primary, unless it is going.
    bool share() { return tryAddRef(); }

    // IDirectSoundBuffer
    HRESULT GetCaps(LPDSBCAPS caps) override;
    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override;
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override;
    HRESULT GetVolume(LPLONG volume) override;
    HRESULT GetPan(LPLONG pan) override;
    HRESULT GetFrequency(LPDWORD frequency) override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Initialize(IDirectSound* sound, LPCDSBUFFERDESC desc) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second, LPDWORD secondBytes,
                 DWORD flags) override;
    // The primary only plays looping.
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    // Needs the DSSCL_PRIORITY cooperative level.
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) override;
    HRESULT Restore() override;

    // IDirectSound3DListener
    HRESULT GetAllParameters(LPDS3DLISTENER parameters) override;
    HRESULT GetDistanceFactor(D3DVALUE* factor) override;
    HRESULT GetDopplerFactor(D3DVALUE* factor) override;
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT GetRolloffFactor(D3DVALUE* factor) override;
    HRESULT GetVelocity(D3DVECTOR* velocity) override;
    HRESULT SetAllParameters(LPCDS3DLISTENER parameters, DWORD apply) override;
    HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetOrientation(D3DVALUE frontX, D3DVALUE frontY, D3DVALUE frontZ, D3DVALUE topX, D3DVALUE topY,
                           D3DVALUE topZ, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

private:
    ~ZdsPrimaryBufferObject() override;

    template <class Change>
    HRESULT changeListener(const char* call, DWORD apply, Change change);

    std::shared_ptr<ZdsDevice> device_;
    DWORD flags_;
    // Guarded by the device's mutex.
    WAVEFORMATEX format_;
    LONG volume_ = DSBVOLUME_MAX;
    LONG pan_ = DSBPAN_CENTER;
    bool playing_ = false;
};
