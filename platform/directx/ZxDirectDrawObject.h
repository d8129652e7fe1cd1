#pragma once
// A DirectDraw object of the default display driver, answering IDirectDraw and
// IDirectDraw2. It makes surfaces, palettes and clippers, emulates the display modes of the
// window layer and exclusive mode, and reports the machine's caps and video memory.
// Releasing it leaves what it made safe but lost, and gives back a mode it changed.
#include "ZxDirectDraw.h"
#include "ZxDirectDrawLink.h"
#include "ZxObjectBase.h"

class ZxDirectDrawObject final : public IDirectDraw2, public ZxObjectBase {
public:
    ZxDirectDrawObject();

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) override;
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out, IUnknown* outer) override;
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown* outer) override;
    HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, LPVOID context,
                             LPDDENUMMODESCALLBACK callback) override;
    HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) override;
    HRESULT GetDisplayMode(DDSURFACEDESC* desc) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
    HRESULT GetAvailableVidMem(DDSCAPS* caps, DWORD* total, DWORD* free) override;

    const ZxDirectDrawLinkPtr& link() const { return mLink; }

private:
    ~ZxDirectDrawObject() override;

    HRESULT setCooperativeLevel(HWND window, DWORD flags);
    HRESULT setDisplayMode(DWORD width, DWORD height, DWORD bits);
    // Back to the mode before this object's change; false when it made none.
    bool restoreMode();
    void fillCaps(DDCAPS& caps, bool hardware) const;

    ZxDirectDrawLinkPtr mLink;
    DWORD mLevel = 0;
    HWND mWindow = nullptr;
};
