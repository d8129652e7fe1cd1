/*
 * Checks how entries of the format database are found and how a format becomes attached to its
 * entry. ScopedDatabase puts a database text in place for one test, and lookups then go by header
 * bytes, file name suffix, format name or table slot. The later tests go on from an entry to its
 * format, which a plug-in or a TestFormat registers and which is gone after pxlShutdown. ErrorLog
 * gathers the reports, so a test can require exact messages or none. Because the database is read
 * again after a shutdown, entry and format pointers taken before it are not used afterwards.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pxlDatabase.h"
#include "pxlError.h"
#include "pxlFormat.h"
#include "pxlNameKey.h"
#include "support/pxlErrorLog.h"
#include "support/pxlTestFiles.h"
#include "support/pxlTestFormat.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds one entry on a line of its own. The DSO name is derived from the format name, so an entry
// gif names hvpl_none_gif. The rest argument goes last and carries the suffixes and the match
// expression.
std::string clause(const std::string& name, const std::string& rest) {
  return "format " + name + " dso hvpl_none_" + name + " description \"" + name + "\" subsystem test " + rest + "\n";
}

// Several formats, each recognised by its header.
const std::string kFormats =
    clause("gif", "suffixes .gif match string(0, 6) == \"GIF87a\" || string(0, 6) == \"GIF89a\"") +
    clause("jpeg", "suffixes .jpg, .jpeg match ushort(0) == 0xFFD8 && uchar(2) == 255") +
    clause("png", "suffixes .png match uint(0) == 0x89504E47 && ulong(4) == 0x0D0A1A0A") +
    clause("bmp", "suffixes .bmp match string(0, 2) == \"BM\"") +
    clause("tiff", "suffixes .tif match (string(0, 2) == \"II\" && ushort(2) == 0x2A00) ||"
                   " (string(0,2) == \"MM\" && short(2) == 42)") +
    clause("sgi", "suffixes .rgb, .sgi match short(0) == 474 ! magic of the sgi files") +
    clause("wav", "match string(0, 4) == \"RIFF\" && string(8, 4) == \"WAVE\"") +
    clause("signed", "match char(0) == -1 && int(1) == -2 && long(5) != 0") +
    clause("deep", "match uchar(40) == 1") +
    clause("plain", "suffixes .pgm, .gif");

// The values are ints so that bytes such as 0xFF can stand in a braced list without a cast. Bytes
// the list leaves out stay zero. The list must not be longer than size, because the loop writes
// one byte for each value it is given.
Bytes header(std::initializer_list<int> first, size_t size = 16) {
  Bytes b(size, 0);
  size_t i = 0;
  for (int v : first) b[i++] = static_cast<unsigned char>(v);
  return b;
}

// Copies the text without its terminator, and the zero fill supplies the rest: "BM" gives two
// letters and fourteen zeros. The text has to fit in size.
Bytes header(const char* text, size_t size = 16) {
  Bytes b(size, 0);
  std::memcpy(b.data(), text, std::strlen(text));
  return b;
}

// Turns a failed lookup into text, so that EXPECT_STREQ can compare and print it like any other
// name.
const char* nameOf(pxlDatabase* e) { return e ? e->getName() : "(none)"; }

TEST(pxlDatabase, FindByMagicIdentifiesEachHeader) {
  ScopedDatabase db(kFormats);
  ErrorLog log;
  // Numbers are read high byte first: 0x01 0xDA gives short(0) = 256 + 218 = 474 for sgi, and 0x2A
  // 0x00 gives ushort(2) = 0x2A00 for tiff. ulong(4) takes the four bytes 4 to 7 in the png case.
  // In the signed case int(1) reads FF FF FF FE as -2, and long(5) becomes nonzero through byte 8
  // alone.
  struct Case {
    Bytes bytes;
    const char* expected;
  } cases[] = {
      {header("GIF87a"), "gif"},
      {header("GIF89a"), "gif"},
      {header("GIF88a"), "(none)"},
      {header({0xFF, 0xD8, 0xFF, 0xE0}), "jpeg"},
      {header({0xFF, 0xD8, 0x00}), "(none)"},
      {header({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), "png"},
      {header("BM"), "bmp"},
      {header({'I', 'I', 0x2A, 0x00}), "tiff"},
      {header({'M', 'M', 0x00, 0x2A}), "tiff"},
      {header({0x01, 0xDA}), "sgi"},
      {header({'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'A', 'V', 'E'}), "wav"},
      {header({'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'A', 'V', 'I', ' '}), "(none)"},
      {header({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 1}), "signed"},
      {header({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}), "(none)"},
      {header({}, 40), "(none)"},  // too short for uchar(40)
      {[] {
         Bytes b(41, 0);
         // Index 40 is the 41st byte, so this is the shortest buffer on which uchar(40) can match.
         b[40] = 1;
         return b;
       }(),
       "deep"},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.bytes;
    EXPECT_STREQ(nameOf(pxlDatabase::findByMagic(bytes.data(), long(bytes.size()))), c.expected)
        << "header starting " << int(bytes[0]) << " " << int(bytes[1]);
  }
  // A header that fits no entry is an ordinary outcome and not an error, so the (none) cases must
  // leave the log empty too.
  EXPECT_EQ(log.size(), 0u) << log.dump();
}

TEST(pxlDatabase, ShortBufferGivesNullAndAMessage) {
  ScopedDatabase db(kFormats);
  ErrorLog log;
  Bytes gif = header("GIF89a");
  // Eleven bytes are refused although the six of GIF89a are among them, while twelve are accepted
  // below although uchar(40) would need 41. The minimum for a buffer therefore does not follow the
  // longest expression in the database.
  EXPECT_EQ(pxlDatabase::findByMagic(gif.data(), 11), nullptr);
  EXPECT_EQ(log.messages(pxlSevError),
            std::vector<std::string>{"ZpImage::knownFormat need more data to determine type"});
  EXPECT_STREQ(nameOf(pxlDatabase::findByMagic(gif.data(), 12)), "gif");
}

TEST(pxlDatabase, FindByMagicReadsTheHeaderFromADescriptor) {
  ScopedDatabase db(kFormats);
  ErrorLog log;
  // 45 bytes: the longest header any expression needs is 41.
  Bytes jpeg = header({0xFF, 0xD8, 0xFF}, 45);
  const std::string path = db.dir().write("photo.dat", jpeg);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::lseek(fd, 30, SEEK_SET);  // read from the start whatever the position
  EXPECT_STREQ(nameOf(pxlDatabase::findByMagic(fd)), "jpeg");
  // uchar(40) needs bytes 0 to 40, hence 41. The file holds 45 bytes, so a read to its end would
  // show up here as position 45.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 41);  // left where the read left it
  ::close(fd);
  EXPECT_EQ(log.size(), 0u) << log.dump();

  // A file shorter than that still gets its format, with the short read reported.
  const std::string small = db.dir().write("small.gif", std::string("GIF89a\x01\x00\x01\x00", 10));
  const int fd2 = ::open(small.c_str(), O_RDONLY);
  // The buffer overload gives null for 11 bytes, yet these 10 read through a descriptor are still
  // matched. An expression that needs only the first six bytes can succeed after a short read.
  EXPECT_STREQ(nameOf(pxlDatabase::findByMagic(fd2)), "gif");
  ::close(fd2);
  EXPECT_EQ(log.messages(pxlSevError), std::vector<std::string>{"Read did not return enough characters"});
  // Cleared so that the report of the short read does not mix with the next case, where only the
  // null result is checked.
  log.clear();
  EXPECT_EQ(pxlDatabase::findByMagic(-1), nullptr);  // a failed read
}

TEST(pxlDatabase, SuffixesMatchCaseSensitivelyAndOnlyAsRealSuffixes) {
  ScopedDatabase db(kFormats);
  EXPECT_STREQ(nameOf(pxlDatabase::findByFileName("a.jpeg", 0)), "jpeg");
  EXPECT_STREQ(nameOf(pxlDatabase::findByFileName("/x/y.rgb", 0)), "sgi");
  // The case of a suffix counts, whereas findByFormatName ignores the case of a format name.
  EXPECT_STREQ(nameOf(pxlDatabase::findByFileName("a.GIF", 0)), "(none)");
  // The whole name is the suffix here, and with nothing in front of the dot it does not match.
  EXPECT_STREQ(nameOf(pxlDatabase::findByFileName(".gif", 0)), "(none)");
  EXPECT_STREQ(nameOf(pxlDatabase::findByFileName("gif", 0)), "(none)");
  // The 1 leaves out entries that have a match expression. The plain entry has none, so it is
  // still found.
  EXPECT_STREQ(nameOf(pxlDatabase::findByFileName("a.pgm", 1)), "plain");
  // Two entries claim .gif: the lower slot wins; skipping entries with a match
  // expression leaves the other.
  const int gifSlot = int(pxlNameKey::hash("gif") % 131), plainSlot = int(pxlNameKey::hash("plain") % 131);
  // An entry's home slot is its hash modulo 131. The expected winner is worked out from the slots,
  // so the test holds whichever of the two names hashes lower.
  EXPECT_STREQ(nameOf(pxlDatabase::findByFileName("a.gif", 0)), gifSlot < plainSlot ? "gif" : "plain");
  EXPECT_STREQ(nameOf(pxlDatabase::findByFileName("a.gif", 1)), "plain");
}

TEST(pxlDatabase, NamesIgnoreCaseAndFindNextWalksTheTableInSlotOrder) {
  ScopedDatabase db(kFormats);
  EXPECT_STREQ(nameOf(pxlDatabase::findByFormatName("JPEG")), "jpeg");
  EXPECT_STREQ(nameOf(pxlDatabase::findByFormatName("Tiff")), "tiff");
  // A name has to match in full; the first letters of tiff are not enough.
  EXPECT_EQ(pxlDatabase::findByFormatName("tif"), nullptr);
  EXPECT_EQ(pxlDatabase::findByFormatName(nullptr), nullptr);

  std::vector<std::pair<int, std::string>> walked;
  // The walk starts at 0, and findNext leaves the cursor one past the slot it returned. That is
  // why the loop stores cursor - 1 as the slot.
  int cursor = 0;
  while (pxlDatabase* e = pxlDatabase::findNext(cursor)) walked.emplace_back(cursor - 1, e->getName());
  ASSERT_EQ(walked.size(), 10u);
  // Strictly rising slots also show that no entry is returned twice.
  for (size_t i = 1; i < walked.size(); ++i) EXPECT_LT(walked[i - 1].first, walked[i].first);
  // An entry sits in its home slot only while no other name has the same hash modulo 131. A name
  // added to kFormats that collides with one of these would fail here without any fault in the
  // table.
  for (const auto& [slot, name] : walked)
    EXPECT_EQ(slot, int(pxlNameKey::hash(name.c_str()) % 131)) << name << " (no collisions among these names)";
}

TEST(pxlDatabase, APlugInRegistersItselfWhenLoadedByName) {
  ScopedDatabase db("format tstimg dso hvpl_testformat description \"test images\" subsystem tests"
                    " suffixes .tst\n");
  ErrorLog log;
  pxlDatabase* entry = pxlDatabase::findByFormatName("tstimg");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->getFormat(0), nullptr);  // not loaded yet
  // The 1 allows loading: the plug-in is loaded and registers its format with the entry, which
  // makes getFormat(0) answer from here on. The capitals check that this lookup ignores case as
  // well.
  pxlFormat* format = pxlFormat::findByFormatName("TSTIMG", 1);
  ASSERT_NE(format, nullptr) << log.dump();
  EXPECT_EQ(entry->getFormat(0), format);
  EXPECT_STREQ(format->getName(), "tstimg");
  EXPECT_STREQ(format->getDescription(), "test images");
  EXPECT_STREQ(format->getDefaultSuffix(), ".tst");
  EXPECT_EQ(format->getDatabase(), entry);
  // The format is registered by now, so lookups that are not allowed to load find it by suffix and
  // by walking.
  EXPECT_EQ(pxlFormat::findByFileName("x.tst", 0, 0), format);
  int cursor = 0;
  EXPECT_EQ(pxlFormat::findNext(cursor, 0), format);
  EXPECT_EQ(log.size(), 0u) << log.dump();

  // After shutdown the database is read again and the plug-in registers anew.
  pxlShutdown();
  // The entry is looked up afresh, since the earlier pointer belongs to the table from before the
  // shutdown.
  pxlDatabase* again = pxlDatabase::findByFormatName("tstimg");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getFormat(0), nullptr);
  EXPECT_NE(again->getFormat(1), nullptr) << log.dump();
}

TEST(pxlDatabase, MissingAndSilentPlugInsGiveTheirMessages) {
  ScopedDatabase db(
      "format missing dso hvpl_no_such_plugin description \"m\" subsystem imageformats.sw\n"
      "format silent dso hvpl_testsilent description \"s\" subsystem tests\n");
  ErrorLog log;
  // The load fails, and the message takes the DSO, the format name and the product from the entry;
  // the product is its subsystem.
  EXPECT_EQ(pxlFormat::findByFormatName("missing", 1), nullptr);
  EXPECT_EQ(log.messages(pxlSevError),
            std::vector<std::string>{
                "Dynamic shared object \"hvpl_no_such_plugin\" version 1.1 not found\n"
                "\tfor run-time linking missing-format-specific code.\n"
                "\tThis file can be found in the appropriate\n"
                "\tversion of the product imageformats.sw."});
  log.clear();
  const std::string silent =
      "The dynamic shared object hvpl_testsilent failed to register\n\ta file format called \"silent\"";
  // This library is found and loaded but registers no format under the entry's name, which gets a
  // message different from that for a missing library.
  EXPECT_EQ(pxlFormat::findByFormatName("silent", 1), nullptr);
  EXPECT_EQ(log.messages(pxlSevError), std::vector<std::string>{silent});
  // Each load that finds nothing registered tries again.
  EXPECT_EQ(pxlFormat::findByFormatName("silent", 1), nullptr);
  EXPECT_EQ(log.messages(pxlSevError), (std::vector<std::string>{silent, silent}));
  // With load 0 nothing is tried and nothing reported.
  log.clear();
  EXPECT_EQ(pxlFormat::findByFormatName("missing", 0), nullptr);
  int cursor = 0;
  // The database has two entries, but neither has a registered format, so a walk without loading
  // passes over both.
  EXPECT_EQ(pxlFormat::findNext(cursor, 0), nullptr);
  EXPECT_EQ(log.size(), 0u);
}

TEST(pxlDatabase, EntriesLeftUncheckedByAParseErrorAreNotLoaded) {
  // The parse error stops the checks: one entry keeps no subsystem, another no DSO.
  ScopedDatabase db(
      "format nosub dso hvpl_no_such_plugin description \"n\"\n"
      "format nodso description \"d\"\n"
      "format x\n");
  ErrorLog log;
  EXPECT_EQ(pxlFormat::findByFormatName("nosub", 1), nullptr);
  EXPECT_EQ(pxlFormat::findByFormatName("nodso", 1), nullptr);
  const std::vector<std::string> errors = log.messages(pxlSevError);
  // One report comes from reading the database, before the two from the lookups, so the lookups
  // are checked from index 1.
  ASSERT_EQ(errors.size(), 3u) << log.dump();
  // Without a subsystem the message ends after its second line, as there is no product to point
  // the user to.
  EXPECT_EQ(errors[1],
            "Dynamic shared object \"hvpl_no_such_plugin\" version 1.1 not found\n"
            "\tfor run-time linking nosub-format-specific code.\n");
  EXPECT_EQ(errors[2], "Format nodso names no dynamic shared object in the format database");
}

TEST(pxlFormat, RegistersWithItsEntryAndLeavesItWhenDestroyed) {
  ScopedDatabase db(clause("memory", "suffixes .mem"));
  ErrorLog log;
  {
    // The block ends the format's life early, so the lookup after it shows that the destructor
    // took the format off its entry.
    TestFormat format("memory");
    EXPECT_STREQ(format.getName(), "memory");
    EXPECT_EQ(pxlFormat::findByFormatName("memory", 0), &format);
    EXPECT_EQ(format.accessModeIsSupported(2), 1);
  }
  EXPECT_EQ(pxlFormat::findByFormatName("memory", 0), nullptr);

  // A format without an entry can still be built. It reports once, then answers null for its texts
  // and refuses access modes.
  TestFormat unknown("nowhere");
  EXPECT_EQ(unknown.getName(), nullptr);
  EXPECT_EQ(unknown.getDescription(), nullptr);
  EXPECT_EQ(unknown.accessModeIsSupported(0), 0);
  EXPECT_EQ(log.messages(pxlSevError), std::vector<std::string>{"Format nowhere not in PXL database"});
}

TEST(pxlDatabase, TwoThreadsMakingTheFirstLookupReadTheFileOnce) {
  // The warning about the missing description is given once per read.
  ScopedDatabase db("format shared dso hvpl_testformat subsystem tests\n"
                    "format tstimg dso hvpl_testformat description \"t\" subsystem tests\n");
  ErrorLog log;
  // One round may miss the moment when both threads find the database unread, so the race is run
  // twenty times.
  for (int round = 0; round < 20; ++round) {
    pxlShutdown();
    // Cleared after the shutdown, so that only what this round's lookups report is counted.
    log.clear();
    std::atomic<int> ready{0};
    pxlFormat* seen[2] = {nullptr, nullptr};
    auto look = [&](int i) {
      ++ready;
      // Each thread waits until both have arrived, which brings the two lookups as close together
      // as possible.
      while (ready.load() < 2) {
      }
      // Each thread writes its own element, and both are read after the joins, so the array needs
      // no lock.
      seen[i] = pxlFormat::findByFormatName("tstimg", 1);
    };
    std::thread a(look, 0), b(look, 1);
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr) << log.dump();
    EXPECT_EQ(seen[0], seen[1]);
    // A second warning would mean that both threads had read the file.
    EXPECT_EQ(log.messages(pxlSevWarning).size(), 1u) << log.dump();
  }
}

}  // namespace
