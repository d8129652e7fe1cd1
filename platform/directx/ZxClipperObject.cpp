/*
 * Keeps the window handle a clipper is bound to, and answers both calls with DDERR_SURFACELOST
 * once zxOrphaned holds for its owner.
 */
#include "ZxClipperObject.h"

#include "ZsWin32.h"

ZxClipperObject::ZxClipperObject(ZxDirectDrawLinkPtr owner) : ZxObjectBase("Clipper"), mOwner(std::move(owner)) {}

HRESULT ZxClipperObject::GetHWnd(HWND* window) {
    return logged("GetHWnd", 0, "", [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        if (!window) return DDERR_INVALIDPARAMS;
        *window = mWindow;
        return DD_OK;
    });
}

HRESULT ZxClipperObject::SetHWnd(DWORD, HWND window) {
    return logged("SetHWnd", 0, describe("%p", static_cast<void*>(window)), [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        // Null skips the IsWindow check, so passing it unbinds the clipper.
        if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
        mWindow = window;
        return DD_OK;
    });
}
