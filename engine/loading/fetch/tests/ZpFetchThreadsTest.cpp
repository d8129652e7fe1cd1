#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZpFetchList.h"
#include "ZpFetchMultiStream.h"
#include "ZpStreamReceiver.h"
#include "support/FetchTestSupport.h"

using namespace fetchtest;

namespace {

std::string bodyFor(std::string const& url) { return world("WorldInfo { title \"" + url + "\" }\n" + std::string(3000, ' ')); }

// Url lists started and released on a worker thread (as nodes do on the transaction
// thread) while this thread plays the host and delivers the data.
TEST(FetchThreadsTest, WorkerFetchesWhileTheHostThreadDelivers) {
  LogCapture log;
  FakeHost host;
  ZpFetchList list;
  ZpStreamReceiver streams(&list);
  TestContext context(&host, &list);

  constexpr int kStreams = 150;
  std::vector<std::unique_ptr<RecordingStream>> clients;
  for (int i = 0; i < kStreams; ++i) clients.push_back(std::make_unique<RecordingStream>());
  std::vector<ZpFetchMultiStream*> kept(kStreams, nullptr);
  std::atomic<bool> workerDone{false};

  std::thread worker([&] {
    for (int i = 0; i < kStreams; ++i) {
      std::vector<VbString> urls{VbString("gone" + std::to_string(i % 3) + ".wrl"),
                                 VbString("u" + std::to_string(i % 5) + ".wrl")};
      auto* stream = new ZpFetchMultiStream(context.sceneManager(), clients[size_t(i)].get(), urls.data(),
                                            urls.size(), nullptr, -1);
      stream->ref();
      stream->beginMultiFetch();
      if (i % 4 == 3)
        stream->unref();  // given up at once, possibly mid-download
      else
        kept[size_t(i)] = stream;
      if (i % 10 == 0) std::this_thread::yield();
    }
    workerDone.store(true);
  });

  // Serve until the worker is done and nothing is left: "gone" URLs fail, the others
  // arrive in several chunks.
  for (;;) {
    FakeHost::Fetch fetch = host.take();
    if (fetch.url.empty()) {
      if (workerDone.load() && host.take().url.empty()) break;
      std::this_thread::yield();
      continue;
    }
    if (fetch.url.find("/gone") != std::string::npos)
      serveFailure(streams, fetch);
    else
      serve(streams, fetch, bodyFor(fetch.url), "", 1000);
  }
  worker.join();
  // Fetches that raced the end of the loop above.
  for (FakeHost::Fetch fetch = host.take(); !fetch.url.empty(); fetch = host.take())
    serve(streams, fetch, bodyFor(fetch.url), "", 1000);

  for (int i = 0; i < kStreams; ++i) {
    if (!kept[size_t(i)]) continue;
    RecordingStream const& client = *clients[size_t(i)];
    std::string const url = "http://example.test/u" + std::to_string(i % 5) + ".wrl";
    EXPECT_EQ(client.data(), bodyFor(url)) << i;
    ASSERT_FALSE(client.events().empty()) << i;
    EXPECT_EQ(client.events().back(), "complete:0") << i;
    EXPECT_EQ(client.completions(), 1) << i;
    kept[size_t(i)]->unref();
  }
  EXPECT_EQ(list.getRequestCount(), 0);
}

// A requester may leave a download from another thread while the host thread is inside
// its callbacks; the others still get everything.
TEST(FetchThreadsTest, LeavingFromAnotherThreadDuringDelivery) {
  LogCapture log;
  FakeHost host;
  ZpFetchList list;
  ZpStreamReceiver streams(&list);
  TestContext context(&host, &list);

  RecordingStream leavingClient, stayingClient;
  VbString url("shared.wrl");
  auto* leaving = new ZpFetchMultiStream(context.sceneManager(), &leavingClient, &url, 1, nullptr, -1);
  auto* staying = new ZpFetchMultiStream(context.sceneManager(), &stayingClient, &url, 1, nullptr, -1);
  leaving->ref();
  staying->ref();
  leaving->beginMultiFetch();
  staying->beginMultiFetch();
  ASSERT_EQ(host.fetchCount(), 1u);

  // The first chunk's callback waits until the other thread has let go of the stream.
  std::atomic<bool> started{false};
  std::atomic<bool> released{false};
  leavingClient.onUpdate = [&] {
    if (started.exchange(true)) return;
    while (!released.load()) std::this_thread::yield();
  };
  std::thread releaser([&] {
    while (!started.load()) std::this_thread::yield();
    leaving->unref();
    released.store(true);
  });
  std::string const text = bodyFor("shared");
  serve(streams, host.take(), text, "", 64);
  releaser.join();
  EXPECT_EQ(stayingClient.data(), text);
  EXPECT_EQ(stayingClient.events().back(), "complete:0");
  // The leaving client heard the chunk it was given before it left, and nothing after.
  EXPECT_EQ(leavingClient.events(), (std::vector<std::string>{"begin", "update"}));
  staying->unref();
}

}  // namespace
