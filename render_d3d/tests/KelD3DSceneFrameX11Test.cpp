// The end-to-end frame shown in an X window (run under an X server of the test's own): what
// the X server holds equals the frame in memory and the golden picture.
#include <cstdlib>
#include <vector>

#include "GoldenFrame.h"
#include "KelSceneFrame.h"
#include "KelViewFixture.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsX11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class KelD3DSceneFrameX11Test : public KelViewFixture {
protected:
    void SetUp() override {
        KelViewFixture::SetUp();
        // The fixture starts headless; the display named for this run replaces it.
        const char* chosen = std::getenv("HALVORN_DISPLAY");
        ASSERT_TRUE(ZsDisplay::use(chosen && *chosen ? chosen : "x11", nullptr));
        ASSERT_STREQ(ZsDisplay::current().name(), "x11");
        ASSERT_TRUE(ZsDisplay::current().ready());
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        KelViewFixture::TearDown();
    }

    Display* x = nullptr;
};

TEST_F(KelD3DSceneFrameX11Test, XWindowShowsTheFrameInMemory) {
    ASSERT_EQ(startView(160, 120), 0);
    d3dtest::KelSceneFrame scene;
    ASSERT_TRUE(scene.draw(view));
    ZsTestDriver::pumpUntilIdle();
    auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
    display.flush();

    int width = 0, height = 0;
    std::vector<uint32_t> memory = ZsTestDriver::readClient(window, width, height);
    ASSERT_EQ(width, 160);
    ASSERT_EQ(height, 120);
    Window xid = display.xWindow(window);
    ASSERT_NE(xid, 0u);
    XSync(x, False);
    XImage* image = XGetImage(x, xid, 0, 0, 160, 120, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::vector<uint32_t> shown(memory.size());
    int mismatches = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const size_t at = size_t(py) * size_t(width) + size_t(px);
            shown[at] = uint32_t(XGetPixel(image, px, py)) & 0xffffffu;
            if (shown[at] != (memory[at] & 0xffffffu)) ++mismatches;
        }
    XDestroyImage(image);
    EXPECT_EQ(mismatches, 0);
    PngImage frame = PngImage::fromPixels(shown.data(), 160, 120, 160 * 4);
    EXPECT_TRUE(GoldenFrame::matches(KEL_D3D_GOLDEN_FOLDER, "scene_box_fog_text", frame));
}

}  // namespace
