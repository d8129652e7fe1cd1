/*
 * Fills the texel arrays for a span's live pixels, choosing the 8888 or the general sampler once
 * per span rather than per pixel.
 */
#include "ZxTextureStage.h"

#include "ZxPixelMath.h"

namespace {

template <bool Is8888>
void sampleSpan(const ZxDerivedState& st, ZxSpan& span)
{
    for (int i = 0; i < span.count; ++i) {
        if (!span.live[i])
            continue;
        float u = span.attr[ZxU][i], v = span.attr[ZxV][i];
        // Tested before sampling: a keyed pixel is dropped and its texel entries stay unwritten,
        // so they mean nothing unless live is set.
        if (st.colorKey && zx::keyed(st, u, v)) {
            span.live[i] = 0;
            continue;
        }
        float t[4];
        if (span.bilinear)
            zx::sampleBilinear<Is8888>(st, u, v, t);
        else
            zx::sampleNearest<Is8888>(st, u, v, t);
        for (int k = 0; k < 4; ++k)
            span.texel[k][i] = t[k];
    }
}

} // namespace

void ZxTextureStage::run(ZxSpan& span) const
{
    if (state_.textureCodec.is8888())
        sampleSpan<true>(state_, span);
    else
        sampleSpan<false>(state_, span);
}
