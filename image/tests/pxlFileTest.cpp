/*
 * Checks the pxlFile front end against files whose images live in memory. The fixture registers
 * four TestFormats with a small database and has them make MemoryFile objects, while makeFile puts
 * a header on disk and the matching image in MemoryFile::store() under the same path. Opening
 * therefore goes through the real choice of format, and the image records the page reads, writes,
 * flushes and closes that follow. The last parts cover the default values a format fills in and
 * the answers of a subclass that overrides almost nothing.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pxlConfig.h"
#include "pxlFile.h"
#include "pxlFileConfig.h"
#include "pxlFileDesc.h"
#include "pxlFormat.h"
#include "support/pxlErrorLog.h"
#include "support/pxlMemoryFile.h"
#include "support/pxlTestFiles.h"
#include "support/pxlTestFormat.h"

namespace {

// Only memfmt has a match expression, so the other three can be chosen by suffix or by a modifier
// but not by header. The access clauses of rofmt and wofmt are what the access tests rely on.
const char kDb[] =
    "format memfmt dso hvpl_none description \"m\" subsystem tests suffixes .mem match string(0, 4) == \"MEM!\"\n"
    "format GIF dso hvpl_none description \"g\" subsystem tests suffixes .gif\n"
    "format rofmt dso hvpl_none description \"r\" subsystem tests suffixes .ro access readonly\n"
    "format wofmt dso hvpl_none description \"w\" subsystem tests suffixes .wo access writeonly\n";

// Gives each sample of the 5 x 4 RGB test image its own value: channels add up to 2, columns up to
// 28 and rows up to 150, so the largest is 180 and nothing wraps. For example (1, 2, 1) is 100 + 7
// + 1 = 108. A sample fetched from the wrong place therefore shows.
unsigned char valueAt(int x, int y, int c) { return static_cast<unsigned char>((y * 50 + x * 7 + c) & 0xFF); }

class pxlFileTest : public ::testing::Test {
 protected:
  // Declared before the formats, because each of them looks up its entry while it is built. It is
  // also destroyed after them.
  ScopedDatabase db{kDb};
  TestFormat mem{"memfmt"}, gif{"GIF"}, ro{"rofmt"}, wo{"wofmt"};

  void SetUp() override {
    for (TestFormat* f : {&mem, &gif, &ro, &wo}) f->make = &MemoryFile::make;
    // The store and the live count are shared by all tests in the process, so each test starts by
    // emptying them.
    MemoryFile::store().clear();
    MemoryFile::live = 0;
  }
  // Runs before the formats are destroyed. A test that forgets to close a file, or a failed open
  // that leaves its object behind, is caught here.
  void TearDown() override { EXPECT_EQ(MemoryFile::live, 0) << "file objects left behind"; }

  // A file on disk (for the existence checks and the header bytes) and its image.
  MemoryImage& makeFile(const std::string& name, const std::string& header, int w = 5, int h = 4, int rowsPerPage = 2) {
    // The same path names the file on disk and the image in the store, which is how a file opened
    // by name finds its samples.
    const std::string path = db.dir().write(name, header);
    MemoryImage& m = MemoryFile::store()[path];
    m.dims = pxlSize(w, h, 1, 3);
    // Pages span the full width, so with the default values the image has two pages: rows 0 and 1,
    // and rows 2 and 3.
    m.page = pxlSize(w, rowsPerPage, 1, 3);
    m.bytes.resize(size_t(w * h * 3));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) m.at(x, y, 0, c) = valueAt(x, y, c);
    return m;
  }
  std::string path(const std::string& name) const { return db.dir().file(name); }
};

// A doubled mark stands for one literal mark, so "a##b.gif" becomes "a#b.gif". Parameters run from
// the first single percent sign to the end, which keeps the second one in "level=9%x". A colon
// counts as an image index only with a number after it: "img:12" is split, while "movie:" and
// "C:\img:3.gif" stay whole.
TEST_F(pxlFileTest, NameModifiersSplitTheName) {
  struct Case {
    const char* name;
    const char* path;
    // An index of -1 means that the name gave none.
    int index;
    const char* parameters;
    pxlFormat* format;
  } cases[] = {
      {"pic.dat#GIF:2", "pic.dat", 2, nullptr, &gif},
      {"C:\\img:3.gif", "C:\\img:3.gif", -1, nullptr, nullptr},
      {"a##b.gif", "a#b.gif", -1, nullptr, nullptr},
      {"x.gz%level=9%x", "x.gz", -1, "level=9%x", nullptr},
      {"a%%b::c", "a%b:c", -1, nullptr, nullptr},
      {"img:12", "img", 12, nullptr, nullptr},
      {"x:3#gif%p", "x", 3, "p", &gif},
      {"movie:", "movie:", -1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    pxlFileDesc d(c.name, nullptr);
    EXPECT_EQ(d.getStatus(), pxlSuccess) << c.name;
    EXPECT_STREQ(d.getPath(), c.path) << c.name;
    EXPECT_EQ(d.getImageIndex(), c.index) << c.name;
    // EXPECT_STREQ takes two null pointers as equal, so a name without parameters must yield null
    // and not an empty string.
    EXPECT_STREQ(d.getFormatParameters(), c.parameters) << c.name;
    EXPECT_EQ(d.getFormat(), c.format) << c.name;
  }
  pxlFileDesc unknown("x#nosuch", nullptr);
  EXPECT_EQ(unknown.getStatus(), pxlStatus(pxlBadFileFormat));
  pxlFileDesc explicitFormat("x#nosuch", &mem);  // an explicit format wins
  EXPECT_EQ(explicitFormat.getStatus(), pxlSuccess);
  EXPECT_EQ(explicitFormat.getFormat(), &mem);
}

TEST_F(pxlFileTest, OpenTakesTheFormatFromModifierThenHeaderThenSuffix) {
  makeFile("a.mem", "MEM!....");
  makeFile("b.gif", "MEM!....");  // header before suffix
  makeFile("c.gif", "GIF89a..");
  makeFile("d.dat", "unknown.");
  struct Case {
    std::string name;
    // Null where the open is expected to fail.
    pxlFormat* format;
    pxlStatus status;
  } cases[] = {
      {path("a.mem"), &mem, pxlSuccess},
      {path("b.gif"), &mem, pxlSuccess},
      {path("c.gif"), &gif, pxlSuccess},
      {path("c.gif") + "#memfmt", &mem, pxlSuccess},
      {path("d.dat"), nullptr, pxlBadMagic},
      {path("c.gif") + "#nosuch", nullptr, pxlBadFileFormat},
      {path("missing.mem") + "#nosuch", nullptr, pxlBadFileFormat},  // before the file is touched
      {path("missing.mem"), nullptr, pxlSystemStatus(ENOENT, pxlOpenFailed)},
      {db.dir().path(), nullptr, pxlOpenFailed},
  };
  for (const Case& c : cases) {
    // An odd starting value, so that a status left unwritten cannot pass for pxlSuccess.
    pxlStatus status = 12345;
    pxlFile* f = pxlFile::open(c.name.c_str(), 0, &status);
    // The missing file carries ENOENT in its status, whereas a directory gives pxlOpenFailed with
    // no system error added.
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(f ? f->getFormat() : nullptr, c.format) << c.name;
    if (f) {
      EXPECT_EQ(f->getAccessMode(), 0);
      // The file was opened by name, so there is no caller's descriptor to hand back.
      EXPECT_EQ(f->getFd(), -1);
      EXPECT_EQ(f->close(0), pxlSuccess);
    }
  }
  pxlStatus status = 0;
  // a.mem opens with mode 0 above, so the mode alone causes the refusal.
  EXPECT_EQ(pxlFile::open(path("a.mem").c_str(), 1, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlBadParams));
}

TEST_F(pxlFileTest, OpenChecksAccessAndTheImageIndex) {
  makeFile("r.ro", "....");
  makeFile("w.wo", "....");
  MemoryImage& anim = makeFile("anim.mem", "MEM!");
  // Two images make 0 and 1 the valid indices, and ":2" the first one outside.
  anim.images = 2;
  pxlStatus status = 0;
  pxlFile* f = pxlFile::open(path("r.ro").c_str(), 0, &status);
  ASSERT_NE(f, nullptr);
  f->close(0);
  // The same file opened with mode 0 just before. Mode 2 needs writing as well, which a readonly
  // entry rules out.
  EXPECT_EQ(pxlFile::open(path("r.ro").c_str(), 2, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlUnsupportedByFormat));
  EXPECT_EQ(pxlFile::open(path("w.wo").c_str(), 0, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlUnsupportedByFormat));

  f = pxlFile::open((path("anim.mem") + ":1").c_str(), 0, &status);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getCurrentImg(), 1);
  // The file name is reported without the index modifier.
  EXPECT_STREQ(f->getFileName(), path("anim.mem").c_str());
  f->close(0);
  // An index beyond the file's images fails with the plug-in's status; nothing is left.
  const int closes = anim.closes;
  EXPECT_EQ(pxlFile::open((path("anim.mem") + ":2").c_str(), 0, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlImageIndexRange));
  EXPECT_EQ(anim.closes, closes);  // the half-made object is deleted, not closed
}

TEST_F(pxlFileTest, AnExistingNameIsTakenWholeModifiersAndAll) {
  makeFile("shot#1.mem", "MEM!");
  makeFile("100%.mem", "MEM!");
  makeFile("other.mem", "GIF!");
  pxlStatus status = 0;
  // Split at their marks, these names would not open as they should: "#1.mem" would ask for an
  // unknown format called 1.mem, and "%.mem" would leave the path 100 with .mem as its parameters.
  for (const char* name : {"shot#1.mem", "100%.mem"}) {
    pxlFile* f = pxlFile::open(path(name).c_str(), 0, &status);
    ASSERT_NE(f, nullptr) << name << " status " << status;
    EXPECT_STREQ(f->getFileName(), path(name).c_str());
    EXPECT_EQ(f->getFormatParameters(), nullptr);
    f->close(0);
  }
  // Names that do not exist keep their modifiers.
  pxlFile* f = pxlFile::open((path("other.mem") + "#GIF%quality=9").c_str(), 0, &status);
  ASSERT_NE(f, nullptr) << status;
  // The suffix .mem would give memfmt, so gif can only come from the modifier.
  EXPECT_EQ(f->getFormat(), &gif);
  EXPECT_STREQ(f->getFormatParameters(), "quality=9");
  f->close(0);
}

TEST_F(pxlFileTest, ACallersDescriptorIsUsedForTheHeaderAndKept) {
  makeFile("fd.bin", "MEM!");
  // No file of this name is on disk, so the image is stored under it a second time for the plug-in
  // to find.
  MemoryFile::store()["any name"] = MemoryFile::store()[path("fd.bin")];
  const int fd = ::open(path("fd.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  pxlStatus status = 1;
  pxlFile* f = pxlFile::open(fd, "any name", 0, nullptr, &status);
  ASSERT_NE(f, nullptr) << status;
  // "any name" has no suffix and no modifier, so the format was recognised from the header bytes
  // read through fd.
  EXPECT_EQ(f->getFormat(), &mem);
  // The file works with the caller's descriptor itself, and the caller remains the one to close
  // it.
  EXPECT_EQ(f->getFd(), fd);
  f->close(0);
  ::close(fd);
}

TEST_F(pxlFileTest, FailuresOfThePlugInLeaveNothingBehind) {
  MemoryImage& broken = makeFile("broken.mem", "MEM!");
  // The header is recognised and the failure comes later, when the plug-in opens the file.
  broken.openStatus = pxlCorruptData;
  pxlStatus status = 0;
  EXPECT_EQ(pxlFile::open(path("broken.mem").c_str(), 0, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlCorruptData));
  // A file that did not open is not closed either; its object is deleted, which the live count in
  // TearDown confirms.
  EXPECT_EQ(broken.closes, 0);

  // The format can no longer make a file object. Nothing needs restoring, since the fixture builds
  // new formats for each test.
  mem.make = nullptr;
  makeFile("nomem.mem", "MEM!");
  EXPECT_EQ(pxlFile::open(path("nomem.mem").c_str(), 0, &status), nullptr);
  EXPECT_EQ(pxlStatusMain(status), pxlNoMemory);
  // The status combines pxlNoMemory with a system error, so the main part has to be taken out
  // before comparing.
  EXPECT_TRUE(pxlStatusHasSystemError(status));
}

TEST_F(pxlFileTest, CloseFlushesUnlessAskedNotTo) {
  MemoryImage& m = makeFile("c.mem", "MEM!");
  pxlStatus status = 0;
  // The 1 asks for a close without a flush. The closes still rise, so the file itself is closed
  // either way.
  pxlFile::open(path("c.mem").c_str(), 0, &status)->close(1);
  EXPECT_EQ(m.flushes, 0);
  EXPECT_EQ(m.closes, 1);
  pxlFile::open(path("c.mem").c_str(), 0, &status)->close(0);
  EXPECT_EQ(m.flushes, 1);
  EXPECT_EQ(m.closes, 2);
}

TEST_F(pxlFileTest, GetTileReadsBlocksInTheCallersLayout) {
  makeFile("t.mem", "MEM!");  // 5 x 4 RGB, upper-left, pages of 2 rows
  pxlStatus status = 0;
  pxlFile* f = pxlFile::open(path("t.mem").c_str(), 0, &status);
  ASSERT_NE(f, nullptr);

  // Whole image, bottom row first.
  std::vector<unsigned char> all(5 * 4 * 3);
  // Only the orientation differs from the file's layout. Output row 0 is then file row 3, hence 3
  // - r in the check.
  pxlConfig lowerLeft(pxlDataUChar, pxlOrderInterleaved, 3, nullptr, 0, pxlOrientLowerLeft);
  ASSERT_EQ(f->getTile(0, 0, 0, 5, 4, 1, all.data(), &lowerLeft), pxlSuccess);
  for (int r = 0; r < 4; ++r)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(all[size_t((r * 5 + x) * 3 + c)], valueAt(x, 3 - r, c)) << r << x << c;

  // A block in the file's own layout, as 16-bit values.
  std::vector<uint16_t> wide(3 * 2 * 3);
  pxlConfig upper16(pxlDataUShort, pxlOrderInterleaved, 3, nullptr, 0, pxlOrientUpperLeft);
  // The block starts at (1, 1) and covers rows 1 and 2, so it is put together from parts of both
  // pages while the samples widen to 16 bits.
  ASSERT_EQ(f->getTile(1, 1, 0, 3, 2, 1, wide.data(), &upper16), pxlSuccess);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(wide[size_t((j * 3 + i) * 3 + c)], valueAt(1 + i, 1 + j, c));

  // One channel by offset, two by list.
  std::vector<unsigned char> blue(5 * 4), swapped(5 * 4 * 2);
  // Without a channel list the offset picks the start: one channel from offset 2 is the file's
  // third.
  pxlConfig third(pxlDataUChar, pxlOrderInterleaved, 1, nullptr, 2, pxlOrientUpperLeft);
  const int list[2] = {2, 0};
  // With a list, output channel i takes file channel list[i], so each pixel becomes channel 2
  // followed by channel 0.
  pxlConfig listed(pxlDataUChar, pxlOrderInterleaved, 2, list, 0, pxlOrientUpperLeft);
  ASSERT_EQ(f->getTile(0, 0, 0, 5, 4, 1, blue.data(), &third), pxlSuccess);
  ASSERT_EQ(f->getTile(0, 0, 0, 5, 4, 1, swapped.data(), &listed), pxlSuccess);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(blue[size_t(y * 5 + x)], valueAt(x, y, 2));
      EXPECT_EQ(swapped[size_t((y * 5 + x) * 2)], valueAt(x, y, 2));
      EXPECT_EQ(swapped[size_t((y * 5 + x) * 2 + 1)], valueAt(x, y, 0));
    }
  f->close(0);
}

TEST_F(pxlFileTest, BlocksReachingOutsideTheFileAskOnlyForPagesInsideIt) {
  MemoryImage& m = makeFile("edge.mem", "MEM!");
  pxlStatus status = 0;
  pxlFile* f = pxlFile::open(path("edge.mem").c_str(), 0, &status);
  // 0xEE is 238, above the largest sample value of 180, so an untouched byte cannot be mistaken
  // for one that was read.
  std::vector<unsigned char> buf(6 * 6 * 3, 0xEE);
  pxlConfig ul(pxlDataUChar, pxlOrderInterleaved, 3, nullptr, 0, pxlOrientUpperLeft);
  // The block covers columns -1 to 4 and rows 2 to 7, of which columns 0 to 4 and rows 2 and 3
  // exist. The call still succeeds and leaves the rest of the buffer as it was.
  ASSERT_EQ(f->getTile(-1, 2, 0, 6, 6, 1, buf.data(), &ul), pxlSuccess);
  for (const MemoryImage::PageCall& c : m.calls) {
    EXPECT_GE(c.x, 0);
    // Every page request must end within the 5 x 4 image as well as begin in it.
    EXPECT_LE(c.x + c.nx, 5);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(c.y + c.ny, 4);
  }
  EXPECT_EQ(buf[0], 0xEE);                         // (-1, 2) lies outside
  EXPECT_EQ(buf[3], valueAt(0, 2, 0));             // (0, 2)
  EXPECT_EQ(buf[size_t(2 * 6 * 3)], 0xEE);         // row y = 4 lies outside
  f->close(0);
}

TEST_F(pxlFileTest, SetTileReadsPagesItCoversOnlyInPart) {
  MemoryImage& m = makeFile("w.mem", "MEM!");
  pxlStatus status = 0;
  pxlFile* f = pxlFile::open(path("w.mem").c_str(), 2, &status);
  ASSERT_NE(f, nullptr);
  pxlConfig ul(pxlDataUChar, pxlOrderInterleaved, 3, nullptr, 0, pxlOrientUpperLeft);
  // Rows 1 and 2 touch both pages (rows 0-1 and 2-3) without covering either.
  std::vector<unsigned char> ones(5 * 2 * 3, 1);
  m.calls.clear();
  ASSERT_EQ(f->setTile(0, 1, 0, 5, 2, 1, ones.data(), &ul), pxlSuccess);
  // Each page is read, changed and written before the next one, which gives read, write, read,
  // write. Writing without the read would lose rows 0 and 3.
  ASSERT_EQ(m.calls.size(), 4u);
  EXPECT_FALSE(m.calls[0].write);
  EXPECT_TRUE(m.calls[1].write);
  EXPECT_FALSE(m.calls[2].write);
  EXPECT_TRUE(m.calls[3].write);
  // Rows 1 and 2 hold the new value; rows 0 and 3 share their pages and must keep their old
  // samples.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(m.at(x, y, 0, 1), y == 1 || y == 2 ? 1 : valueAt(x, y, 1)) << x << "," << y;
  // A block that covers its pages writes them without reading.
  std::vector<unsigned char> twos(5 * 4 * 3, 2);
  m.calls.clear();
  ASSERT_EQ(f->setTile(0, 0, 0, 5, 4, 1, twos.data(), &ul), pxlSuccess);
  // Nothing of the old pages survives a full cover, so reading them would be wasted work.
  for (const MemoryImage::PageCall& c : m.calls) EXPECT_TRUE(c.write);
  EXPECT_EQ(m.calls.size(), 2u);
  f->close(0);
}

TEST_F(pxlFileTest, AnImpossiblePageIsRefusedWithoutAllocatingIt) {
  // Made as 1 x 1 first, so that makeFile allocates three bytes; the dimensions are raised
  // afterwards without touching the sample store.
  MemoryImage& m = makeFile("huge.mem", "MEM!", 1, 1);
  m.dims = pxlSize(100000, 100000, 1, 4);
  // One page is the whole image: 100000 x 100000 x 4 = 40000000000 bytes, the number in the
  // expected message.
  m.page = m.dims;
  pxlStatus status = 0;
  pxlFile* f = pxlFile::open(path("huge.mem").c_str(), 0, &status);
  ASSERT_NE(f, nullptr);
  ErrorLog log;
  unsigned char one[4];
  EXPECT_EQ(f->getTile(0, 0, 0, 1, 1, 1, one, nullptr), pxlSystemStatus(ENOMEM, pxlNoMemory));
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 compares the beginning of the message. What follows the last colon is
  // left open.
  EXPECT_EQ(log.reports()[0].message.rfind("pxlFile::getTile(): couldn't allocate a page of 40000000000 bytes: ", 0),
            0u)
      << log.dump();
  // The request ends before the plug-in is asked for a page.
  EXPECT_TRUE(m.calls.empty());
  f->close(0);
}

TEST_F(pxlFileTest, CreateFindsTheFormatBySuffixAndFillsDefaults) {
  pxlStatus status = 0;
  pxlFileConfig config;
  // The zeros leave z and c open. The new file comes out with z = 1 and the channels of the
  // format's preferred colour model.
  pxlSize four(4, 3, 0, 0);
  config.setDimensions(four);
  EXPECT_EQ(pxlFile::create(path("out.none").c_str(), nullptr, &config, nullptr, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlSysConfigError));
  // A created file gets access mode 2, as checked below, so a format that can only read or only
  // write is refused.
  EXPECT_EQ(pxlFile::create(path("out.ro").c_str(), nullptr, &config, nullptr, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlUnsupportedByFormat));
  EXPECT_EQ(pxlFile::create(path("out.wo").c_str(), nullptr, &config, nullptr, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlUnsupportedByFormat));

  pxlFile* f = pxlFile::create(path("out.mem").c_str(), nullptr, &config, nullptr, &status);
  ASSERT_NE(f, nullptr) << status;
  EXPECT_EQ(f->getFormat(), &mem);
  EXPECT_EQ(f->getAccessMode(), 2);
  pxlSize d;
  f->getSize(d, pxlOrientUpperLeft);
  EXPECT_EQ(d.x, 4);
  EXPECT_EQ(d.y, 3);
  EXPECT_EQ(d.z, 1);
  EXPECT_EQ(d.c, 3);  // the preferred model's channels
  EXPECT_EQ(f->getDataType(), pxlDataUChar);
  EXPECT_EQ(f->getOrientation(), pxlOrientUpperLeft);
  EXPECT_EQ(f->close(0), pxlSuccess);

  // The source's statistics go to the new file; a failed createFile leaves nothing.
  MemoryImage& src = makeFile("src.mem", "MEM!");
  src.hasStat = true;
  src.statMin = -2;
  src.statMax = 9;
  pxlFile* source = pxlFile::open(path("src.mem").c_str(), 0, &status);
  // With a source and no configuration, the dimensions come from the source: 5 x 4, as checked
  // below.
  pxlFile* copy = pxlFile::create(path("copy.mem").c_str(), source, nullptr, nullptr, &status);
  ASSERT_NE(copy, nullptr) << status;
  EXPECT_EQ(MemoryFile::store()[path("copy.mem")].statMax, 9);
  copy->getSize(d, pxlOrientUpperLeft);
  EXPECT_EQ(d.x, 5);
  EXPECT_EQ(d.y, 4);
  copy->close(0);
  // The entry is put in the store beforehand, so that the plug-in finds the failure waiting when
  // it creates the file.
  MemoryFile::store()[path("fail.mem")].createStatus = pxlWriteFailed;
  EXPECT_EQ(pxlFile::create(path("fail.mem").c_str(), source, nullptr, nullptr, &status), nullptr);
  EXPECT_EQ(status, pxlStatus(pxlWriteFailed));
  source->close(0);
}

TEST_F(pxlFileTest, ApplyDefaultsSearchesTypesAndColourModels) {
  const pxlSize source(7, 5, 1, 4);
  // The source asks for float samples in RGBA, neither of which the format supports below, so both
  // searches have to run.
  pxlFileConfig s(&source, pxlDataFloat, pxlOrderInterleaved, pxlCMRGBA, pxlOrientLowerLeft, pxlCompNone, &source);

  mem.typeMask = pxlDataUChar | pxlDataUShort;
  // The data types are bits already and are joined as they are, while a colour model is a number
  // and has to be shifted into its bit.
  mem.modelMask = (1 << pxlCMLuminance) | (1 << pxlCMBGR);
  pxlFileConfig c;
  EXPECT_EQ(mem.applyDefaults(&s, c), pxlSuccess);
  EXPECT_EQ(c.getDataType(), pxlDataUShort);  // halving from float
  // BGR is supported too, but the search going down meets luminance and stops there.
  EXPECT_EQ(c.getColorModel(), pxlCMLuminance);  // stepping down from RGBA
  pxlSize d;
  c.getDimensions(d);
  EXPECT_EQ(d.x, 7);
  // The source has four channels. The count follows the replaced model, or it would not fit
  // luminance.
  EXPECT_EQ(d.c, 1);  // the chosen model's channels

  mem.typeMask = pxlDataDouble;
  mem.modelMask = 1 << pxlCMBGR;
  // This source lies below everything the format supports, so the search down finds nothing and
  // the search up has to deliver.
  pxlFileConfig s2(&source, pxlDataUChar, pxlOrderInterleaved, pxlCMNegative, pxlOrientLowerLeft, pxlCompNone,
                   &source);
  pxlFileConfig c2;
  EXPECT_EQ(mem.applyDefaults(&s2, c2), pxlSuccess);
  EXPECT_EQ(c2.getDataType(), pxlDataDouble);  // nothing below: doubling from bit
  EXPECT_EQ(c2.getColorModel(), pxlCMBGR);     // nothing below: stepping up

  // Without a source the preferences apply; a refusal keeps the filled values.
  mem.supportsAll = 0;
  pxlFileConfig c3(&source);
  // The cast gives the null pointer a type and so selects the overload that takes a configuration.
  // The refusal comes after the filling, which is why the values below can be checked.
  EXPECT_EQ(mem.applyDefaults(static_cast<pxlFileConfig*>(nullptr), c3), pxlStatus(pxlUnsupportedByFormat));
  EXPECT_EQ(c3.getDataType(), pxlDataUChar);
  EXPECT_EQ(c3.getOrientation(), pxlOrientUpperLeft);
}

// Supplies its class identity and an open and close that succeed. Other calls thus get the base
// class's own answers.
class BareFile : public pxlFile {
 public:
  static const pxlClassList classList;
  const pxlClassList* getClassId() override { return &classList; }
  // Sets the flag that haveAttributesChanged reports, so the test can raise it without changing an
  // attribute.
  void markChanged() { attributesChanged_ = 1; }

 protected:
  pxlStatus openFile() override { return pxlSuccess; }
  pxlStatus closeFile() override { return pxlSuccess; }
};
// Links the class to its parent. getClassName and derivesFrom follow this chain from the object's
// own class upwards.
const pxlClassList BareFile::classList = {"BareFile", &pxlFile::classList};

TEST(pxlFileBase, DefaultAnswersAndClassIdentity) {
  // Made with new because close disposes of the object, so the test has no delete of its own.
  BareFile* f = new BareFile;
  EXPECT_EQ(f->setCurrentImg(0), pxlSuccess);
  // The base class has one image, so 0 is the only valid index and both neighbours are refused.
  EXPECT_EQ(f->setCurrentImg(1), pxlStatus(pxlImageIndexRange));
  EXPECT_EQ(f->setCurrentImg(-1), pxlStatus(pxlImageIndexRange));
  EXPECT_EQ(f->getNumImgs(), 1);
  int quality = 0;
  EXPECT_EQ(f->getItem(1, &quality), pxlStatus(pxlUnsupportedByFormat));
  EXPECT_EQ(f->setItem(1, 0), pxlStatus(pxlUnsupportedByFormat));  // a literal 0 reaches the front end
  EXPECT_EQ(f->decompressPage(6, nullptr, 0), pxlStatus(pxlUnsupportedByFormat));
  EXPECT_STREQ(f->getClassName(0), "BareFile");
  EXPECT_STREQ(f->getClassName(1), "pxlFile");
  EXPECT_EQ(f->getClassName(2), nullptr);
  EXPECT_EQ(f->derivesFrom(&BareFile::classList), 1);
  // The result is the distance along the chain counted from 1: own class 1, parent 2, and 0 for a
  // class that is not on it.
  EXPECT_EQ(f->derivesFrom(&pxlFile::classList), 2);
  EXPECT_EQ(f->derivesFrom(&MemoryFile::classList), 0);
  f->markChanged();
  // Asking also clears the flag, so the second call answers 0.
  EXPECT_EQ(f->haveAttributesChanged(), 1);
  EXPECT_EQ(f->haveAttributesChanged(), 0);
  EXPECT_EQ(f->close(0), pxlSuccess);
}

}  // namespace
