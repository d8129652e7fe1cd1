/*
 * Checks draw calls, converts their vertices and passes them to a ZxRasterizer that queues work on
 * the target's memory. BeginScene binds the target, each draw rebinds it if the z-buffer moved and
 * resolves the texture handle, and EndScene flushes the queue. A process-wide list of live devices
 * lets other code flush draws by memory address before it touches those pixels. Each device's
 * mDrawMutex guards its rasterizer, and the list has its own mutex. Where both are needed, the
 * list's is taken first.
 */
#include "ZxDeviceObject.h"

#include <algorithm>
#include <mutex>

#include "ZpLog.h"
#include "ZxDeviceCatalog.h"
#include "ZxRasterizer.h"
#include "ZxRenderStateBlock.h"
#include "ZxSurfaceObject.h"
#include "ZxTextureObject.h"
#include "ZxViewportObject.h"

namespace {

// Pointers to the devices in existence, without references: the constructor adds a device and the
// destructor removes it, both under the mutex.
struct Devices {
    std::mutex mutex;
    std::vector<ZxDeviceObject*> live;
};

// A function-local static is built on first use, so the list is ready however early a device is
// made.
Devices& devices() {
    static Devices d;
    return d;
}

constexpr D3DMATRIX kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Treats each matrix as 16 consecutive floats in row order starting at _11. With row vectors, the
// product a*b applies a first and then b.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    const float* x = &a._11;
    const float* y = &b._11;
    D3DMATRIX out;
    float* r = &out._11;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += x[row * 4 + k] * y[k * 4 + col];
            r[row * 4 + col] = sum;
        }
    return out;
}

ZxRasterViewport toRaster(const D3DVIEWPORT2& d) {
    ZxRasterViewport v;
    v.x = d.dwX;
    v.y = d.dwY;
    v.width = d.dwWidth;
    v.height = d.dwHeight;
    v.clipX = d.dvClipX;
    v.clipY = d.dvClipY;
    v.clipWidth = d.dvClipWidth;
    v.clipHeight = d.dvClipHeight;
    v.minZ = d.dvMinZ;
    v.maxZ = d.dvMaxZ;
    return v;
}

// A depth buffer the rasterizer can use with this target: 32 bits and at least as large.
ZxSurfaceObject* usableDepth(ZxSurfaceObject* target) {
    ZxSurfaceObject* z = target->zBuffer();
    // A z-buffer larger than the target passes: 800x600 depth serves a 640x480 target, but 640x400
    // does not.
    if (!z || z->format().bits() != 32 || z->width() < target->width() || z->height() < target->height()) return nullptr;
    return z;
}

} // namespace

ZxDeviceObject::ZxDeviceObject(ZxSurfaceObject* target, std::unique_ptr<ZxRasterizer> raster)
    : ZxObjectBase("Device"), mTarget(target), mRaster(std::move(raster)) {
    // This reference keeps the target's memory alive for queued draws; the destructor gives it
    // back last.
    mTarget->AddRef();
    mTransforms.fill(kIdentity);
    std::lock_guard<std::mutex> lock(devices().mutex);
    devices().live.push_back(this);
}

ZxDeviceObject::~ZxDeviceObject() {
    {
        // Leaving the list comes first. flushDrawsUsing holds this mutex for its whole loop, so
        // after this block no other thread can reach the device through the list.
        std::lock_guard<std::mutex> lock(devices().mutex);
        auto& live = devices().live;
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    // Queued draws still write into the target, so they must finish before its reference is
    // dropped below.
    mRaster->flush();
    for (ZxViewportObject* v : mViewports) {
        // A viewport may outlive the device if the program holds its own reference, so its back
        // pointer is cleared before the device's reference goes.
        v->attach(nullptr);
        v->Release();
    }
    mTarget->Release();
}

// Checks run from the surface's kind to its state to its format, and out stays null unless every
// one passes.
HRESULT ZxDeviceObject::create(const D3DDEVICEDESC& description, IDirectDrawSurface* target, ZxDeviceObject*& out) {
    out = nullptr;
    ZxSurfaceObject* s = ZxSurfaceObject::from(target);
    if (!s) return DDERR_INVALIDPARAMS;
    if (!(s->caps() & DDSCAPS_3DDEVICE) || s->isPrimary()) return DDERR_INVALIDCAPS;
    if (s->unusable()) return DDERR_SURFACELOST;
    // depthFlag() is matched against the DDBD_ bits the device renders to, so a target of an
    // unlisted depth is refused.
    if (!(s->format().depthFlag() & description.dwDeviceRenderBitDepth)) return DDERR_INVALIDPIXELFORMAT;
    ZxSurfaceObject* z = s->zBuffer();
    // Having no z-buffer is fine and gives a device without depth. One that is attached must be
    // usable; it is refused here rather than silently ignored.
    if (z && (!(description.dwDeviceZBufferBitDepth & DDBD_32) || !usableDepth(s))) {
        ZpLog::postError(0, "Direct3D: the attached z-buffer is not 32 bits of the target's size");
        return DDERR_INVALIDPIXELFORMAT;
    }
    auto* device = new ZxDeviceObject(s, std::make_unique<ZxRasterizer>());
    bool bound;
    {
        // The constructor has already put the device in the shared list, so another thread's
        // flushDrawsUsing may reach its rasterizer.
        std::lock_guard<std::mutex> lock(device->mDrawMutex);
        bound = device->bindTarget();
    }
    if (!bound) {
        // The device is already listed and holds the target, so it is released and the destructor
        // undoes both.
        device->Release();
        return DDERR_INVALIDPIXELFORMAT;
    }
    out = device;
    return D3D_OK;
}

// Gives null for a null pointer and for an object of another class.
ZxDeviceObject* ZxDeviceObject::from(IUnknown* device) { return dynamic_cast<ZxDeviceObject*>(device); }

// Takes the list mutex and then each device's mDrawMutex. A caller must hold neither, since
// std::mutex is not recursive and the thread would block on itself.
void ZxDeviceObject::flushDrawsUsing(const void* pixels) {
    if (!pixels) return;
    std::lock_guard<std::mutex> lock(devices().mutex);
    for (ZxDeviceObject* d : devices().live) {
        std::lock_guard<std::mutex> drawing(d->mDrawMutex);
        if (d->mRaster->usesMemory(pixels)) d->mRaster->flush();
    }
}

ZxPixelFormat ZxDeviceObject::pixelFormat(const ZxSurfaceObject& surface) {
    const DDPIXELFORMAT& f = surface.format().pixelFormat();
    ZxPixelFormat out;
    out.bitsPerPixel = f.dwRGBBitCount;
    // Indexed surfaces get zero masks, because their pixels are palette indices. Other surfaces
    // get an alpha mask only if DDPF_ALPHAPIXELS says the field counts.
    bool indexed = surface.format().indexed();
    out.redMask = indexed ? 0 : f.dwRBitMask;
    out.greenMask = indexed ? 0 : f.dwGBitMask;
    out.blueMask = indexed ? 0 : f.dwBBitMask;
    out.alphaMask = (!indexed && (f.dwFlags & DDPF_ALPHAPIXELS)) ? f.dwRGBAlphaBitMask : 0;
    return out;
}

// The caller must hold mDrawMutex.
bool ZxDeviceObject::bindTarget() {
    // Earlier draws go out first, against the old target. The rasterizer was handed a pointer to
    // mPalette, which is overwritten below.
    mRaster->flush();
    ZxRasterTarget t;
    t.pixels = mTarget->bits();
    t.pitch = mTarget->pitch();
    t.width = static_cast<uint32_t>(mTarget->width());
    t.height = static_cast<uint32_t>(mTarget->height());
    t.format = pixelFormat(*mTarget);
    if (t.format.bitsPerPixel == 8) {
        const PALETTEENTRY* p = mTarget->drawPalette();
        // An 8-bit target without a palette gets default entries, so colours of an earlier palette
        // do not linger.
        for (size_t i = 0; i < mPalette.size(); ++i)
            mPalette[i] = p ? ZxPaletteEntry{p[i].peRed, p[i].peGreen, p[i].peBlue, 0} : ZxPaletteEntry{};
        t.format.palette = mPalette.data();
    }
    if (ZxSurfaceObject* z = usableDepth(mTarget)) {
        t.depth = reinterpret_cast<uint32_t*>(z->bits());
        t.depthPitch = z->pitch();
    }
    // After a refusal mBoundDepth keeps its old value, as it is updated only once the rasterizer
    // has accepted the target.
    if (!mRaster->setTarget(t)) return false;
    mBoundDepth = t.depth;
    // The current viewport is handed over again after each change of target.
    if (mCurrent && mCurrent->hasData()) mRaster->setViewport(toRaster(mCurrent->data()));
    return true;
}

// Compares only the z-buffer's address, with null for none, so an unchanged one costs no flush. A
// new palette alone does not cause a rebind here; BeginScene takes it in.
bool ZxDeviceObject::currentTarget() {
    ZxSurfaceObject* z = usableDepth(mTarget);
    const uint32_t* depth = z ? reinterpret_cast<const uint32_t*>(z->bits()) : nullptr;
    return depth == mBoundDepth || bindTarget();
}

// Resolves the handle again at each draw, so a texture released or lost since SetRenderState ends
// up as key 0 and the draw is untextured. The rasterizer is called only when the key differs from
// the bound one.
void ZxDeviceObject::bindTexture() {
    ZxRasterTexture texture;
    uint32_t key = 0;
    if (!mTextureHandle || !ZxTextureObject::resolve(mTextureHandle, serial(), texture, key)) key = 0;
    if (key == mBoundTexture) return;
    // A refused texture leaves 0 here, so the next draw with it tries again.
    mBoundTexture = mRaster->setTexture(key ? &texture : nullptr) ? key : 0;
}

HRESULT ZxDeviceObject::QueryInterface(REFIID iid, LPVOID* out) {
    return logged("QueryInterface", 0, describe("%08X", iid.Data1),
                  [&] { return answer<IDirect3DDevice2>(iid, IID_IDirect3DDevice2, out); });
}

HRESULT ZxDeviceObject::AddViewport(IDirect3DViewport2* viewport) {
    return logged("AddViewport", 0, "", [&] {
        ZxViewportObject* v = ZxViewportObject::from(viewport);
        // A viewport belongs to one device at a time, and adding it twice, even to the same
        // device, is refused.
        if (!v || v->device()) return DDERR_INVALIDPARAMS;
        v->AddRef();
        v->attach(this);
        mViewports.push_back(v);
        return D3D_OK;
    });
}

HRESULT ZxDeviceObject::DeleteViewport(IDirect3DViewport2* viewport) {
    return logged("DeleteViewport", 0, "", [&] {
        ZxViewportObject* v = ZxViewportObject::from(viewport);
        auto found = std::find(mViewports.begin(), mViewports.end(), v);
        if (!v || found == mViewports.end()) return DDERR_INVALIDPARAMS;
        // mCurrent holds no reference of its own, so it must be cleared before the viewport is
        // released.
        if (mCurrent == v) mCurrent = nullptr;
        mViewports.erase(found);
        v->attach(nullptr);
        v->Release();
        return D3D_OK;
    });
}

HRESULT ZxDeviceObject::EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) {
    return logged("EnumTextureFormats", 0, "", [&] {
        if (!callback) return DDERR_INVALIDPARAMS;
        // The loop variable is a copy, so a callback that writes into it cannot affect later
        // formats. Cancelling still returns D3D_OK.
        for (DDSURFACEDESC format : ZxDeviceCatalog::textureFormats())
            if (callback(&format, context) == D3DENUMRET_CANCEL) break;
        return D3D_OK;
    });
}

HRESULT ZxDeviceObject::BeginScene() {
    return logged("BeginScene", 0, "", [&] {
        std::lock_guard<std::mutex> lock(mDrawMutex);
        if (mInScene) return D3DERR_SCENE_IN_SCENE;
        if (mTarget->unusable()) return DDERR_SURFACELOST;
        // Picks up a changed palette or z-buffer.
        if (!bindTarget()) return D3DERR_SCENE_BEGIN_FAILED;
        // Set only after binding succeeds, so a failed BeginScene needs no EndScene.
        mInScene = true;
        return D3D_OK;
    });
}

HRESULT ZxDeviceObject::EndScene() {
    return logged("EndScene", 0, "", [&] {
        std::lock_guard<std::mutex> lock(mDrawMutex);
        if (!mInScene) return D3DERR_SCENE_NOT_IN_SCENE;
        mInScene = false;
        mRaster->flush();
        return D3D_OK;
    });
}

HRESULT ZxDeviceObject::SetCurrentViewport(IDirect3DViewport2* viewport) {
    return logged("SetCurrentViewport", 0, "", [&] {
        std::lock_guard<std::mutex> lock(mDrawMutex);
        ZxViewportObject* v = ZxViewportObject::from(viewport);
        // Only a viewport added to this device can be current: the reference in mViewports is what
        // keeps mCurrent valid.
        if (!v || v->device() != this) return DDERR_INVALIDPARAMS;
        if (!v->hasData()) return D3DERR_VIEWPORTDATANOTSET;
        // mCurrent changes only if the rasterizer takes the volume, so a refusal leaves the
        // previous viewport current.
        if (!mRaster->setViewport(toRaster(v->data()))) return DDERR_INVALIDPARAMS;
        mCurrent = v;
        return D3D_OK;
    });
}

HRESULT ZxDeviceObject::GetCurrentViewport(IDirect3DViewport2** out) {
    return logged("GetCurrentViewport", 0, "", [&] {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = mCurrent;
        // By now the caller's pointer has been set, to null if there is no current viewport.
        if (!mCurrent) return D3DERR_NOCURRENTVIEWPORT;
        mCurrent->AddRef();
        return D3D_OK;
    });
}

// A viewport that is not current is accepted without telling the rasterizer; its data is checked
// when SetCurrentViewport selects it. This takes mDrawMutex, so the caller must not hold it.
bool ZxDeviceObject::viewportChanged(ZxViewportObject* viewport, const D3DVIEWPORT2& data) {
    std::lock_guard<std::mutex> lock(mDrawMutex);
    return viewport != mCurrent || mRaster->setViewport(toRaster(data));
}

HRESULT ZxDeviceObject::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return logged("SetRenderState", 0, describe("state=%u value=%u", state, value), [&] {
        std::lock_guard<std::mutex> lock(mDrawMutex);
        switch (state) {
        case D3DRENDERSTATE_TEXTUREHANDLE:
            // Any value is stored unchecked; bindTexture looks it up at the next draw.
            mTextureHandle = value;
            return D3D_OK;
        case D3DRENDERSTATE_TEXTUREADDRESS:
            // One value sets both axes. It is checked beforehand so that a bad one changes neither
            // and reaches the log line after the switch.
            if (!ZxRenderStateBlock::accepts(D3DRENDERSTATE_TEXTUREADDRESSU, value)) break;
            mRaster->setRenderState(D3DRENDERSTATE_TEXTUREADDRESSU, value);
            mRaster->setRenderState(D3DRENDERSTATE_TEXTUREADDRESSV, value);
            return D3D_OK;
        case D3DRENDERSTATE_FLUSHBATCH:
            mRaster->flush();
            return D3D_OK;
        default:
            if (mRaster->setRenderState(state, value)) return D3D_OK;
            return DDERR_INVALIDPARAMS;
        }
        ZpLog::postError(0, "Direct3D: render state %u refuses value %u", state, value);
        return DDERR_INVALIDPARAMS;
    });
}

HRESULT ZxDeviceObject::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return logged("GetRenderState", 0, describe("state=%u", state), [&] {
        std::lock_guard<std::mutex> lock(mDrawMutex);
        if (!value) return DDERR_INVALIDPARAMS;
        uint32_t v = 0;
        switch (state) {
        case D3DRENDERSTATE_TEXTUREHANDLE:
            v = mTextureHandle;
            break;
        case D3DRENDERSTATE_TEXTUREADDRESS:
            // Reports the U mode alone, even when U and V were set to different modes.
            mRaster->getRenderState(D3DRENDERSTATE_TEXTUREADDRESSU, v);
            break;
        case D3DRENDERSTATE_FLUSHBATCH:
            // FLUSHBATCH is an action without a stored value, so it reads as 0.
            break;
        default:
            if (!mRaster->getRenderState(state, v)) return DDERR_INVALIDPARAMS;
        }
        *value = v;
        return D3D_OK;
    });
}

HRESULT ZxDeviceObject::SetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* matrix) {
    return logged("SetTransform", 0, describe("which=%u", which), [&] {
        if (!matrix || which < D3DTRANSFORMSTATE_WORLD || which > D3DTRANSFORMSTATE_PROJECTION)
            return DDERR_INVALIDPARAMS;
        // World, view and projection are numbered 1 to 3 and land in slots 0 to 2.
        mTransforms[which - 1] = *matrix;
        mCombinedStale = true;
        return D3D_OK;
    });
}

HRESULT ZxDeviceObject::GetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* matrix) {
    return logged("GetTransform", 0, describe("which=%u", which), [&] {
        if (!matrix || which < D3DTRANSFORMSTATE_WORLD || which > D3DTRANSFORMSTATE_PROJECTION)
            return DDERR_INVALIDPARAMS;
        *matrix = mTransforms[which - 1];
        return D3D_OK;
    });
}

// Multiplies world, view and projection on the first draw after a change, so several SetTransform
// calls cost one recomputation.
const D3DMATRIX& ZxDeviceObject::combined() {
    if (mCombinedStale) {
        mCombined = multiply(multiply(mTransforms[0], mTransforms[1]), mTransforms[2]);
        mCombinedStale = false;
    }
    return mCombined;
}

HRESULT ZxDeviceObject::DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices, DWORD count,
                                      DWORD) {
    return logged("DrawPrimitive", 0, describe("type=%u count=%u", type, count),
                  [&] { return draw(type, vertexType, vertices, count); });
}

// Refusals come before anything is bound, so a rejected draw leaves the rasterizer untouched.
HRESULT ZxDeviceObject::draw(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, const void* vertices, DWORD count) {
    std::lock_guard<std::mutex> lock(mDrawMutex);
    if (!mInScene) return D3DERR_SCENE_NOT_IN_SCENE;
    if (vertexType == D3DVT_VERTEX) {
        // The back-end lights its vertices itself.
        ZpLog::postError(0, "Direct3D: D3DVT_VERTEX is not drawn; light the vertices and send D3DVT_LVERTEX");
        return DDERR_INVALIDPARAMS;
    }
    if (vertexType != D3DVT_LVERTEX && vertexType != D3DVT_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
    // An empty draw succeeds even with null vertices, but only inside a scene and with valid
    // types.
    if (count == 0) return D3D_OK;
    if (!vertices) return DDERR_INVALIDPARAMS;
    if (mTarget->unusable()) return DDERR_SURFACELOST;
    if (mTarget->locked()) return DDERR_SURFACEBUSY;
    if (!currentTarget()) return DDERR_INVALIDPIXELFORMAT;
    bindTexture();
    // The cast relies on ZxPrimitiveType sharing the numbering of D3DPRIMITIVETYPE.
    auto primitive = static_cast<ZxPrimitiveType>(type);
    if (vertexType == D3DVT_TLVERTEX) {
        const auto* in = static_cast<const D3DTLVERTEX*>(vertices);
        // The scratch vectors are members so that their capacity is reused from draw to draw.
        mScreenScratch.resize(count);
        for (DWORD i = 0; i < count; ++i)
            mScreenScratch[i] = ZxScreenVertex{in[i].sx,    in[i].sy,       in[i].sz, in[i].rhw,
                                               in[i].color, in[i].specular, in[i].tu, in[i].tv};
        mRaster->drawScreen(primitive, mScreenScratch.data(), count);
        return D3D_OK;
    }
    const D3DMATRIX& m = combined();
    const auto* in = static_cast<const D3DLVERTEX*>(vertices);
    mClipScratch.resize(count);
    for (DWORD i = 0; i < count; ++i) {
        // Positions are row vectors with w taken as 1, so row four of the matrix is added whole: x
        // = 2 under a translation _41 = 5 gives 2*1 + 5 = 7.
        float x = in[i].x, y = in[i].y, z = in[i].z;
        mClipScratch[i] = ZxClipVertex{x * m._11 + y * m._21 + z * m._31 + m._41,
                                       x * m._12 + y * m._22 + z * m._32 + m._42,
                                       x * m._13 + y * m._23 + z * m._33 + m._43,
                                       x * m._14 + y * m._24 + z * m._34 + m._44,
                                       in[i].color,
                                       in[i].specular,
                                       in[i].tu,
                                       in[i].tv};
    }
    mRaster->drawClip(primitive, mClipScratch.data(), count);
    return D3D_OK;
}

// Works outside a scene too, unlike draw(). No rectangles, or flags naming neither target nor
// depth, succeed without clearing.
HRESULT ZxDeviceObject::clear(const std::vector<ZxRect>& rects, DWORD flags, uint32_t color) {
    std::lock_guard<std::mutex> lock(mDrawMutex);
    if (mTarget->unusable()) return DDERR_SURFACELOST;
    if (mTarget->locked()) return DDERR_SURFACEBUSY;
    if (!currentTarget()) return DDERR_INVALIDPIXELFORMAT;
    uint32_t what = ((flags & D3DCLEAR_TARGET) ? ZxClear::Target : 0) | ((flags & D3DCLEAR_ZBUFFER) ? ZxClear::Depth : 0);
    // The last argument is the far depth value, with all 32 bits set.
    if (!rects.empty() && what) mRaster->clear(rects.data(), static_cast<uint32_t>(rects.size()), what, color, 0xFFFFFFFFu);
    return D3D_OK;
}
