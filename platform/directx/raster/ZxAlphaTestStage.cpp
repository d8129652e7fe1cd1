/*
 * Clears the live flag of pixels that fail the alpha comparison and never revives one that is
 * already dead.
 */
#include "ZxAlphaTestStage.h"

#include "ZxPixelMath.h"

void ZxAlphaTestStage::run(ZxSpan& span) const
{
    // alpha / 255 against ref / 65536, compared exactly in integers.
    uint64_t ref = uint64_t(state_.alphaRef) * 255u;
    for (int i = 0; i < span.count; ++i) {
        // With a reference of 32768 the right side is 8355840; alpha 127 gives 8323072, below it,
        // and 128 gives 8388608, above it.
        if (span.live[i] && !zx::compare(state_.alphaFunc, uint64_t(zx::toByte(span.attr[ZxAlpha][i])) * 65536u, ref))
            span.live[i] = 0;
    }
}
