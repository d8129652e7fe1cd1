#pragma once
// IDirect3D2 of a DirectDraw object: enumerates the machine's devices and makes devices,
// viewports and materials. Keeps only the DirectDraw object's link, like its surfaces.
#include "ZxDirect3D.h"
#include "ZxDirectDrawLink.h"
#include "ZxObjectBase.h"

class ZxDirect3DObject final : public IDirect3D2, public ZxObjectBase {
public:
    explicit ZxDirect3DObject(ZxDirectDrawLinkPtr owner);

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) override;
    HRESULT CreateMaterial(IDirect3DMaterial2** out, IUnknown* outer) override;
    HRESULT CreateViewport(IDirect3DViewport2** out, IUnknown* outer) override;
    HRESULT CreateDevice(REFCLSID device, IDirectDrawSurface* target, IDirect3DDevice2** out) override;

private:
    ~ZxDirect3DObject() override = default;

    ZxDirectDrawLinkPtr mOwner;
};
