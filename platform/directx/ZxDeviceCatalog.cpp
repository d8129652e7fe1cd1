/*
 * Answers which Direct3D devices and texture formats exist, asking ZxMachine first and building
 * defaults when nothing is configured. Device lookup by GUID goes through the same list, so a
 * configured list also decides which devices can be created. Each call builds its result afresh,
 * and no state is kept here.
 */
#include "ZxDeviceCatalog.h"

#include "ZxSurfaceFormat.h"

namespace {

D3DPRIMCAPS primitiveCaps() {
    D3DPRIMCAPS caps{};
    caps.dwSize = sizeof caps;
    caps.dwMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    caps.dwRasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL;
    DWORD compares = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                     D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
    caps.dwZCmpCaps = compares;
    caps.dwAlphaCmpCaps = compares;
    DWORD blends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_SRCALPHA |
                   D3DPBLENDCAPS_INVSRCALPHA;
    caps.dwSrcBlendCaps = blends;
    caps.dwDestBlendCaps = blends;
    caps.dwShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    caps.dwTextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PERSPECTIVE;
    caps.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR;
    caps.dwTextureBlendCaps = D3DPTBLENDCAPS_DECAL | D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_DECALALPHA |
                              D3DPTBLENDCAPS_MODULATEALPHA;
    caps.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP;
    return caps;
}

// Describes a 32-bit RGB texture format; an alpha mask of 0 gives the opaque variant.
DDSURFACEDESC textureFormat(DWORD alpha) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddpfPixelFormat = ZxSurfaceFormat::rgb(32, 0x00FF0000, 0x0000FF00, 0x000000FF, alpha);
    return desc;
}

} // namespace

ZxDeviceEntry ZxDeviceCatalog::defaultDevice() {
    ZxDeviceEntry entry{};
    entry.guid = IID_IDirect3DRGBDevice;
    entry.description = "Halvorn Rasterizer";
    entry.name = "Halvorn Rasterizer";
    // Only the size is filled in on the hardware side. Its colour model stays 0, which is what
    // makes effective() choose the software description.
    entry.hardware.dwSize = sizeof(D3DDEVICEDESC);

    D3DDEVICEDESC& d = entry.software;
    d.dwSize = sizeof d;
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRANSFORMCAPS | D3DDD_LIGHTINGCAPS | D3DDD_BCLIPPING |
                D3DDD_LINECAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH | D3DDD_DEVICEZBUFFERBITDEPTH |
                D3DDD_MAXBUFFERSIZE | D3DDD_MAXVERTEXCOUNT;
    d.dcmColorModel = D3DCOLOR_RGB;
    d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                  D3DDEVCAPS_DRAWPRIMTLVERTEX;
    d.dtcTransformCaps.dwSize = sizeof d.dtcTransformCaps;
    d.bClipping = TRUE;
    d.dlcLightingCaps.dwSize = sizeof d.dlcLightingCaps;
    d.dpcLineCaps = primitiveCaps();
    d.dpcTriCaps = primitiveCaps();
    d.dwDeviceRenderBitDepth = DDBD_8 | DDBD_16 | DDBD_24 | DDBD_32;
    // Only 32-bit depth is offered, matching usableDepth() in ZxDeviceObject.cpp, which accepts no
    // other z-buffer.
    d.dwDeviceZBufferBitDepth = DDBD_32;
    d.dwMaxVertexCount = 65535;
    d.dwMinTextureWidth = 1;
    d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = 2048;
    d.dwMaxTextureHeight = 2048;
    return entry;
}

std::vector<ZxDeviceEntry> ZxDeviceCatalog::devices() {
    auto configured = ZxMachine::devices();
    // A configured list replaces the default device instead of adding to it.
    if (configured) return *configured;
    return {defaultDevice()};
}

std::vector<DDSURFACEDESC> ZxDeviceCatalog::textureFormats() {
    auto configured = ZxMachine::textureFormats();
    if (configured) return *configured;
    // The opaque format has to stay first, because callers enumerate in this order.
    return {textureFormat(0), textureFormat(0xFF000000)};
}

const D3DDEVICEDESC& ZxDeviceCatalog::effective(const ZxDeviceEntry& entry) {
    // The default entry has a hardware model of 0 and a software model of D3DCOLOR_RGB, so its
    // software description is returned.
    return entry.hardware.dcmColorModel != 0 ? entry.hardware : entry.software;
}

// The first entry with the GUID wins if there are duplicates. When none matches, out is left as it
// was.
bool ZxDeviceCatalog::find(const GUID& guid, ZxDeviceEntry& out) {
    for (const ZxDeviceEntry& entry : devices()) {
        if (entry.guid == guid) {
            out = entry;
            return true;
        }
    }
    return false;
}
