/*
 * Stores 256 colours and copies ranges of them in and out, logging each call. Both methods check
 * for an orphaned owner before looking at their arguments.
 */
#include "ZxPaletteObject.h"

#include <algorithm>

ZxPaletteObject::ZxPaletteObject(ZxDirectDrawLinkPtr owner, DWORD, const PALETTEENTRY* entries)
    : ZxObjectBase("Palette"), mOwner(std::move(owner)) {
    // The caller must supply a full 256 entries, whatever the caps.
    std::copy(entries, entries + 256, mEntries);
}

HRESULT ZxPaletteObject::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries) {
    return logged("GetEntries", 0, describe("%u+%u", start, count), [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        // Testing start first keeps 256 - start from wrapping. From 250, a count of 6 passes and 7
        // fails; start 256 with count 0 is accepted and copies nothing.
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
