#pragma once
// A DirectDraw surface: zero-filled memory in system or emulated video memory (rows padded
// to 16 bytes), or the primary surface, which has the screen's current mode and no memory
// of its own: blits to it go to the windows' pixels.
#include <atomic>
#include <vector>

#include "ZxDirectDraw.h"
#include "ZxDirectDrawLink.h"
#include "ZxObjectBase.h"
#include "ZxPresenter.h"
#include "ZxSurfaceFormat.h"

class ZxClipperObject;
class ZxPaletteObject;

class ZxSurfaceObject final : public IDirectDrawSurface3, public ZxObjectBase {
public:
    // Checks the description and makes the surface (video memory taken from the budget).
    static HRESULT create(const ZxDirectDrawLinkPtr& owner, const DDSURFACEDESC& desc, ZxSurfaceObject*& out);
    // Ours, or null for anything else.
    static ZxSurfaceObject* from(IUnknown* surface);

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT AddAttachedSurface(IDirectDrawSurface* surface) override;
    HRESULT Blt(RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) override;
    HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface* surface) override;
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetPalette(IDirectDrawPalette** out) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override;
    HRESULT IsLost() override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) override;
    HRESULT Restore() override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT SetPalette(IDirectDrawPalette* palette) override;
    HRESULT Unlock(LPVOID bits) override;

    // The machine's loss: the primary and video-memory surfaces, or every one.
    void loseIf(bool all);

    // For the Direct3D objects that draw into surfaces.
    DWORD caps() const { return mCaps; }
    bool isPrimary() const { return mPrimary; }
    // Lost, or its DirectDraw object is gone.
    bool unusable() const { return mLost.load() || zxOrphaned(mOwner); }
    const ZxSurfaceFormat& format() const { return mFormat; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    LONG pitch() const { return mPitch; }
    uint8_t* bits() { return mPixels.data(); }
    bool locked() const { return mLocked; }
    bool hasColorKey() const { return mHasKey; }
    const DDCOLORKEY& colorKey() const { return mKey; }
    // The attached z-buffer, or null.
    ZxSurfaceObject* zBuffer() const;

private:
    ZxSurfaceObject(ZxDirectDrawLinkPtr owner, DWORD caps, const ZxSurfaceFormat& format, int width, int height);
    ~ZxSurfaceObject() override;

    HRESULT blt(RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx);
    HRESULT lock(RECT* rect, DDSURFACEDESC* desc);
    void describeInto(DDSURFACEDESC& desc) const;
    // The primary follows the screen mode.
    void followScreen();
    const PALETTEENTRY* presentPalette() const;
    // Into the clipper's window, or every top-level window without a clipper.
    HRESULT present(const RECT& area, const ZxPresenter::Source& source);

    ZxDirectDrawLinkPtr mOwner;
    DWORD mCaps;
    ZxSurfaceFormat mFormat;
    int mWidth;
    int mHeight;
    LONG mPitch = 0;
    bool mPrimary;
    uint64_t mVideoBytes = 0;
    std::vector<uint8_t> mPixels;
    std::atomic<bool> mLost{false};
    bool mLocked = false;
    bool mHasKey = false;
    DDCOLORKEY mKey{};
    ZxClipperObject* mClipper = nullptr;
    ZxPaletteObject* mPalette = nullptr;
    std::vector<ZxSurfaceObject*> mAttached;
};
