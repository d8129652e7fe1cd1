#include "GoldenFrame.h"
#include "RasterScenes.h"

#include <gtest/gtest.h>

namespace {

class ZxRasterGoldenTest : public ::testing::TestWithParam<RasterScene> {};

TEST_P(ZxRasterGoldenTest, MatchesGoldenFrame)
{
    const RasterScene& scene = GetParam();
    EXPECT_TRUE(GoldenFrame::matchesExactly(ZX_GOLDEN_FOLDER, scene.name, renderScene(scene, 1)));
}

INSTANTIATE_TEST_SUITE_P(Scenes, ZxRasterGoldenTest, ::testing::ValuesIn(goldenScenes()),
                         [](const ::testing::TestParamInfo<RasterScene>& info) { return info.param.name; });

} // namespace
