#pragma once
// Reads and writes pixels of one layout through its channel masks. Palette-indexed pixels
// decode through the palette; encoding them needs a ZxNearestColorTable.

#include "ZxPixelBytes.h"
#include "ZxRasterTypes.h"

#include <cstdint>
#include <cstring>

class ZxPixelCodec {
public:
    ZxPixelCodec() = default;
    explicit ZxPixelCodec(const ZxPixelFormat& format);

    // Describes why the format cannot be used, or null when it can.
    static const char* problem(const ZxPixelFormat& format);

    uint32_t bytesPerPixel() const { return bytes_; }
    bool indexed() const { return palette_ != nullptr; }
    bool hasAlpha() const { return max_[3] != 0; }
    // 32-bit with 8-bit red, green, blue at 16, 8, 0 (alpha, if any, at 24).
    bool is8888() const { return is8888_; }
    uint32_t usedBits() const { return used_; }

    uint32_t read(const uint8_t* at) const { return zxReadPixelBytes(at, bytes_); }
    void write(uint8_t* at, uint32_t value) const { zxWritePixelBytes(at, bytes_, value); }

    // Red, green, blue, alpha of 0..255; alpha 255 without an alpha channel.
    void decode(uint32_t raw, uint8_t out[4]) const
    {
        if (palette_) {
            const ZxPaletteEntry& entry = palette_[raw & 0xFF];
            out[0] = entry.red;
            out[1] = entry.green;
            out[2] = entry.blue;
            out[3] = 255;
            return;
        }
        for (int c = 0; c < 4; ++c) {
            if (max_[c] == 0) {
                out[c] = c == 3 ? 255 : 0;
            } else {
                uint32_t v = (raw >> shift_[c]) & max_[c];
                out[c] = uint8_t((v * 255u + max_[c] / 2) / max_[c]);
            }
        }
    }

    // Channels of 0..255 into a masked value (not for indexed formats).
    uint32_t encode(const uint8_t in[4]) const
    {
        uint32_t raw = 0;
        for (int c = 0; c < 4; ++c) {
            if (max_[c] != 0)
                raw |= ((uint32_t(in[c]) * max_[c] + 127u) / 255u) << shift_[c];
        }
        return raw;
    }

private:
    uint32_t bytes_ = 4;
    uint32_t shift_[4] = {16, 8, 0, 24};
    uint32_t max_[4] = {255, 255, 255, 0};
    uint32_t used_ = 0x00FFFFFFu;
    bool is8888_ = true;
    const ZxPaletteEntry* palette_ = nullptr;
};
