#pragma once
// IDirect3DDevice2 on a 3DDEVICE surface, drawing through the software rasterizer: render
// states go to its state block, LVERTEX primitives are transformed to clip space
// (clip = v·W·V·P), TLVERTEX ones go as they are. Draws are queued until EndScene,
// FLUSHBATCH or a Lock, Blt, Load or release of a surface they use.
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "ZxDirect3D.h"
#include "ZxObjectBase.h"
#include "ZxRasterTypes.h"

class ZxRasterizer;
class ZxSurfaceObject;
class ZxViewportObject;

class ZxDeviceObject final : public IDirect3DDevice2, public ZxObjectBase {
public:
    // Checks the target against what the device renders and makes the device.
    static HRESULT create(const D3DDEVICEDESC& description, IDirectDrawSurface* target, ZxDeviceObject*& out);
    static ZxDeviceObject* from(IUnknown* device);
    // Draws what any device has queued that reads or writes this memory.
    static void flushDrawsUsing(const void* pixels);
    // A colour surface's layout as the rasterizer takes it (no palette).
    static ZxPixelFormat pixelFormat(const ZxSurfaceObject& surface);

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT AddViewport(IDirect3DViewport2* viewport) override;
    HRESULT DeleteViewport(IDirect3DViewport2* viewport) override;
    HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetCurrentViewport(IDirect3DViewport2* viewport) override;
    HRESULT GetCurrentViewport(IDirect3DViewport2** out) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* matrix) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices, DWORD count,
                          DWORD flags) override;

    // For the viewports: a new clip volume of an added viewport (false when refused), and
    // clearing rectangles of the target (ARGB colour).
    bool viewportChanged(ZxViewportObject* viewport, const D3DVIEWPORT2& data);
    HRESULT clear(const std::vector<ZxRect>& rects, DWORD flags, uint32_t color);

private:
    ZxDeviceObject(ZxSurfaceObject* target, std::unique_ptr<ZxRasterizer> raster);
    ~ZxDeviceObject() override;

    // Hands the target, its palette and z-buffer to the rasterizer.
    bool bindTarget();
    // Rebinds when the z-buffer changed since.
    bool currentTarget();
    void bindTexture();
    const D3DMATRIX& combined();
    HRESULT draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices, DWORD count);

    // Another thread's Lock or Blt may flush this device's queue.
    std::mutex mDrawMutex;
    ZxSurfaceObject* mTarget;
    std::unique_ptr<ZxRasterizer> mRaster;
    std::array<ZxPaletteEntry, 256> mPalette{};
    std::vector<ZxViewportObject*> mViewports;
    ZxViewportObject* mCurrent = nullptr;
    bool mInScene = false;
    const uint32_t* mBoundDepth = nullptr;
    DWORD mTextureHandle = 0;
    uint32_t mBoundTexture = 0;  // the key of the texture the rasterizer holds, 0 for none
    std::array<D3DMATRIX, 3> mTransforms;
    D3DMATRIX mCombined{};
    bool mCombinedStale = true;
    std::vector<ZxClipVertex> mClipScratch;
    std::vector<ZxScreenVertex> mScreenScratch;
};
