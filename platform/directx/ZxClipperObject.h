#pragma once
// A clipper bound to a window: blits to the primary through it land in that window's
// visible part.
#include "ZxDirectDraw.h"
#include "ZxDirectDrawLink.h"
#include "ZxObjectBase.h"

class ZxClipperObject final : public IDirectDrawClipper, public ZxObjectBase {
public:
    // A null owner for clippers made without a DirectDraw object.
    explicit ZxClipperObject(ZxDirectDrawLinkPtr owner);

    HRESULT QueryInterface(REFIID iid, LPVOID* out) override { return answer<IDirectDrawClipper>(iid, IID_IDirectDrawClipper, out); }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return releaseObject(); }
    HRESULT GetHWnd(HWND* window) override;
    HRESULT SetHWnd(DWORD flags, HWND window) override;

    HWND window() const { return mWindow; }

private:
    ZxDirectDrawLinkPtr mOwner;
    HWND mWindow = nullptr;
};
