#pragma once
// IDirect3DTexture2 of a texture surface, which it keeps alive. Its handles (one per device)
// resolve to the surface's pixels until the texture is released or the surface lost.
#include <map>

#include "ZxDirect3D.h"
#include "ZxObjectBase.h"
#include "ZxRasterTypes.h"

class ZxSurfaceObject;

class ZxTextureObject final : public IDirect3DTexture2, public ZxObjectBase {
public:
    explicit ZxTextureObject(ZxSurfaceObject* surface);

    // What a handle draws on this device: false for an unknown, released or lost texture or
    // another device's handle. key tells textures apart for as long as the process runs.
    static bool resolve(D3DTEXTUREHANDLE handle, uint32_t deviceSerial, ZxRasterTexture& out, uint32_t& key);

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT GetHandle(IDirect3DDevice2* device, D3DTEXTUREHANDLE* handle) override;
    HRESULT Load(IDirect3DTexture2* source) override;

private:
    ~ZxTextureObject() override;

    ZxSurfaceObject* mSurface;
    std::map<uint32_t, D3DTEXTUREHANDLE> mHandles;  // by device serial
};
