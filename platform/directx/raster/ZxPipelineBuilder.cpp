/*
 * Translates render states into a ZxDerivedState, then assembles a pipeline with just the stages
 * that state calls for. derive comes first and its result is handed to build, so the stages test
 * ready-made flags instead of raw states. A fast path, where allowed and found, is stored beside
 * the full list of stages, not in place of it.
 */
#include "ZxPipelineBuilder.h"

#include "ZxAlphaTestStage.h"
#include "ZxBlendStage.h"
#include "ZxCombineStage.h"
#include "ZxDepthStage.h"
#include "ZxFastPaths.h"
#include "ZxFogStage.h"
#include "ZxStippleStage.h"
#include "ZxTextureStage.h"
#include "ZxWriteStage.h"

#include <algorithm>

ZxDerivedState ZxPipelineBuilder::derive(const ZxRenderStateBlock& states, const ZxRasterTarget& target,
                                         const ZxRasterTexture* texture, const ZxRasterViewport& viewport,
                                         std::shared_ptr<const ZxNearestColorTable> nearest)
{
    using namespace ZxState;
    ZxDerivedState st;
    st.target = target;
    st.targetCodec = ZxPixelCodec(target.format);
    st.nearest = std::move(nearest);
    // Both corners are limited to the target, so a viewport hanging over the edge is cut: x 600
    // and width 200 on a 640-wide target give 600 to 640. One wholly outside gives an empty range.
    st.scissorX0 = int32_t(std::min(viewport.x, target.width));
    st.scissorY0 = int32_t(std::min(viewport.y, target.height));
    // Added in 64 bits, because a sum such as 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and shrink
    // the range.
    st.scissorX1 = int32_t(std::min<uint64_t>(uint64_t(viewport.x) + viewport.width, target.width));
    st.scissorY1 = int32_t(std::min<uint64_t>(uint64_t(viewport.y) + viewport.height, target.height));

    // Without a depth buffer the test stays off whatever the state says. Writing depends on the
    // test, so turning ZEnable off stops depth writes as well.
    st.depthTest = states.flag(ZEnable) && target.depth != nullptr;
    st.depthWrite = st.depthTest && states.flag(ZWriteEnable);
    st.zFunc = states.value(ZFunc);

    st.textured = texture != nullptr;
    if (texture) {
        st.texture = *texture;
        st.textureCodec = ZxPixelCodec(texture->format);
        st.colorKey = states.flag(ColorKeyEnable) && texture->hasColorKey;
    }
    st.addressU = states.value(TextureAddressU);
    st.addressV = states.value(TextureAddressV);
    st.magBilinear = states.value(TextureMag) == ZxValue::FilterLinear;
    st.minBilinear = states.value(TextureMin) == ZxValue::FilterLinear;
    st.perspectiveUV = states.flag(TexturePerspective);
    st.textureBlend = states.value(TextureMapBlend);

    st.flat = states.value(ShadeMode) == ZxValue::ShadeFlat;
    st.fillMode = states.value(FillMode);
    st.cullMode = states.value(CullMode);

    st.specular = states.flag(SpecularEnable);
    // Table fog takes precedence, and vertex fog applies only when the table mode is none. With
    // fog disabled both keep their defaults and build adds no fog stage.
    if (states.flag(FogEnable)) {
        st.tableFog = states.value(FogTableMode);
        st.vertexFog = st.tableFog == ZxValue::FogNone;
    }
    // Red sits at bit 16, green at 8 and blue at 0; the top byte is ignored.
    uint32_t fog = states.value(FogColor);
    st.fogColor[0] = float((fog >> 16) & 0xFF);
    st.fogColor[1] = float((fog >> 8) & 0xFF);
    st.fogColor[2] = float(fog & 0xFF);
    st.fogStart = states.floatValue(FogTableStart);
    st.fogEnd = states.floatValue(FogTableEnd);
    st.fogDensity = states.floatValue(FogTableDensity);

    st.alphaTest = states.flag(AlphaTestEnable);
    st.alphaFunc = states.value(AlphaFunc);
    st.alphaRef = states.value(AlphaRef);

    st.stipple = states.flag(StippleEnable);
    st.stippledAlpha = states.flag(StippledAlpha);
    for (uint32_t i = 0; i < 32; ++i)
        st.stipplePattern[i] = states.value(StipplePattern00 + i);

    st.blend = states.flag(AlphaBlendEnable);
    st.srcBlend = states.value(SrcBlend);
    st.destBlend = states.value(DestBlend);

    // These must follow what the stages read: ZxFogStage takes span.w under table fog but the fog
    // attribute under vertex fog, and a value not asked for here may not be filled in.
    st.needColor = true;
    st.needSpecular = st.specular;
    st.needFog = st.vertexFog;
    st.needUV = st.textured;
    st.needW = st.tableFog != 0;
    return st;
}

std::shared_ptr<const ZxPixelPipeline> ZxPipelineBuilder::build(const ZxDerivedState& state, bool allowFastPaths)
{
    auto pipeline = std::make_shared<ZxPixelPipeline>(state);
    // Stages keep a reference to the state they are given, so they get the pipeline's, not the
    // argument, which the caller may drop after this call.
    const ZxDerivedState& st = pipeline->state();
    // The order of appending matters. Depth goes first so that later stages can skip hidden
    // pixels, combine needs the texels, and blending follows the tests so that rejected pixels are
    // not blended.
    if (st.depthTest)
        pipeline->append(std::make_unique<ZxDepthStage>(st));
    if (st.textured)
        pipeline->append(std::make_unique<ZxTextureStage>(st));
    // Added without a texture too, because this stage also applies specular.
    pipeline->append(std::make_unique<ZxCombineStage>(st));
    if (st.vertexFog || st.tableFog != 0)
        pipeline->append(std::make_unique<ZxFogStage>(st));
    if (st.alphaTest)
        pipeline->append(std::make_unique<ZxAlphaTestStage>(st));
    if (st.stipple || st.stippledAlpha)
        pipeline->append(std::make_unique<ZxStippleStage>(st));
    if (st.blend)
        pipeline->append(std::make_unique<ZxBlendStage>(st));
    pipeline->append(std::make_unique<ZxWriteStage>(st));
    if (allowFastPaths)
        pipeline->setFastPath(ZxFastPaths::choose(st));
    return pipeline;
}
