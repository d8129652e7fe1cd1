/*
 * Draws each golden scene and demands an exact match with the stored picture of the same name,
 * then tests the looser comparison, GoldenFrame::alike, by itself. The scenes arrive as test
 * parameters, so each one passes or fails under its own name. The tolerance test reads no stored
 * picture: it builds one in memory, changes copies of it and compares the two.
 */
#include "GoldenFrame.h"
#include "RasterScenes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class ZxRasterGoldenTest : public ::testing::TestWithParam<RasterScene> {};

TEST_P(ZxRasterGoldenTest, MatchesGoldenFrame)
{
    const RasterScene& scene = GetParam();
    EXPECT_TRUE(GoldenFrame::matchesExactly(ZX_GOLDEN_FOLDER, scene.name, renderScene(scene, 1)));
}

// The tolerance of the goldens that are not exact: a picture of 100 x 100 with a square of
// 50 x 50 drawn (2500 pixels, so two may be off) against changed copies.
TEST(GoldenFrameTolerance, AFewPixelsMayBeSlightlyOffButNoneFarOff)
{
    PngImage golden;
    golden.width = golden.height = 100;
    golden.pixels.assign(100 * 100, 0xFF000000u);
    for (uint32_t y = 20; y < 70; ++y)
        for (uint32_t x = 20; x < 70; ++x)
            golden.pixels[y * 100 + x] = 0xFF806040u;
    golden.pixels[5 * 100 + 5] = 0xFFFF0000u; // a point
    // 50 * 50 for the square plus the point; the opaque black background does not count as drawn.
    EXPECT_EQ(GoldenFrame::drawnPixels(golden), 2501u);

    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> changed; // pixel index, new value
        bool alike;
    };
    std::vector<std::pair<uint32_t, uint32_t>> allOffByTwo;
    for (uint32_t y = 20; y < 70; ++y)
        for (uint32_t x = 20; x < 70; ++x)
            allOffByTwo.emplace_back(y * 100 + x, 0xFF826242u);
    const uint32_t in = 30 * 100 + 30;
    // From 0x80 to 0x90, or from 0x60 down to 0x50, is 16 levels, which two pixels may be off but
    // not three. A single pixel 17 levels off already fails.
    for (const Case& c : {Case{"the same", {}, true}, Case{"every drawn pixel 2 levels off", allOffByTwo, true},
                          Case{"two pixels 16 levels off", {{in, 0xFF906040u}, {in + 1, 0xFF805040u}}, true},
                          Case{"three pixels 16 levels off", {{in, 0xFF906040u}, {in + 1, 0xFF805040u}, {in + 2, 0xFF806050u}}, false},
                          Case{"one pixel 17 levels off", {{in, 0xFF916040u}}, false},
                          Case{"the point missing", {{5 * 100 + 5, 0xFF000000u}}, false},
                          Case{"a pixel drawn on the background", {{90 * 100 + 90, 0xFF404040u}}, false}}) {
        SCOPED_TRACE(c.name);
        PngImage frame = golden;
        for (auto [index, value] : c.changed)
            frame.pixels[index] = value;
        EXPECT_EQ(bool(GoldenFrame::alike(golden, frame)), c.alike);
    }
    PngImage smaller = golden;
    smaller.height = 99;
    // Pixels shrink along with the height, so the copy is a valid picture that differs in size
    // alone.
    smaller.pixels.resize(100 * 99);
    EXPECT_FALSE(GoldenFrame::alike(golden, smaller));
}

// The scene's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, ZxRasterGoldenTest, ::testing::ValuesIn(goldenScenes()),
                         [](const ::testing::TestParamInfo<RasterScene>& info) { return info.param.name; });

} // namespace
