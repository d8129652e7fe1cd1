// Screen bitmaps: colour-keyed surfaces in the display's own layout, copied mirrored onto
// the back buffer for each draw queued in a frame, clipped at its edges.
#include "KelD3DBitmapSurface.h"
#include "KelTextureFixture.h"

namespace {

using KelD3DBitmapTest = KelTextureFixture;

// Row 0: red, green, transparent, blue; row 1: white.
const uint8_t kImage[4 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 0,       0, 0, 255, 255,
                                   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

class KelD3DBitmapFrames : public KelD3DBitmapTest {
protected:
    // A frame cleared to black with the queued bitmaps on it.
    void frame(const std::function<void()>& queue = [] {}) {
        static const float black[3] = {0, 0, 0};
        device()->beginScene();
        device()->setBackgroundColor(black);
        device()->clear(KelD3DRenderer::kClearTarget);
        device()->endScene();
        queue();
        device()->drawBitmaps();
        device()->present();
    }
};

TEST_F(KelD3DBitmapFrames, LandsMirroredWithTransparentPixelsLeftAlone) {
    ASSERT_EQ(startView(), 0);
    KelD3DBitmapSurface bitmap;
    bitmap.setImage(kImage, 4, 2);
    ASSERT_EQ(device()->addBitmap(&bitmap), 0);
    frame([&] { device()->queueBitmap(&bitmap, 10, 20, 4, 2); });
    // Row 0 of the image is the bottom row (y = 19).
    EXPECT_EQ(pixel(10, 19), 0xFF0000u);
    EXPECT_EQ(pixel(11, 19), 0x00FF00u);
    EXPECT_EQ(pixel(12, 19), 0x000000u);
    EXPECT_EQ(pixel(13, 19), 0x0000FFu);
    for (int x = 10; x < 14; ++x) EXPECT_EQ(pixel(x, 18), 0xFFFFFFu) << x;
    EXPECT_EQ(pixel(14, 19), 0u);
    EXPECT_EQ(pixel(10, 20), 0u);
    EXPECT_EQ(pixel(10, 17), 0u);

    // Queued for one frame only.
    frame();
    EXPECT_EQ(pixel(10, 19), 0u);
}

TEST_F(KelD3DBitmapFrames, SixteenBitDisplayPacksInItsOwnLayout) {
    ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(800, 600, 16));
    ASSERT_EQ(startView(), 0);
    ASSERT_EQ(device()->getCurrentRecord()->formats.at(0).bitCount, 32);
    KelD3DBitmapSurface bitmap;
    bitmap.setImage(kImage, 4, 2);
    ASSERT_GE(device()->addBitmap(&bitmap), 0);
    frame([&] { device()->queueBitmap(&bitmap, 0, 2, 4, 2); });
    auto near = [](uint32_t pixel, uint32_t expected) {
        for (int shift : {0, 8, 16}) {
            int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
            if (std::abs(a - b) > 8) return false;
        }
        return true;
    };
    EXPECT_TRUE(near(pixel(0, 1), 0xFF0000u)) << std::hex << pixel(0, 1);
    EXPECT_TRUE(near(pixel(1, 1), 0x00FF00u)) << std::hex << pixel(1, 1);
    EXPECT_EQ(pixel(2, 1), 0u);
    EXPECT_TRUE(near(pixel(3, 1), 0x0000FFu)) << std::hex << pixel(3, 1);
    EXPECT_TRUE(near(pixel(0, 0), 0xFFFFFFu)) << std::hex << pixel(0, 0);
}

TEST_F(KelD3DBitmapFrames, BitmapsPastTheEdgeShowTheirVisiblePart) {
    ASSERT_EQ(startView(), 0);
    KelD3DBitmapSurface bitmap;
    bitmap.setImage(kImage, 4, 2);
    ASSERT_GE(device()->addBitmap(&bitmap), 0);
    frame([&] {
        device()->queueBitmap(&bitmap, -2, 10, 4, 2);  // left half cut
        device()->queueBitmap(&bitmap, 62, 30, 4, 2);  // right half cut
        device()->queueBitmap(&bitmap, 20, 65, 4, 2);  // bottom row cut
        device()->queueBitmap(&bitmap, 30, 1, 4, 2);   // top row cut
    });
    EXPECT_EQ(pixel(0, 9), 0x000000u);  // image column 2: transparent
    EXPECT_EQ(pixel(1, 9), 0x0000FFu);
    EXPECT_EQ(pixel(62, 29), 0xFF0000u);
    EXPECT_EQ(pixel(63, 29), 0x00FF00u);
    EXPECT_EQ(pixel(20, 63), 0xFFFFFFu);  // the top of the bitmap is image row 1
    EXPECT_EQ(pixel(30, 0), 0xFF0000u);   // the bottom of the bitmap is image row 0
}

TEST_F(KelD3DBitmapTest, DestroyedOrReleasedBitmapsLeaveTheRegistry) {
    ASSERT_EQ(startView(), 0);
    auto first = std::make_unique<KelD3DBitmapSurface>();
    KelD3DBitmapSurface second;
    first->setImage(kImage, 4, 2);
    second.setImage(kImage, 4, 2);
    ASSERT_EQ(device()->addBitmap(first.get()), 0);
    ASSERT_EQ(device()->addBitmap(&second), 1);
    EXPECT_EQ(device()->addBitmap(&second), 1);
    device()->queueBitmap(first.get(), 5, 5, 4, 2);
    first.reset();
    EXPECT_EQ(device()->getBitmapRegistry().at(0), nullptr);
    device()->drawBitmaps();  // the destroyed one is no longer queued (ASan)

    KelD3DBitmapSurface third;
    third.setImage(kImage, 4, 2);
    EXPECT_EQ(device()->addBitmap(&third), 0);

    device()->releaseDevice();
    EXPECT_EQ(second.getRegistryIndex(), -1);
    EXPECT_EQ(second.getSurface(), nullptr);
    EXPECT_EQ(ZxMachine::liveObjects(), 0);
    ASSERT_EQ(device()->init(window, 0, true), 0);
    EXPECT_EQ(device()->addBitmap(&second), 0);

    // Bad images are refused.
    KelD3DBitmapSurface empty;
    EXPECT_EQ(device()->addBitmap(&empty), -1);
    empty.setImage(kImage, 0, 2);
    EXPECT_EQ(device()->addBitmap(&empty), -1);
}

}  // namespace
