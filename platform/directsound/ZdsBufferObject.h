#pragma once
// A secondary sound buffer, with its 3D interface when it was made with DSBCAPS_CTRL3D.
// The mixer never reads bytes that a caller is writing: Lock hands out the buffer's own bytes
// while no voice that shares them plays (holding them from the mixer until Unlock), else a
// copy of the regions that Unlock writes back.
#include <memory>
#include <vector>

#include "ZdsDevice.h"
#include "ZdsDirectSound.h"
#include "ZdsObjectBase.h"

class ZdsBufferObject final : private ZdsObjectBase,
                              public IDirectSoundBuffer,
                              public IDirectSound3DBuffer,
                              public IZdsBuffer {
public:
    // A buffer of bytes (zeroed, or silence for 8-bit data) in format.
    ZdsBufferObject(std::shared_ptr<ZdsDevice> device, DWORD flags, const WAVEFORMATEX& format, DWORD bytes);
    // A duplicate of original: the same data, format and controls, stopped at position 0.
    ZdsBufferObject(std::shared_ptr<ZdsDevice> device, const ZdsBufferObject& original);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }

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
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) override;
    HRESULT Restore() override;

    // IZdsBuffer
    HRESULT PlayAt(double seconds, DWORD flags) override;
    HRESULT StopAt(double seconds) override;

    // IDirectSound3DBuffer
    HRESULT GetAllParameters(LPDS3DBUFFER parameters) override;
    HRESULT GetConeAngles(LPDWORD inside, LPDWORD outside) override;
    HRESULT GetConeOrientation(D3DVECTOR* orientation) override;
    HRESULT GetConeOutsideVolume(LPLONG volume) override;
    HRESULT GetMaxDistance(D3DVALUE* distance) override;
    HRESULT GetMinDistance(D3DVALUE* distance) override;
    HRESULT GetMode(LPDWORD mode) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT GetVelocity(D3DVECTOR* velocity) override;
    HRESULT SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) override;
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    HRESULT SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override;
    HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

private:
    ~ZdsBufferObject() override;

    struct Region {
        uint32_t firstOffset;
        uint32_t firstBytes;
        uint32_t secondBytes;
        std::unique_ptr<uint8_t[]> copy;  // none when the region is the buffer's own bytes
        uint8_t* first;                   // what Lock handed out
    };

    // A change of the 3D settings under the device's mutex.
    template <class Change>
    HRESULT change3D(const char* call, DWORD apply, Change change);

    std::shared_ptr<ZdsDevice> device_;
    ZdsVoice voice_;
    std::vector<Region> locks_;
};
