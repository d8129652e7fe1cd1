/*
 * Tests a data source that makes a sound file available to a player, either straight from a local
 * file or through a download by the host. A test builds a source with a recording client, calls
 * startFetch, plays the host's part where a download is due, then compares the client's events and
 * the file the source offers. The cases cover temp file lifetime, refusals by the client, missing
 * files and the mapping of file URLs to paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpFetchDataSource.h"
#include "ZpFetchDataSourceStream.h"
#include "ZpFetchList.h"
#include "ZpFetchRequest.h"
#include "ZpStreamReceiver.h"
#include "support/FetchTestSupport.h"

using namespace fetchtest;

namespace {

using Events = std::vector<std::string>;

// A tiny RIFF/WAVE header; the source never reads the bytes.
std::string const wave("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x40\x1f\0\0\x80\x3e\0\0\2\0\x10\0data\0\0\0\0", 44);

// Member order matters: streams and context point at host and list, so these are declared first
// and destroyed last.
class FetchDataSourceTest : public testing::Test {
protected:
  LogCapture log;
  FakeHost host;
  ZpFetchList list;
  ZpStreamReceiver streams{&list};
  TestContext context{&host, &list};
  TempDir dir;

  // The URL strings live only until this returns, while startFetch runs later, so the source
  // cannot rely on the caller's array.
  std::unique_ptr<ZpFetchDataSource> source(ZpFetchStream* client, std::vector<std::string> const& urls) {
    std::vector<VbString> copies(urls.begin(), urls.end());
    return std::make_unique<ZpFetchDataSource>(copies.data(), copies.size(), context.sceneManager(), client, -1);
  }
};

TEST_F(FetchDataSourceTest, ALocalFileIsReadyAtOnceWithoutATempFile) {
  std::string const path = dir.write("beep.wav", wave);
  RecordingStream client;
  auto data = source(&client, {"file://" + path});
  EXPECT_EQ(data->getSourceType(), ZmDataSource::kPull);
  // Building the source starts nothing; the file becomes available through startFetch.
  EXPECT_FALSE(data->dataAvailable());

  data->startFetch();
  EXPECT_EQ(host.fetchCount(), 0u);  // nothing downloaded
  EXPECT_TRUE(data->dataAvailable());
  EXPECT_EQ(std::string(data->getLocalFileName()), path);
  EXPECT_EQ(std::string(data->getContentName()), "audio/wav");
  EXPECT_EQ(client.events(), (Events{"begin", "complete:0"}));
  ASSERT_NE(data->getRequest(), nullptr);
  EXPECT_TRUE(data->getRequest()->getTempFileName().isEmpty());
  // No temp file was ever made.
  EXPECT_EQ(list.getTempFolder().getPath(), "");

  // Players open the file themselves.
  char buffer[4];
  // Starts at 4 so that the 0 checked below proves that read set it.
  long count = 4;
  EXPECT_EQ(data->read(buffer, &count), ZM_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(data->getURL(), nullptr);

  // Closing also lets go of the request, not just of the file.
  EXPECT_EQ(data->close(), ZM_OK);
  EXPECT_FALSE(data->dataAvailable());
  EXPECT_EQ(data->getRequest(), nullptr);
}

// Follows one download from a relative URL, which is resolved against the scene's address, to the
// deletion of its temp file.
TEST_F(FetchDataSourceTest, ADownloadIsReadyOnlyWhenComplete) {
  RecordingStream client;
  auto data = source(&client, {"sounds/beep.wav"});
  data->startFetch();
  ASSERT_EQ(host.fetchCount(), 1u);
  FakeHost::Fetch fetch = host.take();
  EXPECT_EQ(fetch.url, "http://example.test/sounds/beep.wav");

  HostDownload download(streams, fetch);
  ASSERT_TRUE(download.open("audio/x-wav"));
  download.writeAll(wave, 10);
  // All 44 bytes have been handed over by now, yet the source is not ready: only the end of the
  // stream makes it so.
  EXPECT_FALSE(data->dataAvailable());
  download.finish(0);

  ASSERT_TRUE(data->dataAvailable());
  std::string const temp = data->getLocalFileName();
  EXPECT_FALSE(temp.empty());
  EXPECT_EQ(readFile(temp), wave);
  // The alias the server used comes out canonical.
  EXPECT_EQ(std::string(data->getContentName()), "audio/wav");
  EXPECT_EQ(client.events().back(), "complete:0");

  // The temp file goes with the request once the source lets go of it.
  data->close();
  EXPECT_FALSE(fileExists(temp));
}

// Destroying the source without close has to clean up in both states: after a finished download,
// and in the middle of one.
TEST_F(FetchDataSourceTest, DestroyingTheSourceDeletesTheTempFileAndStopsADownload) {
  RecordingStream client;
  auto data = source(&client, {"a.wav"});
  data->startFetch();
  serve(streams, host.take(), wave);
  std::string const temp = data->getLocalFileName();
  ASSERT_TRUE(fileExists(temp));
  data.reset();
  EXPECT_FALSE(fileExists(temp));

  // A download still running when the source goes: the client hears nothing more.
  RecordingStream other;
  auto running = source(&other, {"b.wav"});
  running->startFetch();
  HostDownload late(streams, host.take());
  ASSERT_TRUE(late.open());
  // The host knows nothing of this and goes on writing and finishing. The "begin" from open stays
  // the only event.
  running.reset();
  late.write(wave);
  late.finish(0);
  EXPECT_EQ(other.events(), Events{"begin"});
}

// An answer of 0 from the client refuses the data. A refusal at the start ends the file after
// "begin"; a refusal at the end still shows "complete:0", as the file itself was read without
// error. Both move on to the next URL.
TEST_F(FetchDataSourceTest, ALocalFileTheClientRefusesIsNotFetchedAgain) {
  std::string const first = dir.write("first.wav", wave);
  struct Case {
    char const* what;
    uint32_t beginAnswer;
    uint32_t completeAnswer;
    Events events;
  };
  Case const cases[] = {
      {"refused at its start", 0, 1, {"begin"}},
      {"refused once complete", 1, 0, {"begin", "complete:0"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingStream client;
    client.beginAnswer = c.beginAnswer;
    client.completeAnswer = c.completeAnswer;
    // Read afresh for each case because the host is shared by all of them.
    size_t const fetched = host.fetchCount();
    auto data = source(&client, {"file://" + first, "second.wav"});
    data->startFetch();
    // The client heard of the file once; the host is asked for the second URL only.
    EXPECT_EQ(client.events(), c.events);
    EXPECT_FALSE(data->dataAvailable());
    ASSERT_EQ(host.fetchCount(), fetched + 1);
    EXPECT_EQ(host.take().url, "http://example.test/second.wav");
  }

  // The last URL refused: the list has failed, without the host.
  RecordingStream client;
  // Accepted at the start and refused at the end, with no second URL to turn to, so "multiFailed"
  // follows "complete:0".
  client.completeAnswer = 0;
  size_t const fetched = host.fetchCount();
  auto data = source(&client, {"file://" + first});
  data->startFetch();
  EXPECT_EQ(host.fetchCount(), fetched);
  EXPECT_EQ(client.events(), (Events{"begin", "complete:0", "multiFailed"}));
}

// The GIF exists on disk and has a file URL, yet it goes to the host instead of being opened in
// place as a WAV is.
TEST_F(FetchDataSourceTest, GifFileURLsAreDownloaded) {
  RecordingStream client;
  std::string const gif = "file://" + dir.write("anim.gif", "GIF89a");
  auto data = source(&client, {gif});
  data->startFetch();
  ASSERT_EQ(host.fetchCount(), 1u);
  EXPECT_EQ(host.take().url, gif);
}

// A local file that is not there is one warning naming it and its owner, and the next
// URL is tried without the host.
TEST_F(FetchDataSourceTest, AMissingLocalFileIsToldAndPassed) {
  RecordingStream client;
  auto data = source(&client, {"file:///nowhere/a.wav", "http://example.test/b.wav"});
  // The owner text must come back at the end of the warning checked below.
  data->setOwner("AudioClip at line 3 of 'file:///w.wrl'");
  data->startFetch();
  // A count of one shows that the missing file never reached the host, only the second URL.
  ASSERT_EQ(host.fetchCount(), 1u);
  EXPECT_EQ(host.take().url, "http://example.test/b.wav");
  EXPECT_TRUE(log.contains("cannot open '/nowhere/a.wav': no such file, in AudioClip at line 3 of 'file:///w.wrl'"));
}

// An empty path means that the URL names no local file: another scheme, a relative URL, or a host
// other than localhost. The other rows show that a fragment is cut, "%20" is decoded and the drive
// form "C|" becomes "C:", with or without the third slash.
TEST(FetchDataSourceStreamTest, LocalPathsOfFileURLs) {
  struct Case {
    char const* url;
    char const* path;
  } const cases[] = {
      {"file:///home/a/beep.wav", "/home/a/beep.wav"},
      {"file:///home/a/beep.wav#start", "/home/a/beep.wav"},
      {"file://localhost/home/a/b.wav", "/home/a/b.wav"},
      {"file:/home/a/b.wav", "/home/a/b.wav"},
      {"file:///home/a/two%20words.wav", "/home/a/two words.wav"},
      {"file:///C|/sounds/a.wav", "C:/sounds/a.wav"},
      {"file://C|/sounds/a.wav", "C:/sounds/a.wav"},
      {"file://server/share/a.wav", ""},
      {"http://host/a.wav", ""},
      {"a.wav", ""},
  };
  for (Case const& c : cases)
    EXPECT_EQ(ZpFetchDataSourceStream::localPathOf(VbString(c.url)), c.path) << c.url;
}

}  // namespace
