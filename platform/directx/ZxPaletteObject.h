#pragma once
// A 256-entry palette (DDPCAPS_8BIT), attached to 8-bit surfaces and the primary.
#include "ZxDirectDraw.h"
#include "ZxDirectDrawLink.h"
#include "ZxObjectBase.h"

class ZxPaletteObject final : public IDirectDrawPalette, public ZxObjectBase {
public:
    // Every palette is DDPCAPS_8BIT: the caps the caller gives say nothing more.
    ZxPaletteObject(ZxDirectDrawLinkPtr owner, DWORD caps, const PALETTEENTRY* entries);

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return answer<IDirectDrawPalette>(iid, IID_IDirectDrawPalette, out); }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) override;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) override;

    const PALETTEENTRY* entries() const { return mEntries; }

private:
    ZxDirectDrawLinkPtr mOwner;
    PALETTEENTRY mEntries[256];
};
