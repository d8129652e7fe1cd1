// Texture images wider or higher than the player takes, drawn by the player as the snapshot
// command draws them: each is refused with one warning naming its url and size, and is not
// read; at the bound itself it is used.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "UrnTestSupport.h"
#include "WorldSnapshot.h"

namespace {

namespace fs = std::filesystem;

// Appends value most significant byte first, the order PNG uses for lengths, sizes and checksums:
// 8193 (0x2001) becomes 00 00 20 01.
void put32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone while the CRC covers type and data, which is why those two are
// joined in body first.
void chunk(std::string& out, char const* type, std::string const& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string const body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<Bytef const*>(body.data()), static_cast<uInt>(body.size()))));
}

// A grey 8-bit PNG of width x height mid-grey pixels.
void writeGreyPng(fs::path const& path, uint32_t width, uint32_t height) {
  std::string raw;
  // Each row starts with filter byte 0, meaning unfiltered, so raw holds height * (width + 1)
  // bytes: 8193 x 8 gives 65552.
  for (uint32_t y = 0; y < height; ++y) raw += '\0' + std::string(width, '\x80');
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  // packedSize goes in as the worst-case room and comes out as the length really written, to which
  // packed is then cut. A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<Bytef const*>(raw.data()),
                     static_cast<uLong>(raw.size())),
            Z_OK);
  packed.resize(packedSize);
  std::string header;
  put32(header, width);
  put32(header, height);
  // Bit depth 8, colour type 0 (grey), then compression, filter and interlace methods 0. The
  // explicit length keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x00\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary) << png;
}

struct Case {
  char const* what;
  uint32_t width, height;
  bool background;  // a Background face instead of an ImageTexture
  bool refused;
};

TEST(TextureSize, ImagesBeyondTheBoundAreRefusedWithOneWarning) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  fs::path const folder = fs::path(::testing::TempDir()) / ("halvorn_texture_size_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // One pixel over the bound in either direction is refused, and exactly 8192 is accepted.
  Case const cases[] = {
      {"too wide", 8193, 8, false, true},
      {"too high", 8, 8193, false, true},
      {"at the bound", 8192, 8, false, false},
      {"a Background face too wide", 8193, 8, true, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path const image = folder / "image.png";
    writeGreyPng(image, c.width, c.height);
    std::string const url = "file://" + image.string();
    std::string const world =
        "#VRML V2.0 utf8\n" +
        (c.background ? "Background { frontUrl \"" + url + "\" }\n"
                      : "Shape { appearance Appearance { texture ImageTexture { url \"" + url +
                            "\" } } geometry Box { } }\n");
    WorldSnapshot const shot = snapshotOfWorld("texture_size", world, 16, 16);
    std::string const warning = "warning: Image '" + url + "' is " + std::to_string(c.width) + " x " +
                                std::to_string(c.height) +
                                " pixels, more than the 8192 x 8192 a texture may have; it is not used";
    // Counting occurrences catches a repeated warning as well as a missing one; the totals line
    // checked next rules out any further warning or error.
    EXPECT_EQ(urntest::countOf(shot.run.log, warning), c.refused ? 1u : 0u) << shot.run.log;
    EXPECT_EQ(urntest::countOf(shot.run.log, c.refused ? "errors: 0, warnings: 1" : "errors: 0, warnings: 0"), 1u)
        << shot.run.log;
  }
  fs::remove_all(folder);
}

}  // namespace
