/*
 * Checks how a texture node that loads image files turns a download into a back-end texture, and
 * what is left when the file, the url list, the back-end or the view does not allow one. Small
 * builders make PNG, GIF and JPEG bytes in memory; the fixture takes the request the scene made
 * from the recording host and feeds the bytes through the stream calls. Results are read from the
 * back-end call log, which take() hands over and empties, and from the node itself inside
 * onWorker, on the transaction thread. The last two tests deliver from a second thread, so that a
 * change meets a delivery in progress.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KelObject.h"
#include "SFNode.h"
#include "ZpFetchRequest.h"
#include "ZpHostStreamRecord.h"
#include "ZpImageTexture.h"
#include "ZpImageTextureFetch.h"
#include "ZpStatus.h"
#include "ZpValueText.h"
#include "support/BackEndCalls.h"
#include "support/GeometryScene.h"
#include "support/GifFixture.h"
#include "support/JpegFixture.h"
#include "support/PngFixture.h"
#include "support/WarningLines.h"

namespace {

using namespace geometrytest;

std::string text(Bytes const& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Samples of a w x h picture with c channels whose colours all differ (never grey).
std::vector<unsigned> colourful(int w, int h, int c, unsigned maximum = 255) {
  std::vector<unsigned> samples;
  // Each value is (i * 37 + k * 91) % 200 + 20, so it lies between 20 and 219 before scaling. The
  // channels of one pixel are 91 or 182 apart modulo 200 and cannot be equal: pixel 0 gives 20,
  // 111 and 202. With maximum 65535 the scale is 257, which turns 20 into 5140.
  for (int i = 0; i < w * h; ++i)
    for (int k = 0; k < c; ++k) samples.push_back((static_cast<unsigned>(i * 37 + k * 91) % 200 + 20) * maximum / 255);
  return samples;
}

// colorType is the PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha. The samples must
// hold as many values per pixel as that type has channels, so a 2 x 2 RGB picture needs 12.
std::string png(int w, int h, int colorType, std::vector<unsigned> samples, int bitDepth = 8) {
  PngFixture f;
  f.width = w, f.height = h, f.colorType = colorType, f.bitDepth = bitDepth, f.samples = std::move(samples);
  return text(f.encode());
}

// A PNG whose header claims another size, its checksum mended so that only the size is wrong.
std::string pngClaiming(uint32_t w, uint32_t h) {
  std::string bytes = png(2, 2, 2, colourful(2, 2, 3));
  // After the 8-byte signature come the header chunk's length at 8, its type at 12, the width at
  // 16 and the height at 20. Both sizes are stored with the most significant byte first: 100000 is
  // written as 00 01 86 A0.
  for (int i = 0; i < 4; ++i) {
    bytes[size_t(16 + i)] = static_cast<char>(w >> (24 - 8 * i));
    bytes[size_t(20 + i)] = static_cast<char>(h >> (24 - 8 * i));
  }
  // The checksum covers the chunk's type and its 13 data bytes, 17 in all from offset 12, and is
  // stored right after them at 29. With the old checksum a reader could reject the file before it
  // looks at the size.
  uLong const crc = crc32(0, reinterpret_cast<Bytef const*>(bytes.data() + 12), 17);
  for (int i = 0; i < 4; ++i) bytes[size_t(29 + i)] = static_cast<char>(crc >> (24 - 8 * i));
  return bytes;
}

// Red, green, blue and yellow. gif() numbers its pixels i % 4, so every index it writes lies
// inside this table.
Bytes const kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};

// Returns the fixture and not its bytes, so that a test can still set a transparent index,
// interlacing or further frames before it encodes.
GifFixture gif(int w, int h) {
  GifFixture g;
  g.screenWidth = w, g.screenHeight = h;
  g.globalPalette = kPalette;
  GifFixture::Frame f;
  f.width = w, f.height = h;
  for (int i = 0; i < w * h; ++i) f.indices.push_back(static_cast<unsigned char>(i % 4));
  g.frames.push_back(f);
  return g;
}

// Every pixel is the same colour, 230, 40, 90. With one component only the 230 is stored, which
// makes a grey file.
std::string jpeg(int w, int h, int components) {
  JpegFixture f;
  f.width = w, f.height = h, f.components = components;
  for (int i = 0; i < w * h; ++i)
    for (int k = 0; k < components; ++k) f.samples.push_back(k == 0 ? 230 : (k == 1 ? 40 : 90));
  return text(f.encode());
}

std::string base64(std::string const& bytes) {
  static char const digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes become four digits. A short last group is filled up with zero bits and marked with
  // '=': a lone 0xFF gives v = 0xFF0000, digits 63 and 48, and so "/w==".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The step through uint8_t matters where char is signed: a byte such as 0x89 would otherwise
    // be sign-extended and set the high bits of v.
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}


// Keeps the setImage entries, whose text gives the size, row length and texel format, and leaves
// out others such as "destroyed". An empty result therefore means that no texture received an
// image.
std::vector<std::string> made(std::vector<std::string> const& log) {
  std::vector<std::string> out;
  for (std::string const& e : calls(log))
    if (e.rfind("setImage(", 0) == 0) out.push_back(e);
  return out;
}

// Adds the host's side of a download to the scene fixture, and the means to hold a delivery at its
// hand-over while a test changes the node.
class ImageTexture : public GeometryScene {
protected:
  // Plays the host for the oldest download, which must be url: opens it with mime (empty:
  // none, the engine guesses from the URL), writes bytes in chunks and ends it, all on
  // the calling thread, as the host's thread does.
  void deliver(std::string const& url, std::string const& bytes, std::string const& mime = "",
               size_t chunk = 1 << 20) {
    // Taking the request removes it, so successive calls serve successive requests. ASSERT_EQ
    // leaves only this helper: after a mismatch nothing is delivered and the calling test goes on
    // to its own checks.
    urntest::RecordingHost::Fetch const fetch = host.take();
    ASSERT_EQ(fetch.url, url);
    deliverTo(fetch, bytes, mime, chunk);
  }

  // Gets the request as an argument, so a test can take it on its own thread and run the delivery
  // on another. The order is open, write, end, close; end and close also follow a failed open or
  // write, then with status 2 instead of 0.
  void deliverTo(urntest::RecordingHost::Fetch const& fetch, std::string const& bytes, std::string const& mime = "",
                 size_t chunk = 1 << 20) {
    ZpHostStreamRecord record;
    record.url = VbString(fetch.url);
    record.request = fetch.request;
    int32_t mode = 0;
    int32_t status = 0;
    if (streams.openStream(VbString(mime), &record, 0, &mode) == ZP_SUCCESS) {
      // The last piece may be shorter than the others: 10 bytes with a chunk of 4 go out as 4, 4
      // and 2. A write that does not report the full piece as taken ends the delivery as failed.
      for (size_t at = 0; at < bytes.size(); at += chunk) {
        size_t const n = std::min(chunk, bytes.size() - at);
        if (streams.writeStream(&record, int32_t(at), int32_t(n), bytes.data() + at) != int32_t(n)) {
          status = 2;
          break;
        }
      }
    } else {
      status = 2;
    }
    streams.endStream(&record, status);
    streams.closeStream(&record, status, fetch.request);
  }

  ZpImageTexture* textureOf(ZpNode* node) { return as<ZpImageTexture>(node); }

  // Sets a field from VRML text on the transaction thread, as an event does (no waiting).
  static void assign(ZpNode* node, char const* field, char const* value) {
    ZpNodeData* data = node->getNodeData();
    auto const index = static_cast<short>(data->getFieldIndex(VbString(field), 0, 0));
    ZpField* target = data->getField(static_cast<unsigned short>(index));
    // The value is parsed into the field first and the node told afterwards, so the node finds the
    // new value when it reacts.
    ZpValueText::assign(*target, value);
    target->tellContainer(data, index);
  }

  // On the transaction thread: waits until a delivery of node's url list is waiting for
  // this thread, that is, the delivering thread has read the image and is in the hand-over.
  // False when the delivering thread ended without one (delivered is its end).
  static bool awaitHandOver(ZpImageTexture* node, std::atomic<bool> const& delivered) {
    ZpImageTextureFetch* fetch = node->getFetch();
    // The caller occupies the transaction thread during this loop, so a delivery that has queued
    // itself stays queued until the caller returns.
    while (fetch->getPendingCount() == 0) {
      // The count is read again because the delivery may have queued itself between the loop's
      // test and this load; going by the flag alone could miss it.
      if (delivered.load()) return fetch->getPendingCount() > 0;
      std::this_thread::yield();
    }
    return true;
  }
};

// Each kind of file with the texture size the back-end's limits (2 to 512) give it, its
// texel format, its components and whether its alpha is binary.
TEST_F(ImageTexture, EachImageFileGivesItsTextureSizeFormatAndAlpha) {
  // The one pixel uses entry 1, which is blue and opaque. The palette still carries alpha, 0 and
  // 255, and that is enough for the row below to expect four components and binary alpha.
  PngFixture palette;
  palette.width = 1, palette.height = 1, palette.colorType = 3, palette.samples = {1};
  palette.palette = {255, 0, 0, 0, 0, 255};
  palette.paletteAlpha = {0, 255};
  GifFixture transparent = gif(3, 1);
  transparent.frames[0].transparent = 1;
  // Eleven rows give each of the four GIF interlace passes something to hold: rows 0 and 8, row 4,
  // rows 2, 6 and 10, and then the odd rows.
  GifFixture interlaced = gif(3, 11);
  interlaced.frames[0].interlaced = true;
  GifFixture animated = gif(4, 3);
  GifFixture::Frame second;
  second.width = 2, second.height = 1, second.transparent = 3, second.indices = {1, 3};
  animated.frames.push_back(second);

  struct Row {
    char const* name;
    std::string bytes;
    std::string setImage;
    int32_t components;
    int32_t imageFlags;
  };
  // The expected sides are the nearest power of two, the larger one on a tie, kept within 2 to
  // 512: 100 gives 128, 300 gives 256, 5 gives 4, 96 gives 128, 1 gives 2 and 1000 gives 512. The
  // row length is the width times the bytes per texel, so 128 RGB texels take 384 bytes, also for
  // the 16-bit file. The alphas 0, 90, 180 and 255 of grey-alpha.png are not binary, so its flag
  // is 0.
  std::vector<Row> const rows = {
      {"rgb.png", png(100, 300, 2, colourful(100, 300, 3)), "setImage(128x256, row 384, format 1, 128, pixels)", 3, 0},
      {"wide.png", png(1000, 4, 2, colourful(1000, 4, 3)), "setImage(512x4, row 1536, format 1, 128, pixels)", 3, 0},
      {"grey.png", png(3, 5, 0, colourful(3, 5, 1)), "setImage(4x4, row 4, format 0, 128, pixels)", 1, 0},
      {"grey-alpha.png", png(2, 2, 4, {10, 0, 20, 90, 30, 180, 40, 255}),
       "setImage(2x2, row 4, format 4, 128, pixels)", 2, 0},
      {"palette.png", text(palette.encode()), "setImage(2x2, row 8, format 5, 128, pixels)", 4, 1},
      {"deep.png", png(96, 2, 2, colourful(96, 2, 3, 65535), 16), "setImage(128x2, row 384, format 1, 128, pixels)", 3,
       0},
      {"colour.jpg", jpeg(16, 8, 3), "setImage(16x8, row 48, format 1, 128, pixels)", 3, 0},
      {"grey.jpg", jpeg(8, 8, 1), "setImage(8x8, row 8, format 0, 128, pixels)", 1, 0},
      {"transparent.gif", text(transparent.encode()), "setImage(4x2, row 16, format 5, 128, pixels)", 4, 1},
      {"interlaced.gif", text(interlaced.encode()), "setImage(4x8, row 12, format 1, 128, pixels)", 3, 0},
      // The first frame (4 x 3, opaque), not the second (2 x 1, transparent).
      {"animated.gif", text(animated.encode()), "setImage(4x4, row 12, format 1, 128, pixels)", 3, 0},
  };
  for (Row const& row : rows) {
    std::string const url = std::string("http://t/") + row.name;
    ZpImageTexture* texture = textureOf(world("ImageTexture { url \"" + url + "\" }")[0]);
    take();
    deliver(url, row.bytes);
    EXPECT_EQ(made(take("texture")), std::vector<std::string>{row.setImage}) << row.name;
    onWorker([&] {
      EXPECT_EQ(texture->getComponents(), row.components) << row.name;
      EXPECT_EQ(texture->getImageFlags(), row.imageFlags) << row.name;
      EXPECT_EQ(texture->takeTextureChanged(), 1) << row.name;
      EXPECT_EQ(texture->takeTextureChanged(), 0) << row.name << ": taking clears the flag";
    });
  }
}

// Two failures are told apart by their codes: 0x80000515 when the leading bytes match no known
// format, 0x80000516 when the format is recognised but the picture cannot be read. Either way the
// node ends with no texture, no download and zero components.
TEST_F(ImageTexture, FilesThatAreNoUsableImageAreWarnedAndMakeNoTexture) {
  struct Row {
    char const* name;
    std::string bytes;
    std::string warning;
  };
  // short.png has only four of the signature's eight bytes, so it is not recognised as a PNG.
  // cut.png keeps 60 bytes, of which signature and header chunk take 33, so it is recognised and
  // breaks off later.
  std::vector<Row> const rows = {
      {"notes.png", "This is a text file, whatever its name says.\n",
       "[warning 0x80000515] Unknown image format 'http://t/notes.png'"},
      {"short.png", "\x89PNG", "[warning 0x80000515] Unknown image format 'http://t/short.png'"},
      {"empty.png", pngClaiming(0, 0), "[warning 0x80000516] Error reading image http://t/empty.png"},
      {"huge.png", pngClaiming(100000, 100000), "[warning 0x80000516] Error reading image http://t/huge.png"},
      {"cut.png", png(8, 8, 2, colourful(8, 8, 3)).substr(0, 60),
       "[warning 0x80000516] Error reading image http://t/cut.png"},
  };
  for (Row const& row : rows) {
    std::string const url = std::string("http://t/") + row.name;
    ZpImageTexture* texture = textureOf(world("ImageTexture { url \"" + url + "\" }")[0]);
    take();
    urntest::LogCapture log;
    deliver(url, row.bytes);
    std::vector<std::string> const warnings = warningLines(log.text());
    // Stops before warnings[0] would index an empty list. Only the first warning is compared, so
    // further ones do not fail the test.
    ASSERT_FALSE(warnings.empty()) << row.name;
    EXPECT_EQ(warnings[0], row.warning) << row.name;
    EXPECT_TRUE(made(take("texture")).empty()) << row.name;
    onWorker([&] {
      EXPECT_EQ(texture->getKelTexture(), nullptr) << row.name;
      EXPECT_EQ(texture->getDownload(), nullptr) << row.name;
      EXPECT_EQ(texture->getComponents(), 0) << row.name;
    });
  }
}

// A texture the back-end refuses is warned about; the download counts as done, so the
// next URL is not tried, and it stays kept.
TEST_F(ImageTexture, ARefusedTextureIsWarnedAndEndsTheList) {
  backEnd.refused.push_back(static_cast<int>(KelObjectType::Texture));
  ZpImageTexture* texture = textureOf(world("ImageTexture { url [ \"http://t/a.png\" \"http://t/b.png\" ] }")[0]);
  urntest::LogCapture log;
  deliver("http://t/a.png", png(2, 2, 2, colourful(2, 2, 3)));
  EXPECT_EQ(warningLines(log.text()), std::vector<std::string>{"[warning 0xc0000501] Error adding texture."});
  // An empty url means that no request is waiting, so b.png was never asked for. An unreadable
  // file, by contrast, makes the node move on to its next URL.
  EXPECT_TRUE(host.take().url.empty());
  onWorker([&] {
    EXPECT_NE(texture->getDownload(), nullptr);
    EXPECT_EQ(texture->getImageFlags(), 0);
    EXPECT_EQ(texture->getComponents(), 0);
  });
}

TEST_F(ImageTexture, AUrlListFallsThroughToItsFirstImage) {
  std::string const good = png(2, 2, 2, colourful(2, 2, 3));
  ZpImageTexture* texture =
      textureOf(world("ImageTexture { url [ \"http://t/a.txt\" \"http://t/b.png\" \"http://t/c.png\" ] }")[0]);
  take();
  urntest::LogCapture log;
  // Each deliver checks the url of the oldest request, so this sequence also shows that an unknown
  // format and a truncated file both make the node request the next entry.
  deliver("http://t/a.txt", "Not an image at all, only words.");
  deliver("http://t/b.png", good.substr(0, good.size() / 2));
  // A server that calls the image a world still delivers an image.
  deliver("http://t/c.png", good, "model/vrml");
  EXPECT_EQ(warningLines(log.text()), (std::vector<std::string>{
                                          "[warning 0x80000515] Unknown image format 'http://t/a.txt'",
                                          "[warning 0x80000516] Error reading image http://t/b.png",
                                      }));
  EXPECT_EQ(made(take("texture")), std::vector<std::string>{"setImage(2x2, row 6, format 1, 128, pixels)"});
  onWorker([&] { EXPECT_NE(texture->getDownload(), nullptr); });

  // Every URL failing leaves no texture and no download.
  ZpImageTexture* none = textureOf(world("ImageTexture { url [ \"http://t/d.png\" \"http://t/e.png\" ] }")[0]);
  // Here the download itself fails rather than its content, and the list must move on in the same
  // way.
  serveFailure("http://t/d.png");
  serveFailure("http://t/e.png");
  EXPECT_TRUE(host.take().url.empty());
  onWorker([&] {
    EXPECT_EQ(none->getKelTexture(), nullptr);
    EXPECT_EQ(none->getDownload(), nullptr);
  });
}

TEST_F(ImageTexture, TheSameUrlListKeepsTheTextureAndADifferentOneDropsItAtOnce) {
  GifFixture holes = gif(2, 2);
  // Index 0 as the transparent one gives the first texture binary alpha, so the flag's return to 0
  // after the url change can be seen.
  holes.frames[0].transparent = 0;
  ZpImageTexture* texture = textureOf(world("ImageTexture { url [ \"http://t/a.gif\" \"http://t/b.gif\" ] }")[0]);
  deliver("http://t/a.gif", text(holes.encode()));
  std::unique_ptr<ChangeLog> holder;
  KelTexture* first = nullptr;
  onWorker([&] {
    holder = std::make_unique<ChangeLog>(texture);
    first = texture->getKelTexture();
    EXPECT_EQ(texture->getImageFlags(), 1);
    // Clears the flag the delivery set, so that the later checks for 0 and then 1 show only what
    // the two url events do.
    texture->takeTextureChanged();
  });
  ASSERT_NE(first, nullptr);
  size_t const fetched = host.urls().size();
  take();

  send(texture, "url", "[ \"http://t/a.gif\" \"http://t/b.gif\" ]");
  EXPECT_EQ(host.urls().size(), fetched) << "nothing new is fetched";
  EXPECT_TRUE(take("texture").empty());
  onWorker([&] {
    EXPECT_EQ(texture->getKelTexture(), first);
    EXPECT_EQ(texture->isTextureChanged(), 0);
    EXPECT_TRUE(holder->changes.empty());
  });

  // The old texture goes before c.png has arrived. One change notice is sent and the changed flag
  // is set; the component count is expected to be 1 in this state, not the 0 of a node whose files
  // all failed.
  send(texture, "url", "\"http://t/c.png\"");
  EXPECT_EQ(calls(take("texture")), std::vector<std::string>{"destroyed"});
  onWorker([&] {
    EXPECT_EQ(texture->getKelTexture(), nullptr);
    EXPECT_EQ(texture->getDownload(), nullptr);
    EXPECT_EQ(texture->isTextureChanged(), 1);
    EXPECT_EQ(texture->getComponents(), 1);
    EXPECT_EQ(texture->getImageFlags(), 0);
    EXPECT_EQ(holder->changes, std::vector<uint32_t>{ZpTextureNode::kTextureChanged});
  });
  deliver("http://t/c.png", png(4, 4, 2, colourful(4, 4, 3)));
  EXPECT_EQ(made(take("texture")), std::vector<std::string>{"setImage(4x4, row 12, format 1, 128, pixels)"});
  onWorker([&] { holder.reset(); });
}

TEST_F(ImageTexture, TheKeptDownloadMakesTheTextureAgainAfterTheRenderObjectsWereDropped) {
  ZpImageTexture* texture = textureOf(world("ImageTexture { url \"http://t/a.png\" }")[0]);
  deliver("http://t/a.png", png(3, 3, 2, colourful(3, 3, 3)));
  size_t const fetched = host.urls().size();
  take();
  onWorker([&] {
    // Only the back-end texture is dropped. The next getKelTexture reads the kept temporary file
    // again, and 3 x 3 becomes 4 x 4 as before.
    texture->destroyKelCaches();
    EXPECT_NE(texture->getKelTexture(), nullptr);
  });
  EXPECT_EQ(made(take("texture")), std::vector<std::string>{"setImage(4x4, row 12, format 1, 128, pixels)"});
  EXPECT_EQ(host.urls().size(), fetched) << "no new download";

  // The kept file gone: a warning naming its URL, and no texture.
  urntest::LogCapture log;
  onWorker([&] {
    texture->destroyKelCaches();
    std::remove(texture->getDownload()->getTempFileName().getString());
    // This call finds the file missing, warns and lets the download go. The second call below then
    // has nothing to read from and must return null again.
    EXPECT_EQ(texture->getKelTexture(), nullptr);
    EXPECT_EQ(texture->getDownload(), nullptr);
    EXPECT_EQ(texture->getKelTexture(), nullptr);
  });
  std::string const logged = log.text();
  EXPECT_NE(logged.find("[warning 0x80000516] Error reading image http://t/a.png"), std::string::npos)
      << logged;
}

TEST_F(ImageTexture, ADataUrlAndASlowFileInSingleBytesBothEndInATexture) {
  std::string const image = png(2, 4, 2, colourful(2, 4, 3));
  // A data URL carries its own bytes, so no request is served here: the texture exists by the time
  // world() returns.
  ZpImageTexture* inline_ = textureOf(world("ImageTexture { url \"data:image/png;base64," + base64(image) + "\" }")[0]);
  EXPECT_EQ(made(take("texture")), std::vector<std::string>{"setImage(2x4, row 6, format 1, 128, pixels)"});
  onWorker([&] { EXPECT_EQ(inline_->getComponents(), 3); });

  ZpImageTexture* slow = textureOf(world("ImageTexture { url \"http://t/slow.png\" }")[0]);
  // With one byte per write, no single write holds even a whole PNG signature, so recognising the
  // format cannot depend on the first piece.
  deliver("http://t/slow.png", image, "image/png", 1);
  EXPECT_EQ(made(take("texture")), std::vector<std::string>{"setImage(2x4, row 6, format 1, 128, pixels)"});
  onWorker([&] { EXPECT_EQ(slow->getComponents(), 3); });
}

TEST_F(ImageTexture, WithoutAViewTheDownloadIsKeptAndTheFirstDrawMakesTheTexture) {
  // With no view attached the delivery can only keep the file. The empty log checked below shows
  // that this does not count as a failure.
  attachRendererView(false);
  ZpNode* shape =
      world("Shape { appearance Appearance { texture ImageTexture { url \"http://t/a.png\" } } geometry TestQuad { } }")[0];
  auto* texture = textureOf(child(child(shape, "appearance"), "texture"));
  urntest::LogCapture log;
  deliver("http://t/a.png", png(2, 2, 2, colourful(2, 2, 3)));
  EXPECT_TRUE(made(take("texture")).empty());
  onWorker([&] { EXPECT_NE(texture->getDownload(), nullptr); });
  EXPECT_EQ(log.text(), "");
  attachRendererView(true);
  draw(shape);
  std::vector<std::string> const drawn = take();
  EXPECT_EQ(made(drawn), std::vector<std::string>{"setImage(2x2, row 6, format 1, 128, pixels)"});
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "material.setTexture(object)"), drawn.end());
}

// The delivering thread has read the image and waits for the transaction thread, which
// meanwhile changes the url list or lets the node go: the old image is never installed
// and the node is not touched once gone.
TEST_F(ImageTexture, AUrlChangeOrTheNodeGoingDuringAHandOverDropsTheImage) {
  std::string const old = png(2, 2, 2, colourful(2, 2, 3));
  for (bool const deleting : {false, true}) {
    ZpNode* appearance = world("Appearance { texture ImageTexture { url \"http://t/old.png\" } }")[0];
    ZpImageTexture* texture = textureOf(child(appearance, "texture"));
    take();
    urntest::RecordingHost::Fetch const fetch = host.take();
    ASSERT_EQ(fetch.url, "http://t/old.png");
    // Written by the delivering thread and read by the transaction thread, hence atomic. It is set
    // only after deliverTo has returned.
    std::atomic<bool> delivered{false};
    std::thread deliverer;
    onWorker([&] {
      // Started while this thread is busy: the delivery cannot be handed over (and the
      // image installed) before the change below.
      deliverer = std::thread([&] {
        deliverTo(fetch, old);
        delivered = true;
      });
      // A failed ASSERT leaves just this lambda, so the join below is still reached and the thread
      // object is never destroyed while joinable.
      ASSERT_TRUE(awaitHandOver(texture, delivered)) << "the delivery ended without a hand-over";
      if (deleting) {
        auto const index = static_cast<short>(appearance->getNodeData()->getFieldIndex(VbString("texture"), 0, 0));
        appearance->eventInAboutToChange(index);
        auto* field = static_cast<SFNode*>(appearance->getNodeData()->getField(static_cast<unsigned short>(index)));
        field->setLocalValue(nullptr, appearance);
        field->tellContainer(appearance->getNodeData(), index);
      } else {
        assign(texture, "url", "\"http://t/new.png\"");
      }
    });
    // Joined only after onWorker has returned: the delivery waits for the transaction thread, so
    // joining inside the lambda would block both threads for good.
    deliverer.join();
    settle();
    EXPECT_TRUE(made(take("texture")).empty()) << (deleting ? "deleting" : "changing");
    // The node may no longer exist in this case, so the texture pointer must not be used again;
    // the empty call log is the whole check.
    if (deleting) continue;
    onWorker([&] {
      EXPECT_EQ(texture->getKelTexture(), nullptr);
      EXPECT_EQ(texture->getDownload(), nullptr);
    });
    deliver("http://t/new.png", png(8, 8, 2, colourful(8, 8, 3)));
    EXPECT_EQ(made(take("texture")), std::vector<std::string>{"setImage(8x8, row 24, format 1, 128, pixels)"});
  }
}

// The same, left to the threads' own timing, many times over.
TEST_F(ImageTexture, UrlChangesRacingDeliveriesEndWithTheNewListOnly) {
  std::string const old = png(2, 2, 2, colourful(2, 2, 3));
  // Even rounds change the url, odd rounds take the node out of its parent. The result must not
  // depend on who wins: an image installed before the change is dropped by it, and one that comes
  // later is refused.
  for (int round = 0; round < 20; ++round) {
    ZpNode* appearance = world("Appearance { texture ImageTexture { url \"http://t/old.png\" } }")[0];
    ZpImageTexture* texture = textureOf(child(appearance, "texture"));
    urntest::RecordingHost::Fetch const fetch = host.take();
    std::thread deliverer([&] { deliverTo(fetch, old); });
    if (round % 2 == 0) {
      send(texture, "url", "\"http://t/new.png\"");
    } else {
      sendNode(appearance, "texture", nullptr);
    }
    deliverer.join();
    settle();
    if (round % 2 == 0) {
      onWorker([&] {
        EXPECT_EQ(texture->getKelTexture(), nullptr) << round;
        EXPECT_EQ(texture->getDownload(), nullptr) << round;
      });
      // Removes the unanswered request for new.png; otherwise the next round would take it as its
      // own and not the one for old.png.
      host.take();
    }
    take();
  }
}

}  // namespace
