#pragma once
// A surface's pixel layout: palette-indexed (1, 2, 4 or 8 bits; only screens come below 8),
// RGB of 8, 16, 24 or 32 bits split by channel masks, or a z-buffer of 16, 24 or 32 bits.
// Reads and writes raw pixels and turns them into 0x00RRGGBB for the screen.
#include <cstdint>

#include "ZxDirectXTypes.h"

class ZxSurfaceFormat {
public:
    ZxSurfaceFormat() = default;

    // False for layouts the layer does not keep (overlapping or out-of-range masks, FOURCC,
    // YUV, alpha-only, other bit counts).
    static bool fromPixelFormat(const DDPIXELFORMAT& format, ZxSurfaceFormat& out);
    static bool zBuffer(DWORD bits, ZxSurfaceFormat& out);
    // The layout of a screen mode of that depth: indexed up to 8 bits, then 565, 888, X888.
    static bool forScreen(int bits, ZxSurfaceFormat& out);
    // An RGB pixel format with these masks (DDPF_ALPHAPIXELS when alpha is not 0).
    static DDPIXELFORMAT rgb(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha = 0);

    const DDPIXELFORMAT& pixelFormat() const { return mFormat; }
    int bits() const { return static_cast<int>(mFormat.dwRGBBitCount); }
    int bytesPerPixel() const { return (bits() + 7) / 8; }
    bool indexed() const { return (mFormat.dwFlags & kIndexedFlags) != 0; }
    bool isZBuffer() const { return (mFormat.dwFlags & DDPF_ZBUFFER) != 0; }
    // Pixels copy between the two without conversion.
    bool sameLayout(const ZxSurfaceFormat& other) const;
    // Bytes per row: width x bytes per pixel rounded up to 16.
    DWORD pitchFor(DWORD width) const;
    // The DDBD_ flag of the bit count, 0 when none.
    DWORD depthFlag() const;

    uint32_t read(const uint8_t* at) const;
    void write(uint8_t* at, uint32_t value) const;
    // 0x00RRGGBB; indexed pixels through the palette (256 entries).
    uint32_t toXrgb(uint32_t raw, const PALETTEENTRY* palette) const;

private:
    static constexpr DWORD kIndexedFlags =
        DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8;
    DDPIXELFORMAT mFormat{};
};
