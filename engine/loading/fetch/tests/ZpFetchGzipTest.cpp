/*
 * Tests that gzip downloads are decoded on their way to the requester, recognised as broken when
 * they are, and held to the size limit. Most tests compress a generated world with zlib, serve it
 * through the fake host in chunks of a chosen size and compare what the recording stream heard
 * with the plain text. The log is checked for the reason of a failure. The last test covers how
 * the environment sets the limit of a new list.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "ZpFetchList.h"
#include "ZpFetchRequest.h"
#include "ZpStreamReceiver.h"
#include "support/FetchTestSupport.h"

using namespace fetchtest;

namespace {

using Events = std::vector<std::string>;

// Compresses in one call. Z_FINISH ends with Z_STREAM_END only if the output has room for
// everything, hence the size from deflateBound, cut down to total_out afterwards.
std::string gzip(std::string const& data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Decodes with zlib directly, so the expected text does not come from the code under test.
std::string gunzip(std::string const& data) {
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    // Appended before the loop looks at status, because the last piece arrives together with
    // Z_STREAM_END. An error also ends the loop and leaves what was decoded so far.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

// Grows the world to at least 1500000 bytes. The running number makes the lines differ, so the
// text does not shrink to next to nothing when compressed.
std::string largeWorld() {
  std::string text = world();
  for (int i = 0; text.size() < 1500000; ++i)
    text += "Transform { translation " + std::to_string(i) + " 0 0 children [ Shape {} ] }\n";
  return text;
}

// list is declared before streams, which points at it, and so outlives it.
class FetchGzipTest : public testing::Test {
protected:
  LogCapture log;
  FakeHost host;
  ZpFetchList list;
  ZpStreamReceiver streams{&list};

  // Fetches url and serves bytes in chunks; gives what the requester heard.
  RecordingStream const& download(RecordingStream& stream, std::string const& url, std::string const& bytes,
                                  size_t chunk, std::string const& mimeType = "") {
    list.fetch(VbString(url), VbString(""), &host, &stream);
    serve(streams, host.take(), bytes, mimeType, chunk);
    return stream;
  }
};

TEST_F(FetchGzipTest, TheWorldFixtureIsDecoded) {
  std::string const compressed = readFile(HALVORN_TEST_WORLDS_DIR "/good/compressed.wrl.gz");
  // More than 32 bytes make at least five chunks of 7, and even the 10 fixed bytes of a gzip
  // header do not fit in one.
  ASSERT_GT(compressed.size(), 32u);
  std::string const expected = gunzip(compressed);
  // Makes sure that the fixture is a world, so the comparisons below cannot pass on an empty or
  // wrong file.
  ASSERT_EQ(expected.rfind("#VRML V2.0", 0), 0u);
  // Tiny host chunks: the gzip magic and the header check both span several of them.
  for (size_t chunk : {size_t(7), size_t(256000)}) {
    RecordingStream stream;
    download(stream, "http://example.test/compressed.wrl.gz", compressed, chunk);
    EXPECT_EQ(stream.events().back(), "complete:0") << chunk;
    EXPECT_EQ(stream.data(), expected) << chunk;
    // The host gave no type, so this one comes from the URL.
    EXPECT_EQ(stream.mimeTypeAtBegin(), "model/vrml");
  }
}

// Two requesters ask for the same URL and the host serves it once. The first hears the data in
// pieces during the download, the second gets the same text.
TEST_F(FetchGzipTest, ALargeStreamIsDecodedAsItArrives) {
  std::string const text = largeWorld();
  RecordingStream stream;
  RecordingStream later;
  list.fetch(VbString("http://example.test/big.wrz"), VbString(""), &host, &stream);
  list.fetch(VbString("http://example.test/big.wrz"), VbString(""), &host, &later);
  HostDownload host1(streams, host.take());
  ASSERT_TRUE(host1.open(""));
  std::string const compressed = gzip(text);
  ASSERT_TRUE(host1.writeAll(compressed, 4096));
  EXPECT_GT(stream.chunkSizes().size(), 1u);  // delivered while the download ran
  EXPECT_TRUE(host1.record().request->isGzip());
  host1.finish(0);
  EXPECT_EQ(stream.data(), text);
  // The temp file holds the decoded data: the later requester gets it from there.
  EXPECT_EQ(later.data(), text);
}

TEST_F(FetchGzipTest, SmallGzipDataURLIsDecodedAtTheEnd) {
  std::string const compressed = gzip(world());
  std::string url = "data:model/vrml,";
  // Raw bytes fit a data: URL as they stand (no percent-decoding happens).
  url += compressed;
  RecordingStream stream;
  list.fetch(VbString(url), VbString(""), &host, &stream);
  // No host download is served: the events are complete when fetch returns. The single "update"
  // shows that the text came in one piece.
  EXPECT_EQ(stream.events(), (Events{"begin", "update", "complete:0"}));
  EXPECT_EQ(stream.data(), world());
}

TEST_F(FetchGzipTest, BrokenStreamsFail) {
  // 100000 characters keep the compressed data well above the 40 bytes cut off below.
  std::string const compressed = gzip(largeWorld().substr(0, 100000));
  std::string corrupt = compressed;
  // Starts past the 10-byte gzip header, so the data is still taken for gzip and fails while
  // decoding. XOR with a value other than zero changes each byte it touches.
  for (size_t i = 20; i < corrupt.size(); i += 7) corrupt[i] = char(corrupt[i] ^ 0x5a);
  struct Case {
    std::string bytes;
    char const* message;
  } const cases[] = {
      {compressed.substr(0, compressed.size() - 40), "Error decoding stream"},
      {corrupt, "Error decoding"},
      {gzip("<html>Not here</html>" + std::string(100, ' ')), "Assuming URL is not found"},
  };
  for (Case const& c : cases) {
    RecordingStream stream;
    download(stream, "http://example.test/w.wrl.gz", c.bytes, 1000);
    EXPECT_EQ(stream.events().back(), "complete:1") << c.message;
    EXPECT_TRUE(log.contains(c.message)) << c.message;
  }
}

// A small stream that inflates to far more than a download may hold is stopped at the
// limit, its data handed on a window at a time; the list goes on serving other downloads.
TEST_F(FetchGzipTest, ADownloadStopsAtTheLimitOnceDecompressed) {
  // 1 << 20 is 1048576, the number the messages below must show.
  constexpr uint64_t kLimit = 1 << 20;
  list.setDownloadLimit(kLimit);
  // 16 << 20 is 16777216 blanks, sixteen times the limit, which gzip shrinks to far less than one
  // chunk of 256000. Only the decoded size can stop it.
  std::string const blanks = world() + std::string(16 << 20, ' ');
  // Padded to exactly 1048576 bytes, which must still pass: the limit is the largest size allowed,
  // not the first one refused.
  std::string const exact = world() + std::string(kLimit - world().size(), ' ');
  struct Case {
    char const* url;
    std::string bytes;
    bool fails;
    char const* message;
  } const cases[] = {
      {"http://example.test/bomb.wrz", gzip(blanks), true,
       "'http://example.test/bomb.wrz' decompresses to more than 1048576 bytes"},
      {"http://example.test/plain.wrl", blanks, true, "'http://example.test/plain.wrl' is larger than 1048576 bytes"},
      {"http://example.test/exact.wrz", gzip(exact), false, nullptr},
      {"http://example.test/exact.wrl", exact, false, nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.url);
    // A log for each case, so that a message from an earlier one cannot satisfy the check.
    LogCapture caseLog;
    RecordingStream stream;
    // The whole compressed file in one host chunk.
    download(stream, c.url, c.bytes, 256000);
    EXPECT_EQ(stream.events().back(), c.fails ? "complete:1" : "complete:0");
    // Holds for the failing cases too: what was handed on before the stop stays within the limit.
    EXPECT_LE(stream.data().size(), kLimit);
    if (c.fails) {
      EXPECT_TRUE(caseLog.contains(ZpLevel::Error, c.message)) << c.message;
    } else {
      EXPECT_EQ(stream.data(), exact);
    }
    // Only the compressed cases pass through the decoder, so only their chunks are bound by its
    // window.
    if (std::string(c.url).ends_with(".wrz")) {
      for (long chunk : stream.chunkSizes()) EXPECT_LE(chunk, ZpFetchRequest::kDecodeWindow);
    }
  }
  // The same list must still complete a normal download after two were stopped.
  RecordingStream after;
  download(after, "http://example.test/small.wrz", gzip(world()), 256000);
  EXPECT_EQ(after.events().back(), "complete:0");
  EXPECT_EQ(after.data(), world());
}

// A missing or empty value gives the default silently, a bad one gives it with a warning. The
// suffixes k, M and G, in either case, shift by 10, 20 and 30 bits: "500M" is 524288000. The last
// two rows overflow 64 bits in different ways: the first by its digits alone, the second only once
// the G multiplies it.
TEST(FetchDownloadLimitTest, TheEnvironmentSetsTheLimitOfANewList) {
  struct Case {
    char const* value;
    uint64_t limit;
    bool warned;
  } const cases[] = {
      {nullptr, ZpFetchList::kDefaultDownloadLimit, false},
      {"", ZpFetchList::kDefaultDownloadLimit, false},
      {"4096", 4096, false},
      {"500M", uint64_t(500) << 20, false},
      {"2g", uint64_t(2) << 30, false},
      {"64k", uint64_t(64) << 10, false},
      {"0", ZpFetchList::kDefaultDownloadLimit, true},
      {"lots", ZpFetchList::kDefaultDownloadLimit, true},
      {"10X", ZpFetchList::kDefaultDownloadLimit, true},
      {"-5", ZpFetchList::kDefaultDownloadLimit, true},
      {"99999999999999999999", ZpFetchList::kDefaultDownloadLimit, true},
      {"99999999999G", ZpFetchList::kDefaultDownloadLimit, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // Set up before the list, because the warning is expected while the list is being made.
    LogCapture log;
    if (c.value)
      setenv("HALVORN_DOWNLOAD_LIMIT", c.value, 1);
    else
      unsetenv("HALVORN_DOWNLOAD_LIMIT");
    ZpFetchList list;
    EXPECT_EQ(list.getDownloadLimit(), c.limit);
    EXPECT_EQ(log.contains(ZpLevel::Warning, "HALVORN_DOWNLOAD_LIMIT"), c.warned);
  }
  // The environment belongs to the whole process, so the last case's value must not reach lists
  // made by later tests.
  unsetenv("HALVORN_DOWNLOAD_LIMIT");
}

}  // namespace
