/*
 * Writes small encoded images into the test database's folder, reads them back through
 * ZpImage::readImage and compares pixels, sizes, properties and results. A "#" modifier after the
 * path names the format and with it the handling of palette transparency. The results seen here
 * are 1 for success, 0 for a frame number when no file is open, -5 for bad or short data, -6 for a
 * file that cannot be opened and -8 for one that is too large.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpImage.h"
#include "pxlError.h"
#include "support/pxlErrorLog.h"
#include "support/pxlTestFiles.h"
#include "support/pxlTestImage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Images of the test plug-ins: "tstimg" by its header; "GIF" and "PNG" (palette
// images whose format names decide their transparency) by a "#" modifier.
const char kDb[] =
    "format tstimg dso hvpl_testformat description \"test\" subsystem tests suffixes .tst"
    " match string(0, 8) == \"PXLTIMG1\"\n"
    "format GIF dso hvpl_testpalette description \"gif\" subsystem tests suffixes .gif\n"
    "format PNG dso hvpl_testpalette description \"png\" subsystem tests suffixes .png\n";

class ZpImageReadTest : public ::testing::Test {
 protected:
  ScopedDatabase db{kDb};

  std::string write(const std::string& name, const TestImage& t) { return db.dir().write(name, t.encode()); }

  static Bytes pixels(const ZpImage& img) {
    return Bytes(img.data, img.data + size_t(img.width) * img.height * img.depth * img.components);
  }

  // A 2 x 2 palette image of indices 0..3 over a map of the given colours.
  static TestImage palette(const Bytes& colours) {
    TestImage t;
    t.x = 2, t.y = 2, t.c = 1;
    t.colorModel = 4;  // colour index
    t.colormap = colours;
    t.pixels = {0, 1, 2, 3};
    return t;
  }
};

TEST_F(ZpImageReadTest, ReadsRowsBottomUpOrInTheFilesOrder) {
  TestImage t;
  // Three rows at two per page leave the last page half filled, so the row order must hold across
  // a partial page.
  t.x = 2, t.y = 3, t.c = 3, t.colorModel = 3, t.rowsPerPage = 2;
  t.pixels = {1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60, 7, 8, 9, 9, 8, 7};  // rows top to bottom
  const char* name = nullptr;
  const std::string path = write("rgb.tst", t);
  name = path.c_str();

  ZpImage bottomUp(ZpImage::kBottomUp);
  ASSERT_EQ(bottomUp.readImage(name), 1);
  EXPECT_EQ(bottomUp.getWidth(), 2);
  EXPECT_EQ(bottomUp.getHeight(), 3);
  EXPECT_EQ(bottomUp.getDepth(), 1);
  EXPECT_EQ(bottomUp.getComponents(), 3);
  EXPECT_STREQ(bottomUp.getFileName(), path.c_str());
  // File row 2 comes first and row 0 last; the bytes within a row keep their order.
  EXPECT_EQ(pixels(bottomUp), (Bytes{7, 8, 9, 9, 8, 7, 10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6}));

  ZpImage fileRows(ZpImage::kFileRows);
  ASSERT_EQ(fileRows.readImage(name), 1);
  EXPECT_EQ(pixels(fileRows), t.pixels);
}

TEST_F(ZpImageReadTest, GreyFilesShrinkToLuminance) {
  TestImage rgb;
  rgb.x = 2, rgb.c = 3, rgb.colorModel = 3;
  // Equal red, green and blue in both pixels let the three components merge into one; in the file
  // with alpha, four become two.
  rgb.pixels = {5, 5, 5, 9, 9, 9};
  TestImage rgba;
  rgba.x = 2, rgba.c = 4, rgba.colorModel = 5;
  rgba.pixels = {5, 5, 5, 0, 9, 9, 9, 255};
  const std::string a = write("grey.tst", rgb), b = write("greya.tst", rgba);
  const char* name = a.c_str();
  ZpImage img(ZpImage::kBottomUp);
  ASSERT_EQ(img.readImage(name), 1);
  EXPECT_EQ(img.getComponents(), 1);
  EXPECT_EQ(pixels(img), (Bytes{5, 9}));
  EXPECT_EQ(img.getProperty(ZpImage::kBinaryAlpha), 0);
  name = b.c_str();
  ASSERT_EQ(img.readImage(name), 1);  // the first file is closed on the way
  EXPECT_EQ(img.getComponents(), 2);
  EXPECT_EQ(pixels(img), (Bytes{5, 0, 9, 255}));
  // Both alpha values, 0 and 255, are extremes, so the alpha counts as binary. The 0 expected
  // after the first file shows that an image without alpha does not.
  EXPECT_EQ(img.getProperty(ZpImage::kBinaryAlpha), 1);
}

TEST_F(ZpImageReadTest, PaletteImagesExpandThroughTheirColourMap) {
  const Bytes colours = {255, 0, 0, 0, 255, 0, 0, 0, 255};  // three entries: index 3 lies beyond
  struct Case {
    const char* what;
    std::string suffix;
    TestImage image;
    int components;
    Bytes expected;
    int binaryAlpha;
  };
  TestImage plain = palette(colours);
  TestImage transparent = palette(colours);
  // The value is a colour index, not a switch: the pixel of index 1 gets alpha 0 and the others
  // 255.
  transparent.transparent = 1;
  TestImage greyMap = palette({0, 0, 0, 80, 80, 80, 200, 200, 200});
  TestImage pngAlpha = palette(colours);
  pngAlpha.alphaPresent = 1;
  // Shorter than the map: index 2 has no alpha entry and becomes opaque, as does index 3, which
  // has no colour either and reads as black.
  pngAlpha.alpha = {10, 255};
  TestImage tooManyAlphas = palette(colours);
  tooManyAlphas.alphaPresent = 1;
  // Four alphas for three colours: the table is ignored as a whole and the image stays without
  // alpha.
  tooManyAlphas.alpha = {1, 2, 3, 4};
  TestImage binaryPng = palette(colours);
  binaryPng.alphaPresent = 1;
  binaryPng.alpha = {0, 255, 255};
  const Case cases[] = {
      {"GIF without transparency", "#GIF", plain, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}, 0},
      {"GIF with a transparent index", "#GIF", transparent, 4,
       {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255}, 1},
      {"grey map", "#GIF", greyMap, 1, {0, 80, 200, 0}, 0},
      {"PNG alpha table", "#PNG", pngAlpha, 4, {255, 0, 0, 10, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255}, 0},
      {"PNG table longer than the map", "#PNG", tooManyAlphas, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}, 0},
      {"PNG table of 0 and 255", "#PNG", binaryPng, 4, {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255}, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The modifier is not part of the name on disk: pal0.bin is opened as pal0.bin#GIF. The
    // counter keeps the cases in separate files.
    const std::string file = write("pal" + std::to_string(n++) + ".bin", c.image) + c.suffix;
    const char* name = file.c_str();
    ZpImage img(ZpImage::kFileRows);
    ASSERT_EQ(img.readImage(name), 1);
    EXPECT_EQ(img.getComponents(), c.components);
    EXPECT_EQ(pixels(img), c.expected);
    EXPECT_EQ(img.getProperty(ZpImage::kBinaryAlpha), c.binaryAlpha);
  }
}

TEST_F(ZpImageReadTest, OtherPaletteFormatsIgnoreAlpha) {
  // Only the first entry is grey, so the result keeps three components.
  TestImage t = palette({9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Index 0 is a transparent index like any other, which is why the warning is expected.
  t.transparent = 0;
  const std::string file = write("other.tst", t);
  const char* name = file.c_str();
  ZpImage img(ZpImage::kFileRows);
  testing::internal::CaptureStderr();
  ASSERT_EQ(img.readImage(name), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning! fromCMtoRGBA ignoring alpha.\n");
  EXPECT_EQ(img.getComponents(), 3);
}

TEST_F(ZpImageReadTest, FramesAndTheirProperties) {
  TestImage t;
  t.x = 1, t.c = 3, t.colorModel = 3, t.numImages = 3, t.duration = 0x12345, t.posX = 7, t.posY = 0x10009;
  t.quality = 60;
  // One pixel of three bytes per frame: frame 0 is 1, 2, 3, frame 1 is 4, 5, 6 and frame 2 is 7,
  // 8, 9.
  t.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::string file = write("anim.tst", t);
  const char* name = file.c_str();
  ZpImage img(ZpImage::kBottomUp);
  ASSERT_EQ(img.readImage(name), 1);
  EXPECT_EQ(pixels(img), (Bytes{1, 2, 3}));
  ASSERT_EQ(img.readImage(2), 1);
  EXPECT_EQ(pixels(img), (Bytes{7, 8, 9}));
  ASSERT_EQ(img.readImage(0), 1);  // 0 keeps the current image
  EXPECT_EQ(pixels(img), (Bytes{7, 8, 9}));
  ASSERT_EQ(img.readImage(1), 1);
  EXPECT_EQ(pixels(img), (Bytes{4, 5, 6}));
  ASSERT_EQ(img.readImage(3), 1);  // the count itself is out of range: the current one again
  EXPECT_EQ(pixels(img), (Bytes{4, 5, 6}));

  EXPECT_EQ(img.getProperty(ZpImage::kImageCount), 3);
  // Only the low 16 bits come back: 0x12345 gives 0x2345, and the y position 0x10009 gives 9.
  EXPECT_EQ(img.getProperty(ZpImage::kFrameDuration), 0x2345);
  EXPECT_EQ(img.getProperty(ZpImage::kXPosition), 7);
  EXPECT_EQ(img.getProperty(ZpImage::kYPosition), 9);
  EXPECT_EQ(img.getProperty(ZpImage::kQuality), 60);
  EXPECT_EQ(img.getProperty(ZpImage::ZpProperties(ZpImage::kQuality | ZpImage::kBinaryAlpha)), 60);
  img.setProperty(ZpImage::kQuality, 90);
  EXPECT_EQ(img.getProperty(ZpImage::kQuality), 90);

  t.duration = -1;  // the item fails
  const std::string still = write("still.tst", t);
  name = still.c_str();
  ASSERT_EQ(img.readImage(name), 1);
  testing::internal::CaptureStderr();
  // A duration item that fails is replaced by 10, so the caller sees a usable value and only the
  // message tells of the failure.
  EXPECT_EQ(img.getProperty(ZpImage::kFrameDuration), 10);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading frame duration.\n");
}

TEST_F(ZpImageReadTest, AHugeHeaderIsRefusedBeforeAnythingIsAllocated) {
  TestImage t;
  // The header declares 100000 * 100000 * 4 = 40000000000 bytes, far over the limit of 1073741824.
  // The refusal leaves data null and the width 0, so no half-set image remains.
  t.x = 100000, t.y = 100000, t.c = 4, t.colorModel = 5;
  const std::string file = write("huge.tst", t);
  const char* name = file.c_str();
  ZpImage img(ZpImage::kBottomUp);
  ErrorLog log;
  EXPECT_EQ(img.readImage(name), -8);
  EXPECT_EQ(img.data, nullptr);
  EXPECT_EQ(img.getWidth(), 0);
  EXPECT_EQ(log.messages(pxlSevError),
            std::vector<std::string>{"ZpImage::readImage: " + file +
                                     " declares an image of 100000 x 100000 x 1 x 4, larger than 1073741824 bytes"});

  // A negative size counts as bad data (-5), not as too large, and leaves no file open.
  t.x = -3;
  const std::string negative = write("negative.tst", t);
  name = negative.c_str();
  EXPECT_EQ(img.readImage(name), -5);
  EXPECT_EQ(img.getFileName(), nullptr);
}

TEST_F(ZpImageReadTest, ReadErrorsCloseTheFile) {
  TestImage t;
  t.x = 4, t.y = 4, t.c = 3, t.colorModel = 3;
  t.pixels = Bytes(20, 1);  // 48 bytes declared
  const std::string file = write("short.tst", t);
  const char* name = file.c_str();
  ZpImage img(ZpImage::kBottomUp);
  EXPECT_EQ(img.readImage(name), -5);
  EXPECT_EQ(img.getFileName(), nullptr);
  // With no file open there is no current image for 0 to keep, so this fails instead of repeating
  // the last read.
  EXPECT_EQ(img.readImage(0), 0);
  // The buffer of the failed read and the sizes still describe each other.
  EXPECT_EQ(img.getWidth() * img.getHeight() * img.getComponents(), 48);

  const std::string missing = db.dir().file("missing.tst");
  name = missing.c_str();
  EXPECT_EQ(img.readImage(name), -6);
  // Neither the content nor the suffix matches a format, which gives the same result as a missing
  // file.
  const std::string unknown = db.dir().write("unknown.xyz", std::string("no format knows me"));
  name = unknown.c_str();
  EXPECT_EQ(img.readImage(name), -6);
}

TEST_F(ZpImageReadTest, NewPixelsAfterAHandOverBelongToTheImage) {
  TestImage t;
  t.x = 1, t.c = 3, t.colorModel = 3, t.numImages = 2;
  t.pixels = {1, 2, 3, 4, 5, 6};
  const std::string file = write("two.tst", t);
  const char* name = file.c_str();
  ZpImage img(ZpImage::kBottomUp);
  ASSERT_EQ(img.readImage(name), 1);
  // getData passes the buffer to the caller, so the next frame must go into a new one and must not
  // overwrite these pixels.
  unsigned char* first = img.getData();
  ASSERT_EQ(img.readImage(1), 1);
  EXPECT_NE(img.data, first);
  EXPECT_EQ(img.handedOut, 0);  // the image frees the second buffer itself
  EXPECT_EQ(Bytes(first, first + 3), (Bytes{1, 2, 3}));
  ZpImage::freeData(first);
}

}  // namespace
