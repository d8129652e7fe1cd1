/*
 * Plays the host's part against a stream that works through a list of URLs, and checks what its
 * client hears. Starting a stream with an ordinary URL leaves a fetch waiting at the fake host; a
 * test takes it and feeds bytes or a failure through the stream receiver, which passes them to the
 * request in the shared fetch list and on to the client. A URL that fails, or whose data the
 * client refuses, makes the stream ask for the next one. Because the streams of a test share one
 * fetch list, two that name the same URL meet in one download.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpFetchList.h"
#include "ZpFetchMultiStream.h"
#include "ZpFetchRequest.h"
#include "ZpStreamReceiver.h"
#include "support/FetchTestSupport.h"

using namespace fetchtest;

namespace {

using Events = std::vector<std::string>;

// The receiver and the context are built from pointers to the host and the list, so they are
// declared after them and destroyed before them.
class FetchMultiStreamTest : public testing::Test {
protected:
  LogCapture log;
  FakeHost host;
  ZpFetchList list;
  ZpStreamReceiver streams{&list};
  TestContext context{&host, &list};

  // Hands back a stream holding one reference that the test must drop with unref(). The reference
  // is taken before the fetch begins because data: URLs can run to completion inside
  // beginMultiFetch(). The local array of URLs, which hides the fixture's list, dies on return,
  // yet later URLs are still fetched afterwards, so the stream cannot lean on it.
  ZpFetchMultiStream* start(ZpFetchStream* client, std::vector<std::string> const& urls) {
    std::vector<VbString> list(urls.begin(), urls.end());
    auto* stream = new ZpFetchMultiStream(context.sceneManager(), client, list.data(), list.size(), nullptr, -1);
    stream->ref();
    stream->beginMultiFetch();
    return stream;
  }
};

TEST_F(FetchMultiStreamTest, ABadURLThenAGoodOne) {
  RecordingStream client;
  ZpFetchMultiStream* stream = start(&client, {"missing.wrl", "http://other.test/good.wrl"});
  ASSERT_EQ(host.fetchCount(), 1u);
  FakeHost::Fetch bad = host.take();
  EXPECT_EQ(bad.url, "http://example.test/missing.wrl");
  serveFailure(streams, bad);
  EXPECT_TRUE(log.contains(ZpLevel::Trace, "Trying next URL in list."));
  // The count covers all fetches so far: taking the first one did not lower it, so 2 means the
  // failure alone made the stream ask for the second URL.
  ASSERT_EQ(host.fetchCount(), 2u);
  FakeHost::Fetch good = host.take();
  EXPECT_EQ(good.url, "http://other.test/good.wrl");
  serve(streams, good, world());
  // The number after "complete:" is the failed flag, so 0 is success. The failure of the first URL
  // leaves no event here: the stream keeps it to itself while another URL remains.
  EXPECT_EQ(client.events(), (Events{"begin", "update", "complete:0"}));
  EXPECT_EQ(client.data(), world());
  EXPECT_EQ(stream->getCurrentIndex(), -1);
  EXPECT_FALSE(stream->hasAllFailed());
  stream->unref();
}

// The final warning needs both a list of more than one URL and a nonzero answer from the client's
// multiFailed; an answer of 0 silences it, and a single URL does not log it even with an answer of
// 1.
TEST_F(FetchMultiStreamTest, WhenEveryURLFails) {
  struct Case {
    std::vector<std::string> urls;
    uint32_t clientAnswer;
    bool message;
  } const cases[] = {
      {{"only.wrl"}, 1, false},
      {{"a.wrl", "b.wrl"}, 1, true},
      {{"a.wrl", "b.wrl"}, 0, false},
  };
  for (Case const& c : cases) {
    LogCapture caseLog;
    RecordingStream client;
    client.multiFailedAnswer = c.clientAnswer;
    ZpFetchMultiStream* stream = start(&client, c.urls);
    // Serving one failure makes the stream start its next URL before the call returns, so the next
    // pass finds a fetch to take.
    for (size_t i = 0; i < c.urls.size(); ++i) serveFailure(streams, host.take());
    EXPECT_EQ(client.events(), Events{"multiFailed"});
    EXPECT_TRUE(stream->hasAllFailed());
    EXPECT_EQ(caseLog.contains("Unable to fetch any of the specified URL files."), c.message);
    EXPECT_EQ(caseLog.contains("Trying next URL in list."), c.urls.size() > 1);
    stream->unref();
  }
}

// With no URL tried there is no failure to report either: the client does not even get
// multiFailed.
TEST_F(FetchMultiStreamTest, AnEmptyListCallsNothing) {
  RecordingStream client;
  ZpFetchMultiStream* stream = start(&client, {});
  EXPECT_TRUE(client.events().empty());
  EXPECT_EQ(host.fetchCount(), 0u);
  stream->unref();
}

// Both downloads succeed, hence "complete:0" twice, but the client's answer of 0 counts as a
// failure of that URL. After the second refusal the list is used up and multiFailed follows.
TEST_F(FetchMultiStreamTest, RefusedDataMovesOnToTheNextURL) {
  RecordingStream client;
  client.completeAnswer = 0;  // e.g. not the type it wanted
  ZpFetchMultiStream* stream = start(&client, {"a.wrl", "b.wrl"});
  serve(streams, host.take(), world());
  serve(streams, host.take(), world());
  EXPECT_EQ(client.events(),
            (Events{"begin", "update", "complete:0", "begin", "update", "complete:0", "multiFailed"}));
  stream->unref();
}

// A client that refuses at begin gets no completion for that URL, just the begin of the next one.
TEST_F(FetchMultiStreamTest, ARefusedBeginAbortsTheDownload) {
  RecordingStream client;
  client.beginAnswer = 0;
  ZpFetchMultiStream* stream = start(&client, {"a.wrl", "b.wrl"});
  HostDownload first(streams, host.take());
  EXPECT_FALSE(first.open(""));  // refused at once: the host stops
  first.finish(2);
  EXPECT_EQ(host.fetchCount(), 2u);
  serve(streams, host.take(), world());
  EXPECT_EQ(client.events(), (Events{"begin", "begin", "multiFailed"}));
  stream->unref();
}

TEST_F(FetchMultiStreamTest, DataURLsFailAndSucceedAtOnce) {
  RecordingStream client;
  // The whole list is worked off inside start(): the first three entries fail without an event for
  // the client, and the fourth delivers its data.
  ZpFetchMultiStream* stream =
      start(&client, {"data:text/plain;x,bad", "", "mailto:someone@example.test", "data:model/vrml," + world()});
  EXPECT_EQ(client.events(), (Events{"begin", "update", "complete:0"}));
  EXPECT_EQ(client.data(), world());
  stream->unref();

  // A long list of URLs that fail at once is walked without recursion.
  RecordingStream many;
  std::vector<std::string> urls(20000, "data:text/plain;x,bad");
  ZpFetchMultiStream* longList = start(&many, urls);
  EXPECT_EQ(many.events(), Events{"multiFailed"});
  longList->unref();
}

TEST_F(FetchMultiStreamTest, DestroyingAStreamMidDownloadLeavesItsClientSilent) {
  RecordingStream leaving, staying;
  // The doomed stream asks first, so it is the one fed while bytes arrive; that makes its removal
  // after 40000 bytes the harder case, since the other stream must still end up with the full
  // text.
  ZpFetchMultiStream* doomed = start(&leaving, {"shared.wrl"});
  ZpFetchMultiStream* kept = start(&staying, {"shared.wrl"});
  ASSERT_EQ(host.fetchCount(), 1u);  // one download for both
  std::string const text = world(std::string(100000, ' '));
  HostDownload download(streams, host.take());
  ASSERT_TRUE(download.open(""));
  ASSERT_GT(download.write(std::string_view(text).substr(0, 40000)), 0);
  doomed->unref();
  ASSERT_TRUE(download.writeAll(std::string_view(text).substr(40000), 30000));
  download.finish(0);
  EXPECT_EQ(leaving.events(), (Events{"begin", "update"}));
  EXPECT_EQ(staying.events().back(), "complete:0");
  EXPECT_EQ(staying.data(), text);
  kept->unref();

  // Alone on its download, the stream takes the download down with it.
  RecordingStream alone;
  ZpFetchMultiStream* single = start(&alone, {"single.wrl"});
  HostDownload only(streams, host.take());
  ASSERT_TRUE(only.open(""));
  ASSERT_GT(only.write(text.substr(0, 1000)), 0);
  single->unref();
  // With its last requester gone the request takes no more bytes, and -1 tells the host to stop.
  // The host still finishes with a failure code, after which the list holds no request.
  EXPECT_EQ(only.write(text.substr(1000, 1000)), -1);
  only.finish(2);
  EXPECT_EQ(alone.events(), (Events{"begin", "update"}));
  EXPECT_EQ(list.getRequestCount(), 0);
}

TEST_F(FetchMultiStreamTest, AClientMayReleaseTheStreamFromItsCallbacks) {
  RecordingStream client;
  ZpFetchMultiStream* stream = nullptr;
  // The callback drops the sole reference that start() took while the stream is still delivering
  // its completion, so the stream must not touch itself carelessly once the client returns. The
  // URL is one the host serves later: a data: URL would complete inside start(), before the
  // variable is assigned.
  client.onComplete = [&](uint32_t, ZpFetchRequest*) {
    stream->unref();
    stream = nullptr;
  };
  stream = start(&client, {"a.wrl"});
  serve(streams, host.take(), world());
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(client.events(), (Events{"begin", "update", "complete:0"}));
}

TEST_F(FetchMultiStreamTest, StopAbandonsTheCurrentURL) {
  RecordingStream client;
  ZpFetchMultiStream* stream = start(&client, {"a.wrl", "b.wrl"});
  HostDownload download(streams, host.take());
  ASSERT_TRUE(download.open(""));
  ASSERT_GT(download.write(world(std::string(100, ' '))), 0);
  // Stopping is silent for the client: neither a completion nor multiFailed follows, and the index
  // goes back to -1. The host learns of it from its next write, which returns -1.
  stream->stop();
  EXPECT_EQ(stream->getCurrentIndex(), -1);
  EXPECT_EQ(download.write(world()), -1);
  download.finish(2);
  EXPECT_EQ(client.events(), (Events{"begin", "update"}));
  EXPECT_EQ(host.fetchCount(), 1u);  // no further URL was started

  stream->beginMultiFetch();  // starts over from the first URL
  ASSERT_EQ(host.fetchCount(), 2u);
  EXPECT_EQ(host.take().url, "http://example.test/a.wrl");
  stream->unref();
}

}  // namespace
