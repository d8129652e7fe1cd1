// A movie texture written by another thread while the rendering thread binds and draws it:
// the writer and the refill exclude each other and every frame drawn is one whole frame.
#include <atomic>
#include <mutex>
#include <thread>

#include "KelTextureFixture.h"

namespace {

using KelD3DTextureThreadTest = KelTextureFixture;

TEST_F(KelD3DTextureThreadTest, FramesWrittenByAnotherThreadAreDrawnWhole) {
    ASSERT_EQ(startView(32, 32), 0);
    KelD3DTexture* movie = new KelD3DTexture();
    textures.push_back(movie);
    ASSERT_TRUE(movie->createEmpty({nullptr, 8, 8, 0, 1, 128}));
    // A first whole frame before the renderer starts.
    uint8_t* buffer = nullptr;
    ASSERT_TRUE(movie->lock(&buffer));
    for (int i = 0; i < 8 * 8 * 3; ++i) buffer[i] = 0x40;
    ASSERT_TRUE(movie->unlock());

    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (uint8_t n = 1; !stop.load(); ++n) {
            uint8_t* pixels = nullptr;
            if (!movie->lock(&pixels)) continue;
            // Row by row, so a torn frame would show two colours.
            for (int i = 0; i < 8 * 8; ++i) {
                pixels[i * 3] = n;
                pixels[i * 3 + 1] = static_cast<uint8_t>(255 - n);
                pixels[i * 3 + 2] = 0x80;
            }
            movie->unlock();
            written.fetch_add(1);
        }
    });

    int torn = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        drawQuad(movie);
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels = ZsTestDriver::readClient(window, w, h);
        for (uint32_t p : pixels)
            if (p != pixels[0]) {
                ++torn;
                break;
            }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(written.load(), 0);
}

// A movie frame's writer takes its frame's lock while it fills the texture, and the
// transaction thread takes the frame's lock before it locks the texture (to keep or restore
// the picture): the texture holds no lock of its own while it is being filled, so the two
// orders never wait for each other.
TEST_F(KelD3DTextureThreadTest, AWriterMayTakeItsFramesLockWhileTheTextureIsLocked) {
    KelD3DTexture* movie = new KelD3DTexture();
    textures.push_back(movie);
    ASSERT_TRUE(movie->createEmpty({nullptr, 8, 8, 0, 1, 128}));
    std::mutex frame;
    constexpr int kRounds = 2000;
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            uint8_t* pixels = nullptr;
            if (!movie->lock(&pixels)) continue;
            std::lock_guard<std::mutex> guard(frame);
            pixels[0] = static_cast<uint8_t>(i);
            movie->unlock();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<std::mutex> guard(frame);
        uint8_t* pixels = nullptr;
        if (movie->lock(&pixels)) movie->unlock();
    }
    writer.join();
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(movie->lock(&pixels));
    EXPECT_EQ(pixels[0], static_cast<uint8_t>(kRounds - 1));
    movie->unlock();
}

}  // namespace
