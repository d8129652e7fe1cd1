#include "ZxPaletteObject.h"

#include <algorithm>

ZxPaletteObject::ZxPaletteObject(ZxDirectDrawLinkPtr owner, DWORD caps, const PALETTEENTRY* entries)
    : ZxObjectBase("Palette"), mOwner(std::move(owner)), mCaps(caps) {
    std::copy(entries, entries + 256, mEntries);
}

HRESULT ZxPaletteObject::QueryInterface(REFIID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDirectDrawPalette) {
        *out = static_cast<IDirectDrawPalette*>(this);
        AddRef();
        return DD_OK;
    }
    return E_NOINTERFACE;
}

ULONG ZxPaletteObject::Release() {
    ULONG left = release();
    if (left == 0) delete this;
    return left;
}

HRESULT ZxPaletteObject::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries) {
    return logged("GetEntries", 0, describe("%u+%u", start, count), [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        if (!entries || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
        std::copy(mEntries + start, mEntries + start + count, entries);
        return DD_OK;
    });
}

HRESULT ZxPaletteObject::SetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries) {
    return logged("SetEntries", 0, describe("%u+%u", start, count), [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        if (!entries || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
        std::copy(entries, entries + count, mEntries + start);
        return DD_OK;
    });
}
