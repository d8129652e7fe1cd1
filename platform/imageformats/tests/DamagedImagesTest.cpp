// Truncated, damaged and oversized files of every format: an error status and a
// logged message, never a crash (the sanitizer builds check the "never").
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>

#include "support/BmpFixture.h"
#include "support/GifFixture.h"
#include "support/ImageFormatsTest.h"
#include "support/JpegFixture.h"
#include "support/PngFixture.h"

namespace {

class DamagedImagesTest : public ImageFormatsTest {};

struct Sample {
  std::string name;  // with the format's suffix
  Bytes bytes;
  size_t complete;  // every shorter prefix lacks pixel data
};

// Gives the offset of the first match, or npos. Callers use the result unchecked, so the text must
// be present and must not occur earlier in the file by chance.
size_t find(const Bytes& b, const std::string& s) {
  for (size_t i = 0; i + s.size() <= b.size(); ++i)
    if (std::equal(s.begin(), s.end(), b.begin() + ptrdiff_t(i))) return i;
  return std::string::npos;
}

std::vector<Sample> samples() {
  // The fixed seed makes every call return the same files. All samples draw from this one
  // generator in turn, so adding or moving one changes the contents of those after it.
  std::mt19937 rng(11);
  std::vector<Sample> out;
  auto png = [&](const std::string& name, PngFixture f) {
    const Bytes b = f.encode();
    // A chunk's type follows its four length bytes, so stepping back 4 from IEND lands just past
    // the CRC of the chunk before.
    out.push_back({name, b, find(b, "IEND") - 4});  // the whole last IDAT chunk is needed
  };
  PngFixture rgb;
  rgb.width = 9, rgb.height = 7, rgb.colorType = 2;
  for (int i = 0; i < 9 * 7 * 3; ++i) rgb.samples.push_back(rng() & 0xFF);
  png("rgb.png", rgb);
  PngFixture palette;
  palette.width = 6, palette.height = 5, palette.colorType = 3, palette.interlaced = true;
  palette.palette = {1, 2, 3, 40, 50, 60, 200, 100, 0, 9, 9, 9};
  // Three alphas for four colours also exercise a table shorter than the palette.
  palette.paletteAlpha = {0, 128, 255};
  for (int i = 0; i < 30; ++i) palette.samples.push_back(rng() % 4);
  png("palette.png", palette);

  auto jpeg = [&](const std::string& name, int components, bool progressive) {
    JpegFixture f;
    f.width = 21, f.height = 17, f.components = components, f.progressive = progressive, f.quality = 80;
    for (int i = 0; i < 21 * 17 * components; ++i) f.samples.push_back(static_cast<unsigned char>(rng()));
    const Bytes b = f.encode();
    out.push_back({name, b, b.size() - 2});  // all but the end marker
  };
  jpeg("rgb.jpg", 3, false);
  jpeg("grey.jpg", 1, false);
  jpeg("progressive.jpg", 3, true);
  jpeg("cmyk.jpg", 4, false);

  auto gif = [&](const std::string& name, bool interlaced, int transparent) {
    GifFixture g;
    g.screenWidth = 7, g.screenHeight = 9;
    g.globalPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    GifFixture::Frame f;
    f.width = 7, f.height = 9, f.interlaced = interlaced, f.transparent = transparent;
    for (int i = 0; i < 63; ++i) f.indices.push_back(static_cast<unsigned char>(rng() % 4));
    g.frames.push_back(f);
    const Bytes b = g.encode();
    out.push_back({name, b, b.size() - 1});  // all but the trailer
  };
  gif("still.gif", false, -1);
  gif("interlaced.gif", true, 2);

  auto bmp = [&](const std::string& name, int bits) {
    BmpFixture f;
    f.width = 5, f.height = 3, f.bitsPerPixel = bits;
    if (bits <= 8) f.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 15; ++i) f.pixels.push_back(bits <= 8 ? rng() % 4 : rng() & 0xFFFFFF);
    const Bytes b = f.encode();
    // Rows are padded to 4 bytes. At 24 bits, five pixels take 120 bits, so (120 + 31) / 32 * 4
    // gives 16 bytes, 15 of them used. The last row's padding may be missing, so the pixels are
    // complete at 2 * 16 + 15 = 47 bytes past the offset; at 8 bits it is 2 * 8 + 5 = 21.
    const size_t stride = ((5 * size_t(bits) + 31) / 32) * 4;
    out.push_back({name, b, f.pixelOffset() + 2 * stride + (5 * size_t(bits) + 7) / 8});
  };
  bmp("rgb.bmp", 24);
  bmp("palette.bmp", 8);
  {
    BmpFixture f;
    f.width = 4, f.height = 2, f.bitsPerPixel = 8, f.compression = 1;
    f.palette = {1, 2, 3, 4, 5, 6};
    // A run of four 1s, end of line, four literal pixels 0 1 0 1, then end of bitmap. That closing
    // code ends the file, so losing even one byte counts as a truncation.
    f.runs = {4, 1, 0, 0, 0, 4, 0, 1, 0, 1, 0, 1};
    out.push_back({"runs.bmp", f.encode(), f.encode().size()});
  }
  return out;
}

TEST_F(DamagedImagesTest, EveryTruncationFailsWithAMessage) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    ASSERT_FALSE(s.bytes.empty());
    clearLog();
    // The whole file must read first, or the failures below would say nothing about truncation.
    ASSERT_EQ(read(write(s.name, s.bytes)).result, 1) << log();
    // Starts with an empty file and stops short of complete, since from there on the pixel data is
    // all present.
    for (size_t keep = 0; keep < s.complete; ++keep) {
      clearLog();
      const ReadResult r = read(write(s.name, Bytes(s.bytes.begin(), s.bytes.begin() + ptrdiff_t(keep))));
      EXPECT_NE(r.result, 1) << "first " << keep << " bytes read as an image";
      EXPECT_FALSE(errors().empty()) << "first " << keep << " bytes failed silently";
      // One bad length is enough to report; its neighbours would mostly repeat the same failure.
      if (r.result == 1 || errors().empty()) break;
    }
  }
}

TEST_F(DamagedImagesTest, DamageTheFormatCanSeeFailsWithItsMessage) {
  std::vector<Sample> all = samples();
  // Returns a copy, so the cases cannot damage each other's sample. An unknown name gives no
  // bytes, which the loop below asserts against.
  auto bytesOf = [&](const std::string& name) {
    for (const Sample& s : all)
      if (s.name == name) return s.bytes;
    return Bytes{};
  };
  // Finds the frame marker, FF C0 for baseline or FF C2 for progressive, searching from behind the
  // two-byte start marker. Two length bytes and a precision byte follow it, which puts the height
  // at +5 and +6 and the width at +7 and +8.
  auto sofAt = [](const Bytes& b) {
    for (size_t i = 2; i + 1 < b.size(); ++i)
      if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) return i;
    return size_t(0);
  };
  // The damages rely on fixed offsets. PNG byte 19 is the low byte of the width, so 9 becomes 8
  // and the header's CRC no longer fits; IEND - 5 is the last CRC byte of the chunk before. In a
  // BMP, 11 is the second byte of the pixel offset, 14 starts the header size, 28 the depth and 22
  // the height, where FE FF FF FF is -2, meaning top-down. In a GIF, the width starts 5 bytes
  // after the comma.
  struct Case {
    const char* what;
    std::string sample;
    std::function<void(Bytes&)> damage;
    const char* message;
  } cases[] = {
      {"PNG image data's check changed", "rgb.png", [](Bytes& b) { b[find(b, "IEND") - 5] ^= 0x55; }, "CRC error"},
      {"PNG image data changed", "rgb.png", [](Bytes& b) { b[find(b, "IDAT") + 4] ^= 0x55; }, "IDAT"},
      {"PNG header changed", "rgb.png", [](Bytes& b) { b[19] ^= 1; }, "CRC error"},
      {"PNG signature lost", "palette.png", [](Bytes& b) { b[1] = 'Q'; }, "no PNG signature"},
      {"JPEG height zero", "rgb.jpg", [&](Bytes& b) { b[sofAt(b) + 5] = 0, b[sofAt(b) + 6] = 0; }, "Empty JPEG image"},
      {"JPEG lossless process", "grey.jpg", [&](Bytes& b) { b[sofAt(b) + 1] = 0xC3; }, "Unsupported JPEG process"},
      {"JPEG start marker lost", "cmyk.jpg", [](Bytes& b) { b[1] = 0; }, "no JPEG start marker"},
      {"GIF image of no width", "still.gif", [](Bytes& b) { b[find(b, ",") + 5] = 0; }, "has no pixels"},
      {"GIF unknown record", "still.gif", [](Bytes& b) { b[find(b, ",")] = 0x42; }, "Wrong record type"},
      {"BMP header of an unknown size", "rgb.bmp", [](Bytes& b) { b[14] = 99; }, "information header of 99 bytes"},
      {"BMP depth of 7 bits", "palette.bmp", [](Bytes& b) { b[28] = 7; }, "7 bits per pixel"},
      {"BMP pixels past the end", "rgb.bmp", [](Bytes& b) { b[11] = 0x40; }, "truncated"},
      {"BMP top-down runs", "runs.bmp", [](Bytes& b) { b[22] = 0xFE, b[23] = b[24] = b[25] = 0xFF; },
       "cannot be run-length encoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = bytesOf(c.sample);
    ASSERT_FALSE(b.empty());
    c.damage(b);
    clearLog();
    const ReadResult r = read(write(c.sample, b));
    EXPECT_NE(r.result, 1);
    EXPECT_TRUE(logged(c.message)) << log();
  }
}

TEST_F(DamagedImagesTest, RandomDamageNeverCrashes) {
  // The fixed seed lets a failing round be repeated.
  std::mt19937 rng(23);
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    int read1 = 0, failed = 0;
    for (int round = 0; round < 150; ++round) {
      Bytes b = s.bytes;
      const int hits = 1 + int(rng() % 4);
      for (int i = 0; i < hits; ++i) {
        // Past the signature, so that most rounds reach the decoder.
        const size_t at = 8 + rng() % (b.size() - 8);
        // About a third of the hits flip one bit; the others store a random byte, which may equal
        // the old one, so a round can leave the file unchanged.
        b[at] = rng() % 3 == 0 ? static_cast<unsigned char>(b[at] ^ (1u << (rng() % 8)))
                               : static_cast<unsigned char>(rng());
      }
      // About a quarter of the rounds also shorten the file, to between 8 bytes and one less than
      // its full length.
      if (rng() % 4 == 0) b.resize(8 + rng() % (b.size() - 8));
      const ReadResult r = read(write(s.name, b));
      // Damage to pixel values can go unnoticed by a format, so success is allowed, but the pixels
      // must then fit the reported size.
      if (r.result == 1) {
        ++read1;
        EXPECT_EQ(r.pixels.size(), size_t(r.width) * size_t(r.height) * size_t(r.components));
      } else {
        ++failed;
        EXPECT_TRUE(r.result == -5 || r.result == -6 || r.result == -8) << r.result;
      }
    }
    // If no round failed, the damage would not be reaching anything the decoder checks.
    EXPECT_GT(failed, 0) << read1;
  }
}

// Only the stated sizes grow while the files stay small, so the expected message is the one about
// the limit, not the truncation that decoding would run into.
TEST_F(DamagedImagesTest, SizesBeyondTheLimitAreRefusedBeforeDecoding) {
  std::vector<Sample> all = samples();
  struct Case {
    const char* sample;
    std::function<void(Bytes&)> enlarge;
  } cases[] = {
      {"rgb.png",
       [](Bytes& b) {  // 40000 x 40000 RGB, with the header's CRC made good again
         // 0x9C40 is 40000, high byte first, for the width at 16 and the height at 20.
         const unsigned char size[8] = {0, 0, 0x9C, 0x40, 0, 0, 0x9C, 0x40};
         std::copy(size, size + 8, b.begin() + 16);
         // The CRC covers the four type bytes and the 13 data bytes, 17 from offset 12, and is
         // stored at 29 with the high byte first. Left stale, it would fail the header before its
         // size was looked at.
         const uint32_t crc = uint32_t(crc32(0, b.data() + 12, 17));
         for (int i = 0; i < 4; ++i) b[29 + size_t(i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
       }},
      {"rgb.jpg",
       [](Bytes& b) {  // 60000 x 60000
         for (size_t i = 2; i + 8 < b.size(); ++i)
           if (b[i] == 0xFF && b[i + 1] == 0xC0) {
             // 0xEA60 is 60000, below libjpeg's own limit of 65500 a side, so the library itself
             // would accept it.
             b[i + 5] = b[i + 7] = 0xEA, b[i + 6] = b[i + 8] = 0x60;
             break;
           }
       }},
      {"still.gif",
       [](Bytes& b) {  // a 65535 x 65535 screen and image
         b[6] = b[7] = b[8] = b[9] = 0xFF;
         const size_t at = find(b, ",");
         b[at + 5] = b[at + 6] = b[at + 7] = b[at + 8] = 0xFF;
       }},
      {"rgb.bmp",
       [](Bytes& b) {  // 100000 x 100000
         // 100000 is 0x000186A0, stored low byte first; the width is at 18 and the height at 22.
         const unsigned char size[8] = {0xA0, 0x86, 0x01, 0, 0xA0, 0x86, 0x01, 0};
         std::copy(size, size + 8, b.begin() + 18);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    Bytes b;
    for (const Sample& s : all)
      if (s.name == c.sample) b = s.bytes;
    c.enlarge(b);
    clearLog();
    const ReadResult r = read(write(c.sample, b));
    EXPECT_NE(r.result, 1);
    EXPECT_TRUE(logged("exceed")) << log();
  }
}

}  // namespace
