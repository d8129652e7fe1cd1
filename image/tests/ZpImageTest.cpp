/*
 * Checks ZpImage on small pixel buffers built in memory, so no image file is needed. Most tests
 * construct an image and then compare its public fields, its accessors and its raw bytes with
 * expected values. The constructor's last argument decides ownership: 1 gives the image its own
 * copy, 0 wraps the caller's buffer. The handedOut flag then records whether the pixels belong to
 * somebody else. The last test works on header bytes instead, and needs a format database in place
 * before it asks for a name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZpImage.h"
#include "pxlError.h"
#include "support/pxlErrorLog.h"
#include "support/pxlTestFiles.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The length follows the component count the image has now, so the result shrinks after a
// conversion: 2 x 1 RGB gives 6 bytes, and 2 once it is luminance. The size_t cast makes the whole
// product use that type.
Bytes pixelsOf(const ZpImage& img) {
  return Bytes(img.data, img.data + size_t(img.width) * img.height * img.components);
}

TEST(ZpImage, PixelsAreCheckedForGreyAndBinaryAlpha) {
  struct Case {
    const char* what;
    ZpImage::ZpColorFormat format;
    Bytes pixels;  // two pixels
    int components;
    Bytes expected;
    int binaryAlpha;
  } cases[] = {
      {"grey RGB", ZpImage::kRGB, {9, 9, 9, 200, 200, 200}, 1, {9, 200}, 0},
      {"colour RGB", ZpImage::kRGB, {9, 9, 9, 1, 2, 3}, 3, {9, 9, 9, 1, 2, 3}, 0},
      {"grey RGBA, binary alpha", ZpImage::kRGBA, {5, 5, 5, 0, 7, 7, 7, 255}, 2, {5, 0, 7, 255}, 1},
      {"grey RGBA, soft alpha", ZpImage::kRGBA, {5, 5, 5, 0, 7, 7, 7, 128}, 2, {5, 0, 7, 128}, 0},
      {"colour RGBA, binary alpha", ZpImage::kRGBA, {1, 2, 3, 255, 4, 5, 6, 0}, 4, {1, 2, 3, 255, 4, 5, 6, 0}, 1},
      {"luminance-alpha", ZpImage::kLuminanceAlpha, {1, 255, 2, 0}, 2, {1, 255, 2, 0}, 1},
      {"other formats count as RGB", ZpImage::ZpColorFormat(9), {1, 2, 3, 4, 5, 6}, 3, {1, 2, 3, 4, 5, 6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes in = c.pixels;
    // The final 1 asks for a copy, so data differs from in.data() even for the colour cases, where
    // no conversion replaces the buffer.
    ZpImage img(ZpImage::kBottomUp, in.data(), 2, 1, c.format, 1);
    EXPECT_EQ(img.getComponents(), c.components);
    EXPECT_EQ(img.getDepth(), 1);
    EXPECT_EQ(pixelsOf(img), c.expected);
    EXPECT_EQ(img.getProperty(ZpImage::kBinaryAlpha), c.binaryAlpha);
    EXPECT_EQ(img.handedOut, 0);
    EXPECT_NE(img.data, in.data());
  }
}

TEST(ZpImage, AWrappedBufferIsNeverFreedOrChangedByTheImage) {
  Bytes caller = {4, 4, 4, 8, 8, 8};  // grey: the image converts to luminance
  {
    ZpImage img(ZpImage::kBottomUp, caller.data(), 2, 1, ZpImage::kRGB, 0);
    EXPECT_EQ(img.getComponents(), 1);
    EXPECT_NE(img.data, caller.data());
    EXPECT_EQ(img.handedOut, 0);  // the converted pixels are the image's own
    EXPECT_EQ(pixelsOf(img), (Bytes{4, 8}));
  }
  // The image has been destroyed by now, so this covers its destructor as well as the conversion.
  EXPECT_EQ(caller, (Bytes{4, 4, 4, 8, 8, 8}));

  Bytes colour = {1, 2, 3};
  ZpImage wrapped(ZpImage::kBottomUp, colour.data(), 1, 1, ZpImage::kRGB, 0);
  // A coloured pixel leaves nothing to convert, so the image keeps using the caller's buffer and
  // the flag marks it as not its own.
  EXPECT_EQ(wrapped.data, colour.data());
  EXPECT_EQ(wrapped.handedOut, 1);
  // Luminance is the first component, not a weighted mix: {1, 2, 3} becomes {1}. The result goes
  // into a new buffer, since the wrapped one must stay intact.
  EXPECT_EQ(wrapped.convertImage(ZpImage::kRGB, ZpImage::kLuminance), 1);
  EXPECT_EQ(colour, (Bytes{1, 2, 3}));
  EXPECT_EQ(pixelsOf(wrapped), Bytes{1});
}

TEST(ZpImage, ConvertImageKeepsTheComponentsThatStay) {
  struct Case {
    ZpImage::ZpColorFormat from, to;
    long result;
    Bytes expected;
  } cases[] = {
      {ZpImage::kLuminanceAlpha, ZpImage::kLuminance, 1, {10}},
      {ZpImage::kRGB, ZpImage::kLuminance, 1, {10}},
      {ZpImage::kRGBA, ZpImage::kLuminance, 1, {10}},
      {ZpImage::kRGBA, ZpImage::kLuminanceAlpha, 1, {10, 40}},
      {ZpImage::kRGBA, ZpImage::kRGB, 1, {10, 20, 30}},
      {ZpImage::kLuminance, ZpImage::kRGB, 0, {}},
      {ZpImage::kRGB, ZpImage::kRGBA, 0, {}},
      {ZpImage::kLuminanceAlpha, ZpImage::kRGBA, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    Bytes all = {10, 20, 30, 40};
    // The format values double as component counts, so c.from is also the number of bytes in the
    // single pixel. Alpha is the last component kept: RGBA {10, 20, 30, 40} to luminance-alpha
    // gives {10, 40}.
    Bytes in(all.begin(), all.begin() + c.from);
    // Wrapped, so that verifyFormat leaves the components alone.
    ZpImage img(ZpImage::kBottomUp, in.data(), 1, 1, c.from, 0);
    // convertImage refuses a source format that differs from the present count, so the count is
    // pinned here before the call.
    img.components = c.from;
    EXPECT_EQ(img.convertImage(c.from, c.to), c.result);
    if (c.result == 1) {
      EXPECT_EQ(img.getComponents(), c.to);
      EXPECT_EQ(pixelsOf(img), c.expected);
    } else {
      EXPECT_EQ(img.getComponents(), c.from);
      // A refused conversion must leave the image as it was, still on the caller's buffer.
      EXPECT_EQ(img.data, in.data());
    }
  }
  Bytes rgb = {1, 2, 3};
  ZpImage img(ZpImage::kBottomUp, rgb.data(), 1, 1, ZpImage::kRGB, 1);
  EXPECT_EQ(img.convertImage(ZpImage::kRGBA, ZpImage::kLuminance), 0);  // from must be the present count
}

TEST(ZpImage, GetDataHandsThePixelsOverAndFreeDataReleasesThem) {
  Bytes in = {1, 2, 3, 4, 5, 6};
  // Declared outside the block so that the pointer outlives both images.
  unsigned char* taken;
  {
    ZpImage img(ZpImage::kBottomUp, in.data(), 2, 1, ZpImage::kRGB, 1);
    taken = img.getData();
    EXPECT_EQ(img.handedOut, 1);
    ZpImage alias(ZpImage::kFileRows);
    // Both images now hold one pointer. Because the flag is copied with it, neither destructor
    // frees the pixels; whoever called getData has to.
    alias = img;  // shares everything, the handed-out flag too
    EXPECT_EQ(alias.data, taken);
    EXPECT_EQ(alias.handedOut, 1);
    EXPECT_EQ(alias.getWidth(), 2);
  }
  EXPECT_EQ(Bytes(taken, taken + 6), in);  // still valid after both images went
  ZpImage::freeData(taken);
}

TEST(ZpImage, SizesThatCannotBeHeldGiveAnEmptyImage) {
  unsigned char one[4] = {};
  // The size works out at 40,000,000,000 bytes while the buffer holds 4, so the constructor has to
  // refuse before it reads any pixel.
  ZpImage huge(ZpImage::kBottomUp, one, 100000, 100000, ZpImage::kRGBA, 1);
  EXPECT_EQ(huge.data, nullptr);
  EXPECT_EQ(huge.getWidth(), 0);
  EXPECT_EQ(huge.getComponents(), 0);
  // A reasonable size does not help when there are no pixels: the width reads 0, not the 2 passed
  // in.
  ZpImage none(ZpImage::kBottomUp, nullptr, 2, 2, ZpImage::kRGB, 1);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.getWidth(), 0);
}

TEST(ZpImage, PropertiesWithoutAFile) {
  Bytes in = {1, 2, 3, 255};
  ZpImage img(ZpImage::kBottomUp, in.data(), 1, 1, ZpImage::kRGBA, 1);
  EXPECT_EQ(img.getProperty(ZpImage::kBinaryAlpha), 1);
  EXPECT_EQ(img.getProperty(ZpImage::kQuality), 0);
  EXPECT_EQ(img.getProperty(ZpImage::ZpProperties(3)), 0);  // bit 2 decides
  EXPECT_EQ(img.getProperty(ZpImage::kImageCount), 0);
  EXPECT_EQ(img.getProperty(ZpImage::kFrameDuration), 0);
  EXPECT_EQ(img.getProperty(ZpImage::kXPosition), 0);
  EXPECT_EQ(img.getProperty(ZpImage::ZpProperties(64)), 0);
  EXPECT_EQ(img.getFileName(), nullptr);
  EXPECT_EQ(img.readImage(0), 0);

  // An alpha of 100 is neither 0 nor 255, so the flag starts at 0 and the final 1 can come only
  // from setProperty.
  Bytes soft = {1, 2, 3, 100};
  ZpImage s(ZpImage::kBottomUp, soft.data(), 1, 1, ZpImage::kRGBA, 1);
  EXPECT_EQ(s.getProperty(ZpImage::kBinaryAlpha), 0);
  s.setProperty(ZpImage::ZpProperties(3), 0);  // quality first: nothing without a file
  EXPECT_EQ(s.getProperty(ZpImage::kBinaryAlpha), 0);
  s.setProperty(ZpImage::kBinaryAlpha, 0);  // the value is not consulted
  EXPECT_EQ(s.getProperty(ZpImage::kBinaryAlpha), 1);
}

TEST(ZpImage, KnownFormatNamesTheFormatOfAHeader) {
  ScopedDatabase db("format gif dso dd description \"g\" subsystem sw match string(0, 6) == \"GIF89a\"\n");
  ErrorLog log;
  unsigned char gif[16] = "GIF89a";
  EXPECT_STREQ(ZpImage::knownFormat(gif, 16), "gif");
  unsigned char other[16] = "NOTANIMAGE";
  EXPECT_EQ(ZpImage::knownFormat(other, 16), nullptr);
  // An unmatched header is an ordinary answer and logs nothing, unlike the short header below.
  EXPECT_EQ(log.size(), 0u);
  // The match needs just 6 bytes, yet 11 are refused: the minimum is 12, as the last check shows.
  EXPECT_EQ(ZpImage::knownFormat(gif, 11), nullptr);
  EXPECT_EQ(log.messages(pxlSevError),
            std::vector<std::string>{"ZpImage::knownFormat need more data to determine type"});
  ZpImage::shutdown();
  EXPECT_STREQ(ZpImage::knownFormat(gif, 12), "gif");  // read again after shutdown
}

}  // namespace
