/*
 * Draws a window's picture through DirectDraw and Direct3D: it creates the objects, picks a
 * hardware or software device, and copies the finished back buffer to the screen. init builds
 * interfaces, primary surface and render surfaces in that order, and teardown runs the other way;
 * readiness_ records which stages stand. A frame runs from beginScene, which refreshes the blit
 * rectangles, through clear and the draw calls to endScene and present. resize replaces just the
 * render surfaces and may switch device, after which textures and states are set up again. Frame
 * calls and state setters do nothing while no device is ready.
 */
#include "KelD3DRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "KelD3DTrace.h"
#include "KelDeviceFilter.h"
#include "KelErrorCallback.h"
#include "ZsWin32.h"

namespace {

// What a user can check when the drawing layer cannot be used.
constexpr const char* kNoDrawingLayer =
    "Renderer 'D3D' cannot start: its drawing layer libDDRAW.so is missing or too old (check the library folder "
    "and HALVORN_LIBRARY_PATH)";
constexpr const char* kModule = "KelD3DRenderer";
// A display that keeps reporting busy or lost surfaces is given up on after this many tries.
constexpr int kPresentAttempts = 8;

// Both system and video memory shortage count. resize retries at another size or on another device
// for these codes alone.
bool isOutOfMemory(HRESULT hr) { return hr == E_OUTOFMEMORY || hr == DDERR_OUTOFVIDEOMEMORY; }

// Inverted rectangles count as empty too, not just those of zero size.
bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// All zero when the rectangles do not overlap.
RECT intersection(const RECT& a, const RECT& b) {
    // {0,0,100,100} with {50,50,200,80} gives {50,50,100,80}. Rectangles that merely touch give no
    // area and so come out all zero.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (isEmpty(r)) r = RECT{0, 0, 0, 0};
    return r;
}

DDSURFACEDESC describe() {
    DDSURFACEDESC d{};
    // DirectDraw checks dwSize and rejects a description that leaves it unset.
    d.dwSize = sizeof d;
    return d;
}

template <class T>
void releaseInto(T*& object) {
    // Nulling the pointer lets the release methods run again, or after a partial set-up, without a
    // second Release.
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

KelD3DRenderer::KelD3DRenderer(KelView* owner) : owner_(owner), startTime_(timeGetTime() / 1000.0) {}

KelD3DRenderer::~KelD3DRenderer() { releaseDevice(); }

double KelD3DRenderer::now() const { return timeGetTime() / 1000.0 - startTime_; }

void KelD3DRenderer::report(int code, const char* text) {
    if (errorCallback_) errorCallback_->report(code, 3, owner_, text);
}

// ---- set-up --------------------------------------------------------------------------------

int KelD3DRenderer::init(HWND window, int /*flag*/, bool allowHardware) {
    // A second init without releaseDevice would leak the first set of objects.
    if (readiness_ & (kInterfacesMade | kPrimaryMade | kDeviceMade)) releaseDevice();
    // Stored before setUp, which reads both: the window for the cooperative level and clipper, the
    // permission for the choice of device.
    allowHardware_ = allowHardware;
    window_ = window;
    if (!setUp()) return kInitFailed;
    applyInitialStates();
    // Forces the first beginScene to compute the blit rectangles even if the window sits at the
    // origin remembered in lastOrigin_.
    readiness_ |= kLayoutStale;
    return kInitOk;
}

// Runs the stages in order of dependence. Each failure releases what the earlier stages made,
// newest first, and reports its own code, so a false answer leaves no objects behind.
bool KelD3DRenderer::setUp() {
    // Only a presence test: the layer links DirectDraw itself.
    HMODULE library = LoadLibraryA("DDRAW.DLL");
    if (!library) {
        OutputDebugStringA("Couldn't LoadLibrary DDraw\r\n");
        report(kNoDirectX5, kNoDrawingLayer);
        return false;
    }
    // The entry's address is just compared with null, never called, so the library can be freed
    // right after.
    bool hasEntry = GetProcAddress(library, "DirectDrawCreate") != nullptr;
    FreeLibrary(library);
    if (!hasEntry) {
        OutputDebugStringA("Couldn't DirectDrawCreate\r\n");
        report(kNoDirectX5, kNoDrawingLayer);
        return false;
    }

    if (FAILED(createInterfaces())) {
        report(kNoInterfaces, "Renderer 'D3D' could not set up its drawing interfaces");
        return false;
    }
    if (FAILED(createPrimarySurface())) {
        releasePrimary();
        releaseInterfaces();
        report(kNoPrimarySurface, "Renderer 'D3D' could not make the window's picture surface");
        return false;
    }

    // The interface is asked for to prove that the layer offers it, and is released at once;
    // drawing goes on with the plain surface.
    IDirectDrawSurface3* surface3 = nullptr;
    HRESULT hr = primary_->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<LPVOID*>(&surface3));
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        releasePrimary();
        releaseInterfaces();
        report(kNoDirectX5, kNoDrawingLayer);
        return false;
    }
    surface3->Release();

    hr = createRenderSurfaces(true);
    // The hardware device may be found and still fail, for instance for lack of video memory. The
    // second try does not enumerate again, because that would select the hardware record once
    // more.
    if (FAILED(hr) && current_ == &hardwareRecord_) {
        makeCurrent(&softwareRecord_);
        hr = createRenderSurfaces(false);
    }
    if (FAILED(hr)) {
        releaseRenderSurfaces();
        releasePrimary();
        releaseInterfaces();
        report(kNoRenderSurfaces, "Renderer 'D3D' could not make its drawing surfaces");
        return false;
    }

    if (FAILED(enumerateTextureFormats())) {
        releaseRenderSurfaces();
        releasePrimary();
        releaseInterfaces();
        report(kNoTextureFormats, "Renderer 'D3D' found no texture formats");
        return false;
    }
    return true;
}

// Each step needs the one before: DirectDraw gives DirectDraw2, and that gives Direct3D2. The
// first failure skips the rest, and the stage bit is raised only when the whole chain holds.
HRESULT KelD3DRenderer::createInterfaces() {
    HRESULT hr = DirectDrawCreate(nullptr, &directDraw_, nullptr);
    if (SUCCEEDED(hr)) hr = directDraw_->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID*>(&directDraw2_));
    if (SUCCEEDED(hr)) hr = directDraw2_->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&direct3D_));
    // DirectDraw refuses to create surfaces before a cooperative level is set. DDSCL_NORMAL keeps
    // the program an ordinary window beside others.
    if (SUCCEEDED(hr)) hr = directDraw2_->SetCooperativeLevel(window_, DDSCL_NORMAL);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        releaseInterfaces();
        return hr;
    }
    readiness_ |= kInterfacesMade;
    return DD_OK;
}

HRESULT KelD3DRenderer::createPrimarySurface() {
    DDSURFACEDESC d = describe();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    HRESULT hr = directDraw2_->CreateSurface(&d, &primary_, nullptr);
    if (FAILED(hr)) {
        // Second try without insisting on video memory, for displays that cannot place the primary
        // surface there.
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        hr = directDraw2_->CreateSurface(&d, &primary_, nullptr);
    }
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        primary_ = nullptr;
        return hr;
    }

    // The primary surface is the whole screen. The clipper follows the window's visible region, so
    // present does not paint over windows lying on top.
    IDirectDrawClipper* clipper = nullptr;
    hr = DirectDrawCreateClipper(0, &clipper, nullptr);
    if (SUCCEEDED(hr)) hr = clipper->SetHWnd(0, window_);
    if (SUCCEEDED(hr)) hr = primary_->SetClipper(clipper);
    // The primary surface keeps the clipper.
    if (clipper) clipper->Release();
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        // The surface stays in primary_ here; setUp releases it through releasePrimary, as it does
        // after a palette failure.
        return hr;
    }

    hr = createPalette();
    if (FAILED(hr)) return hr;
    readiness_ |= kPrimaryMade;
    return DD_OK;
}

HRESULT KelD3DRenderer::createPalette() {
    DDSURFACEDESC d = describe();
    HRESULT hr = primary_->GetSurfaceDesc(&d);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    const DWORD flags = d.ddpfPixelFormat.dwFlags;
    // Displays of fewer than 8 bits are refused. Those of 8 bits go on to get a palette, and
    // deeper ones return early without one.
    if (flags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4)) {
        warnD3D("1, 2, or 4 bit machine.");
        return E_FAIL;
    }
    primaryBitsPerPixel_ = static_cast<uint16_t>(d.ddpfPixelFormat.dwRGBBitCount);
    palettized_ = (flags & DDPF_PALETTEINDEXED8) != 0;
    if (!palettized_) return DD_OK;

    if (palette_) {
        // Taken off the surface before its last reference goes, so the surface does not keep the
        // old palette.
        primary_->SetPalette(nullptr);
        releaseInto(palette_);
    }
    HDC screen = GetDC(nullptr);
    // Starting from the colours now on the screen keeps the other windows' colours from shifting.
    GetSystemPaletteEntries(screen, 0, 256, paletteEntries_);
    ReleaseDC(nullptr, screen);
    // Direct3D must leave the system colours alone.
    for (PALETTEENTRY& entry : paletteEntries_) entry.peFlags = 0x40;
    hr = directDraw2_->CreatePalette(DDPCAPS_8BIT, paletteEntries_, &palette_, nullptr);
    if (SUCCEEDED(hr)) hr = primary_->SetPalette(palette_);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    return hr;
}

HRESULT KelD3DRenderer::deviceFound(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                                    D3DDEVICEDESC* software, LPVOID context) {
    // EnumDevices calls a plain function, so the renderer arrives through context. Every path
    // answers D3DENUMRET_OK, which keeps the enumeration going to the last device.
    auto* self = static_cast<KelD3DRenderer*>(context);
    if (!guid || !hardware || !software) return D3DENUMRET_OK;
    const bool isHardware = KelDeviceFilter::isHardware(*hardware);
    const D3DDEVICEDESC& desc = KelDeviceFilter::description(*hardware, *software);
    // The mask comes from the display's depth and must be set before the enumeration starts, as
    // enumerateDevices does.
    if (!KelDeviceFilter::passes(desc, self->renderDepthMask_)) return D3DENUMRET_OK;
    if (isHardware) {
        self->anyDeviceFound_ = self->hardwareFound_ = true;
        self->hardwareRecord_.take(*guid, description, desc, true);
    } else if (!KelDeviceFilter::isMmxDevice(name)) {
        self->anyDeviceFound_ = true;
        self->softwareRecord_.take(*guid, description, desc, false);
    }
    return D3DENUMRET_OK;
}

HRESULT KelD3DRenderer::enumerateDevices() {
    DDSURFACEDESC d = describe();
    HRESULT hr = primary_->GetSurfaceDesc(&d);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    renderDepthMask_ = KelDeviceFilter::depthFlag(d.ddpfPixelFormat.dwRGBBitCount);
    // Cleared on each run, so a hardware device found earlier but gone now is not chosen again.
    anyDeviceFound_ = hardwareFound_ = false;
    hr = direct3D_->EnumDevices(&KelD3DRenderer::deviceFound, this);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    // An enumeration can succeed and still accept no device, which counts as failure here.
    if (!anyDeviceFound_) return E_FAIL;
    hr = readDeviceCaps(softwareRecord_);
    if (SUCCEEDED(hr) && hardwareFound_) hr = readDeviceCaps(hardwareRecord_);
    return hr;
}

HRESULT KelD3DRenderer::readDeviceCaps(KelD3DDeviceRecord& record) {
    record.clearCaps();
    DDCAPS hardware{}, emulation{};
    hardware.dwSize = emulation.dwSize = sizeof(DDCAPS);
    HRESULT hr = directDraw2_->GetCaps(&hardware, &emulation);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    // DirectDraw reports colour keying separately for hardware and emulation; the record's kind
    // decides which answer applies.
    DWORD keyCaps = record.isHardware ? hardware.dwCKeyCaps : emulation.dwCKeyCaps;
    // The cast assigns just the KelDeviceCaps part, so the identity that deviceFound stored in the
    // record survives.
    static_cast<KelDeviceCaps&>(record) = KelDeviceCaps::read(record.deviceDescription, keyCaps);
    return DD_OK;
}

void KelD3DRenderer::makeCurrent(KelD3DDeviceRecord* record) {
    current_ = record;
    // device_ may still be null or belong to the previous record here. createRenderSurfaces
    // attaches again once the new device stands.
    states_.attach(device_, current_);
}

// A rectangle without width or height is replaced by the client area. Swapped edges are then put
// in order: left 400 and right 100 become 100 and 400. The size is last held within the system's
// window limits, so the buffers can be larger than a very small request.
void KelD3DRenderer::computeRenderRect() {
    if (renderRect_.right == renderRect_.left || renderRect_.bottom == renderRect_.top)
        GetClientRect(window_, &renderRect_);
    RECT r = renderRect_;
    r.left = std::min(renderRect_.left, renderRect_.right);
    r.right = std::max(renderRect_.left, renderRect_.right);
    r.top = std::min(renderRect_.top, renderRect_.bottom);
    r.bottom = std::max(renderRect_.top, renderRect_.bottom);
    LONG width = std::clamp<LONG>(r.right - r.left, GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CXMAXTRACK));
    LONG height = std::clamp<LONG>(r.bottom - r.top, GetSystemMetrics(SM_CYMIN), GetSystemMetrics(SM_CYMAXTRACK));
    r.right = r.left + width;
    r.bottom = r.top + height;
    renderRect_ = r;
}

// With reenumerate the devices are searched and one is chosen; without it the current record is
// used, which is how resize and the software fallback keep their choice. Any failure leaves no
// render surfaces behind.
HRESULT KelD3DRenderer::createRenderSurfaces(bool reenumerate) {
    if (reenumerate) {
        HRESULT hr = enumerateDevices();
        if (FAILED(hr)) return hr;
        makeCurrent(hardwareFound_ && allowHardware_ ? &hardwareRecord_ : &softwareRecord_);
    }
    if (!current_) return E_FAIL;
    computeRenderRect();

    DDSURFACEDESC primary = describe();
    HRESULT hr = primary_->GetSurfaceDesc(&primary);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }

    const DWORD width = static_cast<DWORD>(renderRect_.right - renderRect_.left);
    const DWORD height = static_cast<DWORD>(renderRect_.bottom - renderRect_.top);
    DDSURFACEDESC back = describe();
    back.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    back.dwWidth = width;
    back.dwHeight = height;
    // The record says which memory the surfaces go to, since a hardware device cannot render into
    // system memory.
    back.ddsCaps.dwCaps = current_->surfaceMemory | DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN;
    hr = directDraw2_->CreateSurface(&back, &backBuffer_, nullptr);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        backBuffer_ = nullptr;
        return hr;
    }
    // A palettized target needs its palette before a device can be created on it.
    if (palettized_ && palette_) backBuffer_->SetPalette(palette_);

    DDSURFACEDESC z = describe();
    z.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_ZBUFFERBITDEPTH;
    // The depth buffer must match the back buffer in size and be attached before CreateDevice,
    // which takes the depth buffer it finds there.
    z.dwWidth = width;
    z.dwHeight = height;
    z.dwZBufferBitDepth = KelDeviceFilter::smallestDepth(current_->deviceDescription.dwDeviceZBufferBitDepth);
    z.ddsCaps.dwCaps = current_->surfaceMemory | DDSCAPS_ZBUFFER;
    hr = directDraw2_->CreateSurface(&z, &zBuffer_, nullptr);
    // With the pointer null, the cleanup below does not try to detach a surface that was not made.
    if (FAILED(hr)) zBuffer_ = nullptr;
    if (SUCCEEDED(hr)) hr = backBuffer_->AddAttachedSurface(zBuffer_);
    if (SUCCEEDED(hr)) hr = direct3D_->CreateDevice(current_->guid, backBuffer_, &device_);
    if (SUCCEEDED(hr)) hr = direct3D_->CreateViewport(&viewport_, nullptr);
    if (SUCCEEDED(hr)) hr = device_->AddViewport(viewport_);
    if (SUCCEEDED(hr)) {
        D3DVIEWPORT2 v{};
        v.dwSize = sizeof v;
        v.dwWidth = width;
        v.dwHeight = height;
        // Visible x and y run from -1 to 1 with y upwards: on a 640 by 480 buffer, (-1, 1) is the
        // top left corner and (0, 0) lands at 320, 240. Depth also runs from -1 to 1, so
        // projection matrices must produce that range.
        v.dvClipX = -1.0f;
        v.dvClipY = 1.0f;
        v.dvClipWidth = 2.0f;
        v.dvClipHeight = 2.0f;
        v.dvMinZ = -1.0f;
        v.dvMaxZ = 1.0f;
        hr = viewport_->SetViewport2(&v);
    }
    // Accepted only for a viewport already added to the device, hence the order.
    if (SUCCEEDED(hr)) hr = device_->SetCurrentViewport(viewport_);
    if (SUCCEEDED(hr)) hr = direct3D_->CreateMaterial(&backgroundMaterial_, nullptr);
    if (SUCCEEDED(hr)) {
        // All colours zero make the background black until setBackgroundColor replaces it.
        D3DMATERIAL m{};
        m.dwSize = sizeof m;
        m.dwRampSize = 1;
        hr = backgroundMaterial_->SetMaterial(&m);
    }
    if (SUCCEEDED(hr)) hr = backgroundMaterial_->GetHandle(device_, &backgroundHandle_);
    if (SUCCEEDED(hr)) hr = viewport_->SetBackground(backgroundHandle_);
    // Once a step fails the later ones are skipped, so every failure since the depth buffer
    // arrives here with its own code.
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        releaseRenderSurfaces();
        return hr;
    }
    readiness_ |= kDeviceMade;
    // A new device knows none of the states sent to the old one. The callers follow with
    // applyInitialStates, which is not done here.
    states_.attach(device_, current_);
    return DD_OK;
}

// ---- teardown ------------------------------------------------------------------------------

void KelD3DRenderer::releaseRenderSurfaces() {
    // Goes from dependents to what they depend on: the material and viewport before the device,
    // the device before the surfaces it draws to. Each step checks its pointers, so a half-built
    // set is released the same way.
    releaseInto(backgroundMaterial_);
    backgroundHandle_ = 0;
    if (viewport_ && device_) device_->DeleteViewport(viewport_);
    releaseInto(viewport_);
    releaseInto(device_);
    if (zBuffer_ && backBuffer_) backBuffer_->DeleteAttachedSurface(0, zBuffer_);
    releaseInto(zBuffer_);
    releaseInto(backBuffer_);
    readiness_ &= ~kDeviceMade;
    // A scene open at this moment ends with the device; an endScene that still follows gets a
    // warning instead of reaching Direct3D.
    inScene_ = false;
    // Drops the state layer's device pointer, which would otherwise refer to a released object.
    states_.attach(nullptr, current_);
}

void KelD3DRenderer::releasePrimary() {
    // Neither the layer nor the surface keeps the palette after teardown.
    if (primary_ && palette_) primary_->SetPalette(nullptr);
    releaseInto(palette_);
    releaseInto(primary_);
    readiness_ &= ~kPrimaryMade;
}

void KelD3DRenderer::releaseInterfaces() {
    // The later interfaces were obtained from the earlier ones, so they go first.
    releaseInto(direct3D_);
    releaseInto(directDraw2_);
    releaseInto(directDraw_);
    readiness_ &= ~kInterfacesMade;
}

void KelD3DRenderer::releaseDevice() {
    // Textures and bitmaps register again with the next set of objects.
    resetTextures();
    // Both resets run while the device and surfaces still exist.
    resetBitmaps();
    releaseRenderSurfaces();
    releasePrimary();
    releaseInterfaces();
}

// ---- resize --------------------------------------------------------------------------------

HRESULT KelD3DRenderer::rebuild() { return createRenderSurfaces(false); }

bool KelD3DRenderer::resize(int width, int height) {
    const RECT old = renderRect_;
    readiness_ |= kLayoutStale;
    // Stored before the early return below, so a later set-up starts from the requested size.
    renderRect_ = RECT{0, 0, width, height};
    // A failed earlier resize leaves the device unmade: only the interfaces and the primary
    // surface are needed to try again.
    if ((readiness_ & (kInterfacesMade | kPrimaryMade)) != (kInterfacesMade | kPrimaryMade) || !current_)
        return false;

    // Kept to tell at the end whether the steps below changed device.
    KelD3DDeviceRecord* const start = current_;
    // Copies made for the old device are of no use to the next one, and go while it still exists.
    dropDeviceCopies();
    releaseRenderSurfaces();

    // Falls back to the software device, then to the old size on it.
    auto fallBack = [&]() {
        releaseRenderSurfaces();
        makeCurrent(&softwareRecord_);
        HRESULT hr = rebuild();
        if (SUCCEEDED(hr)) return true;
        // Another size can help only with a memory shortage; after any other error the old size is
        // not tried.
        if (!isOutOfMemory(hr)) return false;
        traceD3DFailure(hr, kModule, __LINE__);
        releaseRenderSurfaces();
        renderRect_ = old;
        // True here means a working device, though at the old size, so callers must not take true
        // as proof of the new size.
        return SUCCEEDED(rebuild());
    };
    // Keeps the current device at the old size; answers false either way.
    auto keepOldSize = [&]() {
        releaseRenderSurfaces();
        renderRect_ = old;
        // The outcome is not passed on; if this fails as well, isReady stays false and the next
        // resize tries again.
        rebuild();
        return false;
    };

    bool result = false;
    HRESULT hr;
    // Without usable hardware there is no device to switch to, so the choice is between the new
    // size and the old one.
    if (!hardwareFound_ || !allowHardware_) {
        hr = rebuild();
        if (SUCCEEDED(hr))
            result = true;
        else if (isOutOfMemory(hr))
            traceD3DFailure(hr, kModule, __LINE__), result = keepOldSize();
    } else {
        // Computed in 64 bits, so large sizes cannot overflow, and made absolute because a stored
        // rectangle may have swapped edges.
        const long long oldArea = std::llabs(static_cast<long long>(old.right - old.left) * (old.bottom - old.top));
        const long long newArea = static_cast<long long>(width) * height;
        // On the software device a larger picture stays there, as hardware memory is even less
        // likely to suffice. Going from 640x480 (307200) to 800x600 (480000) keeps software;
        // shrinking to 512x384 (196608) tries the hardware again.
        if (current_ == &softwareRecord_ && newArea > oldArea) {
            hr = rebuild();
            if (SUCCEEDED(hr))
                result = true;
            else if (isOutOfMemory(hr))
                traceD3DFailure(hr, kModule, __LINE__), result = keepOldSize();
        } else {
            if (current_ == &softwareRecord_) makeCurrent(&hardwareRecord_);
            hr = rebuild();
            if (SUCCEEDED(hr))
                result = true;
            else if (isOutOfMemory(hr))
                traceD3DFailure(hr, kModule, __LINE__), result = fallBack();
        }
    }

    // Textures were made for the other device and its formats, so they start over. The formats are
    // enumerated once per record, guarded by formatsKnown.
    if (current_ != start) {
        resetTextures();
        if (isReady() && !current_->formatsKnown) enumerateTextureFormats();
    }
    // The rebuilt device starts with Direct3D's own defaults, even if the record is unchanged.
    if (isReady()) applyInitialStates();
    return result;
}

// ---- what the view asks --------------------------------------------------------------------

void KelD3DRenderer::getInfoStrings(const char** description, const char** name, const char** detail) const {
    // The pointers lead into strings this object owns, so callers must copy what they want to
    // keep; the description changes with the device.
    if (description) *description = current_ ? current_->description.c_str() : "";
    if (name) *name = rendererName_.c_str();
    if (detail) *detail = rendererDetail_.c_str();
}

bool KelD3DRenderer::getCapability(int id) const {
    const KelDeviceCaps none;
    // Answers describe the hardware device even while the software one draws. Without hardware a
    // default record stands in for it.
    const KelDeviceCaps& hardware = hardwareFound_ ? hardwareRecord_ : none;
    switch (id) {
        case 1: return hardware.fogMode != 0;
        case 2: return hardware.alphaBlend;
        case 3:
        case 4:
        case 5: return true;
        case 6: return !hardware.squareTextures;
        default: return false;
    }
}

void KelD3DRenderer::getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) const {
    // These stand when there is no device, or when it reports 0 for a limit.
    int limits[4] = {2, 2, 512, 512};
    if (current_) {
        const D3DDEVICEDESC& d = current_->deviceDescription;
        const DWORD reported[4] = {d.dwMinTextureWidth, d.dwMinTextureHeight, d.dwMaxTextureWidth, d.dwMaxTextureHeight};
        // The cap at 2^30 keeps a huge reported value from turning negative as an int.
        for (int i = 0; i < 4; ++i)
            if (reported[i] != 0) limits[i] = static_cast<int>(std::min<DWORD>(reported[i], 1u << 30));
    }
    // Raises the two minimums alone: a device reporting 1 for them and 0 for the maximums gives 2,
    // 2, 512, 512.
    for (int i = 0; i < 2; ++i)
        if (limits[i] == 1) limits[i] = 2;
    if (minWidth) *minWidth = limits[0];
    if (minHeight) *minHeight = limits[1];
    if (maxWidth) *maxWidth = limits[2];
    if (maxHeight) *maxHeight = limits[3];
}

// ---- frames --------------------------------------------------------------------------------

HRESULT KelD3DRenderer::updateLayout() {
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    // The work is needed just when the window moved or init or resize marked the layout stale, so
    // most frames stop here.
    if (origin.x == lastOrigin_.x && origin.y == lastOrigin_.y && !(readiness_ & kLayoutStale)) return DD_OK;
    lastOrigin_ = origin;
    if (!isReady()) return E_FAIL;

    RECT client{};
    GetClientRect(window_, &client);
    DDSURFACEDESC back = describe();
    HRESULT hr = backBuffer_->GetSurfaceDesc(&back);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    // The buffer's real size counts, since the surface may have been made with other dimensions
    // than the client area has now.
    renderRect_.right = renderRect_.left + static_cast<LONG>(back.dwWidth);
    renderRect_.bottom = renderRect_.top + static_cast<LONG>(back.dwHeight);
    const RECT visible = intersection(client, renderRect_);

    DDSURFACEDESC screen = describe();
    hr = primary_->GetSurfaceDesc(&screen);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    screenRect_ = RECT{0, 0, static_cast<LONG>(screen.dwWidth), static_cast<LONG>(screen.dwHeight)};

    // The same area in screen coordinates, because the primary surface covers the whole screen.
    const RECT dest{visible.left + origin.x, visible.top + origin.y, visible.right + origin.x,
                    visible.bottom + origin.y};
    const RECT clipped = isEmpty(visible) ? RECT{0, 0, 0, 0} : intersection(dest, screenRect_);
    blitDest_ = clipped;
    if (isEmpty(clipped)) {
        // Nothing of the window is on the screen.
        blitSource_ = RECT{0, 0, 0, 0};
    } else {
        // What the screen edge cuts from the destination is skipped in the source too, so both
        // keep one size and nothing is stretched. A 400x300 window at (-50, 20) on a 1024x768
        // screen gives destination {0,20,350,320} and source {50,0,400,300}.
        blitSource_.left = visible.left + (clipped.left - dest.left);
        blitSource_.top = visible.top + (clipped.top - dest.top);
        blitSource_.right = blitSource_.left + (clipped.right - clipped.left);
        blitSource_.bottom = blitSource_.top + (clipped.bottom - clipped.top);
    }
    readiness_ &= ~kLayoutStale;
    return DD_OK;
}

void KelD3DRenderer::beginScene() {
    if (!isReady()) return;
    HRESULT hr = updateLayout();
    // A layout failure is traced and the scene still opens, with the rectangles of the last good
    // layout.
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    hr = device_->BeginScene();
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    // Set even if BeginScene failed, so the matching endScene is not reported as unpaired.
    inScene_ = true;
}

void KelD3DRenderer::endScene() {
    if (!inScene_) {
        warnD3D("EndScene with no BeginScene");
        return;
    }
    // Cleared before the readiness test, so a device that goes away during a frame does not leave
    // the scene marked open.
    inScene_ = false;
    if (!isReady()) return;
    HRESULT hr = device_->EndScene();
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
}

bool KelD3DRenderer::present() {
    if (!isReady()) return false;
    // Waiting for the blank before copying keeps the beam from showing half of the old picture and
    // half of the new.
    directDraw2_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    // A window wholly off the screen has nothing to copy, which counts as success.
    if (isEmpty(blitDest_)) return true;
    for (int attempt = 0; attempt < kPresentAttempts; ++attempt) {
        HRESULT hr = primary_->Blt(&blitDest_, backBuffer_, &blitSource_, DDBLT_WAIT, nullptr);
        if (SUCCEEDED(hr)) return true;
        // Busy surfaces are tried again and lost ones restored first, within the same limit of 8
        // attempts. Any other error ends the loop at once.
        if (hr == DDERR_SURFACEBUSY || hr == DDERR_WASSTILLDRAWING) continue;
        if (hr == DDERR_SURFACELOST) {
            HRESULT restored = restoreSurfaces();
            if (SUCCEEDED(restored)) continue;
            traceD3DFailure(restored, kModule, __LINE__);
            return false;
        }
        traceD3DFailure(hr, kModule, __LINE__);
        return false;
    }
    traceD3DFailure(DDERR_SURFACEBUSY, kModule, __LINE__);
    return false;
}

HRESULT KelD3DRenderer::restoreSurfaces() {
    if (!isReady()) return E_FAIL;
    // Restore brings back a surface's memory but not its picture, so the textures are handled
    // after the surfaces, and the back buffer needs a new frame. The first failure stops the run.
    for (IDirectDrawSurface* surface : {primary_, zBuffer_, backBuffer_}) {
        HRESULT hr = surface->Restore();
        if (FAILED(hr)) {
            traceD3DFailure(hr, kModule, __LINE__);
            return hr;
        }
    }
    return restoreTextures();
}

void KelD3DRenderer::realizePalette() {
    warnD3D("KelD3DRenderer::realizePalette");
    // palette_ exists just on 8-bit displays, so elsewhere this ends here.
    if (!primary_ || !backBuffer_ || !palette_) return;
    HRESULT hr = primary_->SetPalette(palette_);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    hr = backBuffer_->SetPalette(palette_);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
}

void KelD3DRenderer::clear(int flags) {
    // Limited to the part of the buffer that present will copy. The rectangle comes from
    // updateLayout, so call this after beginScene.
    if (!isReady() || isEmpty(blitSource_)) return;
    DWORD what = ((flags & kClearTarget) ? D3DCLEAR_TARGET : 0) | ((flags & kClearDepth) ? D3DCLEAR_ZBUFFER : 0);
    if (!what) return;
    D3DRECT rect{blitSource_.left, blitSource_.top, blitSource_.right, blitSource_.bottom};
    HRESULT hr = viewport_->Clear(1, &rect, what);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
}

void KelD3DRenderer::setProjection(const float* matrix) {
    if (!isReady() || !matrix) return;
    D3DMATRIX m;
    static_assert(sizeof m == 16 * sizeof(float));
    // The 16 floats are copied in the order given, without transposing, so the caller must supply
    // Direct3D's layout.
    std::memcpy(&m, matrix, sizeof m);
    device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
}

void KelD3DRenderer::setBackgroundColor(const float* rgb) {
    if (!isReady() || !rgb) return;
    releaseInto(backgroundMaterial_);
    HRESULT hr = direct3D_->CreateMaterial(&backgroundMaterial_, nullptr);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        backgroundMaterial_ = nullptr;
    }
    // If the material cannot be made, the handle stays 0 and the viewport gets that, not the
    // handle of the released material.
    D3DMATERIALHANDLE handle = 0;
    if (backgroundMaterial_) {
        D3DMATERIAL m{};
        m.dwSize = sizeof m;
        m.diffuse = D3DCOLORVALUE{rgb[0], rgb[1], rgb[2], 0.0f};
        m.ambient = m.diffuse;
        m.dwRampSize = 1;
        hr = backgroundMaterial_->SetMaterial(&m);
        if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
        hr = backgroundMaterial_->GetHandle(device_, &handle);
        if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    }
    hr = viewport_->SetBackground(handle);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    backgroundHandle_ = handle;
}

// D3DVT_LVERTEX marks vertices that carry their colours but are not yet transformed, so the device
// applies its matrices and no lighting. count is in vertices, not primitives: 6 in a triangle list
// draw 2 triangles.
void KelD3DRenderer::drawPrimitive(D3DPRIMITIVETYPE type, int count, const D3DLVERTEX* vertices) {
    if (!isReady() || !vertices || count <= 0) return;
    HRESULT hr = device_->DrawPrimitive(type, D3DVT_LVERTEX, const_cast<D3DLVERTEX*>(vertices),
                                        static_cast<DWORD>(count), 0);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
}

// ---- render states -------------------------------------------------------------------------

void KelD3DRenderer::applyInitialStates() {
    // As in the setters below, a call without a ready device is dropped and not remembered, so it
    // must be repeated once a device stands.
    if (isReady()) states_.applyInitialStates();
}
void KelD3DRenderer::setAlphaTest(bool on) {
    if (isReady()) states_.setAlphaTest(on);
}
void KelD3DRenderer::setAlphaFunc(int func, float ref) {
    if (isReady()) states_.setAlphaFunc(func, ref);
}
void KelD3DRenderer::setFogEnable(bool on) {
    if (isReady()) states_.setFogEnable(on);
}
void KelD3DRenderer::setFogColor(uint32_t color) {
    if (isReady()) states_.setFogColor(color);
}
void KelD3DRenderer::setFogTableMode(int mode) {
    if (isReady()) states_.setFogTableMode(mode);
}
void KelD3DRenderer::setFogStart(float value) {
    if (isReady()) states_.setFogStart(value);
}
void KelD3DRenderer::setFogEnd(float value) {
    if (isReady()) states_.setFogEnd(value);
}
void KelD3DRenderer::setFogDensity(float value) {
    if (isReady()) states_.setFogDensity(value);
}
void KelD3DRenderer::setTransparency(bool on) {
    if (isReady()) states_.setTransparency(on);
}
void KelD3DRenderer::setMaterialTransparency(bool on) {
    if (isReady()) states_.setMaterialTransparency(on);
}
void KelD3DRenderer::setStipplePattern(const uint32_t* rows) {
    if (isReady()) states_.setStipplePattern(rows);
}
void KelD3DRenderer::setFlatShading(bool flat) {
    if (isReady()) states_.setFlatShading(flat);
}
void KelD3DRenderer::setWireframe(bool on) {
    if (isReady()) states_.setWireframe(on);
}
void KelD3DRenderer::setTexturing(bool on) {
    if (isReady()) states_.setTexturing(on);
}
void KelD3DRenderer::setDepthTest(bool on) {
    if (isReady()) states_.setDepthTest(on);
}
void KelD3DRenderer::setDepthWrite(bool on) {
    if (isReady()) states_.setDepthWrite(on);
}
bool KelD3DRenderer::setTextureRepeat(bool repeatS, bool repeatT) {
    // False covers both cases: no device is ready, or the state layer answered false.
    return isReady() && states_.setTextureRepeat(repeatS, repeatT);
}
bool KelD3DRenderer::setTextureFilter(int filter) { return isReady() && states_.setTextureFilter(filter); }
