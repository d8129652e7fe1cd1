#pragma once
// IDirect3DViewport2: the clip volume and its place on the target, the background material
// and clearing. Belongs to at most one device at a time, which holds a reference to it.
#include "ZxDirect3D.h"
#include "ZxObjectBase.h"

class ZxDeviceObject;

class ZxViewportObject final : public IDirect3DViewport2, public ZxObjectBase {
public:
    ZxViewportObject();

    static ZxViewportObject* from(IUnknown* viewport);

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT SetBackground(D3DMATERIALHANDLE material) override;
    HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags) override;
    HRESULT GetViewport2(D3DVIEWPORT2* data) override;
    HRESULT SetViewport2(D3DVIEWPORT2* data) override;

    // Set by the device on AddViewport, cleared on DeleteViewport and when it goes.
    ZxDeviceObject* device() const { return mDevice; }
    void attach(ZxDeviceObject* device) { mDevice = device; }
    bool hasData() const { return mHasData; }
    const D3DVIEWPORT2& data() const { return mData; }

private:
    ~ZxViewportObject() override = default;

    ZxDeviceObject* mDevice = nullptr;
    D3DVIEWPORT2 mData{};
    bool mHasData = false;
    D3DMATERIALHANDLE mBackground = 0;
};
