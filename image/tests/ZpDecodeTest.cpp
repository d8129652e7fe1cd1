/*
 * Drives ZpDecode through a fake stream format and checks the bytes, lengths, results and printed
 * messages, and who owns the output buffer once it is handed out. The fixture registers the format
 * for .gz, and FakeStream objects are created through the format's make function. The tests do not
 * hold the stream themselves, so they steer it through the global gCodec, which SetUp resets.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZpDecode.h"
#include "pxlFile.h"
#include "support/pxlErrorLog.h"
#include "support/pxlTestFiles.h"
#include "support/pxlTestFormat.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A stream "codec" that turns every input byte into `factor` copies of itself and
// holds back what does not fit the room it is given, as a real decoder does.
struct FakeCodec {
  int factor = 1000;
  bool failNext = false;
  bool truncated = false;  // the end-of-stream call fails once nothing is held back
  int calls = 0;
};
FakeCodec gCodec;

class FakeStream : public pxlFile {
 public:
  static pxlFile* make() { return new FakeStream; }
  pxlStatus decompressPage(int request, ...) override {
    va_list a;
    va_start(a, request);
    // The argument types and their order must match the caller's: input, its length, output, its
    // room, then where to store the bytes consumed and produced.
    const unsigned char* in = static_cast<const unsigned char*>(va_arg(a, const void*));
    const int n = va_arg(a, int);
    unsigned char* out = static_cast<unsigned char*>(va_arg(a, void*));
    const int room = va_arg(a, int);
    int* consumed = va_arg(a, int*);
    int* produced = va_arg(a, int*);
    va_end(a);
    ++gCodec.calls;
    if (request != 6) return pxlUnsupportedByFormat;
    if (gCodec.failNext) return pxlCorruptData;
    // The whole input counts as consumed even when its expansion does not fit; the rest stays in
    // held_ until later calls make room. A factor of 1000 and a room of 10 leave 990 bytes of one
    // input byte.
    for (int i = 0; i < n; ++i) held_.insert(held_.end(), size_t(gCodec.factor), in[i]);
    const size_t give = std::min(size_t(room), held_.size());
    std::copy(held_.begin(), held_.begin() + ptrdiff_t(give), out);
    held_.erase(held_.begin(), held_.begin() + ptrdiff_t(give));
    *consumed = n;
    *produced = int(give);
    // A null input of length 0 is the end call. It still delivers what fits, and fails only when
    // nothing is left after that.
    if (!in && n == 0 && gCodec.truncated && held_.empty()) return pxlPrematureEOF;
    return pxlSuccess;
  }

 protected:
  pxlStatus openFile() override { return pxlUnsupportedByFormat; }
  pxlStatus createFile() override { return pxlSuccess; }
  pxlStatus closeFile() override { return pxlSuccess; }

 private:
  Bytes held_;
};

class ZpDecodeTest : public ::testing::Test {
 protected:
  // The decoder names its stream _stream.gz, so this suffix is what leads it to the fake format.
  ScopedDatabase db{"format fakestream dso hvpl_none description \"f\" subsystem tests suffixes .gz\n"};
  TestFormat format{"fakestream"};
  void SetUp() override {
    gCodec = FakeCodec();
    format.make = &FakeStream::make;
  }
  static Bytes output(const ZpDecode& d) { return Bytes(d.output, d.output + d.length); }
};

TEST_F(ZpDecodeTest, EachCallDeliversEverythingItsInputDecodesTo) {
  ZpDecode d;
  Bytes in = {1, 2, 3};
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(d.decodeData(&in[i], 1), 1);
    EXPECT_EQ(d.getLength(), int(1000 * (i + 1)));  // 100 times the room a 1-byte input asks for
  }
  EXPECT_STREQ(d.getFileName(), "_stream.gz");
  Bytes expected;
  for (unsigned char v : in) expected.insert(expected.end(), 1000, v);
  EXPECT_EQ(output(d), expected);
  ASSERT_EQ(d.decodeData(nullptr, 0), 1);
  EXPECT_EQ(d.getLength(), 3000);
}

TEST_F(ZpDecodeTest, FreeDataStartsTheNextChunkAfresh) {
  ZpDecode d;
  gCodec.factor = 2;
  Bytes in = {7, 8};
  ASSERT_EQ(d.decodeData(in.data(), 2), 1);
  unsigned char* chunk = d.getData();
  EXPECT_EQ(d.handedOut, 1);
  EXPECT_EQ(Bytes(chunk, chunk + d.getLength()), (Bytes{7, 7, 8, 8}));
  d.freeData();  // frees what the caller was given
  EXPECT_EQ(d.output, nullptr);
  EXPECT_EQ(d.getLength(), 0);
  // The length starts from 0 again: one byte gives 2, not 2 added to the earlier 4.
  ASSERT_EQ(d.decodeData(in.data(), 1), 1);
  EXPECT_EQ(output(d), (Bytes{7, 7}));
  d.freeData();
  // An end call with nothing held back produces nothing.
  EXPECT_EQ(d.decodeData(nullptr, 0), 1);
  EXPECT_EQ(d.getLength(), 0);
  EXPECT_EQ(d.output, nullptr);
}

TEST_F(ZpDecodeTest, GrowingPastAHandedOutBufferLeavesItToItsHolder) {
  ZpDecode d;
  gCodec.factor = 40000;  // more than the first buffer holds
  Bytes in = {5, 6};
  ASSERT_EQ(d.decodeData(in.data(), 1), 1);
  unsigned char* held = d.getData();
  const int heldLength = d.getLength();
  ASSERT_EQ(d.decodeData(in.data() + 1, 1), 1);
  // The decoder has to grow into a new buffer here; reallocating the old one could leave the
  // caller's pointer dangling.
  EXPECT_NE(d.output, held);
  EXPECT_EQ(d.handedOut, 0);  // the grown buffer is the decoder's
  EXPECT_EQ(d.getLength(), 80000);
  EXPECT_EQ(d.output[79999], 6);
  EXPECT_EQ(held[heldLength - 1], 5);
  // The decoder let go of this buffer when it grew, so the test has to free it.
  ZpDecode::freeData(held);
}

TEST_F(ZpDecodeTest, AWrappedBufferIsNeitherFreedNorWritten) {
  Bytes mine = {1, 2, 3};
  {
    // The inner scope ends the decoder before mine is checked. Its destructor must not free this
    // memory, which belongs to the vector.
    ZpDecode d(mine.data(), 3);
    EXPECT_EQ(d.getLength(), 3);
    EXPECT_EQ(d.output, mine.data());
    gCodec.factor = 1;
    Bytes in = {9};
    ASSERT_EQ(d.decodeData(in.data(), 1), 1);
    EXPECT_EQ(output(d), (Bytes{1, 2, 3, 9}));
  }
  EXPECT_EQ(mine, (Bytes{1, 2, 3}));
}

TEST_F(ZpDecodeTest, FailuresOfTheStream) {
  ZpDecode d;
  Bytes in = {1};
  gCodec.failNext = true;
  EXPECT_EQ(d.decodeData(in.data(), 1), 0);
  EXPECT_EQ(d.decodeData(in.data(), -1), 0);
  EXPECT_EQ(d.decodeData(nullptr, 5), 0);

  // Without a stream format in the database, only the empty call succeeds.
  ScopedDatabase none("format other dso hvpl_none description \"o\" subsystem tests suffixes .xx\n");
  ErrorLog log;
  // A new decoder is needed, since d already opened its stream while the .gz format was
  // registered.
  ZpDecode e;
  EXPECT_EQ(e.decodeData(in.data(), 1), 0);
  EXPECT_EQ(e.stream, nullptr);
  EXPECT_EQ(e.decodeData(nullptr, 0), 1);
}

TEST_F(ZpDecodeTest, DecodeFileResultsAndMessages) {
  gCodec.factor = 3;
  Bytes content(250000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>(i * 31);
  const std::string good = db.dir().write("good.gz", content);
  const std::string empty = db.dir().write("empty.gz", std::string());
  struct Case {
    const char* what;
    std::string path;
    bool fail, truncated;
    long result;
    const char* printed;
  } cases[] = {
      {"whole file", good, false, false, 1, ""},
      {"missing file", db.dir().file("nothing.gz"), false, false, -6, ""},
      {"a folder", db.dir().path(), false, false, -6, ""},
      {"decoding fails", good, true, false, -5, "Error decoding stream\n"},
      {"empty file", empty, false, false, -5, "No decoded data produced.\n"},
      {"stream ends short", good, false, true, 0, "failed final decode\n"},
  };
  // The codes separate a file that cannot be opened (-6) from one that fails or yields nothing
  // while decoding (-5); a failed end call gives 0, after the data was decoded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCodec.failNext = c.fail;
    gCodec.truncated = c.truncated;
    ZpDecode d;
    const char* name = c.path.c_str();
    testing::internal::CaptureStdout();
    EXPECT_EQ(d.decodeFile(name), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    if (c.result == 1) {
      ASSERT_EQ(d.getLength(), int(content.size() * 3));
      // Samples the last of the three copies: input byte 0 is checked at output byte 2, input byte
      // 4999 at 14999.
      for (size_t i = 0; i < content.size(); i += 4999) ASSERT_EQ(d.output[i * 3 + 2], content[i]) << i;
      EXPECT_EQ(d.handedOut, 0);  // still the decoder's until getData
    }
  }
  // A decoder used before starts over.
  gCodec.failNext = false;
  gCodec.truncated = false;
  ZpDecode d;
  Bytes in = {4};
  // Leaves 3 decoded bytes behind, which the file's 750000 must replace and not follow.
  d.decodeData(in.data(), 1);
  const char* name = good.c_str();
  ASSERT_EQ(d.decodeFile(name), 1);
  EXPECT_EQ(d.getLength(), int(content.size() * 3));
}

}  // namespace
