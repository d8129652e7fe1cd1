/*
 * Runs media nodes in a scene whose clock, downloads and players the test controls. SetUp creates
 * a driver and a sink, made puts a node between them, and serve and serveFailure answer the
 * waiting downloads in the order they were asked for. What the sink received is moved into
 * pending_ by settled and await, which hand over the whole list and leave it empty. The maker
 * given to ZpMediaClient records its players in made_ under mutex_, so the test can find one later
 * and post events through it.
 */
#include "MediaScene.h"

#include <chrono>
#include <thread>

#include "support/NodeTestSupport.h"
#include "ZmManager.h"
#include "ZpHostStreamRecord.h"
#include "ZpMediaClient.h"
#include "ZpNode.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

namespace mediatest {

void MediaScene::SetUp() {
  SceneFixture::SetUp();
  // No frame is drawn: only the test's cascades move the clock.
  manager->requestRedraw(1);
  driverProto_.reset(nodetest::makeProtoOf("Driver", behaviourtest::SensorDriver::classFields(),
                                           &behaviourtest::SensorDriver::create));
  sinkProto_.reset(
      nodetest::makeProtoOf("Sink", behaviourtest::EventSink::classFields(), &behaviourtest::EventSink::create));
  driver = static_cast<behaviourtest::SensorDriver*>(make(driverProto_.get()));
  sink = static_cast<behaviourtest::EventSink*>(make(sinkProto_.get()));
  // A test that chooses nothing gets players that announce audio and last ZmTime(1, 0).
  scriptPlayers(ZM_BUILT_AUDIO);
}

// The maker captures this fixture, so it has to leave ZpMediaClient before the fixture is
// destroyed. The scene is torn down first, with the maker still in place.
void MediaScene::TearDown() {
  SceneFixture::TearDown();
  ZpMediaClient::setPlayerMaker(nullptr);
}

void MediaScene::scriptPlayers(ZmResult outcome, ZmTime duration) {
  ZpMediaClient::setPlayerMaker([this, outcome, duration](ZmManager* media, ZmDataSource* source,
                                                           ZmPlayer** out) -> long {
    // A refusal leaves out untouched and records no player, so lastPlayer keeps its earlier
    // answer.
    if (outcome == ZM_FAIL) return ZM_FAIL;
    auto* const player = new ScriptedPlayer(media, source, outcome, duration);
    media->addPlayer(player);
    std::lock_guard<std::mutex> guard(mutex_);
    made_.push_back(player);
    *out = player;
    return ZM_OK;
  });
}

void MediaScene::realPlayers() { ZpMediaClient::setPlayerMaker(nullptr); }

// Returns a copy, so the caller can walk it without the lock while more players are made. The
// pointers are bare and stay listed even after a player is deleted.
std::vector<ScriptedPlayer*> MediaScene::players() {
  std::lock_guard<std::mutex> guard(mutex_);
  return made_;
}

ScriptedPlayer* MediaScene::lastPlayer() {
  std::lock_guard<std::mutex> guard(mutex_);
  return made_.empty() ? nullptr : made_.back();
}

std::vector<std::string> MediaScene::fetchedURLs() {
  std::vector<std::string> urls;
  for (auto const& fetch : container.fetches()) urls.push_back(fetch.url);
  return urls;
}

void MediaScene::serve(std::string const& url, std::string const& bytes, std::string const& mime) {
  auto const fetches = container.fetches();
  ASSERT_LT(served_, fetches.size()) << "no download of " << url;
  // served_ moves on before the URL is compared, so a mismatch uses up its download too. With
  // served_ at 2, the third fetch is taken and served_ becomes 3.
  auto const& fetch = fetches[served_++];
  ASSERT_EQ(fetch.url, url);
  ZpHostStreamRecord record;
  record.url = VbString(fetch.url);
  record.request = fetch.request;
  int32_t mode = 0;
  int32_t status = 0;
  if (streams.openStream(VbString(mime.c_str()), &record, 0, &mode) == ZP_SUCCESS) {
    // Empty bytes skip the write and end the stream with status 0. A short write ends it with 2,
    // as a refused open does.
    if (!bytes.empty() &&
        streams.writeStream(&record, 0, static_cast<int32_t>(bytes.size()), bytes.data()) !=
            static_cast<int32_t>(bytes.size()))
      status = 2;
  } else {
    status = 2;
  }
  // Both calls follow a refused open as well, so the request is ended and closed in either case.
  streams.endStream(&record, status);
  streams.closeStream(&record, status, fetch.request);
}

void MediaScene::serveFailure(std::string const& url) {
  auto const fetches = container.fetches();
  ASSERT_LT(served_, fetches.size()) << "no download of " << url;
  auto const& fetch = fetches[served_++];
  ASSERT_EQ(fetch.url, url);
  ZpHostStreamRecord record;
  record.url = VbString(fetch.url);
  record.request = fetch.request;
  streams.endStream(&record, 2);
  streams.closeStream(&record, 2, fetch.request);
}

std::vector<std::string> MediaScene::at(double t, std::function<void()> const& events) {
  clock.set(t);
  // The clock is set first, so the cascade runs at time t.
  onWorker(events);
  onWorker([] {});
  return settled();
}

std::vector<std::string> MediaScene::settled() {
  onWorker([] {});
  for (std::string const& line : sink->take()) pending_.push_back(line);
  std::vector<std::string> lines;
  lines.swap(pending_);
  return lines;
}

void MediaScene::post(ScriptedPlayer* player, ZmEvent* event) {
  // A route carries one event per event time: what the player reports comes later.
  clock.advance(0.01);
  player->post(event);
}

std::vector<std::string> MediaScene::await(size_t count) {
  // Events cross from the media core's threads; this only bounds a hang.
  auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    onWorker([] {});
    for (std::string const& line : sink->take()) pending_.push_back(line);
    // When the limit passes, fewer than count lines come back, so the caller has to check the
    // size. Lines beyond count are returned too.
    if (pending_.size() >= count || std::chrono::steady_clock::now() > limit) break;
    std::this_thread::yield();
  }
  std::vector<std::string> lines;
  lines.swap(pending_);
  return lines;
}

ZpNode* MediaScene::made(routetest::ProtoPtr const& proto,
                         std::vector<std::pair<char const*, char const*>> const& fields,
                         std::vector<char const*> const& ins,
                         std::vector<std::pair<char const*, char const*>> const& outs) {
  ZpNode* const node = make(proto.get());
  for (auto const& [field, text] : fields) nodetest::give(node, field, text);
  // The routes exist before initialize runs, so events sent while initialising can already reach
  // the sink. A failed route is reported but does not stop the node from being built.
  for (char const* in : ins) EXPECT_NE(routetest::route(driver, in, node, in), 0u) << in;
  for (auto const& [out, in] : outs) EXPECT_NE(routetest::route(node, out, sink, in), 0u) << out;
  onWorker([&] { node->initialize(manager); });
  return node;
}

}  // namespace mediatest
