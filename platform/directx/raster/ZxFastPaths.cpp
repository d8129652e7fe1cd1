/*
 * Shades a span in a single loop that tests depth, samples, modulates, adds specular and writes,
 * one pixel at a time. choose turns away states the loop cannot handle and maps the rest to
 * template arguments, with pickDepth settling the depth ones. The function it returns still picks
 * nearest or bilinear sampling on each call, because that choice comes with the span. The pixel
 * loop therefore has no run-time branches for these choices.
 */
#include "ZxFastPaths.h"

#include "ZxPixelMath.h"

namespace {

// A false argument removes its step at compile time. DepthWrite requires Depth, since depthRow
// stays null without it, and pickDepth offers no such pair.
template <bool Depth, bool DepthWrite, bool Textured, bool Bilinear, bool Specular>
void shadeSpan(const ZxDerivedState& st, ZxSpan& span)
{
    uint8_t* row = st.target.pixels + ptrdiff_t(span.y) * st.target.pitch;
    uint32_t* depthRow = nullptr;
    if constexpr (Depth)
        depthRow = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(st.target.depth) +
                                               ptrdiff_t(span.y) * st.target.depthPitch);
    bool targetAlpha = st.targetCodec.hasAlpha();
    bool textureAlpha = st.textureCodec.hasAlpha();
    for (int i = 0; i < span.count; ++i) {
        if (!span.live[i])
            continue;
        uint32_t d = 0;
        if constexpr (Depth) {
            d = zx::quantizeDepth(span.z[i]);
            // Tested before sampling, so a hidden pixel costs no texture read. The pixel is merely
            // skipped and its live flag stays set, unlike in ZxDepthStage.
            if (!zx::compare(st.zFunc, d, depthRow[span.x + i]))
                continue;
        }
        float c[4] = {span.attr[ZxRed][i], span.attr[ZxGreen][i], span.attr[ZxBlue][i], span.attr[ZxAlpha][i]};
        if constexpr (Textured) {
            float t[4], out[4];
            if constexpr (Bilinear)
                zx::sampleBilinear<true>(st, span.attr[ZxU][i], span.attr[ZxV][i], t);
            else
                zx::sampleNearest<true>(st, span.attr[ZxU][i], span.attr[ZxV][i], t);
            zx::combine(ZxValue::TexModulate, textureAlpha, c, t, out);
            for (int k = 0; k < 4; ++k)
                c[k] = out[k];
        }
        if constexpr (Specular) {
            for (int k = 0; k < 3; ++k)
                c[k] = zx::addSpecular(c[k], span.attr[ZxSpecRed + k][i]);
        }
        // Packs for the one layout that is8888 accepts: red 255, green 128 and blue 0 become
        // 0x00FF8000. The top byte stays zero when the target has no alpha.
        uint32_t pixel = zx::toByte(c[0]) << 16 | zx::toByte(c[1]) << 8 | zx::toByte(c[2]);
        if (targetAlpha)
            pixel |= zx::toByte(c[3]) << 24;
        reinterpret_cast<uint32_t*>(row)[span.x + i] = pixel;
        if constexpr (DepthWrite)
            depthRow[span.x + i] = d;
    }
}

template <bool Depth, bool DepthWrite, bool Textured, bool Specular>
void shadeTextured(const ZxDerivedState& st, ZxSpan& span)
{
    if (span.bilinear)
        shadeSpan<Depth, DepthWrite, Textured, true, Specular>(st, span);
    else
        shadeSpan<Depth, DepthWrite, Textured, false, Specular>(st, span);
}

template <bool Textured, bool Specular>
ZxPixelPipeline::FastPath pickDepth(const ZxDerivedState& st)
{
    if (!st.depthTest)
        return &shadeTextured<false, false, Textured, Specular>;
    if (!st.depthWrite)
        return &shadeTextured<true, false, Textured, Specular>;
    return &shadeTextured<true, true, Textured, Specular>;
}

} // namespace

ZxPixelPipeline::FastPath ZxFastPaths::choose(const ZxDerivedState& st)
{
    // Any one of these needs work that shadeSpan does not do, so a single one is enough to refuse.
    if (!st.targetCodec.is8888() || st.blend || st.alphaTest || st.stipple || st.stippledAlpha ||
        st.vertexFog || st.tableFog != 0)
        return nullptr;
    if (st.textured) {
        // These matter only with a texture; an untextured draw gets a fast path whatever its
        // texture blend or colour key says.
        if (!st.textureCodec.is8888() || st.colorKey || st.textureBlend != ZxValue::TexModulate)
            return nullptr;
        return st.specular ? pickDepth<true, true>(st) : pickDepth<true, false>(st);
    }
    return st.specular ? pickDepth<false, true>(st) : pickDepth<false, false>(st);
}
