/*
 * Pushes gzip data through ZpDecode and checks the bytes that come out against the original data
 * and, where the command exists, against zcat. The fixture gives a test its own temporary folder
 * and routes library reports into a vector, so a test can check the exact messages as well as the
 * return values. Input comes from zlib or the gzip command and reaches the decoder in pieces,
 * through a bounded window, or as a file on disk. In the first two, a closing call with null and
 * length 0 marks the end of the input. The last test checks the database entry for gzip and that
 * gzip data is not taken for an image.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ZpDecode.h"
#include "ZpImage.h"
#include "pxlDatabase.h"
#include "pxlError.h"
#include "pxlSetLocalErrorHandler.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Points at the running test's vector between SetUp and TearDown. It is null at other times, and
// collect then drops the report.
std::vector<std::string>* gMessages = nullptr;
void collect(void*, int, const char* message, char*) {
  if (gMessages) gMessages->push_back(message);
}

// The tests use the installed database beside the library.
class GzipTest : public ::testing::Test {
 protected:
  std::vector<std::string> messages;
  // Declared after messages, so it is destroyed before the vector that collect writes to.
  pxlSetLocalErrorHandler handler{collect, nullptr};
  std::string dir;

  void SetUp() override {
    // Set before pxlShutdown, so that reports made from here on are kept.
    gMessages = &messages;
    unsetenv("HVPL_DATABASE");
    pxlShutdown();
    std::string pattern = "/tmp/hvpl_gzip_XXXXXX";
    // mkdtemp replaces the six X characters in place, which is why dir is copied from pattern only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // gMessages still points at the vector here, so a report made during shutdown has somewhere to
    // go.
    pxlShutdown();
    gMessages = nullptr;
    // When SetUp could not make the folder, dir is empty and rm gets an empty name, which removes
    // nothing.
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  std::string write(const std::string& name, const Bytes& b) {
    const std::string path = dir + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a caller opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
  }
  static Bytes read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string t = s.str();
    return Bytes(t.begin(), t.end());
  }
};

bool haveCommand(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

Bytes gzipWithZlib(const Bytes& data, int level = 6) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
  // wrapper.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound is asked for after the init call because it depends on the level and wrapper chosen
  // there. With room for the whole result, a single deflate call with Z_FINISH can reach
  // Z_STREAM_END.
  Bytes out(deflateBound(&z, uLong(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The .gz of a file: made by the gzip command when there is one, else by zlib.
Bytes compressFile(const std::string& path, const Bytes& data) {
  // With -n the header holds no file name or time, so the bytes do not vary with the file's
  // timestamp. A non-zero exit status falls through to zlib.
  if (haveCommand("gzip") && std::system(("gzip -c -n '" + path + "' > '" + path + ".gz'").c_str()) == 0) {
    std::ifstream in(path + ".gz", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string t = s.str();
    return Bytes(t.begin(), t.end());
  }
  return gzipWithZlib(data);
}

// An empty optional means there is no reference to compare with, which callers treat as a reason
// to skip that check and not as a failure.
std::optional<Bytes> zcat(const std::string& gzPath) {
  if (!haveCommand("zcat")) return std::nullopt;
  std::FILE* p = popen(("zcat '" + gzPath + "' 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  Bytes out;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

// Feeds the stream in chunks the way the fetch layer does: take each call's
// output, then free it. Returns the joined output, or nothing when a call failed.
std::optional<Bytes> decodeInChunks(const Bytes& gz, size_t chunk) {
  ZpDecode d;
  Bytes out;
  auto take = [&] {
    if (d.getLength() > 0) {
      unsigned char* p = d.getData();
      out.insert(out.end(), p, p + d.getLength());
    }
    // The bytes are copied out first, because p points into the decoder's own buffer.
    d.freeData();
  };
  // The last piece may be short: 10 bytes in chunks of 7 go in as 7 and 3. An empty input goes
  // straight to the closing call.
  for (size_t at = 0; at < gz.size(); at += chunk) {
    const size_t n = std::min(chunk, gz.size() - at);
    Bytes piece(gz.begin() + ptrdiff_t(at), gz.begin() + ptrdiff_t(at + n));
    if (d.decodeData(piece.data(), long(n)) != 1) return std::nullopt;
    take();
  }
  // This call tells the decoder that no more input follows, so a stream cut short can be told from
  // one whose next piece has yet to arrive.
  if (d.decodeData(nullptr, 0) != 1) return std::nullopt;
  take();
  return out;
}

// The standard fixes the output of mt19937 for a given seed, so a failing case repeats with the
// same bytes.
Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<unsigned char>(rng());
  return b;
}

// The three inputs differ in how far they inflate: random bytes barely compress, while a megabyte
// of zeros comes from a tiny stream. One-byte chunks split the gzip header and trailer across
// calls, and 102400-byte chunks can hold a whole small stream.
TEST_F(GzipTest, RoundTripsInOneByteAndLargeChunksLikeZcat) {
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"random", randomBytes(1 << 20, 7)},
      {"zeros", Bytes(1 << 20, 0)},
      {"text", [] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "Transform { translation " + std::to_string(i) + " 0 0 }\n";
         return Bytes(s.begin(), s.end());
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string plain = write(std::string(c.what) + ".bin", c.data);
    const Bytes gz = compressFile(plain, c.data);
    const std::string gzPath = write(std::string(c.what) + ".bin.gz", gz);
    const std::optional<Bytes> reference = zcat(gzPath);
    if (reference) {
      ASSERT_EQ(*reference, c.data) << "zcat disagrees with the original";
    }
    for (size_t chunk : {size_t(1), size_t(7), size_t(100 * 1024)}) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk));
      const std::optional<Bytes> out = decodeInChunks(gz, chunk);
      ASSERT_TRUE(out.has_value());
      ASSERT_EQ(out->size(), c.data.size());
      EXPECT_TRUE(*out == (reference ? *reference : c.data));
    }
  }
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// A gzip file may hold several members, whose contents are joined. The 5000 random bytes do not
// shrink, so with 4096-byte chunks the first member ends inside the second piece, and the decoder
// has to start the next member in the middle of its input.
TEST_F(GzipTest, ConcatenatedMembersAndTrailingBytesDecodeAsZcatDoes) {
  const Bytes a = randomBytes(5000, 1), b(70000, 'b');
  Bytes both = gzipWithZlib(a);
  const Bytes second = gzipWithZlib(b, 9);
  both.insert(both.end(), second.begin(), second.end());
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  const std::optional<Bytes> reference = zcat(write("two.gz", both));
  if (reference) {
    EXPECT_EQ(*reference, expected);
  }
  for (size_t chunk : {size_t(1), size_t(4096)}) {
    const std::optional<Bytes> out = decodeInChunks(both, chunk);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(*out == expected);
  }
  EXPECT_TRUE(messages.empty());

  Bytes padded = gzipWithZlib(a);
  padded.insert(padded.end(), {'j', 'u', 'n', 'k', 0, 0, 0});
  // In chunks of 3, the seven extra bytes are spread over at least three pieces, yet the list
  // below expects a single report and a successful decode.
  const std::optional<Bytes> out = decodeInChunks(padded, 3);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(*out == a);
  EXPECT_EQ(messages, std::vector<std::string>{"gzip stream: bytes after the last member are not gzip data; ignored"});
}

TEST_F(GzipTest, TruncatedOrDamagedStreamsFailClearly) {
  const Bytes data = randomBytes(300000, 3);
  const Bytes gz = gzipWithZlib(data);
  // The cuts fall inside the 10-byte header, right after it, within the compressed data, and
  // inside the 8-byte trailer that holds the CRC and the length. Losing just the last byte must
  // still count as truncation.
  for (size_t keep : {size_t(5), size_t(10), size_t(1000), gz.size() / 2, gz.size() - 4, gz.size() - 1}) {
    SCOPED_TRACE("first " + std::to_string(keep) + " bytes");
    messages.clear();
    const Bytes cut(gz.begin(), gz.begin() + ptrdiff_t(keep));
    for (size_t chunk : {size_t(1), size_t(100 * 1024)}) EXPECT_FALSE(decodeInChunks(cut, chunk).has_value());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "gzip stream: the data ends before the end of the compressed stream (truncated)");
  }
  Bytes damaged = gz;
  // The CRC takes the first four of the last eight bytes, at size - 8 to size - 5. The compressed
  // data stays intact, so the mismatch shows up only once everything has been inflated.
  damaged[damaged.size() - 6] ^= 0xFF;  // inside the CRC
  messages.clear();
  EXPECT_FALSE(decodeInChunks(damaged, 4096).has_value());
  EXPECT_EQ(messages, std::vector<std::string>{"gzip stream: incorrect data check"});
  Bytes notGzip(1000, 'x');
  messages.clear();
  // The first piece is already refused and decodeInChunks stops there, which is why one message is
  // expected and not ten.
  EXPECT_FALSE(decodeInChunks(notGzip, 100).has_value());
  EXPECT_EQ(messages, std::vector<std::string>{"gzip stream: incorrect header check"});
}

// A stream that inflates far beyond its size comes out one window at a time, however
// large the pieces fed in; a sink that refuses stops it.
TEST_F(GzipTest, DecodingThroughAWindowBoundsEveryPiece) {
  const Bytes blanks(8 << 20, ' ');
  const Bytes random = randomBytes(300000, 5);
  for (const Bytes* data : {&blanks, &random}) {
    const Bytes gz = gzipWithZlib(*data, 9);
    // Neither window divides the work evenly: 8388608 blanks through 1000 bytes need at least 8389
    // sink calls, the last of them short.
    for (int window : {1000, 65536}) {
      SCOPED_TRACE(std::to_string(data->size()) + " bytes through " + std::to_string(window));
      ZpDecode d;
      Bytes out;
      int largest = 0;
      // Returning true asks for the next piece. The largest length seen is kept for the check
      // against the window.
      const ZpDecode::Sink sink = [&](const unsigned char* bytes, int n) {
        largest = std::max(largest, n);
        out.insert(out.end(), bytes, bytes + n);
        return true;
      };
      // Everything in one piece, as a host may deliver a small compressed file.
      Bytes input = gz;
      ASSERT_EQ(d.decodeThrough(input.data(), long(input.size()), window, sink), 1);
      ASSERT_EQ(d.decodeThrough(nullptr, 0, window, sink), 1);
      EXPECT_LE(largest, window);
      EXPECT_EQ(d.getLength(), 0);  // nothing piles up in the output
      EXPECT_TRUE(out == *data);
    }
  }

  Bytes input = gzipWithZlib(blanks);
  ZpDecode d;
  size_t taken = 0;
  int calls = 0;
  // The sink accepts two pieces and refuses the third, which ends decodeThrough with -1. The
  // refused piece is counted too, so taken is 3 * 4096 = 12288 and shows that each piece filled
  // the window. A refusal is not reported as an error.
  EXPECT_EQ(d.decodeThrough(input.data(), long(input.size()), 4096,
                            [&](const unsigned char*, int n) {
                              taken += size_t(n);
                              return ++calls < 3;
                            }),
            -1);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(taken, size_t(3 * 4096));
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(GzipTest, DecodeFileReadsAWholeGzipFile) {
  const Bytes data = randomBytes(350000, 9);  // more than one 100 KB read
  const Bytes gz = gzipWithZlib(data);
  const std::string good = write("world.wrl.gz", gz);
  // Dropping 20 bytes removes the 8-byte trailer and the last 12 bytes of compressed data, so the
  // fault shows only at the end of the file.
  const std::string cut = write("cut.gz", Bytes(gz.begin(), gz.end() - 20));
  const std::string plain = write("plain.wrl", Bytes(500, '#'));
  struct Case {
    std::string path;
    long result;
    const char* printed;
  } cases[] = {
      {good, 1, ""},
      {cut, 0, "failed final decode\n"},
      {plain, -5, "Error decoding stream\n"},
      {dir + "/missing.gz", -6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ZpDecode d;
    const char* name = c.path.c_str();
    testing::internal::CaptureStdout();
    // EXPECT lets control go on to GetCapturedStdout, which must end the capture before the next
    // case starts one.
    EXPECT_EQ(d.decodeFile(name), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    if (c.result == 1) {
      ASSERT_EQ(d.getLength(), int(data.size()));
      EXPECT_TRUE(Bytes(d.output, d.output + d.getLength()) == data);
    }
  }
}

TEST_F(GzipTest, TheInstalledDatabaseServesTheStreamDecoder) {
  pxlDatabase* gzip = pxlDatabase::findByFileName("_stream.gz", 0);
  // ASSERT ends the test here on null, since the lines below dereference the pointer.
  ASSERT_NE(gzip, nullptr);
  EXPECT_STREQ(gzip->getName(), "gzip");
  EXPECT_STREQ(gzip->getDSOName(), "hvpl_gzip");
  EXPECT_STREQ(gzip->getDefaultSuffix(), ".gz");
  EXPECT_EQ(gzip->getAccess(), 2);
  EXPECT_NE(gzip->getFormat(1), nullptr);
  EXPECT_TRUE(messages.empty()) << messages.front();  // read without a warning

  // gzip data is no image.
  Bytes gz = gzipWithZlib(Bytes(100, 1));
  EXPECT_EQ(ZpImage::knownFormat(gz.data(), long(gz.size())), nullptr);
  const std::string path = write("texture.gz", gz);
  const char* name = path.c_str();
  ZpImage img(ZpImage::kBottomUp);
  EXPECT_EQ(img.readImage(name), -6);
}

}  // namespace
