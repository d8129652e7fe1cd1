/*
 * Holds pixels in one of four layouts and converts each to and from 0x00RRGGBB. create checks the
 * size and format and fixes the stride, masks and colour table; read and write then find the row
 * through row() and switch on the bit depth. At 8 bits write asks nearestColour for a table index.
 * x and y are not checked, so callers must keep them inside the bitmap.
 */
#include "ZsBitmap.h"

#include <bit>
#include <cstring>

namespace {

// Scales the channel under mask to 0..255. For 0x7C00 the shift is 10 and max is 31, so a field of
// 16 gives 16 * 255 / 31 = 131. An empty mask has to leave early, since countr_zero would give 32
// and the shift would be undefined.
uint32_t extract(uint32_t value, DWORD mask) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    uint32_t max = mask >> shift;
    return ((value & mask) >> shift) * 255 / max;
}

// The way back, with 127 added so that the division rounds to nearest: 131 with a max of 31 gives
// (4061 + 127) / 255 = 16, the field extract started from.
uint32_t insert(uint32_t channel, DWORD mask) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    uint32_t max = mask >> shift;
    return ((channel * max + 127) / 255) << shift;
}

}  // namespace

std::shared_ptr<ZsBitmap> ZsBitmap::create(int width, int height, int bits, bool topDown, const DWORD* masks,
                                           std::vector<RGBQUAD> colours) {
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
    std::shared_ptr<ZsBitmap> b(new ZsBitmap());
    b->mWidth = width;
    b->mHeight = height;
    b->mBits = bits;
    b->mTopDown = topDown;
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    b->mStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    if (bits == 16) {
        DWORD defaults[3] = {0x7C00, 0x03E0, 0x001F};
        std::memcpy(b->mMasks, masks ? masks : defaults, sizeof defaults);
    } else if (bits == 32) {
        DWORD defaults[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        std::memcpy(b->mMasks, masks ? masks : defaults, sizeof defaults);
    }
    if (bits == 8) {
        // With 256 entries, read can index the table with any byte a pixel holds.
        colours.resize(256, RGBQUAD{0, 0, 0, 0});
        b->mColours = std::move(colours);
    }
    size_t bytes = b->mStride * static_cast<size_t>(height);
    b->mData.reset(new (std::nothrow) uint8_t[bytes]);
    if (!b->mData) return nullptr;
    std::memset(b->mData.get(), 0, bytes);
    return b;
}

uint32_t ZsBitmap::read(int x, int y) {
    uint8_t* p = row(y);
    switch (mBits) {
        case 8: {
            const RGBQUAD& c = mColours[p[x]];
            return (static_cast<uint32_t>(c.rgbRed) << 16) | (c.rgbGreen << 8) | c.rgbBlue;
        }
        case 16: {
            uint16_t v;
            std::memcpy(&v, p + x * 2, 2);
            return (extract(v, mMasks[0]) << 16) | (extract(v, mMasks[1]) << 8) | extract(v, mMasks[2]);
        }
        case 24:
            return (static_cast<uint32_t>(p[x * 3 + 2]) << 16) | (p[x * 3 + 1] << 8) | p[x * 3];
        default: {
            uint32_t v;
            std::memcpy(&v, p + x * 4, 4);
            return (extract(v, mMasks[0]) << 16) | (extract(v, mMasks[1]) << 8) | extract(v, mMasks[2]);
        }
    }
}

void ZsBitmap::write(int x, int y, uint32_t rgb) {
    uint8_t* p = row(y);
    uint32_t r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    switch (mBits) {
        case 8:
            p[x] = static_cast<uint8_t>(nearestColour(rgb & 0xffffff));
            break;
        case 16: {
            uint16_t v = static_cast<uint16_t>(insert(r, mMasks[0]) | insert(g, mMasks[1]) | insert(b, mMasks[2]));
            std::memcpy(p + x * 2, &v, 2);
            break;
        }
        case 24:
            p[x * 3] = static_cast<uint8_t>(b);
            p[x * 3 + 1] = static_cast<uint8_t>(g);
            p[x * 3 + 2] = static_cast<uint8_t>(r);
            break;
        default: {
            uint32_t v = insert(r, mMasks[0]) | insert(g, mMasks[1]) | insert(b, mMasks[2]);
            std::memcpy(p + x * 4, &v, 4);
            break;
        }
    }
}

int ZsBitmap::nearestColour(uint32_t rgb) {
    // The table does not change after create, so the last answer stays right. mLastRgb starts at
    // 0xffffffff, which no 24-bit colour equals, so the first call searches.
    if (rgb == mLastRgb) return mLastIndex;
    int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < mColours.size(); ++i) {
        const RGBQUAD& c = mColours[i];
        long d = (c.rgbRed - r) * (c.rgbRed - r) + (c.rgbGreen - g) * (c.rgbGreen - g) + (c.rgbBlue - b) * (c.rgbBlue - b);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    mLastRgb = rgb;
    mLastIndex = best;
    return best;
}
