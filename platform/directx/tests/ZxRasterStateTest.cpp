/*
 * Fixes the contract of the rasterizer's setters: which defaults it reports, which values it
 * accepts and what a refused call leaves behind. Render states are written and read back as raw
 * 32-bit values, with float states passed as their bit pattern. Targets, textures and viewports
 * are checked by starting from a description that is accepted and spoiling it. Nothing is drawn,
 * so no flush is needed.
 */
#include "ZxRasterizer.h"
#include "ZxRenderStateBlock.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace ZxState;
using namespace ZxValue;

// Reads a sample of states from a fresh rasterizer. Of the stipple rows, only row 7 is sampled.
TEST(ZxRasterStateTest, StatesNeverSetKeepTheirDefaults)
{
    const std::pair<uint32_t, uint32_t> defaults[] = {
        {TextureHandle, 0}, {TexturePerspective, 0}, {WrapU, 0}, {ZEnable, 1}, {FillMode, FillSolid},
        {ShadeMode, ShadeGouraud}, {ZWriteEnable, 1}, {AlphaTestEnable, 0}, {TextureMag, FilterNearest},
        {TextureMin, FilterNearest}, {SrcBlend, BlendOne}, {DestBlend, BlendZero}, {TextureMapBlend, TexModulate},
        {CullMode, CullCCW}, {ZFunc, CmpLessEqual}, {AlphaRef, 0}, {AlphaFunc, CmpAlways}, {DitherEnable, 0},
        {AlphaBlendEnable, 0}, {FogEnable, 0}, {SpecularEnable, 1}, {StippledAlpha, 0}, {FogColor, 0},
        {FogTableMode, FogNone}, {FogTableStart, std::bit_cast<uint32_t>(0.0f)},
        {FogTableEnd, std::bit_cast<uint32_t>(1.0f)}, {FogTableDensity, std::bit_cast<uint32_t>(1.0f)},
        {StippleEnable, 0}, {ColorKeyEnable, 0}, {TextureAddressU, AddressWrap}, {TextureAddressV, AddressWrap},
        {StipplePattern00 + 7, 0},
    };
    ZxRasterizer raster(1);
    for (const auto& [state, expected] : defaults) {
        // Starts from a value that no default equals, so a getter that reports success without
        // writing its result is caught.
        uint32_t value = 0xDEADBEEFu;
        EXPECT_TRUE(raster.getRenderState(state, value)) << state;
        EXPECT_EQ(value, expected) << state;
    }
}

// Tries values on both sides of the limits: AlphaRef accepts 65536 and refuses 65537, WrapU
// accepts only 0 of the two values tried, and the float fog states refuse infinity and NaN.
TEST(ZxRasterStateTest, UnknownStatesAndValuesAreRefusedAndChangeNothing)
{
    struct Case {
        uint32_t state, value;
        bool accepted;
    };
    const Case cases[] = {
        {0, 0, false}, {2, 0, false}, {3, 1, false}, {50, 1, false}, {96, 0, false}, {1000, 0, false},
        {WrapU, 1, false}, {WrapU, 0, true}, {ZEnable, 2, false}, {FillMode, 0, false}, {FillMode, FillPoint, true},
        {ShadeMode, 3, false}, {TextureMag, 3, false}, {SrcBlend, 4, false}, {SrcBlend, BlendSrcColor, true},
        {DestBlend, BlendZero, true}, {DestBlend, 7, false}, {TextureMapBlend, 5, false}, {CullMode, 0, false},
        {ZFunc, 9, false}, {ZFunc, CmpAlways, true}, {AlphaRef, 65537, false}, {AlphaRef, 65536, true},
        {AlphaFunc, 0, false}, {FogTableMode, 4, false}, {FogTableStart, std::bit_cast<uint32_t>(1.0f / 0.0f), false},
        {FogTableDensity, 0x7FC00000u, false}, {FogTableEnd, std::bit_cast<uint32_t>(50.0f), true},
        {TextureAddressU, AddressMirror, true}, {TextureAddressV, 4, false}, {DitherEnable, 1, true},
        {StipplePattern00 + 31, 0xFFFFFFFFu, true}, {FogColor, 0x12345678u, true}, {TextureHandle, 77, true},
    };
    for (const Case& c : cases) {
        // A new rasterizer for every case, so a value accepted earlier cannot pass for an
        // unchanged default.
        ZxRasterizer raster(1);
        uint32_t before = 0;
        // For an unknown state the getter fails and both reads must leave their 0 in place, so the
        // comparison below still holds.
        bool known = raster.getRenderState(c.state, before);
        EXPECT_EQ(raster.setRenderState(c.state, c.value), c.accepted) << c.state << " = " << c.value;
        uint32_t after = 0;
        EXPECT_EQ(raster.getRenderState(c.state, after), known) << c.state;
        // An accepted value must read back exactly; a refused one must leave the earlier value.
        EXPECT_EQ(after, c.accepted ? c.value : before) << c.state;
    }
}

// Each bad target is a fresh copy of the accepted one with a single field changed, so a refusal
// can be traced to that field.
TEST(ZxRasterStateTest, BadTargetsTexturesAndViewportsAreRefused)
{
    uint32_t pixels[16] = {};
    ZxRasterizer raster(1);
    ZxRasterTarget target;
    target.pixels = reinterpret_cast<uint8_t*>(pixels);
    target.width = target.height = 4;
    target.pitch = 16;
    EXPECT_TRUE(raster.setTarget(target));

    ZxRasterTarget bad = target;
    // Four pixels of 4 bytes need 16 bytes per row, so a pitch of 8 would make rows overlap.
    bad.pitch = 8;
    EXPECT_FALSE(raster.setTarget(bad));
    bad = target;
    bad.format.bitsPerPixel = 12;
    EXPECT_FALSE(raster.setTarget(bad));
    bad = target;
    bad.format.greenMask = 0x00FF0F00u; // overlaps red
    EXPECT_FALSE(raster.setTarget(bad));
    bad = target;
    bad.format = ZxPixelFormat{8, 0, 0, 0, 0, nullptr}; // no palette
    EXPECT_FALSE(raster.setTarget(bad));
    bad = target;
    bad.pixels = nullptr;
    EXPECT_FALSE(raster.setTarget(bad));

    ZxRasterTexture texture;
    texture.pixels = reinterpret_cast<const uint8_t*>(pixels);
    texture.width = 4;
    texture.height = 4;
    texture.pitch = 16;
    EXPECT_TRUE(raster.setTexture(&texture));
    texture.width = 2049;
    // The pitch grows with the width, to 8196 bytes, so the width is the reason for the refusal
    // and not a short row.
    texture.pitch = 2049 * 4;
    EXPECT_FALSE(raster.setTexture(&texture));
    texture.width = 0;
    EXPECT_FALSE(raster.setTexture(&texture));

    ZxRasterViewport viewport;
    viewport.width = viewport.height = 4;
    EXPECT_TRUE(raster.setViewport(viewport));
    ZxRasterViewport v = viewport;
    v.width = 0;
    EXPECT_FALSE(raster.setViewport(v));
    v = viewport;
    // An empty depth range is refused, just like an empty width.
    v.maxZ = v.minZ;
    EXPECT_FALSE(raster.setViewport(v));
    v = viewport;
    v.clipWidth = -2.0f;
    EXPECT_FALSE(raster.setViewport(v));
    v = viewport;
    v.clipX = 0.0f / 0.0f;
    EXPECT_FALSE(raster.setViewport(v));
}

} // namespace
