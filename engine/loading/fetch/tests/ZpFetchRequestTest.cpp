/*
 * Follows single requests from the fetch list through a fake host's download to the requesters
 * that wait on them. A test asks the list for a URL, takes the fetch the host was handed, and then
 * opens, writes and finishes it through the stream receiver, which finds the request and passes
 * the bytes to a temp file and to the first requester. Later requesters of the same URL join that
 * request and are served from the file at the end. A request goes away once both the host and its
 * requesters have let go of it, and its temp file goes with it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ZpFetchList.h"
#include "ZpFetchRequest.h"
#include "ZpStreamReceiver.h"
#include "ZpStatus.h"
#include "support/FetchTestSupport.h"

using namespace fetchtest;

namespace {

using Events = std::vector<std::string>;

// Returns exactly the number of bytes asked for: whole lines are added until the text is long
// enough, then the excess is cut off, perhaps in mid-line. The same size gives the same text, so a
// test can call it again to compare.
std::string bigWorld(size_t size) {
  std::string text = world();
  while (text.size() < size) text += "Transform { translation 1 2 3 children [ Shape {} ] }\n";
  text.resize(size);
  return text;
}

// The structure starts zeroed and the result of stat is ignored, so a file that cannot be examined
// gives mode 0, which matches none of the expected modes.
mode_t modeOf(std::string const& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Temp files go to a private TMPDIR per test, so the test can look at them.
class FetchRequestTest : public testing::Test {
protected:
  TempDir tmp;
  std::string oldTmp;
  LogCapture log;
  FakeHost host;
  std::unique_ptr<ZpFetchList> list;
  std::unique_ptr<ZpStreamReceiver> streams;

  // TMPDIR is changed before the list is created, so the list cannot pick up the old folder. The
  // list and the receiver are held by pointer for this reason, and so that a test can destroy them
  // early.
  void SetUp() override {
    if (char const* value = std::getenv("TMPDIR")) oldTmp = value;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    list = std::make_unique<ZpFetchList>();
    streams = std::make_unique<ZpStreamReceiver>(list.get());
  }
  // The receiver goes first because it points to the list. Requesters that are local to a test are
  // already gone by now, while a list being destroyed still reports to the requests it aborts, so
  // a test has to finish or withdraw its requests before it returns. A TMPDIR that was empty is
  // put back as unset.
  void TearDown() override {
    streams.reset();
    list.reset();
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
  }

  void fetch(ZpFetchStream* requester, std::string const& url = "http://example.test/w.wrl") {
    list->fetch(VbString(url), VbString(""), &host, requester);
  }
};

// The 600000 bytes go in as 256000, 256000 and 88000, and each accepted write reaches the
// requester as one update of the same size, without waiting for the end.
TEST_F(FetchRequestTest, DataReachesTheFirstRequesterAsItArrives) {
  RecordingStream stream;
  fetch(&stream);
  ASSERT_EQ(host.fetchCount(), 1u);
  std::string const text = bigWorld(600000);
  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open(""));
  EXPECT_EQ(stream.mimeTypeAtBegin(), "model/vrml");
  EXPECT_EQ(download.write(std::string_view(text).substr(0, 256000)), 256000);
  EXPECT_EQ(stream.events(), (Events{"begin", "update"}));
  EXPECT_TRUE(download.writeAll(std::string_view(text).substr(256000)));
  download.finish(0);
  EXPECT_EQ(stream.events(), (Events{"begin", "update", "update", "update", "complete:0"}));
  EXPECT_EQ(stream.chunkSizes(), (std::vector<long>{256000, 256000, 88000}));
  EXPECT_EQ(stream.data(), text);
  EXPECT_EQ(list->getRequestCount(), 0);  // released by the host and the requester
}

// The first requester sees the three writes of 100000 as they come. The second hears nothing until
// the download finishes, then gets the same 300000 bytes as 256000 and 44000.
TEST_F(FetchRequestTest, TwoRequestsForOneURLShareOneDownload) {
  RecordingStream first, second;
  fetch(&first);
  fetch(&second);
  EXPECT_EQ(host.fetchCount(), 1u);
  EXPECT_TRUE(log.contains("Found http://example.test/w.wrl in fetchList, adding auditor"));

  std::string const text = bigWorld(300000);
  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open("x-world/x-vrml"));
  ASSERT_TRUE(download.writeAll(text, 100000));
  EXPECT_EQ(first.chunkSizes(), (std::vector<long>{100000, 100000, 100000}));
  EXPECT_TRUE(second.events().empty());
  download.finish(0);

  // The later requester is served from the temp file, in the file's read size.
  EXPECT_EQ(second.events(), (Events{"begin", "update", "update", "complete:0"}));
  EXPECT_EQ(second.chunkSizes(), (std::vector<long>{256000, 44000}));
  EXPECT_EQ(second.data(), text);
  EXPECT_EQ(first.events().back(), "complete:0");
  EXPECT_EQ(first.completions(), 1);

  // A finished download is not joined: the same URL is fetched again.
  RecordingStream third;
  fetch(&third);
  EXPECT_EQ(host.fetchCount(), 2u);
  serveFailure(*streams, host.take());
  EXPECT_EQ(third.events(), Events{"complete:1"});
}

// The requester is told model/vrml although the server said text/html, so it is the content that
// gives the page away. The write is refused with -1, and no update hands the page to the requester
// before it hears the failure.
TEST_F(FetchRequestTest, AnErrorPageForAWorldIsRefused) {
  RecordingStream stream;
  fetch(&stream, "http://example.test/missing.wrl");
  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open("text/html"));
  EXPECT_EQ(stream.mimeTypeAtBegin(), "model/vrml");
  EXPECT_EQ(download.write("<html><body>404 Not Found</body></html>"), -1);
  download.finish(2);
  EXPECT_EQ(stream.events(), (Events{"begin", "complete:1"}));
  EXPECT_TRUE(log.contains(ZpLevel::Warning, "Assuming URL is not found 'http://example.test/missing.wrl'."));
}

// Sixteen bytes are accepted but held back, so the requester has heard just the begin. The end of
// the download releases them as one update.
TEST_F(FetchRequestTest, AShortFileIsDeliveredAtTheEnd) {
  RecordingStream stream;
  fetch(&stream);
  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open(""));
  EXPECT_EQ(download.write("#VRML V2.0 utf8\n"), 16);
  EXPECT_EQ(stream.events(), Events{"begin"});
  download.finish(0);
  EXPECT_EQ(stream.events(), (Events{"begin", "update", "complete:0"}));
  EXPECT_EQ(stream.data(), "#VRML V2.0 utf8\n");
}

TEST_F(FetchRequestTest, OtherCompressionFormatsAreRefused) {
  // The lengths are given explicitly so that the strings are built from byte counts rather than
  // from a search for a terminator. The 64 filler bytes make the write long enough to be judged at
  // once instead of being held until the end.
  std::string const compress = std::string("\x1f\x9d\x90", 3) + std::string(64, 'x');
  std::string const zip = std::string("PK\3\4", 4) + std::string(64, 'y');
  for (std::string const& bytes : {compress, zip}) {
    RecordingStream stream;
    fetch(&stream, "http://example.test/t.png");
    HostDownload download(*streams, host.take());
    ASSERT_TRUE(download.open("image/png"));
    EXPECT_EQ(download.write(bytes), -1);
    download.finish(2);
    EXPECT_EQ(stream.events(), (Events{"begin", "complete:1"}));
  }
  // The log belongs to the fixture and spans both passes of the loop, so 2 means one message for
  // each format.
  EXPECT_EQ(log.count("This GZIP format not supported."), 2);
  EXPECT_TRUE(log.contains(ZpLevel::Error, "This GZIP format not supported."));
}

// A download that fails before it opens gives the requester a completion with no begin. One that
// fails midway keeps the begin and the update already delivered and then adds the failure, so a
// requester must be ready to discard data it has accepted.
TEST_F(FetchRequestTest, FailedDownloadsAreReported) {
  RecordingStream never, midway;
  fetch(&never, "http://example.test/a.wrl");
  fetch(&midway, "http://example.test/b.wrl");
  serveFailure(*streams, host.take());
  EXPECT_EQ(never.events(), Events{"complete:1"});
  EXPECT_TRUE(log.contains("Assuming network error or URL is not found 'http://example.test/a.wrl'."));

  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open(""));
  download.write(bigWorld(1000));
  download.finish(2);
  EXPECT_EQ(midway.events(), (Events{"begin", "update", "complete:1"}));
  // The host says why a download failed; the end of the fetch is a trace.
  EXPECT_TRUE(log.contains(ZpLevel::Trace, "Abort fetch: http://example.test/b.wrl"));
}

TEST_F(FetchRequestTest, ARefusingRequesterEndsTheDownload) {
  RecordingStream stream;
  stream.refuseAfterBytes = 1;
  fetch(&stream);
  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open(""));
  EXPECT_EQ(download.write(bigWorld(100)), -1);
  // The failure arrives during the refused write, before the host finishes. The later write and
  // the finish must not repeat it, which the completion count of 1 confirms.
  EXPECT_EQ(stream.events(), (Events{"begin", "update", "complete:1"}));
  EXPECT_EQ(download.write(bigWorld(100)), -1);
  download.finish(2);
  EXPECT_EQ(stream.completions(), 1);
}

// For a URL nobody asked for, open, write and end all report failure, and the record's request
// stays null. Closing still succeeds, so a host may close whatever it tried to open.
TEST_F(FetchRequestTest, NoRequestMatchesAStrayStream) {
  ZpHostStreamRecord record;
  record.url = VbString("http://example.test/never-asked.wrl");
  EXPECT_EQ(streams->openStream(VbString(""), &record, 0, nullptr), ZP_FAILURE);
  EXPECT_EQ(record.request, nullptr);
  EXPECT_EQ(streams->writeStream(&record, 0, 3, "abc"), -1);
  EXPECT_EQ(streams->endStream(&record, 0), ZP_FAILURE);
  EXPECT_EQ(streams->closeStream(&record, 2, nullptr), ZP_SUCCESS);
}

// A host's copy of a URL may be cut short or rewritten: its download still feeds the
// request it was handed, not another one that the copy happens to name.
TEST_F(FetchRequestTest, ADownloadFeedsTheRequestItWasHandedWhateverItsURLSays) {
  RecordingStream whole, shorter;
  fetch(&whole, "http://example.test/lamp.wrl?lit");
  fetch(&shorter, "http://example.test/lamp.wrl");
  ASSERT_EQ(host.fetchCount(), 2u);
  FakeHost::Fetch cut = host.take();
  // Only the URL text is changed; the fetch still carries the request for the longer URL. Matching
  // by text would feed the other pending request, which has exactly this URL.
  cut.url = "http://example.test/lamp.wrl";
  HostDownload download(*streams, cut);
  ASSERT_TRUE(download.open(""));
  ASSERT_TRUE(download.writeAll(world()));
  download.finish(0);
  EXPECT_EQ(whole.events(), (Events{"begin", "update", "complete:0"}));
  EXPECT_EQ(whole.data(), world());
  EXPECT_TRUE(shorter.events().empty());
  serveFailure(*streams, host.take());
  EXPECT_EQ(shorter.events(), Events{"complete:1"});
}

// A host that fails a download ends the request its record carries after openStream: that
// must still be the one it was handed, or its requester waits for ever.
TEST_F(FetchRequestTest, AFailedDownloadEndsTheRequestItsRecordCarries) {
  RecordingStream stream;
  fetch(&stream, "zz:lamp?lit");
  FakeHost::Fetch const fetch = host.take();
  ZpHostStreamRecord record;
  record.url = VbString("zz:lamp");
  // The record names a URL that differs from the requested one, so the request pointer is what
  // ties it to the right requester. openStream has to leave that pointer alone, because the
  // closing call below passes it back.
  record.request = fetch.request;
  EXPECT_EQ(streams->openStream(VbString(""), &record, 0, nullptr), ZP_SUCCESS);
  EXPECT_EQ(record.request, fetch.request);
  // Ending and closing are separate steps of the host. After both, the requester has heard one
  // failure and the list is empty.
  EXPECT_EQ(streams->endStream(&record, 2), ZP_SUCCESS);
  EXPECT_EQ(streams->closeStream(&record, 2, record.request), ZP_SUCCESS);
  EXPECT_EQ(stream.events(), (Events{"begin", "complete:1"}));
  EXPECT_EQ(list->getRequestCount(), 0);
}

TEST_F(FetchRequestTest, TempFilesArePrivateAndGoWithTheirLastUser) {
  RecordingStream keeper;
  ZpFetchRequest* kept = nullptr;
  keeper.onComplete = [&](uint32_t failed, ZpFetchRequest* request) {
    if (!failed) {
      // Taking a reference inside the callback keeps the request, and with it the temp file,
      // beyond the end of the download. Without it the request would go as soon as the host and
      // the requester were done, and the file could not be read below.
      request->ref();
      kept = request;
    }
  };
  fetch(&keeper);
  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open(""));
  ASSERT_GT(download.write(bigWorld(5000)), 0);

  std::string const path = download.record().request->getTempFileName().str();
  std::string const folder = path.substr(0, path.rfind('/'));
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // folder's path begins with the private TMPDIR and the prefix.
  EXPECT_EQ(folder.rfind(tmp.path() + "/halvorn-", 0), 0u) << folder;
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);

  download.finish(0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(keeper.tempFileAtComplete(), path);
  EXPECT_EQ(readFile(path), bigWorld(5000));
  kept->unref();
  EXPECT_FALSE(fileExists(path));

  // The exit sweep removes this list's folder and nothing of anyone else's.
  std::string const foreign = tmp.write("zp1", "another process's file");
  streams.reset();
  list.reset();
  EXPECT_FALSE(fileExists(folder));
  EXPECT_TRUE(fileExists(foreign));
}

TEST_F(FetchRequestTest, ExitAbortsWhatIsStillReceiving) {
  RecordingStream stream;
  fetch(&stream);
  FakeHost::Fetch pending = host.take();
  ZpHostStreamRecord record;
  record.url = VbString(pending.url);
  // The record was given just a URL here, so openStream finds the pending request by that text and
  // stores it in the record, from which the temp file's name is read below.
  ASSERT_EQ(streams->openStream(VbString(""), &record, 0, nullptr), ZP_SUCCESS);
  ASSERT_GT(streams->writeStream(&record, 0, 100, bigWorld(100).data()), 0);
  std::string const path = record.request->getTempFileName().str();
  ASSERT_TRUE(fileExists(path));

  // The receiver is destroyed before the list it points to. From here on the record's request is
  // freed and must not be used, which is why the path was copied beforehand.
  streams.reset();
  list.reset();  // the host never finished: the list frees the request itself
  EXPECT_EQ(stream.events(), (Events{"begin", "update", "complete:1"}));
  EXPECT_TRUE(log.contains("Request was aborted on exit 'http://example.test/w.wrl'"));
  EXPECT_TRUE(log.contains("** Looking for lost TEMP files **"));
  EXPECT_FALSE(fileExists(path));
}

// The one who leaves is the first requester, the one fed directly. The download must carry on for
// the other, who still gets all 200000 bytes, including the 50000 that were written before the
// withdrawal.
TEST_F(FetchRequestTest, AWithdrawnRequesterHearsNothingAndOthersKeepTheirData) {
  RecordingStream leaving, staying;
  fetch(&leaving);
  fetch(&staying);
  std::string const text = bigWorld(200000);
  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open(""));
  ASSERT_GT(download.write(std::string_view(text).substr(0, 50000)), 0);
  list->withdraw(&leaving);
  ASSERT_TRUE(download.writeAll(std::string_view(text).substr(50000)));
  download.finish(0);
  EXPECT_EQ(leaving.events(), (Events{"begin", "update"}));
  EXPECT_EQ(staying.data(), text);
  EXPECT_EQ(staying.events().back(), "complete:0");
}

// A withdrawn requester gets no completion, not even a failed one. Withdrawn before the start, it
// leaves the host an open that fails; withdrawn during the download, a write that returns -1. In
// both cases the host still finishes, and the list is empty at the end.
TEST_F(FetchRequestTest, TheLastRequesterLeavingAbortsTheDownload) {
  RecordingStream stream;
  fetch(&stream);
  FakeHost::Fetch pending = host.take();
  list->withdraw(&stream);  // before the host started: the host finds nothing to fill
  HostDownload before(*streams, pending);
  EXPECT_FALSE(before.open(""));
  before.finish(2);

  RecordingStream other;
  fetch(&other);
  HostDownload during(*streams, host.take());
  ASSERT_TRUE(during.open(""));
  ASSERT_GT(during.write(bigWorld(100)), 0);
  list->withdraw(&other);
  EXPECT_EQ(during.write(bigWorld(100)), -1);
  during.finish(2);
  EXPECT_TRUE(stream.events().empty());
  EXPECT_EQ(other.events(), (Events{"begin", "update"}));
  EXPECT_EQ(list->getRequestCount(), 0);
}

// A scene waits for its own host's downloads: the pending list of one host leaves out the
// other's, those that ended and those nobody wants any longer.
TEST_F(FetchRequestTest, PendingURLsAreTheOnesAHostsRequestersStillWait) {
  FakeHost other;
  RecordingStream mine, theirs, shared, leaving, ended;
  fetch(&mine, "http://example.test/mine.wrl");
  list->fetch(VbString("http://example.test/theirs.wrl"), VbString(""), &other, &theirs);
  fetch(&shared, "http://example.test/shared.wrl");
  // The shared URL is already being fetched, so this joins the first host's download and hands
  // nothing to the second. It also makes one requester wait on two URLs at once.
  list->fetch(VbString("http://example.test/shared.wrl"), VbString(""), &other, &theirs);
  fetch(&leaving, "http://example.test/left.wrl");
  fetch(&ended, "http://example.test/ended.wrl");
  // Fetches come out in the order they were asked for: mine, shared, left, ended. The second host
  // holds just one, for theirs.
  HostDownload mineDownload(*streams, host.take());
  HostDownload sharedDownload(*streams, host.take());
  FakeHost::Fetch left = host.take();
  HostDownload endedDownload(*streams, host.take());
  ASSERT_TRUE(mineDownload.open(""));  // receiving is still pending
  list->withdraw(&leaving);
  ASSERT_TRUE(endedDownload.open(""));
  ASSERT_TRUE(endedDownload.writeAll(world()));
  endedDownload.finish(0);

  using URLs = std::vector<std::string>;
  // Each list keeps the order of the requests. The shared URL shows up under both hosts although
  // only the first downloads it, because what counts is which host's requesters wait; the list
  // without a host names it once.
  EXPECT_EQ(list->getPendingURLs(&host), (URLs{"http://example.test/mine.wrl", "http://example.test/shared.wrl"}));
  EXPECT_EQ(list->getPendingURLs(&other), (URLs{"http://example.test/theirs.wrl", "http://example.test/shared.wrl"}));
  EXPECT_EQ(list->getPendingURLs(),
            (URLs{"http://example.test/mine.wrl", "http://example.test/theirs.wrl", "http://example.test/shared.wrl"}));

  mineDownload.finish(2);
  HostDownload(*streams, left).finish(2);
  EXPECT_EQ(list->getPendingURLs(&host), URLs{"http://example.test/shared.wrl"});
  // Withdrawing the first host's requester takes the shared URL off that host's list, but the
  // download stays alive for the requester of the other.
  list->withdraw(&shared);
  EXPECT_EQ(list->getPendingURLs(&host), URLs{});
  EXPECT_EQ(list->getPendingURLs(&other), (URLs{"http://example.test/theirs.wrl", "http://example.test/shared.wrl"}));
  serveFailure(*streams, other.take());
  sharedDownload.finish(2);
  EXPECT_EQ(list->getPendingURLs(), URLs{});
}

// The first case names a library that cannot be loaded, the second one that loads but rejects the
// body. Each must log its own warning and not the other's, so the reader of the log knows whether
// to install the library or mend the world. In both cases the requester gets no update, so
// unconverted text does not reach it.
TEST_F(FetchRequestTest, Vrml1ThatCannotBeConvertedFailsSayingWhy) {
  struct Case {
    char const* library;
    char const* body;
    char const* warning;
    char const* absent;
  } const cases[] = {
      {"loading_no_such_converter", "Separator { Cube {} }\n",
       "VRML 1.0 worlds need the converter library, which is not installed", "conversion failed"},
      {"loading_test_vrml1to2", "# unconvertible\nSeparator { Cube {} }\n",
       "VRML1 to VRML2 conversion failed http://example.test/w.wrl.", "not installed"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.library);
    // A fresh capture for each case keeps the first case's warning from satisfying or spoiling the
    // checks of the second.
    LogCapture caseLog;
    list->setConverterLibrary(c.library);
    RecordingStream stream;
    fetch(&stream);
    serve(*streams, host.take(), std::string("#VRML V1.0 ascii\n") + c.body);
    EXPECT_EQ(stream.events(), (Events{"begin", "complete:1"}));
    EXPECT_TRUE(caseLog.contains(ZpLevel::Warning, c.warning));
    EXPECT_FALSE(caseLog.contains(c.absent));
    EXPECT_TRUE(caseLog.contains("Warning: Found VRML1.0 file 'http://example.test/w.wrl', convert with vrml1tovrml2"));
  }
}

TEST_F(FetchRequestTest, Vrml1IsConvertedAndDeliveredAtTheEnd) {
  list->setConverterLibrary("loading_test_vrml1to2");
  RecordingStream stream;
  fetch(&stream);
  HostDownload download(*streams, host.take());
  ASSERT_TRUE(download.open(""));
  // These 39 bytes are as many as the error page that is refused during its write, so they are not
  // held back for being short: VRML 1.0 text has to be complete before it can be converted. The
  // requester therefore sees one update with the converted world after the finish.
  ASSERT_GT(download.write("#VRML V1.0 ascii\nSeparator { Cube {} }\n"), 0);
  EXPECT_EQ(stream.events(), Events{"begin"});
  download.finish(0);
  EXPECT_EQ(stream.events(), (Events{"begin", "update", "complete:0"}));
  EXPECT_EQ(stream.data(), "#VRML V2.0 utf8\n# converted\nSeparator { Cube {} }\n");
}

}  // namespace
