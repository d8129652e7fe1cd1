/*
 * Describes a pixel layout by one normalised DDPIXELFORMAT and converts pixels by it. The three
 * factories build that description and write their output only on success. Because they rebuild
 * the flags instead of copying the caller's, sameLayout can compare formats field by field. The
 * size, read and conversion methods all work from the stored bit count, flags and masks.
 */
#include "ZxSurfaceFormat.h"

#include "ZxPixelBytes.h"

#include <bit>
#include <cstring>

namespace {

// A channel of `mask` scaled to 0..255.
uint32_t channel(uint32_t raw, DWORD mask) {
    if (mask == 0) return 0;
    int shift = std::countr_zero(mask);
    uint32_t max = mask >> shift;
    uint32_t v = (raw & mask) >> shift;
    // Adding half of max rounds to nearest. For the green mask 0x07E0, max is 63, so a value of 32
    // gives (8160 + 31) / 63 = 130, and 63 gives 255.
    return (v * 255u + max / 2) / max;
}

}  // namespace

DDPIXELFORMAT ZxSurfaceFormat::rgb(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = red;
    f.dwGBitMask = green;
    f.dwBBitMask = blue;
    f.dwRGBAlphaBitMask = alpha;
    return f;
}

bool ZxSurfaceFormat::fromPixelFormat(const DDPIXELFORMAT& format, ZxSurfaceFormat& out) {
    DWORD flags = format.dwFlags;
    if (flags & (DDPF_FOURCC | DDPF_YUV | DDPF_ALPHA | DDPF_PALETTEINDEXEDTO8 | DDPF_COMPRESSED | DDPF_RGBTOYUV))
        return false;
    if (flags & DDPF_ZBUFFER) return zBuffer(format.dwZBufferBitDepth, out);
    if (flags & DDPF_PALETTEINDEXED8) {
        // Claiming a second index depth as well is contradictory and refused. Otherwise the bit
        // count is set to 8, whatever the caller's field says.
        if (flags & (kIndexedFlags & ~DDPF_PALETTEINDEXED8)) return false;
        DDPIXELFORMAT f{};
        f.dwSize = sizeof f;
        f.dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
        f.dwRGBBitCount = 8;
        out.mFormat = f;
        return true;
    }
    // Indexed formats of 1, 2 and 4 bits are refused here; only forScreen() produces them.
    if (!(flags & DDPF_RGB) || (flags & kIndexedFlags)) return false;
    DWORD bits = format.dwRGBBitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // Without DDPF_ALPHAPIXELS the alpha mask is ignored, even if it is filled in.
    DWORD alpha = (flags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0;
    DWORD masks[4] = {format.dwRBitMask, format.dwGBitMask, format.dwBBitMask, alpha};
    // 32 bits is a special case because shifting a 32-bit value by 32 is undefined.
    DWORD limit = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    DWORD seen = 0;
    // Red, green and blue must be present, while alpha may be 0. A mask moved down to bit 0 is a
    // single run if it shares no bit with itself plus one: 0x07E0 becomes 0x3F, and 0x3F & 0x40 is
    // 0; 0x0500 becomes 5, and 5 & 6 is 4, so it is refused.
    for (int i = 0; i < 4; ++i) {
        DWORD m = masks[i];
        if (i < 3 && m == 0) return false;
        if ((m & ~limit) || (m & seen)) return false;
        // Each channel is one run of bits.
        if (m && ((m >> std::countr_zero(m)) & ((m >> std::countr_zero(m)) + 1))) return false;
        seen |= m;
    }
    out.mFormat = rgb(bits, masks[0], masks[1], masks[2], alpha);
    return true;
}

bool ZxSurfaceFormat::zBuffer(DWORD bits, ZxSurfaceFormat& out) {
    if (bits != 16 && bits != 24 && bits != 32) return false;
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_ZBUFFER;
    // In DirectDraw's DDPIXELFORMAT this field shares storage with dwRGBBitCount, which is how
    // bits() also gives a z-buffer's depth.
    f.dwZBufferBitDepth = bits;
    out.mFormat = f;
    return true;
}

bool ZxSurfaceFormat::forScreen(int bits, ZxSurfaceFormat& out) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    switch (bits) {
        case 1:
        case 2:
        case 4:
        case 8:
            f.dwFlags = DDPF_RGB | (bits == 1   ? DDPF_PALETTEINDEXED1
                                    : bits == 2 ? DDPF_PALETTEINDEXED2
                                    : bits == 4 ? DDPF_PALETTEINDEXED4
                                                : DDPF_PALETTEINDEXED8);
            f.dwRGBBitCount = static_cast<DWORD>(bits);
            break;
        case 16:
            f = rgb(16, 0xF800, 0x07E0, 0x001F, 0);
            break;
        case 24:
        case 32:
            f = rgb(static_cast<DWORD>(bits), 0xFF0000, 0x00FF00, 0x0000FF, 0);
            break;
        default:
            return false;
    }
    out.mFormat = f;
    return true;
}

bool ZxSurfaceFormat::sameLayout(const ZxSurfaceFormat& other) const {
    const DDPIXELFORMAT& a = mFormat;
    const DDPIXELFORMAT& b = other.mFormat;
    if (a.dwFlags != b.dwFlags || a.dwRGBBitCount != b.dwRGBBitCount) return false;
    // Indexed and depth formats have no channel masks to compare. Palettes are not considered, so
    // equal layouts may still show different colours.
    if (indexed() || isZBuffer()) return true;
    return a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask &&
           a.dwRGBAlphaBitMask == b.dwRGBAlphaBitMask;
}

DWORD ZxSurfaceFormat::pitchFor(DWORD width) const {
    // Counts bits first so that pixels smaller than a byte pack together, in 64 bits so the
    // product cannot overflow. 101 pixels of 24 bits take 303 bytes and give a pitch of 304; 100
    // pixels of 1 bit take 13 and give 16.
    uint64_t row = (static_cast<uint64_t>(width) * static_cast<uint64_t>(bits()) + 7) / 8;
    return static_cast<DWORD>((row + 15) & ~uint64_t{15});
}

DWORD ZxSurfaceFormat::depthFlag() const {
    switch (bits()) {
        case 1: return DDBD_1;
        case 2: return DDBD_2;
        case 4: return DDBD_4;
        case 8: return DDBD_8;
        case 16: return DDBD_16;
        case 24: return DDBD_24;
        case 32: return DDBD_32;
        default: return 0;
    }
}

uint32_t ZxSurfaceFormat::read(const uint8_t* at) const { return zxReadPixelBytes(at, bytesPerPixel()); }

void ZxSurfaceFormat::write(uint8_t* at, uint32_t value) const { zxWritePixelBytes(at, bytesPerPixel(), value); }

uint32_t ZxSurfaceFormat::toXrgb(uint32_t raw, const PALETTEENTRY* palette) const {
    if (indexed()) {
        // The mask keeps the index within the 256 entries; the palette must not be null for an
        // indexed format.
        const PALETTEENTRY& e = palette[raw & 0xFF];
        return uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
    }
    if (isZBuffer()) {
        // Shows the top eight bits of the depth as grey: 0xABCD in a 16-bit buffer becomes
        // 0x00ABABAB.
        uint32_t v = raw >> (bits() - 8);
        return v << 16 | v << 8 | v;
    }
    return channel(raw, mFormat.dwRBitMask) << 16 | channel(raw, mFormat.dwGBitMask) << 8 |
           channel(raw, mFormat.dwBBitMask);
}
