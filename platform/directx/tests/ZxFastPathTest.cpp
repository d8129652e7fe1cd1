/*
 * Checks that the rasterizer's fast paths give the same bytes as its general stages, and that
 * states they do not cover turn them off. drawRandom renders a seeded batch of triangles and
 * returns colour and depth in one buffer, so a single comparison covers both. The golden scenes
 * repeat the comparison on fixed pictures, while the last test only looks at which pipeline was
 * chosen and draws nothing.
 */
#include "RasterScenes.h"
#include "ZxRasterizer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace ZxState;
using namespace ZxValue;

// The states are applied after drawRandom's own settings and so can override them, as the affine
// case does with TexturePerspective. targetAlpha decides whether the target format has an alpha
// mask.
struct FastCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> states;
    bool textured;
    bool targetAlpha;
};

// Draws the same random triangles with the fused fast path and with the general stages.
std::vector<uint8_t> drawRandom(const FastCase& c, bool fast, uint32_t seed)
{
    const uint32_t width = 200, height = 150;
    // Two spare rows, 1600 bytes, follow the image. They are returned with it, so a write past the
    // last row by one of the two paths shows up as a difference.
    std::vector<uint8_t> pixels(width * 4 * height + 4 * width * 2, 0);
    std::vector<uint32_t> depth(width * height, 0xFFFFFFFFu);
    ZxRasterTarget target;
    target.pixels = pixels.data();
    target.pitch = width * 4;
    target.width = width;
    target.height = height;
    target.format.alphaMask = c.targetAlpha ? 0xFF000000u : 0;
    target.depth = depth.data();
    target.depthPitch = width * 4;

    // The same seed repeats the same texels and vertices, which is what makes the two renderings
    // comparable. Positions reach past the -1 to 1 range, so some triangles cross the edges of the
    // view.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-1.3f, 1.3f), offset(-0.35f, 0.35f), depthValue(0.0f, 1.0f), coordinate(-2.0f, 3.0f),
        w(0.5f, 4.0f);
    std::uniform_int_distribution<uint32_t> color;
    std::vector<uint32_t> texels(64 * 32);
    for (uint32_t& t : texels)
        t = color(random);
    ZxRasterTexture texture;
    texture.pixels = reinterpret_cast<const uint8_t*>(texels.data());
    texture.pitch = 64 * 4;
    texture.width = 64;
    texture.height = 32;
    texture.format.alphaMask = 0xFF000000u;

    ZxRasterizer raster(1);
    raster.setFastPaths(fast);
    EXPECT_TRUE(raster.setTarget(target));
    raster.setRenderState(CullMode, CullNone);
    raster.setRenderState(TexturePerspective, 1);
    for (const auto& [state, value] : c.states)
        EXPECT_TRUE(raster.setRenderState(state, value));
    raster.setTexture(c.textured ? &texture : nullptr);
    // Without this check a case that lost its fast path would compare the general stages with
    // themselves and pass.
    EXPECT_EQ(raster.currentPipeline().hasFastPath(), fast) << c.name;
    std::vector<ZxClipVertex> vertices;
    for (int i = 0; i < 3000; ++i) {
        float cx = position(random), cy = position(random);
        for (int k = 0; k < 3; ++k) {
            float vw = w(random);
            // Position and depth are multiplied by w so that the later division gives them back:
            // 0.6 with w 2 is stored as 1.2. The braces evaluate left to right, which fixes the
            // order of the random draws.
            vertices.push_back(ZxClipVertex{(cx + offset(random)) * vw, (cy + offset(random)) * vw, depthValue(random) * vw, vw,
                                            color(random), color(random), coordinate(random), coordinate(random)});
        }
    }
    raster.drawClip(ZxPrimitiveType::TriangleList, vertices.data(), uint32_t(vertices.size()));
    // The buffers are read only after the flush, so that queued drawing is finished.
    raster.flush();
    std::vector<uint8_t> both(pixels);
    // The depth values follow the colour bytes: 120000 + 1600 + 120000 = 241600 bytes in all.
    both.insert(both.end(), reinterpret_cast<uint8_t*>(depth.data()), reinterpret_cast<uint8_t*>(depth.data() + depth.size()));
    return both;
}

TEST(ZxFastPathTest, FastPathsMatchTheGeneralStages)
{
    // An empty state list tests the rasterizer's defaults together with the settings drawRandom
    // makes.
    const FastCase cases[] = {
        {"gouraud", {{SpecularEnable, 0}}, false, false},
        {"gouraud specular", {}, false, true},
        {"gouraud without depth", {{ZEnable, 0}}, false, false},
        {"textured nearest", {{SpecularEnable, 0}}, true, false},
        {"textured bilinear specular", {{TextureMag, FilterLinear}, {TextureMin, FilterLinear}}, true, true},
        {"textured mirror clamp", {{TextureAddressU, AddressMirror}, {TextureAddressV, AddressClamp}}, true, false},
        {"textured affine", {{TexturePerspective, 0}, {TextureMag, FilterLinear}}, true, false},
        {"depth write off, greater", {{ZWriteEnable, 0}, {ZFunc, CmpGreater}}, true, false},
        {"flat", {{ShadeMode, ShadeFlat}}, true, false},
    };
    uint32_t seed = 1;
    for (const FastCase& c : cases) {
        std::vector<uint8_t> general = drawRandom(c, false, seed);
        std::vector<uint8_t> fast = drawRandom(c, true, seed);
        EXPECT_TRUE(general == fast) << c.name;
        // Each case gets new triangles, but both of its renderings above share one seed.
        ++seed;
    }
}

TEST(ZxFastPathTest, GoldenScenesMatchWithoutFastPaths)
{
    for (const RasterScene& scene : goldenScenes())
        EXPECT_EQ(renderScene(scene, 1, true).pixels, renderScene(scene, 1, false).pixels) << scene.name;
}

TEST(ZxFastPathTest, StatesOutsideTheFastPathsUseTheGeneralStages)
{
    const std::vector<std::pair<uint32_t, uint32_t>> general[] = {
        {{AlphaBlendEnable, 1}}, {{AlphaTestEnable, 1}}, {{FogEnable, 1}}, {{StippleEnable, 1}},
        {{TextureMapBlend, TexDecal}},
    };
    for (const auto& states : general) {
        // One pixel and one texel are enough, since no triangle is drawn and only the chosen
        // pipeline is examined.
        uint32_t pixel = 0;
        ZxRasterTarget target;
        target.pixels = reinterpret_cast<uint8_t*>(&pixel);
        target.pitch = 4;
        target.width = target.height = 1;
        uint32_t texel = 0;
        ZxRasterTexture texture;
        texture.pixels = reinterpret_cast<const uint8_t*>(&texel);
        texture.pitch = 4;
        texture.width = texture.height = 1;
        ZxRasterizer raster(1);
        raster.setTarget(target);
        raster.setTexture(&texture);
        for (const auto& [state, value] : states)
            raster.setRenderState(state, value);
        EXPECT_FALSE(raster.currentPipeline().hasFastPath()) << states.front().first;
    }
}

} // namespace
