/*
 * Clears the live flag of pixels that fail the 32 by 32 stipple pattern or the ordered alpha
 * threshold, each test applying only when its state is on.
 */
#include "ZxStippleStage.h"

#include "ZxPixelMath.h"

namespace {

// 4x4 ordered thresholds for stippled alpha.
constexpr uint8_t kOrder[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

} // namespace

void ZxStippleStage::run(ZxSpan& span) const
{
    uint32_t row = state_.stipplePattern[uint32_t(span.y) & 31];
    for (int i = 0; i < span.count; ++i) {
        if (!span.live[i])
            continue;
        uint32_t x = uint32_t(span.x + i);
        if (state_.stipple && !(row >> (x & 31) & 1))
            span.live[i] = 0;
        if (state_.stippledAlpha) {
            // Thresholds run from 8 to 248 in steps of 16, so an alpha byte of 128 keeps 8 of
            // every 16 pixels.
            uint32_t threshold = kOrder[(uint32_t(span.y) & 3) * 4 + (x & 3)] * 16u + 8u;
            if (zx::toByte(span.attr[ZxAlpha][i]) < threshold)
                span.live[i] = 0;
        }
    }
}
