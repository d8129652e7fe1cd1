/*
 * Replaces the colour of each live pixel in a span with the sum of source and target colour, each
 * scaled by its factor. The target is only read here, and the sum is not limited: 200 and 100
 * under two factors of one give 300.
 */
#include "ZxBlendStage.h"

#include "ZxPixelMath.h"

namespace {

// The factor for one channel k (3 = alpha) of source colour src.
float factor(uint32_t blend, const float src[4], int k)
{
    switch (blend) {
    case ZxValue::BlendZero: return 0.0f;
    case ZxValue::BlendSrcColor: return zx::clamp255(src[k]) * zx::kInv255;
    case ZxValue::BlendSrcAlpha: return zx::clamp255(src[3]) * zx::kInv255;
    case ZxValue::BlendInvSrcAlpha: return 1.0f - zx::clamp255(src[3]) * zx::kInv255;
    // Any value not listed above scales by one, leaving that colour at full strength.
    default: return 1.0f;
    }
}

} // namespace

void ZxBlendStage::run(ZxSpan& span) const
{
    const ZxPixelCodec& codec = state_.targetCodec;
    const uint8_t* row = state_.target.pixels + ptrdiff_t(span.y) * state_.target.pitch;
    for (int i = 0; i < span.count; ++i) {
        if (!span.live[i])
            continue;
        uint8_t dest[4];
        codec.decode(codec.read(row + ptrdiff_t(span.x + i) * codec.bytesPerPixel()), dest);
        float src[4];
        for (int k = 0; k < 4; ++k)
            src[k] = span.attr[ZxRed + k][i];
        // Source alpha 128 under BlendSrcAlpha and BlendInvSrcAlpha gives weights near 0.502 and
        // 0.498, so 200 over 100 becomes about 150.
        for (int k = 0; k < 4; ++k)
            span.attr[ZxRed + k][i] = zx::clamp255(src[k]) * factor(state_.srcBlend, src, k) +
                                      float(dest[k]) * factor(state_.destBlend, src, k);
    }
}
