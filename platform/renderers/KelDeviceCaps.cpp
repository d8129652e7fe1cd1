/*
 * Turns one Direct3D device description into plain answers and render-state numbers. It first
 * settles which optional blocks of the description may be read, then derives texture placement,
 * blending and fog, and last the transparency states, which build on the blend and stipple answers
 * found before them. All of it comes from the two arguments, so a call touches no device.
 */
#include "KelDeviceCaps.h"

KelDeviceCaps KelDeviceCaps::read(const D3DDEVICEDESC& d, DWORD colourKeyCaps) {
    KelDeviceCaps caps;
    // The triangle caps count only when dwFlags marks them as filled in. Otherwise a zeroed struct
    // stands in, and the tests on tri below answer no without checks of their own.
    const bool hasTri = (d.dwFlags & D3DDD_TRICAPS) != 0;
    const D3DPRIMCAPS tri = hasTri ? d.dpcTriCaps : D3DPRIMCAPS{};
    const DWORD devCaps = (d.dwFlags & D3DDD_DEVCAPS) ? d.dwDevCaps : 0;

    // Both DirectDraw and the triangle caps must agree; a caller that passes 0 for colourKeyCaps
    // gets false here.
    caps.colourKeyTextures = (colourKeyCaps & DDCKEYCAPS_SRCBLT) && hasTri &&
                             (tri.dwTextureCaps & D3DPTEXTURECAPS_TRANSPARENCY);
    caps.textureSystemMemory = devCaps & D3DDEVCAPS_TEXTURESYSTEMMEMORY;
    caps.textureVideoMemory = devCaps & D3DDEVCAPS_TEXTUREVIDEOMEMORY;
    caps.textureNonLocalMemory = devCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    // Video memory is chosen when all three kinds are offered or when system memory is not. System
    // plus video without non-local gives false; video alone gives true.
    if (caps.textureSystemMemory && caps.textureVideoMemory && caps.textureNonLocalMemory)
        caps.texturesInVideoMemory = true;
    else if (caps.textureSystemMemory)
        caps.texturesInVideoMemory = false;
    else
        caps.texturesInVideoMemory = caps.textureVideoMemory;

    caps.alphaBlend = tri.dwShadeCaps & (D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND);
    // Texture alpha needs the whole chain: alpha in the texture, modulation, and the source-alpha
    // and inverse-source-alpha factors. With them, alpha 0.25 mixes a quarter of the source with
    // three quarters of the background.
    caps.textureAlphaBlend = caps.alphaBlend && (tri.dwTextureCaps & D3DPTEXTURECAPS_ALPHA) &&
                             (tri.dwTextureBlendCaps & D3DPTBLENDCAPS_MODULATE) &&
                             (tri.dwSrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) &&
                             (tri.dwDestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
    caps.alphaTest = tri.dwAlphaCmpCaps & D3DPCMPCAPS_GREATER;
    caps.stippledAlpha =
        tri.dwShadeCaps & (D3DPSHADECAPS_ALPHAFLATSTIPPLED | D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED);
    caps.stipple = tri.dwRasterCaps & D3DPRASTERCAPS_STIPPLE;
    caps.powerOfTwoTextures = tri.dwTextureCaps & D3DPTEXTURECAPS_POW2;
    caps.squareTextures = tri.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY;

    // Vertex fog wins when both kinds are offered.
    if (tri.dwShadeCaps & D3DPSHADECAPS_FOGGOURAUD) {
        // Without the Gouraud fog bit tested above, fogMode stays 0 even if the raster caps list a
        // kind of fog.
        if (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX)
            caps.fogMode = 2;
        else if (tri.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE)
            caps.fogMode = 1;
    }

    caps.transparencySupported = true;
    // The two states can differ only on a blending device, where materials prefer a stipple
    // method. Blending plus plain stipple gives 27 for transparencyState and 39 for
    // materialTransparencyState.
    if (caps.alphaBlend) {
        caps.transparencyState = D3DRENDERSTATE_ALPHABLENDENABLE;
        caps.materialTransparencyState = caps.stippledAlpha ? D3DRENDERSTATE_STIPPLEDALPHA
                                         : caps.stipple     ? D3DRENDERSTATE_STIPPLEENABLE
                                                            : D3DRENDERSTATE_ALPHABLENDENABLE;
    } else if (caps.stippledAlpha) {
        caps.transparencyState = caps.materialTransparencyState = D3DRENDERSTATE_STIPPLEDALPHA;
    } else if (caps.stipple) {
        caps.transparencyState = caps.materialTransparencyState = D3DRENDERSTATE_STIPPLEENABLE;
    } else {
        // Both states still get a number here, so transparencySupported is the field that tells
        // this case from real stippled alpha.
        caps.transparencyState = caps.materialTransparencyState = D3DRENDERSTATE_STIPPLEDALPHA;
        caps.transparencySupported = false;
    }

    // This is a mask of DDBD_ flags, as KelDeviceFilter::passes reads it, not a bit count.
    if (d.dwFlags & D3DDD_DEVICERENDERBITDEPTH) caps.renderBitDepth = d.dwDeviceRenderBitDepth;
    return caps;
}
