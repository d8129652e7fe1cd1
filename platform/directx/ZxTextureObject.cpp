/*
 * Gives texture surfaces numeric handles and turns those handles back into pixel pointers for
 * drawing. GetHandle enters a texture in a process-wide table, resolve looks it up there, and the
 * destructor removes it, all under one mutex. The table holds plain pointers, so a texture must
 * leave it before its surface is released.
 */
#include "ZxTextureObject.h"

#include <cstring>
#include <mutex>

#include "ZxDeviceObject.h"
#include "ZxSurfaceObject.h"

namespace {

// Holds no references; it is valid because the texture erases it on destruction and keeps the
// surface alive until then.
struct Entry {
    ZxTextureObject* texture;
    ZxSurfaceObject* surface;
    uint32_t device;
};

struct Handles {
    std::mutex mutex;
    std::map<D3DTEXTUREHANDLE, Entry> live;
    // Starts at 1, as Direct3D uses handle 0 for no texture.
    D3DTEXTUREHANDLE next = 1;
};

Handles& handles() {
    static Handles h;
    return h;
}

} // namespace

ZxTextureObject::ZxTextureObject(ZxSurfaceObject* surface) : ZxObjectBase("Texture"), mSurface(surface) {
    mSurface->AddRef();
}

ZxTextureObject::~ZxTextureObject() {
    {
        // The lock ends with this block, so the flush and the Release below run without it.
        std::lock_guard<std::mutex> lock(handles().mutex);
        for (const auto& [device, handle] : mHandles) handles().live.erase(handle);
    }
    // Draws may still hold the raw pixel pointer from resolve, so they are flushed before the
    // surface can go away.
    ZxDeviceObject::flushDrawsUsing(mSurface->bits());
    mSurface->Release();
}

bool ZxTextureObject::resolve(D3DTEXTUREHANDLE handle, uint32_t deviceSerial, ZxRasterTexture& out, uint32_t& key) {
    std::lock_guard<std::mutex> lock(handles().mutex);
    auto found = handles().live.find(handle);
    // On failure out and key are left as they were.
    if (found == handles().live.end() || found->second.device != deviceSerial) return false;
    ZxSurfaceObject* s = found->second.surface;
    if (s->unusable()) return false;
    out = ZxRasterTexture{};
    out.pixels = s->bits();
    out.pitch = s->pitch();
    out.width = static_cast<uint32_t>(s->width());
    out.height = static_cast<uint32_t>(s->height());
    out.format = ZxDeviceObject::pixelFormat(*s);
    out.hasColorKey = s->hasColorKey();
    out.keyLow = s->colorKey().dwColorSpaceLowValue;
    out.keyHigh = s->colorKey().dwColorSpaceHighValue;
    key = found->second.texture->serial();
    return true;
}

HRESULT ZxTextureObject::QueryInterface(REFIID iid, LPVOID* out) {
    return logged("QueryInterface", 0, describe("%08X", iid.Data1), [&] {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IDirect3DTexture2) {
            AddRef();
            *out = static_cast<IDirect3DTexture2*>(this);
            return DD_OK;
        }
        // Back to the surface for everything else.
        return mSurface->QueryInterface(iid, out);
    });
}

HRESULT ZxTextureObject::GetHandle(IDirect3DDevice2* device, D3DTEXTUREHANDLE* handle) {
    return logged("GetHandle", mSurface->caps(), "", [&] {
        ZxDeviceObject* d = ZxDeviceObject::from(device);
        if (!handle || !d) return DDERR_INVALIDPARAMS;
        if (mSurface->unusable()) return DDERR_SURFACELOST;
        std::lock_guard<std::mutex> lock(handles().mutex);
        auto known = mHandles.find(d->serial());
        // A device's first request makes the handle and later ones return the same number.
        if (known == mHandles.end()) {
            D3DTEXTUREHANDLE made = handles().next++;
            handles().live[made] = Entry{this, mSurface, d->serial()};
            known = mHandles.emplace(d->serial(), made).first;
        }
        *handle = known->second;
        return D3D_OK;
    });
}

HRESULT ZxTextureObject::Load(IDirect3DTexture2* source) {
    return logged("Load", mSurface->caps(), "", [&] {
        auto* from = dynamic_cast<ZxTextureObject*>(source);
        if (!from) return DDERR_INVALIDPARAMS;
        ZxSurfaceObject* src = from->mSurface;
        ZxSurfaceObject* dst = mSurface;
        if (src->unusable() || dst->unusable()) return DDERR_SURFACELOST;
        if (src->locked() || dst->locked()) return DDERR_SURFACEBUSY;
        if (src->width() != dst->width() || src->height() != dst->height() || !src->format().sameLayout(dst->format()))
            return D3DERR_TEXTURE_LOAD_FAILED;
        if (src == dst) return D3D_OK;
        // Draws queued earlier must finish before the pixels they use are overwritten.
        ZxDeviceObject::flushDrawsUsing(dst->bits());
        ZxDeviceObject::flushDrawsUsing(src->bits());
        // Copies only the pixels of each row, not its padding: 5 pixels of 2 bytes are 10 bytes of
        // a 16-byte row.
        size_t row = static_cast<size_t>(dst->width()) * static_cast<size_t>(dst->format().bytesPerPixel());
        for (int y = 0; y < dst->height(); ++y)
            std::memcpy(dst->bits() + static_cast<ptrdiff_t>(y) * dst->pitch(),
                        src->bits() + static_cast<ptrdiff_t>(y) * src->pitch(), row);
        return D3D_OK;
    });
}
