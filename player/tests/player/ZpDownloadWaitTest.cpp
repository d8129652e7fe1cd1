// Snapshots and console runs wait for the world's own downloads before time runs, within
// HALVORN_LOAD_WAIT, and a run that ends with downloads in flight drops them quietly.
// Runs go through the player's own code in this process; late servers are the host's
// in-memory documents, answered from a thread of the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GoldenFrame.h"
#include "MFNode.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "SceneWork.h"
#include "ZpHeadlessContainer.h"
#include "ZpHeadlessPlayer.h"
#include "ZpInline.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

namespace {

namespace fs = std::filesystem;
using Colour = std::array<int, 3>;

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kBlue{0, 0, 255};

std::string fixture(char const* name) { return std::string(HALVORN_TEST_WORLDS_DIR) + "/downloads/" + name; }

std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

ZpHostDocument document(std::string bytes) {
  ZpHostDocument result;
  result.bytes = std::move(bytes);
  return result;
}

// Never answered by the host itself: only advance() lets it go on.
ZpHostDocument heldBack(std::string bytes) {
  ZpHostDocument result = document(std::move(bytes));
  result.manual = true;
  return result;
}

// An environment variable set for a scope.
class ScopedSetting {
public:
  ScopedSetting(char const* name, char const* value) : name_(name) {
    if (char const* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedSetting() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  char const* name_;
  std::optional<std::string> old_;
};

// Whether the world's top-level Inline holds its file's nodes.
bool inlineLoaded(ZpScene& scene) {
  bool loaded = false;
  onWorker(scene, [&] {
    ZpNode* const root = scene.getSceneManager()->getSceneRoot();
    ZpNodeData* const data = root != nullptr ? root->getNodeData() : nullptr;
    if (data == nullptr) return;
    auto* children = static_cast<MFNode*>(data->getField(data->getFieldIndex(VbString("children"), 0, 0)));
    for (int i = 0; i < children->getNum(); ++i)
      if (auto* node = dynamic_cast<ZpInline*>(children->get1LocalValue(i))) loaded = node->getContent() != nullptr;
  });
  return loaded;
}

// A server that answers one held-back download only after a real delay, from a thread of
// its own. It ends with the scene, before the host goes.
class LateServer {
public:
  LateServer(std::string url, std::chrono::milliseconds delay) : url_(std::move(url)), delay_(delay) {}
  ~LateServer() { stop(); }

  void attach(ZpHeadlessPlayer::Hooks& hooks) {
    hooks.prepare = [this, prepare = hooks.prepare](ZpHeadlessContainer& host) {
      if (prepare) prepare(host);
      thread_ = std::thread([this, &host] {
        std::this_thread::sleep_for(delay_);
        // The download may not have been asked for yet on a slow machine.
        while (!stopping_.load() && !host.getDownloads().advance(url_, 1000))
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      });
    };
    hooks.sceneEnded = [this, ended = hooks.sceneEnded](ZpHeadlessContainer& host) {
      if (ended) ended(host);
      stop();
    };
  }

private:
  void stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  std::string url_;
  std::chrono::milliseconds delay_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The documents a run's host serves from memory.
ZpHeadlessPlayer::Hooks serving(std::vector<std::pair<std::string, ZpHostDocument>> documents) {
  ZpHeadlessPlayer::Hooks hooks;
  hooks.prepare = [documents = std::move(documents)](ZpHeadlessContainer& host) {
    for (auto const& [url, served] : documents) host.getDownloads().addDocument(url, served);
  };
  return hooks;
}

class DownloadWaitTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_download_wait_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string shotFile() const { return (folder_ / "shot.png").string(); }

  Colour centreOfShot() const {
    PngImage image;
    std::string error;
    EXPECT_TRUE(PngImage::read(shotFile(), image, error)) << error;
    if (image.pixels.empty()) return {-1, -1, -1};
    uint32_t const pixel = image.pixels[(image.height / 2) * image.width + image.width / 2];
    return {int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)};
  }

  void expectCentre(Colour expected) const {
    Colour const shown = centreOfShot();
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(shown[channel], expected[channel], GoldenFrame::kTolerance) << "channel " << channel;
  }

  PlayerRun snapshot(char const* world, ZpHeadlessPlayer::Hooks hooks = {}) {
    std::string const shot = shotFile();
    fs::remove(shot);
    return playInProcess({"--size", "64x48", "--snapshot", shot.c_str(), world}, std::move(hooks));
  }

  fs::path folder_;
};

size_t occurrences(std::string const& text, std::string const& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string lastLine(std::string const& log) { return log.substr(log.rfind('\n', log.size() - 2) + 1); }

// Content that comes through a download of the world's own, or through one that such a
// download starts in turn, is in the picture at time 0.
TEST_F(DownloadWaitTest, ASnapshotAtTimeZeroShowsWhatTheWorldDownloads) {
  struct Case {
    char const* world;
    Colour centre;
  } const cases[] = {
      {"inline.wrl", kRed},
      {"texture.wrl", kGreen},
      {"background.wrl", kBlue},
      {"extern_proto.wrl", kRed},
      {"script.wrl", kRed},
      {"inline_texture.wrl", kGreen},
      {"inline_extern_proto.wrl", kRed},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.world);
    PlayerRun const run = snapshot(fixture(c.world).c_str());
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0\n") << run.log;
    expectCentre(c.centre);
  }
}

std::string const kLateWorld = R"(#VRML V2.0 utf8
Viewpoint { position 0 0 6 }
Inline { url "box.wrl" }
)";

// The inlined box's file, answered late, asks for its texture in turn.
std::vector<std::pair<std::string, ZpHostDocument>> lateBox() {
  return {{"http://example.test/world.wrl", document(kLateWorld)},
          {"http://example.test/box.wrl", heldBack(readFile(fixture("textured_box.wrl")))},
          {"http://example.test/green.png", document(readFile(fixture("green.png")))}};
}

TEST_F(DownloadWaitTest, ASnapshotWaitsForADownloadAnsweredLate) {
  ZpHeadlessPlayer::Hooks hooks = serving(lateBox());
  LateServer server("http://example.test/box.wrl", std::chrono::seconds(2));
  server.attach(hooks);
  PlayerRun const run = snapshot("http://example.test/world.wrl", std::move(hooks));
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0\n") << run.log;
  expectCentre(kGreen);
}

TEST_F(DownloadWaitTest, AConsoleRunLetsTimeRunOnlyOnceTheDownloadsAreIn) {
  ZpHeadlessPlayer::Hooks hooks = serving(lateBox());
  bool loaded = false;
  hooks.worldLoaded = [&](ZpScene& scene) { loaded = inlineLoaded(scene); };
  LateServer server("http://example.test/box.wrl", std::chrono::seconds(2));
  server.attach(hooks);
  PlayerRun const run = playInProcess({"--time", "1", "http://example.test/world.wrl"}, std::move(hooks));
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0\n") << run.log;
  EXPECT_TRUE(loaded);
}

// A download that never comes holds the run up to HALVORN_LOAD_WAIT only; the run says
// which and draws what it has.
TEST_F(DownloadWaitTest, ADownloadThatNeverComesIsNamedOnceTheWaitIsOver) {
  ScopedSetting const wait("HALVORN_LOAD_WAIT", "1");
  std::string const warning =
      "warning: Downloads still on their way after 1 s (HALVORN_LOAD_WAIT); the world goes on without "
      "'http://example.test/box.wrl'\n";
  PlayerRun const shot = snapshot("http://example.test/world.wrl", serving(lateBox()));
  EXPECT_EQ(shot.status, 0) << shot.log;
  EXPECT_EQ(occurrences(shot.log, warning), 1u) << shot.log;
  EXPECT_EQ(lastLine(shot.log), "errors: 0, warnings: 1\n") << shot.log;
  expectCentre(kBlack);

  PlayerRun const console = playInProcess({"--time", "0.5", "http://example.test/world.wrl"}, serving(lateBox()));
  EXPECT_EQ(console.status, 0) << console.log;
  EXPECT_EQ(occurrences(console.log, warning), 1u) << console.log;
  EXPECT_EQ(lastLine(console.log), "errors: 0, warnings: 1\n") << console.log;
}

TEST_F(DownloadWaitTest, ALoadWaitThatIsNotANumberOfSecondsIsWarnedAboutAndTheDefaultUsed) {
  for (char const* value : {"soon", "-1", "5s", "1e9", "nan"}) {
    SCOPED_TRACE(value);
    ScopedSetting const wait("HALVORN_LOAD_WAIT", value);
    PlayerRun const run = snapshot(fixture("inline.wrl").c_str());
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(occurrences(run.log, "warning: HALVORN_LOAD_WAIT='" + std::string(value) +
                                       "' is not a number of seconds from 0 to 86400; the default, 60 s, is used\n"),
              1u)
        << run.log;
    expectCentre(kRed);
  }
}

// A download whose server answers only once the scene has gone ends unheard: the run's
// outcome is the world's alone.
TEST_F(DownloadWaitTest, ADownloadAnsweredAfterTheSceneHasGoneIsDroppedQuietly) {
  ScopedSetting const wait("HALVORN_LOAD_WAIT", "0.2");
  for (bool const console : {true, false}) {
    SCOPED_TRACE(console ? "console" : "snapshot");
    ZpHeadlessPlayer::Hooks hooks = serving(lateBox());
    hooks.sceneEnded = [](ZpHeadlessContainer& host) {
      EXPECT_TRUE(host.getDownloads().advance("http://example.test/box.wrl", 1000));
    };
    PlayerRun const run = console ? playInProcess({"http://example.test/world.wrl"}, std::move(hooks))
                                  : snapshot("http://example.test/world.wrl", std::move(hooks));
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
    EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 1\n") << run.log;
  }
}

// The same with a server on a thread of its own that answers about when the wait runs
// out: whether the answer comes before the picture, while it is drawn or while the scene
// shuts down, the run stays clean.
TEST_F(DownloadWaitTest, ADownloadAnsweredAsTheRunEndsLeavesItClean) {
  ScopedSetting const wait("HALVORN_LOAD_WAIT", "0.3");
  for (int const delayMs : {250, 300, 350, 400}) {
    SCOPED_TRACE(delayMs);
    ZpHeadlessPlayer::Hooks hooks = serving(lateBox());
    LateServer server("http://example.test/box.wrl", std::chrono::milliseconds(delayMs));
    server.attach(hooks);
    PlayerRun const run = snapshot("http://example.test/world.wrl", std::move(hooks));
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
  }
}

}  // namespace
