/*
 * Checks how decoded movie pictures reach textures. The renderer hands out empty frames from an
 * allocator, the decoder fills them and putFrame() passes them to the target, while
 * putEmptyFrame() gives them back. A picture of the texture's size is written straight into locked
 * texture memory, and another size is scaled into it. The fakes here keep textures in plain memory
 * and count them, so the tests can see locks, contents and lifetimes, including when the back-end
 * drops its textures or cannot make any.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "KelTexture.h"
#include "ZmManualTimeSource.h"
#include "ZmVideoFormat.h"
#include "ZpMovieFrameAllocator.h"
#include "ZpMovieFrameTarget.h"
#include "ZpMovieVideoFrame.h"
#include "ZpMovieVideoRenderer.h"
#include "support/TestManager.h"

namespace {

using namespace mediatest;

// A texture in plain memory that counts its locks and tells when it goes.
class MemoryTexture : public KelTexture {
public:
  // The counter belongs to the target and is held by reference, so the target has to outlive every
  // texture it made.
  explicit MemoryTexture(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
  ~MemoryTexture() override { --alive_; }
  bool setImage(KelTextureImage const&) override { return true; }
  void setOwner(KelTextureOwner*) override {}
  void markForReload() override {}
  void setRepeat(uint8_t, uint8_t) override {}
  bool createEmpty(KelTextureImage const& image) override {
    created = image;
    memory.assign(size_t(image.bytesPerRow) * size_t(image.height), 0);
    return true;
  }
  bool lock(uint8_t** pixels) override {
    // A second lock without an unlock fails, as does an unlock without a lock, so unbalanced calls
    // show up in the tests.
    if (locked) return false;
    locked = true;
    *pixels = memory.data();
    return true;
  }
  bool unlock() override {
    if (!locked) return false;
    locked = false;
    ++unlocks;
    return true;
  }
  int unsupportedTextureQuery(int, int) override { return 0; }
  void bind(KelView*) override {}

  KelTextureImage created;
  std::vector<uint8_t> memory;
  bool locked = false;
  int unlocks = 0;

private:
  std::atomic<int>& alive_;
};

// Textures of the powers of two at or above the picture size, up to 256.
class TextureTarget : public ZpMovieFrameTarget {
public:
  bool chooseTextureSize(uint32_t w, uint32_t h, uint32_t& tw, uint32_t& th) override {
    // Doubles from 1 until the size fits or 256 is reached: 48 gives 64, 240 gives 256, and 320 is
    // capped at 256, which forces a scaled copy.
    auto fit = [](uint32_t v) {
      uint32_t p = 1;
      while (p < v && p < 256) p *= 2;
      return p;
    };
    tw = fit(w), th = fit(h);
    return true;
  }
  KelTexture* makeTexture() override {
    if (refuse) return nullptr;
    auto* texture = new MemoryTexture(alive);
    // These are plain pointers that stay in the list after a texture is deleted. Only entries of
    // textures still alive may be followed; the alive counter tells how many there are.
    made.push_back(texture);
    return texture;
  }
  void framePushed(ZpMovieVideoFrame* frame) override { pushed.push_back(frame); }

  bool refuse = false;
  std::atomic<int> alive{0};
  std::vector<MemoryTexture*> made;
  std::vector<ZpMovieVideoFrame*> pushed;
};

class MovieVideoRenderer : public testing::Test {
protected:
  ~MovieVideoRenderer() override {
    // The renderer goes before its manager is closed. The target is a member and outlives this
    // body, so textures freed here can still count themselves out.
    delete renderer;
    manager->closeManager();
  }

  // A renderer whose allocator makes w x h RGB frames.
  void start(short w, short h) {
    renderer = new ZpMovieVideoRenderer(manager, &target);
    allocator = new ZpMovieFrameAllocator(renderer);
    auto* format = new ZmVideoFormat(w, h, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_DIRECT);
    ASSERT_EQ(allocator->setFormat(format), ZM_OK);
    // Drops the test's own reference once the allocator has been given the format.
    format->unref();
    ASSERT_EQ(renderer->setFrameAllocator(allocator), ZM_OK);
  }

  // What a decoder does: an empty frame, a solid picture in it, handed over.
  ZpMovieVideoFrame* decode(uint8_t r, uint8_t g, uint8_t b) {
    auto* frame = static_cast<ZpMovieVideoFrame*>(renderer->getEmptyFrame(ZmTime::zero()));
    if (frame == nullptr) return nullptr;
    frame->lock();
    unsigned char* pixels = frame->getPixelData();
    // Pixels are written as one run of 3-byte RGB, which relies on rows without padding.
    for (int i = 0; i < frame->getWidth() * frame->getHeight(); ++i) {
      pixels[3 * i] = r;
      pixels[3 * i + 1] = g;
      pixels[3 * i + 2] = b;
    }
    frame->unlock();
    EXPECT_EQ(renderer->putFrame(frame), ZM_OK);
    return frame;
  }

  static bool solid(MemoryTexture const* texture, uint8_t r, uint8_t g, uint8_t b) {
    // Walks the whole texture and not just the picture's area, so a scaled copy that misses an
    // edge fails. An empty texture does not count as solid.
    for (size_t i = 0; i + 2 < texture->memory.size(); i += 3)
      if (texture->memory[i] != r || texture->memory[i + 1] != g || texture->memory[i + 2] != b) return false;
    return !texture->memory.empty();
  }

  ZmManualTimeSource time;
  // Takes the address of the time source, which is declared above it and so is constructed first.
  TestManager* manager = new TestManager(&time);
  TextureTarget target;
  ZpMovieVideoRenderer* renderer = nullptr;
  ZpMovieFrameAllocator* allocator = nullptr;
};

TEST_F(MovieVideoRenderer, APictureOfTheTextureSizeIsDecodedIntoTextureMemory) {
  start(256, 128);
  auto* frame = static_cast<ZpMovieVideoFrame*>(renderer->getEmptyFrame(ZmTime::zero()));
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(target.made.size(), 1u);
  MemoryTexture* texture = target.made[0];
  // 256 and 128 are powers of two within the limit, so the texture has the picture's size and no
  // scaling is needed.
  EXPECT_FALSE(frame->resizes());
  EXPECT_EQ(texture->created.width, 256);
  EXPECT_EQ(texture->created.height, 128);
  EXPECT_EQ(texture->created.bytesPerRow, 3 * 256);
  EXPECT_EQ(texture->created.format, 10);
  EXPECT_EQ(texture->created.alphaThreshold, 128);
  // The texture is locked from the moment the empty frame is handed out, because the decoder
  // writes into its memory. putFrame() has to unlock it before the frame is pushed for drawing.
  EXPECT_TRUE(texture->locked);
  EXPECT_EQ(frame->getPixelData(), texture->memory.data()) << "no copy between decoder and texture";
  frame->getPixelData()[0] = 7;
  renderer->putFrame(frame);
  EXPECT_FALSE(texture->locked);
  EXPECT_EQ(texture->unlocks, 1);
  EXPECT_EQ(texture->memory[0], 7);
  EXPECT_EQ(target.pushed, std::vector<ZpMovieVideoFrame*>{frame});
  renderer->putEmptyFrame(frame);
}

TEST_F(MovieVideoRenderer, AnotherSizeIsScaledIntoThePowerOfTwoTexture) {
  start(320, 240);
  ZpMovieVideoFrame* frame = decode(200, 100, 50);
  ASSERT_NE(frame, nullptr);
  MemoryTexture* texture = target.made.at(0);
  EXPECT_TRUE(frame->resizes());
  EXPECT_EQ(texture->created.width, 256);
  EXPECT_EQ(texture->created.height, 256);
  // The decoder writes to a buffer of the frame's own here, and the picture gets into the texture
  // by the scaled copy.
  EXPECT_NE(frame->getPixelData(), texture->memory.data());
  EXPECT_TRUE(solid(texture, 200, 100, 50)) << "every texel of the scaled picture";
  EXPECT_FALSE(texture->locked);
  renderer->putEmptyFrame(frame);
}

TEST_F(MovieVideoRenderer, TheAllocatorMakesThreeFramesOfAVideoFormatOnly) {
  ZpMovieFrameAllocator bare(nullptr);
  // A pointer that is neither null nor valid, so the check below proves that a failed call clears
  // the result instead of leaving it alone.
  ZmFrame* frame = reinterpret_cast<ZmFrame*>(1);
  EXPECT_EQ(bare.allocateFrame(&frame), ZM_NO_FORMAT);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(bare.setFormat(nullptr), ZM_WRONG_FORMAT_TYPE);

  start(64, 64);
  std::vector<ZmFrame*> frames(3, nullptr);
  // Held, the decoder's requests make nothing; the node's own still do.
  allocator->hold(true);
  EXPECT_EQ(allocator->allocateFrame(&frame), ZM_NO_FORMAT);
  EXPECT_EQ(frame, nullptr);
  // makeFrame() ignores the hold that stops allocateFrame(), and the frame it makes still counts
  // towards the limit of three.
  EXPECT_EQ(allocator->makeFrame(&frames[0]), ZM_OK);
  allocator->hold(false);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(allocator->allocateFrame(&frames[i]), ZM_OK);
  EXPECT_EQ(allocator->getFrameCount(), 3);
  // The fourth request fails as busy, not for want of a format, since all three frames exist.
  EXPECT_EQ(allocator->allocateFrame(&frame), ZM_BUSY);
  EXPECT_EQ(frame, nullptr);
  // Each frame has a texture of its own.
  EXPECT_EQ(target.alive.load(), 3);
  for (ZmFrame* f : frames) renderer->putEmptyFrame(f);
}

TEST_F(MovieVideoRenderer, PicturesSurviveTheBackEndDroppingItsTextures) {
  // Covers both ways a picture gets into a texture: 64 fits and is decoded in place, while 48 is
  // rounded up to 64 and scaled. The picture has to survive in either case.
  for (short width : {64, 48}) {
    SCOPED_TRACE(width);
    // The textures of the round before were freed with its renderer, so their pointers must not be
    // looked at again.
    target.made.clear();
    target.pushed.clear();
    start(width, 64);
    uint8_t const colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::vector<ZpMovieVideoFrame*> frames;
    for (auto const& c : colours) frames.push_back(decode(c[0], c[1], c[2]));
    ASSERT_EQ(target.alive.load(), 3);

    renderer->releaseTextures();
    EXPECT_EQ(target.alive.load(), 0) << "every texture let go";
    // New textures are appended, so those from this index on belong to the second set. They are
    // expected in the order in which the frames were made.
    size_t const before = target.made.size();
    EXPECT_TRUE(renderer->ensureTextures());
    ASSERT_EQ(target.made.size(), before + 3);
    for (int i = 0; i < 3; ++i) {
      MemoryTexture* texture = target.made[before + size_t(i)];
      EXPECT_EQ(frames[size_t(i)]->getTexture(), texture);
      // Nothing was decoded again, so the colours can only come from pictures kept outside the
      // dropped textures.
      EXPECT_TRUE(solid(texture, colours[i][0], colours[i][1], colours[i][2])) << i;
      EXPECT_FALSE(texture->locked);
    }
    for (ZpMovieVideoFrame* f : frames) renderer->putEmptyFrame(f);
    delete renderer;
    // The fixture's destructor deletes this pointer too, so it must not keep the freed renderer.
    renderer = nullptr;
    EXPECT_EQ(target.alive.load(), 0);
  }
}

TEST_F(MovieVideoRenderer, AFrameWithoutATextureIsNeverHandedToTheDecoder) {
  target.refuse = true;
  start(64, 64);
  // Five tries are more than the three frames the allocator can make, so this also covers requests
  // after the pool is used up. Each must give null and not a frame without memory to write to.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(renderer->getEmptyFrame(ZmTime::zero()), nullptr);
  EXPECT_EQ(renderer->ensureTextures(), false);
  // Once textures can be made again, the pooled frames get them and go out.
  target.refuse = false;
  EXPECT_TRUE(renderer->ensureTextures());
  ZmFrame* frame = renderer->getEmptyFrame(ZmTime::zero());
  ASSERT_NE(frame, nullptr);
  renderer->putEmptyFrame(frame);
}

}  // namespace
