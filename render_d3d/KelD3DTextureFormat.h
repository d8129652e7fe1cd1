#pragma once
// One texture format a device offers, with what packing a texel into it needs: per
// channel the bit count, the shift of its lowest bit and the divisor that brings 0..255
// down to the channel's range.
#include <cstdint>

#include "ZxDirectXTypes.h"

struct KelD3DTextureFormat {
    int index = -1;
    bool palettized = false;
    uint16_t bitCount = 0;
    uint16_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    uint16_t redShift = 0, greenShift = 0, blueShift = 0, alphaShift = 0;
    uint16_t redDivisor = 1, greenDivisor = 1, blueDivisor = 1, alphaDivisor = 1;
    DDSURFACEDESC surfaceDescription{};

    // The record for an offered format; false for the formats the back-end cannot use
    // (indexed to an 8-bit palette, alpha-only, or lacking a colour channel).
    static bool fromDescription(const DDSURFACEDESC& description, KelD3DTextureFormat& out);
};
