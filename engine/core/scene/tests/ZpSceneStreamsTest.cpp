/*
 * Plays the host's part in downloads: it opens, writes, ends and closes streams for requests that
 * the fetch list or loadURL placed with the recording container. The container starts no download
 * but keeps each request, which the test then passes back in a stream record or to closeStream. A
 * scene takes its first stream as the world, and later ones need a waiting request. The manager's
 * load count shows when a loadURL has finished, whether it was closed, refused or cancelled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpFetchList.h"
#include "ZpFetchRequest.h"
#include "ZpFetchStream.h"
#include "ZpHostStreamRecord.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "support/SceneTestSupport.h"

namespace {

using routetest::CodeLog;
using scenetest::RecordingContainer;
using scenetest::SceneFixture;

// A requester that keeps what a download delivers.
class Collector : public ZpFetchStream {
public:
  uint32_t fetchBegin(ZpFetchRequest*) override { return 1; }
  uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest*) override {
    // Data comes in pieces of a given length, so it is appended by length and not as a terminated
    // string.
    text.append(static_cast<char const*>(data), static_cast<size_t>(length));
    return 1;
  }
  uint32_t fetchComplete(uint32_t failedNow, ZpFetchRequest*) override {
    // A failed download completes too, so the two flags are kept apart and a test has to look at
    // both.
    completed = true;
    failed = failedNow != 0;
    return 1;
  }
  std::string text;
  bool completed = false;
  bool failed = false;
};

// A scene whose world loads are counted instead of started.
class CountingScene : public ZpScene {
public:
  // Returning null means that no load was started, which makes openStream answer ZP_FAILURE in the
  // test below.
  ZpFetchRequest* loadWorld(VbString const& url) override {
    worldURLs.push_back(url.str());
    return nullptr;
  }
  std::vector<std::string> worldURLs;
};

class SceneStreams : public SceneFixture {
protected:
  ZpFetchList* fetchList() { return ZpFetchList::fromApplication(); }
};

TEST_F(SceneStreams, OnlyTheFirstStreamIsTheWorld) {
  CountingScene fresh;
  ZpHostStreamRecord world{VbString("http://h/w.wrl")};
  EXPECT_EQ(fresh.openStream(VbString(), &world, 0, nullptr), ZP_FAILURE) << "no world load was started";
  // The world stream counts as opened even though its load failed. The second stream is therefore
  // not taken as the world, and only one URL is recorded.
  EXPECT_TRUE(fresh.isWorldStreamOpened());
  ZpHostStreamRecord again{VbString("http://h/w.wrl")};
  EXPECT_EQ(fresh.openStream(VbString(), &again, 0, nullptr), ZP_FAILURE) << "nobody asked for it";
  EXPECT_EQ(fresh.worldURLs, (std::vector<std::string>{"http://h/w.wrl"}));
}

TEST_F(SceneStreams, LaterStreamsFeedTheRequestsWaitingForThem) {
  ZpHostStreamRecord world{VbString("http://h/w.wrl")};
  // Uses up the scene's first stream; otherwise the texture's stream would be taken as the world.
  scene->openStream(VbString(), &world, 0, nullptr);

  Collector texture;
  fetchList()->fetch(VbString("http://h/t.png"), VbString(), &container, &texture);
  ASSERT_EQ(container.fetches().size(), 1u);
  ZpFetchRequest* request = container.fetches()[0].request;
  ZpHostStreamRecord record{VbString("http://h/t.png")};
  // The record carries the request, which links the host's stream to the collector waiting for it.
  record.request = request;
  ASSERT_EQ(scene->openStream(VbString("image/png"), &record, 0, nullptr), ZP_SUCCESS);
  EXPECT_EQ(record.request, request);
  EXPECT_EQ(scene->getChunkSize(&record), 256000);
  // Each write gives an offset and a length and answers with the bytes taken: 5 at offset 0, then
  // 6 at offset 5, making the 11 characters of "hello world".
  EXPECT_EQ(scene->writeStream(&record, 0, 5, "hello"), 5);
  EXPECT_EQ(scene->writeStream(&record, 5, 6, " world"), 6);
  EXPECT_EQ(scene->endStream(&record, 0), ZP_SUCCESS);
  EXPECT_EQ(scene->closeStream(&record, 0, request), ZP_SUCCESS);
  EXPECT_TRUE(texture.completed);
  EXPECT_FALSE(texture.failed);
  EXPECT_EQ(texture.text, "hello world");
}

TEST_F(SceneStreams, ADownloadThatNeverArrivedIsWarnedAndFailed) {
  Collector sound;
  fetchList()->fetch(VbString("http://h/s.wav"), VbString(), &container, &sound);
  ZpFetchRequest* request = container.fetches().at(0).request;
  ZpHostStreamRecord record{VbString("http://h/s.wav")};
  CodeLog log;
  // No stream was opened for this request, so the close with a nonzero reason is the only news of
  // the failure, and it has to reach the requester.
  EXPECT_EQ(scene->closeStream(&record, 2, request), ZP_SUCCESS);
  EXPECT_TRUE(log.has(0x800005bau, "Assuming network error or URL is not found 'http://h/s.wav'."));
  EXPECT_TRUE(sound.completed);
  EXPECT_TRUE(sound.failed);
  // Without a request, closing is harmless, but writing answers -1 and ending answers ZP_FAILURE.
  EXPECT_EQ(scene->closeStream(&record, 0, nullptr), ZP_SUCCESS);
  EXPECT_EQ(scene->writeStream(&record, 0, 1, "x"), -1);
  EXPECT_EQ(scene->endStream(&record, 0), ZP_FAILURE);
}

// loadURL hands the URLs to the host for a frame.

struct LoadCase {
  // May be empty, in which case loadURL gets a count of 0 and a pointer that may be null.
  std::vector<char const*> parameters;
  char const* target;
};

class SceneLoadURL : public SceneFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SceneLoadURL, TheHostOpensTheExpandedURLInTheTargetFrame) {
  manager->addBaseURL(VbString("http://h/d/w.wrl"));
  VbString url("next.wrl");
  std::vector<VbString> parameters(GetParam().parameters.begin(), GetParam().parameters.end());
  onWorker([&] {
    manager->loadURL(&url, 1, parameters.data(), static_cast<uint32_t>(parameters.size()), 1);
  });
  auto fetches = container.fetches();
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].url, "http://h/d/next.wrl");
  // The frame name is handed over without its "target=" prefix.
  EXPECT_EQ(fetches[0].target, GetParam().target);
  EXPECT_EQ(manager->getLoadCount(), 1);
  // The host opens it and answers with the end of the request only.
  ZpHostStreamRecord record{VbString(fetches[0].url.c_str())};
  // A close with reason 0 ends the load although no data was ever streamed.
  EXPECT_EQ(scene->closeStream(&record, 0, fetches[0].request), ZP_SUCCESS);
  EXPECT_EQ(manager->getLoadCount(), 0);
}

// The last target given wins, so "a" then "b" opens in "b". An empty value or a word that merely
// begins with "target" falls back to "_self".
INSTANTIATE_TEST_SUITE_P(Cases, SceneLoadURL,
                         ::testing::Values(LoadCase{{}, "_self"}, LoadCase{{"target=_blank"}, "_blank"},
                                           LoadCase{{"target=a", "target=b"}, "b"},
                                           LoadCase{{"targetless"}, "_self"}, LoadCase{{"target="}, "_self"}));

TEST_F(SceneStreams, ALoadWhoseURLsAllFailEnds) {
  container.refuseFetches = true;
  VbString urls[] = {VbString("http://h/a.wrl"), VbString("http://h/b.wrl")};
  onWorker([&] { manager->loadURL(urls, 2, nullptr, 0, 0); });
  // The container records fetches that it refuses, so 2 shows that the second URL was tried after
  // the first failed.
  EXPECT_EQ(container.fetches().size(), 2u);
  EXPECT_EQ(manager->getLoadCount(), 0);
}

TEST_F(SceneStreams, ALoadStillOpeningIsCancelledAtShutdown) {
  VbString url("http://h/a.wrl");
  onWorker([&] { manager->loadURL(&url, 1, nullptr, 0, 0); });
  ASSERT_EQ(manager->getLoadCount(), 1);
  scene->shutdown();
  EXPECT_EQ(manager->getLoadCount(), 0);
  // The host answering late finds the request withdrawn.
  auto fetches = container.fetches();
  ZpHostStreamRecord record{url};
  // The container still holds the pointer of a request that shutdown has withdrawn. Closing it has
  // to succeed without bringing the load back.
  EXPECT_EQ(scene->closeStream(&record, 0, fetches.at(0).request), ZP_SUCCESS);
}

}  // namespace
