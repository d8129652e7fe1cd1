#pragma once
// What a Direct3D device description offers the render back-end: where textures may live,
// blending, alpha test, stipple, fog and the render states that stand for transparency.
// Shared by the back-end's device records and the capability probe.
#include "ZxDirectXTypes.h"

struct KelDeviceCaps {
    bool colourKeyTextures = false;
    bool textureSystemMemory = false;
    bool textureVideoMemory = false;
    bool textureNonLocalMemory = false;
    bool texturesInVideoMemory = false;
    bool alphaBlend = false;
    bool textureAlphaBlend = false;
    bool alphaTest = false;
    bool transparencySupported = false;
    bool stippledAlpha = false;
    bool stipple = false;
    bool powerOfTwoTextures = false;
    bool squareTextures = false;
    // 0 none, 1 table fog, 2 vertex fog.
    int fogMode = 0;
    DWORD renderBitDepth = 0;
    // Render-state numbers: 27 alpha blend, 33 stippled alpha, 39 stipple.
    DWORD transparencyState = 0;
    DWORD materialTransparencyState = 0;

    // colourKeyCaps: the DirectDraw colour-key caps of the device's kind (hardware or
    // emulation).
    static KelDeviceCaps read(const D3DDEVICEDESC& description, DWORD colourKeyCaps);
};
