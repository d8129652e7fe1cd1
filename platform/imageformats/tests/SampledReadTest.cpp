/*
 * Compares two routes to a small image: sampled() asks for the size before reading,
 * wholeThenResized() reads everything and resizes afterwards. Both fill a ReadResult through
 * fill(), and the results must match byte for byte, so no expected pixels need writing down. Two
 * further tests go below that comparison, to the rows a decoder hands out and to the result code
 * of a truncated file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pxlFile.h"
#include "support/BmpFixture.h"
#include "support/GifFixture.h"
#include "support/ImageFormatsTest.h"
#include "support/JpegFixture.h"
#include "support/PngFixture.h"

// Every format read at a sampled size, as textures larger than the back-end keeps are read,
// gives exactly what reading it whole and resizing gives; the formats that decode row by
// row hand their rows over in the stored order, each once, and the others after decoding
// whole.
namespace {

class SampledReadTest : public ImageFormatsTest {
protected:
  // The size has to be requested before readImage, since the sampling takes place during the read.
  // The callback ignores its first two arguments and always answers with the wanted width and
  // height.
  ReadResult sampled(std::string const& path, int width, int height) {
    ZpImage image(ZpImage::kBottomUp);
    image.sampleTo([=](int, int, int& w, int& h) {
      w = width;
      h = height;
    });
    const char* name = path.c_str();
    ReadResult r;
    r.result = image.readImage(name);
    fill(image, r);
    return r;
  }

  ReadResult wholeThenResized(std::string const& path, int width, int height) {
    ZpImage image(ZpImage::kBottomUp);
    const char* name = path.c_str();
    ReadResult r;
    r.result = image.readImage(name);
    // Resizing is skipped after a failed read, so the read's own code stays in result for the
    // caller to check.
    if (r.result == 1) r.result = image.resizeImage(width, height);
    fill(image, r);
    return r;
  }

  static void fill(ZpImage& image, ReadResult& r) {
    r.width = image.getWidth();
    r.height = image.getHeight();
    r.components = image.getComponents();
    r.binaryAlpha = image.getProperty(ZpImage::kBinaryAlpha) != 0;
    // Without data, pixels stays empty. The cast comes first so that the whole product is computed
    // in size_t.
    if (image.data) r.pixels.assign(image.data, image.data + size_t(r.width) * r.height * r.components);
  }
};

// Samples that tell every pixel apart.
std::vector<unsigned> samples(int w, int h, int channels, int modulo) {
  // Channels are interleaved and each value is (5x + 11y + 70k) % modulo: for x = 1, y = 2, k = 1
  // that is 97, or 1 with a modulo of 4. A modulo of 4 therefore yields valid indices for a
  // four-colour palette.
  std::vector<unsigned> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < channels; ++k) out.push_back(unsigned(x * 5 + y * 11 + k * 70) % unsigned(modulo));
  return out;
}

TEST_F(SampledReadTest, EveryFormatGivesTheWholeImageResized) {
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  for (bool interlaced : {false, true}) {
    PngFixture png;
    png.width = 37, png.height = 29, png.colorType = 6, png.interlaced = interlaced;
    png.samples = samples(37, 29, 4, 256);
    cases.push_back({interlaced ? "interlaced.png" : "rgba.png", png.encode()});
  }
  {
    PngFixture png;
    png.width = 37, png.height = 29, png.colorType = 3;
    png.samples = samples(37, 29, 1, 4);
    png.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    // Only entry 0 is transparent; the two entries past this list are opaque.
    png.paletteAlpha = {0, 255};
    cases.push_back({"palette.png", png.encode()});
  }
  for (bool progressive : {false, true}) {
    JpegFixture jpeg;
    jpeg.width = 41, jpeg.height = 23, jpeg.progressive = progressive;
    // Losses in the encoding do not matter here, because both routes decode the same file.
    for (unsigned v : samples(41, 23, 3, 256)) jpeg.samples.push_back(static_cast<unsigned char>(v));
    cases.push_back({progressive ? "progressive.jpg" : "baseline.jpg", jpeg.encode()});
  }
  for (bool topDown : {false, true}) {
    BmpFixture bmp;
    bmp.width = 31, bmp.height = 19, bmp.topDown = topDown;
    // The unsigned product wraps, and since the multiplier is odd its low 24 bits differ for all
    // 589 pixels, so a swapped row or column cannot go unnoticed.
    for (int i = 0; i < 31 * 19; ++i) bmp.pixels.push_back(uint32_t(i * 2654435761u) & 0xFFFFFFu);
    cases.push_back({topDown ? "topdown.bmp" : "bottomup.bmp", bmp.encode()});
  }
  {
    GifFixture gif;
    gif.screenWidth = 23, gif.screenHeight = 17;
    gif.globalPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    GifFixture::Frame frame;
    frame.width = 23, frame.height = 17, frame.transparent = 3;
    for (unsigned v : samples(23, 17, 1, 4)) frame.indices.push_back(static_cast<unsigned char>(v));
    gif.frames.push_back(frame);
    cases.push_back({"still.gif", gif.encode()});
  }
  for (Case const& c : cases) {
    std::string const path = write(c.name, c.file);
    // The sizes cover an even shrink, one with very different factors in each direction, and an
    // enlargement, as no source side is longer than 41.
    for (auto const& size : {std::pair{8, 8}, std::pair{16, 4}, std::pair{64, 64}}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size.first) + "x" + std::to_string(size.second));
      ReadResult const expected = wholeThenResized(path, size.first, size.second);
      ReadResult const got = sampled(path, size.first, size.second);
      // The reference has to succeed first, or two equal failures could pass for a match.
      ASSERT_EQ(expected.result, 1) << log();
      EXPECT_EQ(got.result, 1) << log();
      EXPECT_EQ(got.width, size.first);
      EXPECT_EQ(got.height, size.second);
      EXPECT_EQ(got.components, expected.components);
      EXPECT_EQ(got.binaryAlpha, expected.binaryAlpha);
      EXPECT_EQ(got.pixels, expected.pixels);
    }
  }
}

// Row by row, the decoder hands each row of the file once, in the stored order; a file read
// once that way reads whole afterwards too.
TEST_F(SampledReadTest, RowsComeOnceEachInTheStoredOrder) {
  PngFixture png;
  // The image is not interlaced, so its stored order is simply top to bottom and y must count up
  // from 0 to 299.
  png.width = 5, png.height = 300, png.colorType = 0;
  png.samples = samples(5, 300, 1, 256);
  std::string const path = write("rows.png", png.encode());
  pxlStatus status = pxlSuccess;
  pxlFile* file = pxlFile::open(path.c_str(), 0, &status);
  ASSERT_NE(file, nullptr);
  struct Seen {
    std::vector<int> rows;
    Bytes firstBytes;
  } seen;
  // The callback captures nothing and reaches seen through the context pointer. It copies the one
  // byte it needs during the call and keeps no pointer to the row.
  ASSERT_EQ(file->readRows(
                [](const unsigned char* row, int y, void* context) {
                  auto& s = *static_cast<Seen*>(context);
                  s.rows.push_back(y);
                  s.firstBytes.push_back(row[0]);
                },
                &seen),
            pxlSuccess);
  ASSERT_EQ(seen.rows.size(), 300u);
  for (int y = 0; y < 300; ++y) {
    EXPECT_EQ(seen.rows[size_t(y)], y);
    // With one channel and a width of 5, row y starts at sample y * 5.
    EXPECT_EQ(seen.firstBytes[size_t(y)], static_cast<unsigned char>(png.samples[size_t(y) * 5]));
  }
  Bytes whole(5 * 300);
  // The same open file is read again, whole this time, so reading by rows must not leave it used
  // up. The first pixel of the last row, 11 * 299 % 256 = 217, shows that the read reaches the
  // end.
  EXPECT_EQ(file->getTile(0, 0, 0, 5, 300, 1, whole.data(), nullptr), pxlSuccess);
  EXPECT_EQ(whole[5 * 299], static_cast<unsigned char>(png.samples[5 * 299]));
  file->close();
}

// A file damaged half way fails the sampled read as it fails the whole one.
TEST_F(SampledReadTest, ADamagedFileFailsAsAWholeReadDoes) {
  PngFixture png;
  png.width = 64, png.height = 64, png.colorType = 2;
  png.samples = samples(64, 64, 3, 256);
  Bytes file = png.encode();
  // The cut keeps the start of the file, so it is still recognisable as PNG, and the failure comes
  // from the data that is missing later.
  file.resize(file.size() / 2);
  std::string const path = write("half.png", file);
  // The resize never runs here, so -5 is the read's own code, and the sampled read has to report
  // the same one.
  EXPECT_EQ(wholeThenResized(path, 8, 8).result, -5);
  EXPECT_EQ(sampled(path, 8, 8).result, -5);
}

}  // namespace
