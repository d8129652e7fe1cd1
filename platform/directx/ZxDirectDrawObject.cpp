/*
 * Checks the arguments of DirectDraw calls and carries them out through the Win32 display
 * functions, ZxMachine and the link shared with the objects it makes. Interface methods run their
 * work in a lambda handed to logged, along with the arguments to record. SetCooperativeLevel has
 * to succeed before CreateSurface or SetDisplayMode, because both refuse while mLevel is 0. A mode
 * change first notes the old mode with ZxMachine under this object's serial; RestoreDisplayMode or
 * the destructor later takes it back by the same serial.
 */
#include "ZxDirectDrawObject.h"

#include <algorithm>
#include <limits>

#include "ZsWin32.h"
#include "ZxClipperObject.h"
#include "ZxPaletteObject.h"
#include "ZxSurfaceFormat.h"
#include "ZxSurfaceObject.h"

namespace {

// Whether the display offers the mode.
bool listedMode(DWORD width, DWORD height, DWORD bits) {
    // Walks the display's mode list by index until the system reports no further entry. Refresh
    // rate plays no part, so 640x480x16 matches at whatever frequency it is listed.
    DEVMODEA mode{};
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        if (mode.dmPelsWidth == width && mode.dmPelsHeight == height && mode.dmBitsPerPel == bits) return true;
    return false;
}

// Turns a system mode into a surface description, for EnumDisplayModes and GetDisplayMode. A
// colour depth that has no screen format gives false and leaves desc as it was.
bool describeMode(const DEVMODEA& mode, DDSURFACEDESC& desc) {
    ZxSurfaceFormat format;
    if (!ZxSurfaceFormat::forScreen(static_cast<int>(mode.dmBitsPerPel), format)) return false;
    // The caller's size is carried across the reset, since it may be either of the two sizes
    // zxSurfaceDescSizeOk accepts and the caller should find its own value again.
    DWORD size = desc.dwSize;
    desc = DDSURFACEDESC{};
    desc.dwSize = size;
    desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc.dwWidth = mode.dmPelsWidth;
    desc.dwHeight = mode.dmPelsHeight;
    desc.lPitch = static_cast<LONG>(format.pitchFor(mode.dmPelsWidth));
    desc.dwRefreshRate = mode.dmDisplayFrequency;
    desc.ddpfPixelFormat = format.pixelFormat();
    return true;
}

// Limits a 64-bit byte count to what a DWORD holds. Without the limit exactly 4 GB, 0x100000000,
// would be cut to 0; here it becomes 0xFFFFFFFF.
DWORD clampToWord(uint64_t v) { return static_cast<DWORD>(std::min<uint64_t>(v, std::numeric_limits<DWORD>::max())); }

}  // namespace

ZxDirectDrawObject::ZxDirectDrawObject() : ZxObjectBase("DirectDraw"), mLink(std::make_shared<ZxDirectDrawLink>()) {}

// The link is marked dead first, so objects that still hold it see themselves orphaned while the
// mode is put back. The exclusive claim is given up last.
ZxDirectDrawObject::~ZxDirectDrawObject() {
    mLink->alive = false;
    restoreMode();
    ZxMachine::releaseExclusive(serial());
}

HRESULT ZxDirectDrawObject::QueryInterface(REFIID iid, LPVOID* out) {
    return logged("QueryInterface", 0, describe("%08X", iid.Data1), [&] {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IDirectDraw2 derives from IDirectDraw, so one object serves the three identifiers. The
        // casts matter because out is untyped: they store the address of the interface part and
        // not that of the whole object.
        if (iid == IID_IUnknown || iid == IID_IDirectDraw)
            *out = static_cast<IDirectDraw*>(this);
        else if (iid == IID_IDirectDraw2)
            *out = static_cast<IDirectDraw2*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return DD_OK;
    });
}

HRESULT ZxDirectDrawObject::CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) {
    return logged("CreateClipper", 0, describe("%#x", flags), [&] {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        // The result pointer is already null here, so a caller that ignores the refusal finds no
        // stale pointer.
        if (outer) return CLASS_E_NOAGGREGATION;
        *out = new ZxClipperObject(mLink);
        return DD_OK;
    });
}

HRESULT ZxDirectDrawObject::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                                          IUnknown* outer) {
    return logged("CreatePalette", 0, describe("%#x", flags), [&] {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Exactly the 8-bit index size is accepted: 0x44 (8BIT with ALLOW256) passes, 0x5 (8BIT
        // with 4BIT) does not. Other bits go on to the palette object.
        if (!(flags & DDPCAPS_8BIT) || (flags & (DDPCAPS_1BIT | DDPCAPS_2BIT | DDPCAPS_4BIT)) || !entries)
            return DDERR_INVALIDPARAMS;
        *out = new ZxPaletteObject(mLink, flags, entries);
        return DD_OK;
    });
}

HRESULT ZxDirectDrawObject::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown* outer) {
    // These values are worked out for the log before the arguments are checked, hence the test for
    // a null desc. Caps count only when DDSD_CAPS says the member is filled in.
    DWORD caps = desc && (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
    std::string args = describe("caps=%#x", caps);
    if (desc && (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)))
        args += describe(" %ux%u", desc->dwWidth, desc->dwHeight);
    return logged("CreateSurface", caps, args, [&] {
        if (!out || !desc || !zxSurfaceDescSizeOk(desc->dwSize)) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // mLevel is 0 until a SetCooperativeLevel call succeeds.
        if (mLevel == 0) return DDERR_NOCOOPERATIVELEVELSET;
        ZxSurfaceObject* surface = nullptr;
        HRESULT result = ZxSurfaceObject::create(mLink, *desc, surface);
        // The pointer is passed on only after success; otherwise the caller keeps the null stored
        // above.
        if (result == DD_OK) *out = surface;
        return result;
    });
}

HRESULT ZxDirectDrawObject::EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, LPVOID context,
                                             LPDDENUMMODESCALLBACK callback) {
    return logged("EnumDisplayModes", 0, describe("%#x", flags), [&] {
        if (!callback || (filter && !zxSurfaceDescSizeOk(filter->dwSize))) return DDERR_INVALIDPARAMS;
        DEVMODEA mode{};
        for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
            // A filter restricts only the members its flags name. Of the pixel format just the bit
            // count is compared, so colour masks in the filter have no effect.
            if (filter) {
                if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != mode.dmPelsWidth) continue;
                if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != mode.dmPelsHeight) continue;
                if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
                    filter->ddpfPixelFormat.dwRGBBitCount != mode.dmBitsPerPel)
                    continue;
            }
            // Built anew for every mode, so whatever the callback writes into it cannot reach the
            // next one.
            DDSURFACEDESC desc{};
            desc.dwSize = sizeof desc;
            if (!describeMode(mode, desc)) continue;
            // Stopping early is not an error: the method still returns DD_OK.
            if (callback(&desc, context) == DDENUMRET_CANCEL) break;
        }
        return DD_OK;
    });
}

// Describes either the hardware or the emulation. Members not assigned here stay 0 from the reset,
// among them the video memory sizes of the emulation.
void ZxDirectDrawObject::fillCaps(DDCAPS& caps, bool hardware) const {
    caps = DDCAPS{};
    caps.dwSize = sizeof caps;
    caps.dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY | DDCAPS_PALETTE;
    caps.dwCKeyCaps = ZxMachine::colorKeyCaps(hardware);
    caps.dwFXCaps = DDFXCAPS_BLTMIRRORLEFTRIGHT | DDFXCAPS_BLTMIRRORUPDOWN | DDFXCAPS_BLTSHRINKX |
                    DDFXCAPS_BLTSHRINKY | DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY;
    caps.dwPalCaps = DDPCAPS_8BIT;
    caps.dwZBufferBitDepths = DDBD_16 | DDBD_24 | DDBD_32;
    if (hardware) {
        caps.dwVidMemTotal = clampToWord(ZxMachine::videoMemoryTotal());
        caps.dwVidMemFree = clampToWord(ZxMachine::videoMemoryFree());
    }
    caps.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE |
                          DDSCAPS_ZBUFFER | DDSCAPS_PALETTE |
                          (hardware ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM : DDSCAPS_SYSTEMMEMORY);
}

HRESULT ZxDirectDrawObject::GetCaps(DDCAPS* hardware, DDCAPS* emulation) {
    return logged("GetCaps", 0, "", [&] {
        if (!hardware && !emulation) return DDERR_INVALIDPARAMS;
        // Both structures are checked before either is written, so a bad size in one leaves the
        // other unchanged too.
        if ((hardware && hardware->dwSize != sizeof(DDCAPS)) || (emulation && emulation->dwSize != sizeof(DDCAPS)))
            return DDERR_INVALIDPARAMS;
        if (hardware) fillCaps(*hardware, true);
        if (emulation) fillCaps(*emulation, false);
        return DD_OK;
    });
}

HRESULT ZxDirectDrawObject::GetDisplayMode(DDSURFACEDESC* desc) {
    return logged("GetDisplayMode", 0, "", [&] {
        if (!desc || !zxSurfaceDescSizeOk(desc->dwSize)) return DDERR_INVALIDPARAMS;
        DEVMODEA mode{};
        if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) || !describeMode(mode, *desc))
            return DDERR_GENERIC;
        return DD_OK;
    });
}

HRESULT ZxDirectDrawObject::SetCooperativeLevel(HWND window, DWORD flags) {
    return logged("SetCooperativeLevel", 0, describe("%p %#x", static_cast<void*>(window), flags),
                  [&] { return setCooperativeLevel(window, flags); });
}

// Checks come before the claim and the claim before the stored level, so a refused call keeps the
// earlier level and window. Exclusive mode needs FULLSCREEN and a top-level window; normal mode
// forbids FULLSCREEN and may have no window.
HRESULT ZxDirectDrawObject::setCooperativeLevel(HWND window, DWORD flags) {
    bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    bool normal = (flags & DDSCL_NORMAL) != 0;
    // Equal means that both bits or neither were given; exactly one must be set. This also keeps
    // mLevel from being stored as 0.
    if (exclusive == normal) return DDERR_INVALIDPARAMS;
    if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
    if (exclusive) {
        if (!(flags & DDSCL_FULLSCREEN) || !window) return DDERR_INVALIDPARAMS;
        if (static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & WS_CHILD) return DDERR_INVALIDPARAMS;
        if (!ZxMachine::claimExclusive(serial())) return DDERR_EXCLUSIVEMODEALREADYSET;
    } else {
        if (flags & DDSCL_FULLSCREEN) return DDERR_INVALIDPARAMS;
        ZxMachine::releaseExclusive(serial());
    }
    mLevel = flags;
    mWindow = window;
    return DD_OK;
}

HRESULT ZxDirectDrawObject::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) {
    return logged("SetDisplayMode", 0, describe("%ux%ux%u", width, height, bitsPerPixel),
                  [&] { return setDisplayMode(width, height, bitsPerPixel); });
}

HRESULT ZxDirectDrawObject::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD, DWORD) {
    return SetDisplayMode(width, height, bitsPerPixel);
}

HRESULT ZxDirectDrawObject::setDisplayMode(DWORD width, DWORD height, DWORD bits) {
    if (mLevel == 0) return DDERR_NOCOOPERATIVELEVELSET;
    if (!listedMode(width, height, bits)) return DDERR_INVALIDMODE;
    DEVMODEA now{};
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &now);
    // Asking for the mode already in force succeeds without losing surfaces or noting a change to
    // undo.
    if (now.dmPelsWidth == width && now.dmPelsHeight == height && now.dmBitsPerPel == bits) return DD_OK;
    ZxMachine::noteModeChange(serial(), static_cast<int>(now.dmPelsWidth), static_cast<int>(now.dmPelsHeight),
                              static_cast<int>(now.dmBitsPerPel));
    // As a real mode change does, before anyone hears of the new mode.
    ZxMachine::loseSurfaces(false);
    DEVMODEA wanted{};
    wanted.dmSize = sizeof wanted;
    wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    wanted.dmPelsWidth = width;
    wanted.dmPelsHeight = height;
    wanted.dmBitsPerPel = bits;
    return ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? DD_OK : DDERR_INVALIDMODE;
}

HRESULT ZxDirectDrawObject::RestoreDisplayMode() {
    return logged("RestoreDisplayMode", 0, "", [&] {
        restoreMode();
        return DD_OK;
    });
}

// Undoes setDisplayMode. When ZxMachine holds no mode for this serial it touches nothing, and
// RestoreDisplayMode still reports DD_OK.
bool ZxDirectDrawObject::restoreMode() {
    int width, height, bits;
    if (!ZxMachine::takeSavedMode(serial(), width, height, bits)) return false;
    ZxMachine::loseSurfaces(false);
    DEVMODEA old{};
    old.dmSize = sizeof old;
    old.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    old.dmPelsWidth = static_cast<DWORD>(width);
    old.dmPelsHeight = static_cast<DWORD>(height);
    old.dmBitsPerPel = static_cast<DWORD>(bits);
    // A starting mode outside the list is the display's own, which a null mode restores.
    if (ChangeDisplaySettingsA(&old, 0) != DISP_CHANGE_SUCCESSFUL) ChangeDisplaySettingsA(nullptr, 0);
    return true;
}

HRESULT ZxDirectDrawObject::WaitForVerticalBlank(DWORD flags, HANDLE) {
    return logged("WaitForVerticalBlank", 0, describe("%#x", flags), [&] {
        // Whole values are compared, not bits: 1 and 4 pass, while 5, which combines them, and the
        // event form 2 are unsupported.
        if (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKEND) return DDERR_UNSUPPORTED;
        return DD_OK;
    });
}

HRESULT ZxDirectDrawObject::GetAvailableVidMem(DDSCAPS* caps, DWORD* total, DWORD* free) {
    return logged("GetAvailableVidMem", caps ? caps->dwCaps : 0, "", [&] {
        if (!caps || (!total && !free)) return DDERR_INVALIDPARAMS;
        // System memory is not video memory, so a query for it answers 0. Either result pointer
        // may be null, but not both.
        bool system = (caps->dwCaps & DDSCAPS_SYSTEMMEMORY) != 0;
        if (total) *total = system ? 0 : clampToWord(ZxMachine::videoMemoryTotal());
        if (free) *free = system ? 0 : clampToWord(ZxMachine::videoMemoryFree());
        return DD_OK;
    });
}
