/*
 * Quantizes the z of each pixel, dead ones included, into span.depth, and clears the live flag
 * where the comparison with the stored depth fails.
 */
#include "ZxDepthStage.h"

#include "ZxPixelMath.h"

void ZxDepthStage::run(ZxSpan& span) const
{
    const uint32_t* row = reinterpret_cast<const uint32_t*>(
        reinterpret_cast<const uint8_t*>(state_.target.depth) + ptrdiff_t(span.y) * state_.target.depthPitch);
    for (int i = 0; i < span.count; ++i) {
        uint32_t d = zx::quantizeDepth(span.z[i]);
        span.depth[i] = d;
        if (span.live[i] && !zx::compare(state_.zFunc, d, row[span.x + i]))
            span.live[i] = 0;
    }
}
