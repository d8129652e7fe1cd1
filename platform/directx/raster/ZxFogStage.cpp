/*
 * Finds the share of its own colour that each live pixel keeps, from w under table fog or else
 * from the interpolated fog attribute, and mixes red, green and blue by it. Alpha is untouched.
 */
#include "ZxFogStage.h"

#include "ZxPixelMath.h"

#include <cmath>

namespace {

float tableShare(const ZxDerivedState& st, float w)
{
    float f;
    switch (st.tableFog) {
    case ZxValue::FogLinear: {
        float range = st.fogEnd - st.fogStart;
        // With start 10 and end 50, w 20 gives 30 / 40 = 0.75. Equal start and end would divide by
        // zero, so they make a hard step at fogEnd instead.
        f = range != 0.0f ? (st.fogEnd - w) / range : (w < st.fogEnd ? 1.0f : 0.0f);
        break;
    }
    case ZxValue::FogExp:
        f = std::exp(-st.fogDensity * w);
        break;
    default: {
        float dw = st.fogDensity * w;
        f = std::exp(-dw * dw);
        break;
    }
    }
    // The order of the tests turns a NaN into 0.
    return f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f);
}

} // namespace

void ZxFogStage::run(ZxSpan& span) const
{
    for (int i = 0; i < span.count; ++i) {
        if (!span.live[i])
            continue;
        float f = state_.tableFog ? tableShare(state_, span.w[i]) : zx::fogShare(span.attr[ZxFog][i]);
        for (int k = 0; k < 3; ++k)
            span.attr[ZxRed + k][i] = zx::fogMix(span.attr[ZxRed + k][i], state_.fogColor[k], f);
    }
}
