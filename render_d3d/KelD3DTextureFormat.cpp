/*
 * Turns the channel masks of a DirectDraw pixel format into the shifts, bit counts and divisors
 * used for packing texels.
 */
#include "KelD3DTextureFormat.h"

#include <bit>

namespace {

struct Channel {
    uint16_t bits = 0, shift = 0, divisor = 1;
};

// For the mask 0x07E0 the shift is 5, the bit count 6 and the maximum 63, so the divisor is 255 /
// 63 = 4, and 255 / 4 gives 63 again.
Channel channelOf(DWORD mask) {
    Channel c;
    // A zero mask keeps the defaults; below it would lead to a division by zero.
    if (mask == 0) return c;
    c.shift = static_cast<uint16_t>(std::countr_zero(mask));
    c.bits = static_cast<uint16_t>(std::popcount(mask));
    DWORD max = mask >> c.shift;
    c.divisor = static_cast<uint16_t>(max >= 255 ? 1 : 255 / max);
    return c;
}

}  // namespace

bool KelD3DTextureFormat::fromDescription(const DDSURFACEDESC& description, KelD3DTextureFormat& out) {
    const DDPIXELFORMAT& pf = description.ddpfPixelFormat;
    if (pf.dwFlags & (DDPF_PALETTEINDEXEDTO8 | DDPF_ALPHA)) return false;
    out = KelD3DTextureFormat{};
    // Palettized formats have no masks to read, so their channel fields keep the defaults.
    if (pf.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) {
        out.palettized = true;
    } else {
        if (pf.dwRBitMask == 0 || pf.dwGBitMask == 0 || pf.dwBBitMask == 0) return false;
        Channel r = channelOf(pf.dwRBitMask), g = channelOf(pf.dwGBitMask), b = channelOf(pf.dwBBitMask);
        out.redBits = r.bits, out.redShift = r.shift, out.redDivisor = r.divisor;
        out.greenBits = g.bits, out.greenShift = g.shift, out.greenDivisor = g.divisor;
        out.blueBits = b.bits, out.blueShift = b.shift, out.blueDivisor = b.divisor;
        if (pf.dwRGBAlphaBitMask) {
            Channel a = channelOf(pf.dwRGBAlphaBitMask);
            out.alphaBits = a.bits, out.alphaShift = a.shift, out.alphaDivisor = a.divisor;
        }
    }
    out.bitCount = static_cast<uint16_t>(pf.dwRGBBitCount);
    out.surfaceDescription = description;
    return true;
}
