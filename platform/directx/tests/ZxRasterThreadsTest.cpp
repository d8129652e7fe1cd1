#include "RasterScenes.h"

#include <gtest/gtest.h>

namespace {

// Tiles take their primitives in submission order, so the thread count never shows.
TEST(ZxRasterThreadsTest, EveryThreadCountGivesTheSameBits)
{
    for (const RasterScene& scene : goldenScenes()) {
        PngImage one = renderScene(scene, 1);
        for (int threads : {2, 3, 8}) {
            PngImage many = renderScene(scene, threads);
            EXPECT_EQ(one.pixels, many.pixels) << scene.name << " with " << threads << " threads";
        }
    }
}

} // namespace
