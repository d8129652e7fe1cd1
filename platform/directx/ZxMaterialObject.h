#pragma once
// IDirect3DMaterial2: only its diffuse colour is used, as a viewport's background. Its
// handle serves every device and is gone with the material.
#include "ZxDirect3D.h"
#include "ZxObjectBase.h"

class ZxMaterialObject final : public IDirect3DMaterial2, public ZxObjectBase {
public:
    ZxMaterialObject();

    // The material behind a handle; false once it is released.
    static bool lookup(D3DMATERIALHANDLE handle, D3DMATERIAL& out);

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT SetMaterial(D3DMATERIAL* data) override;
    HRESULT GetMaterial(D3DMATERIAL* data) override;
    HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) override;

private:
    ~ZxMaterialObject() override;

    D3DMATERIAL mData{};
    D3DMATERIALHANDLE mHandle = 0;
};
