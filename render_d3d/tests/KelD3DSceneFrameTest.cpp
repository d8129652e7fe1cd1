// The whole back-end in one frame into a headless window, compared with a golden PNG.
#include <vector>

#include "GoldenFrame.h"
#include "KelSceneFrame.h"
#include "KelViewFixture.h"
#include "ZsTestDriver.h"

namespace {

using KelD3DSceneFrameTest = KelViewFixture;

TEST_F(KelD3DSceneFrameTest, BackgroundLitTexturedBoxFogAndText) {
    ASSERT_EQ(startView(160, 120), 0);
    d3dtest::KelSceneFrame scene;
    // The first frame already shows the sky in perspective; the second must equal it.
    ASSERT_TRUE(scene.draw(view));
    int width = 0, height = 0;
    std::vector<uint32_t> first = ZsTestDriver::readClient(window, width, height);
    ASSERT_EQ(width, 160);
    ASSERT_EQ(height, 120);
    PngImage frame = PngImage::fromPixels(first.data(), 160, 120, 160 * 4);
    EXPECT_TRUE(GoldenFrame::matches(KEL_D3D_GOLDEN_FOLDER, "scene_box_fog_text", frame));

    ASSERT_TRUE(scene.draw(view));
    std::vector<uint32_t> second = ZsTestDriver::readClient(window, width, height);
    EXPECT_EQ(first, second);
}

}  // namespace
