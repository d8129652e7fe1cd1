#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpImage.h"
#include "support/pxlTestFiles.h"
#include "support/pxlTestImage.h"

// An image read at a sampled size (ZpImage::sampleTo) is exactly the whole image read and
// then resized: the same pixels, the same components (a grey image still shrinks to
// luminance only when every pixel of the whole image is grey) and the same binary alpha
// (decided by every alpha of the whole image, not the sampled ones).
namespace {

using Bytes = std::vector<unsigned char>;

const char kDb[] =
    "format tstimg dso hvpl_testformat description \"test\" subsystem tests suffixes .tst"
    " match string(0, 8) == \"PXLTIMG1\"\n"
    "format GIF dso hvpl_testpalette description \"gif\" subsystem tests suffixes .gif\n"
    "format PNG dso hvpl_testpalette description \"png\" subsystem tests suffixes .png\n";

struct Read {
  long result = 0;
  int width = 0, height = 0, components = 0, binaryAlpha = 0;
  Bytes pixels;
};

Read take(ZpImage& image, long result) {
  Read r;
  r.result = result;
  r.width = image.getWidth();
  r.height = image.getHeight();
  r.components = image.getComponents();
  r.binaryAlpha = image.getProperty(ZpImage::kBinaryAlpha);
  if (image.data) r.pixels.assign(image.data, image.data + size_t(r.width) * r.height * r.components);
  return r;
}

// The whole image read, then resized as the renderer did it.
Read wholeThenResized(std::string const& path, ZpImage::ZpRenderFormat rows, int width, int height) {
  ZpImage image(rows);
  const char* name = path.c_str();
  long result = image.readImage(name);
  if (result == 1 && (image.getWidth() != width || image.getHeight() != height))
    result = image.resizeImage(width, height);
  return take(image, result);
}

Read sampled(std::string const& path, ZpImage::ZpRenderFormat rows, int width, int height) {
  ZpImage image(rows);
  image.sampleTo([=](int, int, int& w, int& h) {
    w = width;
    h = height;
  });
  const char* name = path.c_str();
  const long result = image.readImage(name);
  return take(image, result);
}

// w x h pixels of c channels, each a function of its place, so that any row or column
// taken from the wrong place shows.
TestImage pattern(int w, int h, int c, int model, int orientation, bool grey, bool binary) {
  TestImage t;
  t.x = w, t.y = h, t.c = c, t.colorModel = model, t.orientation = orientation, t.rowsPerPage = 3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < c; ++k) {
        const bool alpha = (c == 2 || c == 4) && k == c - 1;
        unsigned char v = static_cast<unsigned char>(x * 7 + y * 13 + (grey ? 0 : k * 50));
        if (alpha) v = binary ? ((x + y) % 3 == 0 ? 0 : 255) : static_cast<unsigned char>(x * 11 + y);
        t.pixels.push_back(v);
      }
  return t;
}

class ZpImageSampledRead : public ::testing::Test {
protected:
  ScopedDatabase db{kDb};
};

TEST_F(ZpImageSampledRead, GivesWhatTheWholeImageResizedGives) {
  struct Case {
    const char* what;
    TestImage image;
  };
  std::vector<Case> cases = {
      {"rgb", pattern(13, 17, 3, 3, 1, false, false)},
      {"grey rgb", pattern(13, 17, 3, 3, 1, true, false)},
      {"rgba", pattern(12, 16, 4, 5, 1, false, false)},
      {"rgba, binary alpha", pattern(12, 16, 4, 5, 1, false, true)},
      {"grey rgba, binary alpha", pattern(9, 8, 4, 5, 1, true, true)},
      {"luminance-alpha", pattern(16, 16, 2, 1, 1, false, false)},
      {"rows stored bottom first", pattern(13, 17, 3, 3, 4, false, false)},
  };
  // Grey only where no sample is taken: the whole image is not grey.
  TestImage almostGrey = pattern(16, 16, 3, 3, 1, true, false);
  almostGrey.pixels[size_t((5 * 16 + 5) * 3 + 1)] ^= 1;
  cases.push_back({"grey but one pixel", almostGrey});
  // Binary alpha but one pixel, which no sample takes.
  TestImage almostBinary = pattern(16, 16, 4, 5, 1, false, true);
  almostBinary.pixels[size_t((5 * 16 + 5) * 4 + 3)] = 77;
  cases.push_back({"binary alpha but one pixel", almostBinary});

  const int sizes[][2] = {{4, 4}, {5, 3}, {1, 1}, {32, 8}, {7, 40}};
  for (Case const& c : cases) {
    std::string const path = db.dir().write(std::string(c.what) + ".tst", c.image.encode());
    for (ZpImage::ZpRenderFormat rows : {ZpImage::kBottomUp, ZpImage::kFileRows})
      for (auto const& size : sizes) {
        SCOPED_TRACE(std::string(c.what) + (rows == ZpImage::kBottomUp ? ", bottom up, " : ", file rows, ") +
                     std::to_string(size[0]) + "x" + std::to_string(size[1]));
        Read const expected = wholeThenResized(path, rows, size[0], size[1]);
        Read const got = sampled(path, rows, size[0], size[1]);
        ASSERT_EQ(expected.result, 1);
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.width, size[0]);
        EXPECT_EQ(got.height, size[1]);
        EXPECT_EQ(got.components, expected.components);
        EXPECT_EQ(got.binaryAlpha, expected.binaryAlpha);
        EXPECT_EQ(got.pixels, expected.pixels);
      }
  }
}

TEST_F(ZpImageSampledRead, PaletteImagesKeepTheirTransparencyAndGreyness) {
  struct Case {
    const char* what;
    const char* suffix;
    Bytes colours;
    int transparent;
    Bytes alpha;
  };
  std::vector<Case> const cases = {
      {"gif with a transparent index", ".gif", {10, 20, 30, 40, 50, 60, 7, 7, 7, 90, 90, 90}, 2, {}},
      {"gif without", ".gif", {10, 20, 30, 40, 50, 60, 7, 7, 7, 90, 90, 90}, -1, {}},
      {"grey gif", ".gif", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, -1, {}},
      {"png with an alpha table", ".png", {10, 20, 30, 40, 50, 60, 7, 7, 7, 90, 90, 90}, -1, {0, 128, 255}},
      {"png with a binary alpha table", ".png", {10, 20, 30, 40, 50, 60, 7, 7, 7, 90, 90, 90}, -1, {0, 255}},
  };
  for (Case const& c : cases) {
    TestImage t;
    t.x = 10, t.y = 9, t.c = 1, t.colorModel = 4, t.rowsPerPage = 2;
    t.colormap = c.colours;
    t.transparent = c.transparent;
    t.alphaPresent = c.alpha.empty() ? 0 : 1;
    t.alpha = c.alpha;
    // Indices 0 to 4: the last is beyond the map and reads black.
    for (int i = 0; i < t.x * t.y; ++i) t.pixels.push_back(static_cast<unsigned char>((i * 3 + i / t.x) % 5));
    std::string const path = db.dir().write(std::string(c.what) + c.suffix, t.encode());
    for (auto const& size : {std::pair{4, 3}, std::pair{13, 2}}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(size.first) + "x" + std::to_string(size.second));
      Read const expected = wholeThenResized(path, ZpImage::kBottomUp, size.first, size.second);
      Read const got = sampled(path, ZpImage::kBottomUp, size.first, size.second);
      ASSERT_EQ(expected.result, 1);
      EXPECT_EQ(got.result, 1);
      EXPECT_EQ(got.components, expected.components);
      EXPECT_EQ(got.binaryAlpha, expected.binaryAlpha);
      EXPECT_EQ(got.pixels, expected.pixels);
    }
  }
}

// The rule sees the stored size; answering it unchanged reads the image whole.
TEST_F(ZpImageSampledRead, TheRuleIsAskedWithTheStoredSize) {
  std::string const path = db.dir().write("rule.tst", pattern(6, 5, 3, 3, 1, false, false).encode());
  int askedWidth = 0, askedHeight = 0;
  ZpImage image(ZpImage::kBottomUp);
  image.sampleTo([&](int w, int h, int&, int&) {
    askedWidth = w;
    askedHeight = h;
  });
  const char* name = path.c_str();
  ASSERT_EQ(image.readImage(name), 1);
  EXPECT_EQ(askedWidth, 6);
  EXPECT_EQ(askedHeight, 5);
  EXPECT_EQ(take(image, 1).pixels, wholeThenResized(path, ZpImage::kBottomUp, 6, 5).pixels);
}

}  // namespace
