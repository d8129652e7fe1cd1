/*
 * Converts RGB colours to HSV, compares them with known values and converts them back, then checks
 * hue, saturation and value outside 0 to 1. Hue is a fraction of a full turn: green is 1/3, blue
 * 2/3.
 */
#include "VbColor.h"

#include <gtest/gtest.h>

namespace {

struct HsvCase {
    float r, g, b;
    float h, s, v;
};

TEST(VbColor, HsvConversionBothWays)
{
    const HsvCase cases[] = {
        {1, 0, 0, 0.0f, 1, 1},
        {0, 1, 0, 1.0f / 3, 1, 1},
        {0, 0, 1, 2.0f / 3, 1, 1},
        {1, 0, 1, 5.0f / 6, 1, 1},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {0, 0, 0, 0, 0, 0},
        {0.2f, 0.4f, 0.8f, 0.6111111f, 0.75f, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        float h, s, v;
        VbColor(c.r, c.g, c.b).getHSVValue(h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5);
        EXPECT_NEAR(s, c.s, 1e-5);
        EXPECT_NEAR(v, c.v, 1e-5);
        VbColor back;
        back.setHSVValue(h, s, v);
        EXPECT_NEAR(back[0], c.r, 1e-5);
        EXPECT_NEAR(back[1], c.g, 1e-5);
        EXPECT_NEAR(back[2], c.b, 1e-5);
    }
}

TEST(VbColor, HueWrapsAndRangesClamp)
{
    VbColor a, b;
    a.setHSVValue(1.25f, 1, 1);
    b.setHSVValue(0.25f, 1, 1);
    EXPECT_EQ(a, b);
    // -0.75 wraps to 0.25 and both 2s clamp to 1, so the result equals b exactly.
    a.setHSVValue(-0.75f, 2, 2);
    EXPECT_EQ(a, b);
}

} // namespace
