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

// What the X server shows of the window, XRGB; empty when it cannot be read.
std::vector<uint32_t> readX(Display* x, Window xid, int width, int height) {
    XSync(x, False);
    XImage* image = XGetImage(x, xid, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> shown(size_t(width) * size_t(height));
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            shown[size_t(py) * size_t(width) + size_t(px)] = uint32_t(XGetPixel(image, px, py)) & 0xffffffu;
    XDestroyImage(image);
    return shown;
}

TEST_F(KelD3DSceneFrameX11Test, XWindowShowsTheFrameInMemory) {
    ASSERT_EQ(startView(160, 120), 0);
    auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
    // The window is on the server before the frame goes to it.
    ZsTestDriver::pumpUntilIdle();
    display.flush();
    d3dtest::KelSceneFrame scene;
    ASSERT_TRUE(scene.draw(view));

    int width = 0, height = 0;
    std::vector<uint32_t> memory = ZsTestDriver::readClient(window, width, height);
    ASSERT_EQ(width, 160);
    ASSERT_EQ(height, 120);
    for (uint32_t& p : memory) p &= 0xffffffu;
    Window xid = display.xWindow(window);
    ASSERT_NE(xid, 0u);
    // A busy server may still be exposing the window: each round pushes what is dirty.
    std::vector<uint32_t> shown;
    for (int round = 0; round < 20 && shown != memory; ++round) {
        ZsTestDriver::pumpUntilIdle();
        display.flush();
        shown = readX(x, xid, width, height);
    }
    ASSERT_EQ(shown.size(), memory.size());
    int mismatches = 0;
    for (size_t i = 0; i < memory.size(); ++i)
        if (shown[i] != memory[i]) ++mismatches;
    EXPECT_EQ(mismatches, 0);
    PngImage frame = PngImage::fromPixels(shown.data(), 160, 120, 160 * 4);
    EXPECT_TRUE(GoldenFrame::matches(KEL_D3D_GOLDEN_FOLDER, "scene_box_fog_text", frame));
}

}  // namespace
