/*
 * Checks how a file finds its decoder: by format name, by suffix, by its leading bytes, and lastly
 * by opening a file whose suffix and content disagree. The database entries lead to the plug-ins'
 * formats, and the fixtures supply a minimal valid file of each kind. The last test also pins down
 * that opening for writing and creating are refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pxlDatabase.h"
#include "pxlFile.h"
#include "pxlFormat.h"
#include "pxlListItem.h"
#include "support/BmpFixture.h"
#include "support/GifFixture.h"
#include "support/ImageFormatsTest.h"
#include "support/JpegFixture.h"
#include "support/PngFixture.h"

namespace {

class ImageFormatDatabaseTest : public ImageFormatsTest {};

// The handler is a plain function without state of its own, so it records into this shared list,
// which a test has to clear before it counts.
std::vector<int> warnings;
void countWarnings(void*, int severity, const char*, char*) { warnings.push_back(severity); }

TEST_F(ImageFormatDatabaseTest, EachFormatHasItsClauseAndItsPlugIn) {
  struct Case {
    const char* name;
    const char* dso;
    std::vector<const char*> suffixes;
  } cases[] = {
      {"PNG", "hvpl_png", {".png"}},
      {"JPEG", "hvpl_jpeg", {".jpg", ".jpeg", ".jpe", ".jfif"}},
      {"GIF", "hvpl_gif", {".gif"}},
      {"BMP", "hvpl_bmp", {".bmp", ".dib"}},
  };
  warnings.clear();
  {
    // The block ends the handler's life after this one lookup, so reports from the lookups below
    // do not land in warnings.
    pxlSetLocalErrorHandler all(countWarnings, nullptr);
    ASSERT_NE(pxlDatabase::findByFormatName("PNG"), nullptr);
  }
  EXPECT_TRUE(warnings.empty()) << "the installed database draws reports";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pxlDatabase* entry = pxlDatabase::findByFormatName(c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->getDSOName(), c.dso);
    EXPECT_STREQ(entry->getDefaultSuffix(), c.suffixes[0]);
    EXPECT_EQ(entry->getAccess(), 0);  // read only
    for (const char* suffix : c.suffixes) {
      // No file called picture is written, so the match rests on the suffix alone.
      pxlDatabase* bySuffix = pxlDatabase::findByFileName((std::string("picture") + suffix).c_str(), 0);
      ASSERT_NE(bySuffix, nullptr) << suffix;
      EXPECT_STREQ(bySuffix->getName(), c.name);
    }
    pxlFormat* format = entry->getFormat(1);
    ASSERT_NE(format, nullptr) << log();
    EXPECT_STREQ(format->getName(), c.name);  // the player's handling keys on these names
  }
  EXPECT_TRUE(errors().empty()) << log();
}

// Recognition needs more than a familiar start: "BM" opens plain text as well, and GIF88a is
// neither of the two GIF versions, 87a and 89a. For these the answer is null and not a nearest
// guess.
TEST_F(ImageFormatDatabaseTest, HeadersAreRecognisedAndNothingElse) {
  PngFixture png;
  png.samples = {1, 2, 3};
  JpegFixture jpeg;
  jpeg.samples = {1, 2, 3};
  GifFixture gif;
  gif.globalPalette = {0, 0, 0, 255, 255, 255};
  gif.frames.push_back({});
  gif.frames[0].indices = {1};
  BmpFixture bmp;
  bmp.pixels = {0x123456};
  BmpFixture core = bmp;
  // A header size of 12 marks the older core header, so recognition must not depend on the size
  // that newer BMP headers have.
  core.headerSize = 12;
  const std::string notBmp = "BM is a fine start for a text file";
  const std::string gif88 = "GIF88a and more bytes";
  struct Case {
    const char* what;
    Bytes bytes;
    const char* format;
  } cases[] = {
      {"PNG", png.encode(), "PNG"},
      {"JPEG", jpeg.encode(), "JPEG"},
      {"GIF", gif.encode(), "GIF"},
      {"BMP", bmp.encode(), "BMP"},
      {"BMP, core header", core.encode(), "BMP"},
      {"text starting BM", Bytes(notBmp.begin(), notBmp.end()), nullptr},
      {"GIF88a", Bytes(gif88.begin(), gif88.end()), nullptr},
      {"zeros", Bytes(64, 0), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // knownFormat takes a non-const pointer, hence the cast on the const case.
    const char* found = ZpImage::knownFormat(const_cast<unsigned char*>(c.bytes.data()), long(c.bytes.size()));
    if (c.format)
      EXPECT_STREQ(found, c.format);
    else
      EXPECT_EQ(found, nullptr) << found;
  }
}

TEST_F(ImageFormatDatabaseTest, ContentWinsOverTheSuffixAndNothingIsCreated) {
  PngFixture png;
  png.width = 2;
  png.samples = {9, 8, 7, 6, 5, 4};
  const std::string path = write("really-a-png.gif", png.encode());
  // Starting from a non-zero value shows that open itself sets the status to 0 on success.
  pxlStatus status = 1;
  pxlFile* file = pxlFile::open(path.c_str(), 0, &status);
  ASSERT_NE(file, nullptr) << log();
  EXPECT_EQ(status, 0u);
  EXPECT_STREQ(file->getFormat()->getName(), "PNG");
  EXPECT_STREQ(file->getClassName(0), "pxlPngFile");
  EXPECT_STREQ(file->getClassName(1), "pxlDecodedFile");
  EXPECT_EQ(file->close(), 0u);

  // Reading is all the plug-ins do.
  EXPECT_EQ(pxlFile::open(path.c_str(), 2, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlUnsupportedByFormat));
  // write() is used here for a path in the test's folder, and it leaves an empty file there before
  // create is called.
  EXPECT_EQ(pxlFile::create(write("new.png", {}).c_str(), nullptr, nullptr, nullptr, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlUnsupportedByFormat));
}

}  // namespace
