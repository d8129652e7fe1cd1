// kel11_d3dCaps: what renderer selection asks before it loads the Direct3D back-end, read
// from the DirectX layer's device list without a window.
#include <cstdint>
#include <initializer_list>

#include "KelDeviceCaps.h"
#include "KelDeviceFilter.h"
#include "KelRendererEntries.h"
#include "ZsWin32.h"
#include "ZxDirect3D.h"

namespace {

// The zero defaults double as the answer for failure, so a probe that stops early needs no special
// result. The mask goes in to the callback, and the other three fields come out of it.
struct Probe {
    DWORD renderDepthMask = 0;
    int32_t usable = 0;
    int32_t hardware = 0;
    int32_t sufficient = 0;
};

// The same filter the back-end enumerates with; the last passing hardware device decides.
HRESULT deviceFound(GUID*, char*, char* name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* software, LPVOID context) {
    auto* probe = static_cast<Probe*>(context);
    // D3DENUMRET_OK means go on with the next device, so each early return here skips one device
    // and not the rest.
    if (!hardware || !software) return D3DENUMRET_OK;
    const bool isHardware = KelDeviceFilter::isHardware(*hardware);
    const D3DDEVICEDESC& desc = KelDeviceFilter::description(*hardware, *software);
    if (!KelDeviceFilter::passes(desc, probe->renderDepthMask)) return D3DENUMRET_OK;
    if (!isHardware && KelDeviceFilter::isMmxDevice(name)) return D3DENUMRET_OK;
    probe->usable = 1;
    if (isHardware) {
        // Passing 0 for the colour-key caps affects colourKeyTextures alone, which is not read
        // here.
        KelDeviceCaps caps = KelDeviceCaps::read(desc, 0);
        probe->hardware = 1;
        // All four are required: a device that blends and alpha-tests but offers no fog leaves
        // this 0 while hardware is 1.
        probe->sufficient = caps.alphaBlend && caps.textureAlphaBlend && caps.alphaTest && caps.fogMode != 0;
    }
    return D3DENUMRET_OK;
}

void probeDevices(ZxDirectDrawCreateEntry create, Probe& probe) {
    IDirectDraw* directDraw = nullptr;
    if (FAILED(create(nullptr, &directDraw, nullptr))) return;
    IDirectDraw2* directDraw2 = nullptr;
    IDirect3D2* direct3D = nullptr;
    IDirectDrawSurface* primary = nullptr;
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // The order matters, as each step uses an interface or setting from the one before, and the
    // first failure stops the chain with the later pointers still null. GetSurfaceDesc overwrites
    // d, which then describes the display's pixel format.
    if (SUCCEEDED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)) &&
        SUCCEEDED(directDraw->CreateSurface(&d, &primary, nullptr)) && SUCCEEDED(primary->GetSurfaceDesc(&d)) &&
        SUCCEEDED(directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID*>(&directDraw2))) &&
        SUCCEEDED(directDraw2->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&direct3D)))) {
        // Must be set before EnumDevices, because the callback filters by it. A 16-bit display
        // gives DDBD_16.
        probe.renderDepthMask = KelDeviceFilter::depthFlag(d.ddpfPixelFormat.dwRGBBitCount);
        // The callback may have recorded devices before the enumeration failed, so the partial
        // answers are thrown away.
        if (FAILED(direct3D->EnumDevices(&deviceFound, &probe))) probe = Probe{};
    }
    // Releases in the reverse order of creation and skips those never obtained.
    for (IUnknown* object : {static_cast<IUnknown*>(direct3D), static_cast<IUnknown*>(directDraw2),
                             static_cast<IUnknown*>(primary), static_cast<IUnknown*>(directDraw)})
        if (object) object->Release();
}

}  // namespace

// Each output pointer may be null. The others are written on all paths, with zeros when DirectDraw
// is absent or the probe fails.
void GetRendererCaps(int32_t* usable, int32_t* hardware, int32_t* sufficient, int32_t* unused) {
    Probe probe;
    // Loading by name at run time lets a system without this DLL reach the zero answers below.
    HMODULE library = LoadLibraryA("DDRAW.DLL");
    if (library) {
        auto create = reinterpret_cast<ZxDirectDrawCreateEntry>(GetProcAddress(library, "DirectDrawCreate"));
        if (create) probeDevices(create, probe);
        // The library may go only now, after probeDevices has released the interfaces whose code
        // lives in it.
        FreeLibrary(library);
    }
    if (usable) *usable = probe.usable;
    if (hardware) *hardware = probe.hardware;
    if (sufficient) *sufficient = probe.sufficient;
    if (unused) *unused = 0;
}
