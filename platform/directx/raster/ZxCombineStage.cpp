/*
 * Passes each live pixel's colour through the texture blend when a texture is set, then adds
 * specular to red, green and blue, leaving alpha alone. The texels must already be in the span;
 * with both states off the colours stay unchanged.
 */
#include "ZxCombineStage.h"

#include "ZxPixelMath.h"

void ZxCombineStage::run(ZxSpan& span) const
{
    bool textureAlpha = state_.textureCodec.hasAlpha();
    for (int i = 0; i < span.count; ++i) {
        if (!span.live[i])
            continue;
        if (state_.textured) {
            float c[4], t[4], out[4];
            for (int k = 0; k < 4; ++k) {
                c[k] = span.attr[ZxRed + k][i];
                t[k] = span.texel[k][i];
            }
            zx::combine(state_.textureBlend, textureAlpha, c, t, out);
            for (int k = 0; k < 4; ++k)
                span.attr[ZxRed + k][i] = out[k];
        }
        if (state_.specular) {
            for (int k = 0; k < 3; ++k)
                span.attr[ZxRed + k][i] = zx::addSpecular(span.attr[ZxRed + k][i], span.attr[ZxSpecRed + k][i]);
        }
    }
}
