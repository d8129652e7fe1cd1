/*
 * Builds small GIFs in memory with GifFixture, writes them to disk and compares what the player's
 * reader returns with pixels worked out by hand. Single images go through read(), which opens a
 * file and returns its first image as a ReadResult. The animation tests hold a ZpImage of their
 * own instead, since stepping to another frame needs the image that opened the file. Colours come
 * from one shared palette, unless a frame carries its own map or the file comes from the
 * repository.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZpImage.h"
#include "pxlFile.h"
#include "support/GifFixture.h"
#include "support/ImageFormatsTest.h"

namespace {

class GifFormatTest : public ImageFormatsTest {};

// Several tests spell out their expected bytes from these entries, so a change of order or colour
// here has to be carried into them.
const Bytes kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};  // red, green, blue, yellow

// The single frame is as large as the screen, so no filling around it comes into play. indices
// holds one palette index for each pixel, width * height in all, top row first.
GifFixture still(int width, int height, Bytes indices) {
  GifFixture g;
  g.screenWidth = width, g.screenHeight = height;
  g.globalPalette = kPalette;
  GifFixture::Frame f;
  f.width = width, f.height = height, f.indices = std::move(indices);
  g.frames.push_back(f);
  return g;
}

TEST_F(GifFormatTest, IndicesExpandThroughTheColourMap) {
  const ReadResult r = read(write("still.gif", still(2, 2, {0, 1, 2, 3}).encode()));
  ASSERT_EQ(r.result, 1) << log();
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(r.components, 3);
  EXPECT_EQ(r.pixels, (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}));
  EXPECT_FALSE(r.binaryAlpha);
  EXPECT_TRUE(errors().empty()) << log();
}

TEST_F(GifFormatTest, ATransparentIndexGivesBinaryAlpha) {
  GifFixture g = still(3, 1, {1, 2, 1});
  g.frames[0].transparent = 1;
  const ReadResult r = read(write("transparent.gif", g.encode()));
  ASSERT_EQ(r.result, 1) << log();
  EXPECT_EQ(r.components, 4);
  // A transparent pixel keeps its palette colour and only its alpha drops to 0: index 1 gives 0,
  // 255, 0, 0 and index 2 gives 0, 0, 255, 255.
  EXPECT_EQ(r.pixels, (Bytes{0, 255, 0, 0, 0, 0, 255, 255, 0, 255, 0, 0}));
  EXPECT_TRUE(r.binaryAlpha);
}

TEST_F(GifFormatTest, InterlacedImagesReadInRowOrder) {
  // Row r holds index r % 4, so every pass lands somewhere visible.
  const int w = 3, h = 11;
  Bytes indices;
  for (int y = 0; y < h; ++y) indices.insert(indices.end(), w, static_cast<unsigned char>(y % 4));
  GifFixture g = still(w, h, indices);
  // The indices stay in row order and the stored order changes: GIF interlacing keeps rows 0, 8,
  // then 4, then 2, 6, 10, then the odd ones. A reader that ignored the flag would show row 8
  // (index 0) where row 1 (index 1) belongs.
  g.frames[0].interlaced = true;
  const ReadResult r = read(write("interlaced.gif", g.encode()));
  ASSERT_EQ(r.result, 1) << log();
  // This has to stop the test on a mismatch, because the loop takes pointers into pixels at
  // offsets that assume the full size.
  ASSERT_EQ(r.pixels.size(), size_t(w * h * 3));
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = &r.pixels[size_t(y * w * 3)];
    EXPECT_EQ(Bytes(p, p + 3), Bytes(kPalette.begin() + (y % 4) * 3, kPalette.begin() + (y % 4) * 3 + 3))
        << "row " << y;
  }
}

TEST_F(GifFormatTest, AnimationsGiveEveryFrameWithItsDelayAndPosition) {
  GifFixture g;
  g.screenWidth = 4, g.screenHeight = 3;
  g.globalPalette = kPalette;
  GifFixture::Frame full;
  full.width = 4, full.height = 3, full.delay = 10, full.indices = Bytes(12, 0);
  GifFixture::Frame part;
  part.x = 1, part.y = 2, part.width = 2, part.height = 1, part.delay = 25, part.transparent = 3;
  part.indices = {1, 3};
  GifFixture::Frame local;  // its own colour map, and no control extension
  local.width = 1, local.height = 1, local.localPalette = {9, 8, 7, 6, 5, 4}, local.indices = {1};
  g.frames = {full, part, local};

  const std::string path = write("animated.gif", g.encode());
  ZpImage image(ZpImage::kBottomUp);
  const char* name = path.c_str();
  // Given a name, readImage opens the file and makes its first frame current; given a number, as
  // below, it moves within the open file, where 1 is the second frame.
  ASSERT_EQ(image.readImage(name), 1) << log();
  EXPECT_EQ(image.getProperty(ZpImage::kImageCount), 3);
  EXPECT_EQ(image.getWidth(), 4);
  EXPECT_EQ(image.getHeight(), 3);
  EXPECT_EQ(image.getProperty(ZpImage::kFrameDuration), 10);
  EXPECT_EQ(image.getProperty(ZpImage::kXPosition), 0);

  ASSERT_EQ(image.readImage(1), 1);
  EXPECT_EQ(image.getWidth(), 2);
  EXPECT_EQ(image.getHeight(), 1);
  EXPECT_EQ(image.getComponents(), 4);
  // Index 1 is opaque green, and index 3 is this frame's transparent one, so it keeps yellow with
  // alpha 0. The frame is one row high, so the bottom-up order does not show.
  EXPECT_EQ(Bytes(image.data, image.data + 8), (Bytes{0, 255, 0, 255, 255, 255, 0, 0}));
  EXPECT_EQ(image.getProperty(ZpImage::kFrameDuration), 25);
  EXPECT_EQ(image.getProperty(ZpImage::kXPosition), 1);
  EXPECT_EQ(image.getProperty(ZpImage::kYPosition), 2);

  ASSERT_EQ(image.readImage(2), 1);
  EXPECT_EQ(image.getComponents(), 3);
  // Index 1 in the frame's own map is its second triple; the shared map would have given green.
  EXPECT_EQ(Bytes(image.data, image.data + 3), (Bytes{6, 5, 4}));
  // Without a control extension there is no delay: the player's default applies.
  EXPECT_EQ(image.getProperty(ZpImage::kFrameDuration), 10);
  int delay = 0;
  // The first frame's stored delay is 10 too, so the value above proves little alone. The failing
  // status shows that this frame has no delay of its own.
  EXPECT_NE(image.file->getItem(3, &delay), 0u);

  // 0 keeps the current frame, and so does an index past the end.
  ASSERT_EQ(image.readImage(0), 1);
  // The frames are 4, 2 and 1 pixels wide, so a width of 1 shows that the third is still current.
  // Both calls still return 1.
  EXPECT_EQ(image.getWidth(), 1);
  ASSERT_EQ(image.readImage(3), 1);
  EXPECT_EQ(image.getWidth(), 1);
  EXPECT_TRUE(errors().empty()) << log();
}

TEST_F(GifFormatTest, AFirstFrameSmallerThanTheScreenIsLaidOnIt) {
  struct Case {
    const char* what;
    int transparent;
    int components;
    Bytes pixels;
  } cases[] = {
      {"filled with the transparent index", 2, 4,
       {0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0}},
      {"filled with the background", -1, 3, {0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifFixture g;
    // The background is index 1, green, in both cases, but it fills the screen only when the frame
    // has no transparent index. With index 2 transparent, the five uncovered pixels become blue
    // with alpha 0 instead.
    g.screenWidth = 3, g.screenHeight = 2, g.background = 1;
    g.globalPalette = kPalette;
    GifFixture::Frame f;
    // The single yellow pixel sits at column 0 of row 1, which makes it the fourth of the six
    // pixels in the expected rows.
    f.x = 0, f.y = 1, f.width = 1, f.height = 1, f.transparent = c.transparent, f.indices = {3};
    g.frames = {f};
    const ReadResult r = read(write("small.gif", g.encode()));
    ASSERT_EQ(r.result, 1) << log();
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.components, c.components);
    EXPECT_EQ(r.pixels, c.pixels);
  }
}

TEST_F(GifFormatTest, AFileWithoutItsTrailerStillReads) {
  Bytes bytes = still(2, 1, {0, 1}).encode();
  // This makes sure that the byte removed next is the trailer and not image data.
  ASSERT_EQ(bytes.back(), 0x3B);
  bytes.pop_back();
  const ReadResult r = read(write("untrailed.gif", bytes));
  ASSERT_EQ(r.result, 1) << log();
  EXPECT_EQ(r.pixels, (Bytes{255, 0, 0, 0, 255, 0}));
}

TEST_F(GifFormatTest, TheRepositoryFlickerAnimates) {
  const std::string path = std::string(HVPL_TEST_WORLDS) + "/flicker.gif";
  ZpImage image(ZpImage::kFileRows);
  const char* name = path.c_str();
  ASSERT_EQ(image.readImage(name), 1) << log();
  EXPECT_EQ(image.getProperty(ZpImage::kImageCount), 2);
  EXPECT_EQ(image.getProperty(ZpImage::kFrameDuration), 50);
  // These bytes and the delays mirror the stored file, so editing flicker.gif means editing this
  // test. Twelve bytes are four RGB pixels, top row first.
  EXPECT_EQ(Bytes(image.data, image.data + 12), (Bytes{255, 200, 0, 20, 20, 20, 20, 20, 20, 255, 200, 0}));
  ASSERT_EQ(image.readImage(1), 1);
  EXPECT_EQ(image.getProperty(ZpImage::kFrameDuration), 50);
  EXPECT_EQ(Bytes(image.data, image.data + 12), (Bytes{200, 30, 30, 30, 160, 60, 30, 160, 60, 200, 30, 30}));
}

}  // namespace
