/*
 * Implements surfaces as plain byte arrays, with a primary surface that keeps no pixels and hands
 * its blits to ZxPresenter as a pixel source. The public calls wrap their work in logged() and,
 * apart from QueryInterface, check for loss or a vanished owner first. A blit checks its
 * arguments, cuts the destination, then either writes raw pixels into memory or presents converted
 * ones through the clipper's window or the top-level windows. The lost flag, the lock flag and the
 * video memory count tie the methods together: Lock blocks blits until Unlock, and a lost surface
 * stays unusable until Restore.
 */
#include "ZxSurfaceObject.h"

#include <algorithm>
#include <new>

#include "ZsDisplay.h"
#include "ZsRegion.h"
#include "ZxBlitter.h"
#include "ZxClipperObject.h"
#include "ZxPaletteObject.h"

namespace {

// Bounds both sides, so the later casts of width and height to int cannot overflow.
constexpr int kMaxSide = 16384;

// Says nothing about empty or inverted rectangles, so callers test isEmpty first.
bool insideOf(const RECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// Compares raw source pixels, not converted colours, with both ends of the range included. A range
// of 5 to 7 matches 5, 6 and 7, one whose low end is above its high end matches nothing, and a
// null key turns keying off.
bool keyed(const DDCOLORKEY* key, uint32_t raw) {
    return key && raw >= key->dwColorSpaceLowValue && raw <= key->dwColorSpaceHighValue;
}

// Source pixels of a blit, converted for the screen.
class BlitSource final : public ZxPresenter::Source {
public:
    // The map and format are held by reference and the pixels by pointer, so the object must not
    // outlive the blit call that builds it.
    BlitSource(const ZxBlitter& map, const ZxSurfaceFormat& format, const uint8_t* bits, LONG pitch,
               const PALETTEENTRY* palette, const DDCOLORKEY* key)
        : mMap(map), mFormat(format), mBits(bits), mPitch(pitch), mPalette(palette), mKey(key) {}

    // x and y are destination coordinates, and out points at the pixel for x0. The map picks the
    // source pixel for each one.
    void span(int x0, int x1, int y, uint32_t* out) const override {
        const uint8_t* row = mBits + static_cast<ptrdiff_t>(mMap.sourceY(y)) * mPitch;
        int bytes = mFormat.bytesPerPixel();
        for (int x = x0; x < x1; ++x, ++out) {
            uint32_t raw = mFormat.read(row + static_cast<ptrdiff_t>(mMap.sourceX(x)) * bytes);
            // A keyed pixel leaves its slot in out untouched, so whatever the buffer already held
            // shows through.
            if (!keyed(mKey, raw)) *out = mFormat.toXrgb(raw, mPalette);
        }
    }

private:
    const ZxBlitter& mMap;
    const ZxSurfaceFormat& mFormat;
    const uint8_t* mBits;
    LONG mPitch;
    const PALETTEENTRY* mPalette;
    const DDCOLORKEY* mKey;
};

class FillSource final : public ZxPresenter::Source {
public:
    // Takes a colour already converted to XRGB, so position plays no part in a span.
    explicit FillSource(uint32_t xrgb) : mXrgb(xrgb) {}
    void span(int x0, int x1, int, uint32_t* out) const override { std::fill(out, out + (x1 - x0), mXrgb); }

private:
    uint32_t mXrgb;
};

}  // namespace

ZxSurfaceObject::ZxSurfaceObject(ZxDirectDrawLinkPtr owner, DWORD caps, const ZxSurfaceFormat& format, int width,
                                 int height)
    : ZxObjectBase("Surface"),
      mOwner(std::move(owner)),
      mCaps(caps),
      mFormat(format),
      mWidth(width),
      mHeight(height),
      mPrimary((caps & DDSCAPS_PRIMARYSURFACE) != 0) {
    // Registers the surface with the machine, and the destructor takes it off again, so the list
    // holds no dead pointers.
    ZxMachine::addSurface(this);
}

// Leaves the machine's list before giving anything up, then returns what the surface holds: its
// references, its share of the video memory budget and the owner's single primary slot. The byte
// count is zero for system memory and for the primary, which reserve nothing.
ZxSurfaceObject::~ZxSurfaceObject() {
    ZxMachine::removeSurface(this);
    if (mClipper) mClipper->Release();
    if (mPalette) mPalette->Release();
    for (ZxSurfaceObject* s : mAttached) s->Release();
    if (mVideoBytes) ZxMachine::releaseVideoMemory(mVideoBytes);
    if (mPrimary && mOwner) mOwner->hasPrimary = false;
}

// Leaves out null on every failure. The primary takes its size and format from the screen and gets
// no pixel memory, while other surfaces need an explicit size and get a zeroed buffer.
HRESULT ZxSurfaceObject::create(const ZxDirectDrawLinkPtr& owner, const DDSURFACEDESC& desc, ZxSurfaceObject*& out) {
    out = nullptr;
    DWORD caps = (desc.dwFlags & DDSD_CAPS) ? desc.ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;
    ZsScreenMode screen = ZsDisplay::mode();
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
        if (caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_ZBUFFER | DDSCAPS_TEXTURE)) return DDERR_INVALIDCAPS;
        ZxSurfaceFormat format;
        if (!ZxSurfaceFormat::forScreen(screen.bits, format)) return DDERR_INVALIDMODE;
        // Tests and claims the slot in one atomic step, so two callers cannot both win. It comes
        // after the other checks because a refusal further down would leave the slot taken.
        if (owner->hasPrimary.exchange(true)) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_VISIBLE | DDSCAPS_FRONTBUFFER;
        out = new ZxSurfaceObject(owner, caps, format, screen.width, screen.height);
        out->mPitch = static_cast<LONG>(format.pitchFor(static_cast<DWORD>(screen.width)));
        return DD_OK;
    }

    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (desc.dwWidth < 1 || desc.dwHeight < 1 || desc.dwWidth > kMaxSide || desc.dwHeight > kMaxSide)
        return DDERR_INVALIDPARAMS;
    ZxSurfaceFormat format;
    if (caps & DDSCAPS_ZBUFFER) {
        // A pixel format wins over the separate depth field, and it must describe a z-buffer. With
        // neither given there is nothing to derive the depth from, so creation fails.
        bool ok = (desc.dwFlags & DDSD_PIXELFORMAT) ? ZxSurfaceFormat::fromPixelFormat(desc.ddpfPixelFormat, format) &&
                                                          format.isZBuffer()
                  : (desc.dwFlags & DDSD_ZBUFFERBITDEPTH) ? ZxSurfaceFormat::zBuffer(desc.dwZBufferBitDepth, format)
                                                          : false;
        if (!ok) return DDERR_INVALIDPIXELFORMAT;
    } else if (desc.dwFlags & DDSD_PIXELFORMAT) {
        if (!ZxSurfaceFormat::fromPixelFormat(desc.ddpfPixelFormat, format) || format.isZBuffer())
            return DDERR_INVALIDPIXELFORMAT;
    } else if (screen.bits < 8 || !ZxSurfaceFormat::forScreen(screen.bits, format)) {
        return DDERR_INVALIDPIXELFORMAT;
    }

    DWORD pitch = format.pitchFor(desc.dwWidth);
    // Counts the padded rows, in 64 bits. A surface of 100x50 at 2 bytes per pixel has 200 bytes
    // of pixels per row, padded to 208, so 10400 bytes in all.
    uint64_t bytes = uint64_t{pitch} * desc.dwHeight;
    bool video = false;
    if (caps & DDSCAPS_VIDEOMEMORY) {
        // An explicit request for video memory fails when the budget is used up, with no fallback
        // to system memory.
        if (!ZxMachine::reserveVideoMemory(bytes)) return DDERR_OUTOFVIDEOMEMORY;
        video = true;
    } else if (!(caps & DDSCAPS_SYSTEMMEMORY)) {
        // Neither asked: video memory while the budget lasts, as a driver would place it.
        video = ZxMachine::reserveVideoMemory(bytes);
    }
    // Records where the surface really ended up, since loseIf and GetSurfaceDesc go by these bits.
    caps |= video ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM : DDSCAPS_SYSTEMMEMORY;
    ZxSurfaceObject* s = new ZxSurfaceObject(owner, caps, format, static_cast<int>(desc.dwWidth),
                                             static_cast<int>(desc.dwHeight));
    s->mPitch = static_cast<LONG>(pitch);
    // Set before the pixels are allocated, so that if the allocation fails the Release below also
    // returns the reservation, through the destructor.
    s->mVideoBytes = video ? bytes : 0;
    try {
        s->mPixels.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        s->Release();
        return DDERR_OUTOFMEMORY;
    }
    if (desc.dwFlags & DDSD_CKSRCBLT) {
        s->mHasKey = true;
        s->mKey = desc.ddckCKSrcBlt;
    }
    out = s;
    return DD_OK;
}

// The cast yields null for a null pointer as well as a foreign object, so callers need only one
// test.
ZxSurfaceObject* ZxSurfaceObject::from(IUnknown* surface) { return dynamic_cast<ZxSurfaceObject*>(surface); }

HRESULT ZxSurfaceObject::QueryInterface(REFIID iid, LPVOID* out) {
    return logged("QueryInterface", mCaps, describe("%08X", iid.Data1), [&] {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The accepted ids all answer with the same pointer. The newer surface interface is
        // refused when the machine plays DirectX 3.
        bool known = iid == IID_IUnknown || iid == IID_IDirectDrawSurface ||
                     (iid == IID_IDirectDrawSurface3 && !ZxMachine::isDirectX3());
        if (!known) return E_NOINTERFACE;
        *out = static_cast<IDirectDrawSurface3*>(this);
        AddRef();
        return DD_OK;
    });
}

void ZxSurfaceObject::loseIf(bool all) {
    // Only raises the flag. The old pixels stay in place until Restore clears them, and system
    // memory surfaces are spared unless all are lost.
    if (all || mPrimary || (mCaps & DDSCAPS_VIDEOMEMORY)) mLost = true;
}

ZxSurfaceObject* ZxSurfaceObject::zBuffer() const {
    // AddAttachedSurface refuses a second z-buffer, so the first match is the only one.
    for (ZxSurfaceObject* s : mAttached)
        if (s->mCaps & DDSCAPS_ZBUFFER) return s;
    return nullptr;
}

// Reloads size, format and pitch from the current screen mode, so it has to run before code that
// relies on them. Other surfaces are left alone, and a screen depth without a matching format
// keeps the old values together.
void ZxSurfaceObject::followScreen() {
    if (!mPrimary) return;
    ZsScreenMode screen = ZsDisplay::mode();
    ZxSurfaceFormat format;
    if (!ZxSurfaceFormat::forScreen(screen.bits, format)) return;
    mFormat = format;
    mWidth = screen.width;
    mHeight = screen.height;
    mPitch = static_cast<LONG>(format.pitchFor(static_cast<DWORD>(screen.width)));
}

void ZxSurfaceObject::describeInto(DDSURFACEDESC& desc) const {
    // The caller's size field must survive the wipe of the structure, so it is saved and put back.
    DWORD size = desc.dwSize;
    desc = DDSURFACEDESC{};
    desc.dwSize = size;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(mWidth);
    desc.dwHeight = static_cast<DWORD>(mHeight);
    desc.lPitch = mPitch;
    desc.ddpfPixelFormat = mFormat.pixelFormat();
    desc.ddsCaps.dwCaps = mCaps;
    if (mFormat.isZBuffer()) {
        desc.dwFlags |= DDSD_ZBUFFERBITDEPTH;
        desc.dwZBufferBitDepth = static_cast<DWORD>(mFormat.bits());
    }
    if (mHasKey) {
        desc.dwFlags |= DDSD_CKSRCBLT;
        desc.ddckCKSrcBlt = mKey;
    }
}

HRESULT ZxSurfaceObject::GetSurfaceDesc(DDSURFACEDESC* desc) {
    return logged("GetSurfaceDesc", mCaps, "", [&] {
        // Only a vanished owner fails here; a lost surface can still be described.
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        if (!desc || !zxSurfaceDescSizeOk(desc->dwSize)) return DDERR_INVALIDPARAMS;
        followScreen();
        describeInto(*desc);
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::IsLost() {
    return logged("IsLost", mCaps, "", [&] { return unusable() ? DDERR_SURFACELOST : DD_OK; });
}

HRESULT ZxSurfaceObject::Restore() {
    return logged("Restore", mCaps, "", [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        // Clears the flag and learns its old value in one step. A surface that was not lost keeps
        // its pixels, while a lost one comes back zeroed.
        if (mLost.exchange(false)) {
            std::fill(mPixels.begin(), mPixels.end(), uint8_t{0});
            followScreen();
        }
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE) {
    // The flags are only logged and the event handle is ignored; neither changes how the lock
    // behaves.
    return logged("Lock", mCaps, describe(rect) + describe(" flags=%#x", flags), [&] { return lock(rect, desc); });
}

// Allows one lock at a time, even for rectangles that don't overlap. The pointer handed out stays
// valid because the pixel buffer is never resized after create.
HRESULT ZxSurfaceObject::lock(RECT* rect, DDSURFACEDESC* desc) {
    if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
    // The primary has no memory to point at, so this comes before the loss test.
    if (mPrimary) return DDERR_CANTLOCKSURFACE;
    if (mLost) return DDERR_SURFACELOST;
    if (mLocked) return DDERR_SURFACEBUSY;
    if (!desc || !zxSurfaceDescSizeOk(desc->dwSize)) return DDERR_INVALIDPARAMS;
    RECT r = rect ? *rect : RECT{0, 0, mWidth, mHeight};
    if (ZsRegion::isEmpty(r) || !insideOf(r, mWidth, mHeight)) return DDERR_INVALIDRECT;
    describeInto(*desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    // Points at the rectangle's top left pixel, while the described size stays that of the whole
    // surface. With a pitch of 208 and 2 bytes per pixel, left 10 and top 2 give 2 * 208 + 10 * 2
    // = 436.
    desc->lpSurface = mPixels.data() + static_cast<ptrdiff_t>(r.top) * mPitch +
                      static_cast<ptrdiff_t>(r.left) * mFormat.bytesPerPixel();
    mLocked = true;
    return DD_OK;
}

HRESULT ZxSurfaceObject::Unlock(LPVOID) {
    return logged("Unlock", mCaps, "", [&] {
        // Loss is not tested, so a surface lost while locked can still be unlocked.
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        if (!mLocked) return DDERR_NOTLOCKED;
        mLocked = false;
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::SetColorKey(DWORD flags, DDCOLORKEY* key) {
    std::string args = key ? describe("%#x %#x-%#x", flags, key->dwColorSpaceLowValue, key->dwColorSpaceHighValue)
                           : describe("%#x none", flags);
    return logged("SetColorKey", mCaps, args, [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        // An exact match, so a source blit key combined with further flags is refused too.
        if (flags != DDCKEY_SRCBLT) return DDERR_INVALIDPARAMS;
        // A null key removes the current one.
        mHasKey = key != nullptr;
        mKey = key ? *key : DDCOLORKEY{};
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::GetColorKey(DWORD flags, DDCOLORKEY* key) {
    return logged("GetColorKey", mCaps, describe("%#x", flags), [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        if (flags != DDCKEY_SRCBLT || !key) return DDERR_INVALIDPARAMS;
        if (!mHasKey) return DDERR_NOCOLORKEY;
        *key = mKey;
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::SetClipper(IDirectDrawClipper* clipper) {
    return logged("SetClipper", mCaps, describe("%p", static_cast<void*>(clipper)), [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        auto* c = dynamic_cast<ZxClipperObject*>(clipper);
        if (clipper && !c) return DDERR_INVALIDPARAMS;
        if (!c && !mClipper) return DDERR_NOCLIPPERATTACHED;
        // Takes the new reference before dropping the old, so setting the same clipper again
        // cannot destroy it in between.
        if (c) c->AddRef();
        if (mClipper) mClipper->Release();
        mClipper = c;
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::SetPalette(IDirectDrawPalette* palette) {
    return logged("SetPalette", mCaps, describe("%p", static_cast<void*>(palette)), [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        auto* p = dynamic_cast<ZxPaletteObject*>(palette);
        if (palette && !p) return DDERR_INVALIDPARAMS;
        // Whether the primary takes a palette depends on the screen's present depth, so its format
        // is refreshed before the test.
        followScreen();
        if (p && !mFormat.indexed()) return DDERR_NOTPALETTIZED;
        if (!p && !mPalette) return DDERR_NOPALETTEATTACHED;
        if (p) p->AddRef();
        if (mPalette) mPalette->Release();
        mPalette = p;
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::GetPalette(IDirectDrawPalette** out) {
    return logged("GetPalette", mCaps, "", [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (!mPalette) return DDERR_NOPALETTEATTACHED;
        // The caller receives its own reference and has to release it.
        mPalette->AddRef();
        *out = mPalette;
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::AddAttachedSurface(IDirectDrawSurface* surface) {
    return logged("AddAttachedSurface", mCaps, "", [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        ZxSurfaceObject* s = from(surface);
        if (!s) return DDERR_INVALIDPARAMS;
        if (std::find(mAttached.begin(), mAttached.end(), s) != mAttached.end()) return DDERR_SURFACEALREADYATTACHED;
        // Only a z-buffer of the same size fits, one per surface, and neither the primary nor
        // another z-buffer can carry it. As z-buffers hold no attachments, these references cannot
        // form a cycle.
        bool fits = s != this && (s->mCaps & DDSCAPS_ZBUFFER) && !(mCaps & DDSCAPS_ZBUFFER) && !zBuffer() &&
                    !mPrimary && s->mWidth == mWidth && s->mHeight == mHeight;
        if (!fits) return DDERR_CANNOTATTACHSURFACE;
        s->AddRef();
        mAttached.push_back(s);
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::DeleteAttachedSurface(DWORD, IDirectDrawSurface* surface) {
    return logged("DeleteAttachedSurface", mCaps, "", [&] {
        if (zxOrphaned(mOwner)) return DDERR_SURFACELOST;
        std::vector<ZxSurfaceObject*> gone;
        if (!surface) {
            // A null surface detaches everything. In both branches the pointers leave the list
            // before they are released.
            gone.swap(mAttached);
        } else {
            auto it = std::find(mAttached.begin(), mAttached.end(), from(surface));
            if (it == mAttached.end()) return DDERR_SURFACENOTATTACHED;
            gone.push_back(*it);
            mAttached.erase(it);
        }
        for (ZxSurfaceObject* s : gone) s->Release();
        return DD_OK;
    });
}

HRESULT ZxSurfaceObject::Blt(RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) {
    std::string args = describe(destRect) + " <- " + describe(sourceRect) + describe(" flags=%#x", flags);
    if (fx && (flags & DDBLT_DDFX)) args += describe(" fx=%#x", fx->dwDDFX);
    return logged("Blt", mCaps, args, [&] { return blt(destRect, source, sourceRect, flags, fx); });
}

const PALETTEENTRY* ZxSurfaceObject::presentPalette() const {
    // Without a palette of its own the surface shows its colours through the system palette.
    return mPalette ? mPalette->entries() : ZsDisplay::systemPalette();
}

HRESULT ZxSurfaceObject::present(const RECT& area, const ZxPresenter::Source& source) {
    if (!mClipper) {
        ZxPresenter::toTopLevels(area, source);
        return DD_OK;
    }
    // A clipper that has no window yet gives no place to draw.
    if (!mClipper->window()) return DDERR_NOCLIPLIST;
    return ZxPresenter::toWindow(mClipper->window(), area, source);
}

HRESULT ZxSurfaceObject::blt(RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                             DDBLTFX* fx) {
    if (unusable()) return DDERR_SURFACELOST;
    // The busy answer comes before the arguments are checked, so a call with bad arguments can get
    // it too.
    if (ZxMachine::takeBusyBlt() || mLocked) return DDERR_SURFACEBUSY;
    bool fill = (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) != 0;
    // Every later use of fx depends on one of these flags, so this one test covers them all.
    if (!fx && (fill || (flags & (DDBLT_DDFX | DDBLT_KEYSRCOVERRIDE)))) return DDERR_INVALIDPARAMS;
    followScreen();
    RECT bounds{0, 0, mWidth, mHeight};
    RECT dest = destRect ? *destRect : bounds;
    if (ZsRegion::isEmpty(dest)) return DDERR_INVALIDRECT;
    // Cut to the surface instead of refusing: bitmaps near an edge show in part.
    RECT area = ZsRegion::intersect(dest, bounds);

    if (fill) {
        // The depth value wins when both fill flags are set. It is a raw pixel in this surface's
        // format, written as it is to memory and converted only for the primary.
        uint32_t value = (flags & DDBLT_DEPTHFILL) ? fx->dwFillDepth : fx->dwFillColor;
        if (ZsRegion::isEmpty(area)) return DD_OK;
        if (mPrimary) return present(area, FillSource(mFormat.toXrgb(value, presentPalette())));
        int bytes = mFormat.bytesPerPixel();
        for (int y = area.top; y < area.bottom; ++y) {
            uint8_t* row = mPixels.data() + static_cast<ptrdiff_t>(y) * mPitch;
            for (int x = area.left; x < area.right; ++x) mFormat.write(row + static_cast<ptrdiff_t>(x) * bytes, value);
        }
        return DD_OK;
    }

    ZxSurfaceObject* src = from(source);
    if (!src) return DDERR_INVALIDPARAMS;
    if (src->unusable()) return DDERR_SURFACELOST;
    if (src->mLocked) return DDERR_SURFACEBUSY;
    // The primary keeps no pixels that could be read back.
    if (src->mPrimary) return DDERR_UNSUPPORTED;
    RECT sourceArea = sourceRect ? *sourceRect : RECT{0, 0, src->mWidth, src->mHeight};
    // The source rectangle is never cut, unlike the destination; one that sticks out is refused.
    if (ZsRegion::isEmpty(sourceArea) || !insideOf(sourceArea, src->mWidth, src->mHeight)) return DDERR_INVALIDRECT;
    // Memory blits copy raw pixels, so the layouts must match. Only the way to the primary
    // converts between formats.
    if (!mPrimary && !mFormat.sameLayout(src->mFormat)) return DDERR_INVALIDPIXELFORMAT;
    const DDCOLORKEY* key = nullptr;
    if (flags & DDBLT_KEYSRCOVERRIDE) {
        // A key passed with the call takes precedence over the one set on the source.
        key = &fx->ddckSrcColorkey;
    } else if (flags & DDBLT_KEYSRC) {
        if (!src->mHasKey) return DDERR_NOCOLORKEY;
        key = &src->mKey;
    }
    DWORD effects = (flags & DDBLT_DDFX) ? fx->dwDDFX : 0;
    // Placed after the source checks, so a blit entirely off the surface still reports bad
    // arguments but otherwise succeeds without drawing.
    if (ZsRegion::isEmpty(area)) return DD_OK;
    // Built from the uncut destination, so cutting at an edge changes which pixels are drawn and
    // not the scale.
    ZxBlitter map(dest, sourceArea, (effects & DDBLTFX_MIRRORLEFTRIGHT) != 0, (effects & DDBLTFX_MIRRORUPDOWN) != 0);

    if (mPrimary)
        return present(area, BlitSource(map, src->mFormat, src->mPixels.data(), src->mPitch, presentPalette(), key));

    // A blit within one surface reads what was there before it.
    std::vector<uint8_t> copy;
    const uint8_t* sourceBits = src->mPixels.data();
    // Copying columns 0 to 2 of the row 1 2 3 4 one step right should give 1 1 2 3; reading and
    // writing the same buffer from left to right would give 1 1 1 1.
    if (src == this) {
        copy = mPixels;
        sourceBits = copy.data();
    }
    int bytes = mFormat.bytesPerPixel();
    for (int y = area.top; y < area.bottom; ++y) {
        const uint8_t* in = sourceBits + static_cast<ptrdiff_t>(map.sourceY(y)) * src->mPitch;
        uint8_t* out = mPixels.data() + static_cast<ptrdiff_t>(y) * mPitch;
        for (int x = area.left; x < area.right; ++x) {
            uint32_t raw = mFormat.read(in + static_cast<ptrdiff_t>(map.sourceX(x)) * bytes);
            if (!keyed(key, raw)) mFormat.write(out + static_cast<ptrdiff_t>(x) * bytes, raw);
        }
    }
    return DD_OK;
}
