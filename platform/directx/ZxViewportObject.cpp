/*
 * Keeps the viewport's data and background material, and passes clears and viewport changes on to
 * the attached device. Viewport data can be set before a device is attached, but Clear needs one.
 * The background is kept as a handle and looked up again at each Clear.
 */
#include "ZxViewportObject.h"

#include <cmath>
#include <vector>

#include "ZxDeviceObject.h"
#include "ZxMaterialObject.h"

namespace {

uint32_t channel(float value) {
    // Written as a negated test so that NaN gives 0 as well as negative values.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

} // namespace

ZxViewportObject::ZxViewportObject() : ZxObjectBase("Viewport") {}

ZxViewportObject* ZxViewportObject::from(IUnknown* viewport) { return dynamic_cast<ZxViewportObject*>(viewport); }

HRESULT ZxViewportObject::QueryInterface(REFIID iid, LPVOID* out) {
    return logged("QueryInterface", 0, describe("%08X", iid.Data1),
                  [&] { return answer<IDirect3DViewport2>(iid, IID_IDirect3DViewport2, out); });
}

HRESULT ZxViewportObject::SetBackground(D3DMATERIALHANDLE material) {
    return logged("SetBackground", 0, describe("material=%u", material), [&] {
        // Needed only for the call; the lookup serves to prove that the handle exists.
        D3DMATERIAL unused;
        if (!ZxMaterialObject::lookup(material, unused)) return DDERR_INVALIDPARAMS;
        mBackground = material;
        return D3D_OK;
    });
}

HRESULT ZxViewportObject::Clear(DWORD count, D3DRECT* rects, DWORD flags) {
    return logged("Clear", 0, describe("count=%u flags=%#x", count, flags), [&] {
        if (!mDevice) return D3DERR_VIEWPORTHASNODEVICE;
        if ((count && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER))) return DDERR_INVALIDPARAMS;
        uint32_t color = 0;
        D3DMATERIAL background;
        // With no background set, or one whose lookup fails, the clear colour stays 0.
        if (mBackground && ZxMaterialObject::lookup(mBackground, background))
            color = channel(background.diffuse.a) << 24 | channel(background.diffuse.r) << 16 |
                    channel(background.diffuse.g) << 8 | channel(background.diffuse.b);
        std::vector<ZxRect> cut(count);
        // The corners are passed on as given, without cutting them here.
        for (DWORD i = 0; i < count; ++i) cut[i] = ZxRect{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
        return mDevice->clear(cut, flags, color);
    });
}

HRESULT ZxViewportObject::GetViewport2(D3DVIEWPORT2* data) {
    return logged("GetViewport2", 0, "", [&] {
        if (!data || data->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
        if (!mHasData) return D3DERR_VIEWPORTDATANOTSET;
        *data = mData;
        return D3D_OK;
    });
}

HRESULT ZxViewportObject::SetViewport2(D3DVIEWPORT2* data) {
    std::string args = data ? describe("%u,%u %ux%u", data->dwX, data->dwY, data->dwWidth, data->dwHeight) : "";
    return logged("SetViewport2", 0, args, [&] {
        if (!data || data->dwSize != sizeof(D3DVIEWPORT2)) return DDERR_INVALIDPARAMS;
        const D3DVIEWPORT2& d = *data;
        bool finite = std::isfinite(d.dvClipX) && std::isfinite(d.dvClipY) && std::isfinite(d.dvClipWidth) &&
                      std::isfinite(d.dvClipHeight) && std::isfinite(d.dvMinZ) && std::isfinite(d.dvMaxZ);
        // Rejects empty sizes and an inverted or flat depth range, so the stored clip volume has a
        // positive extent on each axis.
        if (!finite || d.dwWidth == 0 || d.dwHeight == 0 || !(d.dvClipWidth > 0.0f) || !(d.dvClipHeight > 0.0f) ||
            !(d.dvMaxZ > d.dvMinZ))
            return DDERR_INVALIDPARAMS;
        // The device is asked before anything is stored, so a refusal keeps the previous data.
        if (mDevice && !mDevice->viewportChanged(this, d)) return DDERR_INVALIDPARAMS;
        mData = d;
        mHasData = true;
        return D3D_OK;
    });
}
