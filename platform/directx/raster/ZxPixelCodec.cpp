/*
 * Checks pixel formats and turns their channel masks into the shift and maximum that decode and
 * encode work with. The constructor does no checking, so a format should go through problem first.
 */
#include "ZxPixelCodec.h"

#include <bit>

namespace {

bool contiguous(uint32_t mask)
{
    if (mask == 0)
        return true;
    uint32_t shifted = mask >> std::countr_zero(mask);
    // Adding one to an unbroken run of ones clears it: 0b111 & 0b1000 is 0, whereas the gap in
    // 0b101 leaves 0b101 & 0b110 = 0b100.
    return (shifted & (shifted + 1)) == 0;
}

} // namespace

const char* ZxPixelCodec::problem(const ZxPixelFormat& format)
{
    uint32_t bits = format.bitsPerPixel;
    if (bits == 8)
        return format.palette ? nullptr : "an 8-bit format without a palette";
    if (bits != 16 && bits != 24 && bits != 32)
        return "a pixel depth other than 8, 16, 24 or 32 bits";
    uint32_t masks[4] = {format.redMask, format.greenMask, format.blueMask, format.alphaMask};
    uint32_t seen = 0;
    // 32 bits has its own case because shifting a 32-bit value by 32 is undefined.
    uint32_t limit = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (int c = 0; c < 4; ++c) {
        // Alpha alone may be absent.
        if (c < 3 && masks[c] == 0)
            return "a colour channel without a mask";
        if (!contiguous(masks[c]) || (masks[c] & seen) != 0 || (masks[c] & ~limit) != 0)
            return "channel masks that overlap, have gaps or exceed the pixel";
        seen |= masks[c];
    }
    return nullptr;
}

ZxPixelCodec::ZxPixelCodec(const ZxPixelFormat& format)
{
    bytes_ = format.bitsPerPixel / 8;
    if (format.bitsPerPixel == 8) {
        palette_ = format.palette;
        used_ = 0xFF;
        is8888_ = false;
        // Zero maximums make hasAlpha false; decode goes to the palette before it would read them.
        for (int c = 0; c < 4; ++c)
            max_[c] = shift_[c] = 0;
        return;
    }
    uint32_t masks[4] = {format.redMask, format.greenMask, format.blueMask, format.alphaMask};
    used_ = 0;
    for (int c = 0; c < 4; ++c) {
        // A green mask of 0x07E0 gives shift 5 and maximum 63. An empty mask would count 32 zeros,
        // too far to shift by, so it takes 0.
        shift_[c] = masks[c] ? uint32_t(std::countr_zero(masks[c])) : 0;
        max_[c] = masks[c] >> shift_[c];
        used_ |= masks[c];
    }
    is8888_ = bytes_ == 4 && masks[0] == 0x00FF0000u && masks[1] == 0x0000FF00u &&
              masks[2] == 0x000000FFu && (masks[3] == 0 || masks[3] == 0xFF000000u);
}
