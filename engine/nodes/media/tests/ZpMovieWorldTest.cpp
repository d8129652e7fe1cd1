// The movie world drawn by the player in this process as the snapshot command draws it: the
// movie's picture due at the snapshot's time is the one shown, whatever the decoder's
// threads did meanwhile, and the pictures match the world's golden ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "GoldenFrame.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "ZmAMPlayer.h"
#include "ZmActiveEvent.h"
#include "ZmEvent.h"
#include "ZmManager.h"
#include "ZmTimeSource.h"
#include "ZmTimeSourceObserver.h"
#include "ZmWin32TimeBase.h"
#include "ZpMediaClient.h"
#include "ZpMovieTexture.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"

namespace {

namespace fs = std::filesystem;

uint32_t pixel(PngImage const& picture, int x, int y) {
  return picture.pixels[static_cast<size_t>(y) * picture.width + static_cast<size_t>(x)] & 0xFFFFFFu;
}

// The movie's colours come through its decoder's colour conversion: a few steps off.
::testing::AssertionResult near(uint32_t actual, uint32_t wanted) {
  for (int shift : {0, 8, 16}) {
    int const a = int((actual >> shift) & 0xFFu);
    int const w = int((wanted >> shift) & 0xFFu);
    if (a - w > 8 || w - a > 8)
      return ::testing::AssertionFailure() << std::hex << actual << " is not near " << wanted;
  }
  return ::testing::AssertionSuccess();
}

TEST(MovieWorld, EachSnapshotShowsThePictureDueAtItsTime) {
  struct Case {
    char const* time;
    uint32_t colour;  // 0x00RRGGBB of the movie's box
    bool golden;
  };
  Case const cases[] = {
      {"0.25", 0xFF0000, true}, {"0.75", 0x0000FF, false}, {"1.25", 0x00FF00, true}, {"1.75", 0xFFFF00, false}};
  fs::path const world = fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / "movie.wrl";
  fs::path const folder = fs::path(::testing::TempDir()) / ("halvorn_movie_world_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.time);
    fs::path const shot = folder / "movie.png";
    PlayerRun const run =
        playInProcess({"--size", "320x240", "--time", c.time, "--snapshot", shot.c_str(), world.c_str()});
    ASSERT_EQ(run.status, 0) << run.log;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot.string(), picture, error)) << error;
    // The middle of the movie's box, lit head on: the movie's colour itself.
    EXPECT_TRUE(near(pixel(picture, 95, 120), c.colour));
    if (c.golden) {
      EXPECT_TRUE(GoldenFrame::matches(std::string(HALVORN_SOURCE_DIR) + "/tests/worlds/golden",
                                       std::string("movie@") + c.time, picture));
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// A world of one movie filling the view, unlit, its colours as they are; the movie starts
// with world time (a snapshot's world time starts at 1,000,000,000 s).
std::string movieWorld(fs::path const& movie, bool loop) {
  return "#VRML V2.0 utf8\n"
         "Viewpoint { position 0 0 3 }\n"
         "NavigationInfo { headlight FALSE }\n"
         "Shape {\n"
         "  appearance Appearance { texture MovieTexture { url \"file://" +
         movie.string() + "\" loop " + (loop ? "TRUE" : "FALSE") +
         " startTime 1000000000 } }\n"
         "  geometry IndexedFaceSet { coord Coordinate { point [ -3 -3 0, 3 -3 0, 3 3 0, -3 3 0 ] } coordIndex [ 0 1 2 3 ]\n"
         "    texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] } texCoordIndex [ 0 1 2 3 ] }\n"
         "}\n";
}

class MovieSnapshots : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_movie_snapshots_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path write(std::string const& name, std::string const& text) {
    fs::path const path = folder_ / name;
    std::ofstream(path) << text;
    return path;
  }
  // The snapshot of world at time, and the run's log; the middle pixel in colour.
  PlayerRun shoot(fs::path const& world, char const* time, uint32_t& colour) {
    fs::path const shot = folder_ / "shot.png";
    fs::remove(shot);
    PlayerRun const run = playInProcess({"--size", "64x64", "--time", time, "--snapshot", shot.c_str(), world.c_str()});
    PngImage picture;
    std::string error;
    colour = PngImage::read(shot.string(), picture, error) ? pixel(picture, 32, 32) : 0xDEAD;
    return run;
  }

  struct Shot {
    char const* time;
    uint32_t colour;  // 0x00RRGGBB of the movie
  };
  // Each snapshot of world shows its colour.
  void expectShots(fs::path const& world, std::initializer_list<Shot> shots) {
    for (Shot const& shot : shots) {
      SCOPED_TRACE(shot.time);
      uint32_t colour = 0;
      PlayerRun const run = this->shoot(world, shot.time, colour);
      ASSERT_EQ(run.status, 0) << run.log;
      EXPECT_TRUE(near(colour, shot.colour)) << run.log;
    }
  }

  fs::path const movies_ = fs::path(HALVORN_TEST_WORLDS_DIR) / "movies";
  fs::path folder_;
};

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kYellow = 0xFFFF00, kMagenta = 0xFF00FF, kWhite = 0xFFFFFF,
                   kBlack = 0x000000;

// Half a second of each colour for 4 s, in an MPEG-1 program stream whose container guesses
// 3.83 s: each picture from the world time of its change on, the last one held past the end.
TEST_F(MovieSnapshots, EachPictureShowsFromItsTimeAndTheLastIsHeldPastTheEnd) {
  expectShots(write("once.wrl", movieWorld(movies_ / "colours8.mpg", false)),
              {{"0", kRed},
               {"0.4", kRed},
               {"0.5", kBlue},
               {"1.9", kYellow},
               {"2", kMagenta},
               {"3.4", kWhite},
               {"3.5", kBlack},
               {"3.9", kBlack},
               {"4", kBlack},
               {"6", kBlack}});
}

// The same movie looping keeps to world time lap after lap: its laps are 4 s long, not the
// container's 3.83 s, and each starts where the one before ended, however late its end was
// heard (the snapshot's clock runs ahead of the decoder).
TEST_F(MovieSnapshots, ALoopingMovieKeepsToWorldTimeLapAfterLap) {
  expectShots(write("loop.wrl", movieWorld(movies_ / "colours8.mpg", true)),
              {{"3.9", kBlack}, {"4", kRed}, {"4.4", kRed}, {"4.5", kBlue}, {"7.9", kBlack}, {"13", 0x00FF00}});
}

// The word that a movie started, which tells once every receiver has handled it.
class HeardActiveEvent : public ZmActiveEvent {
public:
  HeardActiveEvent(ZmNode* source, std::shared_ptr<std::atomic<bool>> heard)
      : ZmActiveEvent(source), heard_(std::move(heard)) {}

protected:
  ~HeardActiveEvent() override { *heard_ = true; }

private:
  std::shared_ptr<std::atomic<bool>> heard_;
};

// A movie player whose word that its movie started reaches the node late, as on a busy
// machine: only once the picture due at a time has reached the node; and the clock moves on
// from there only once the node has heard the word.
class LateWordPlayer : public ZmAMPlayer {
public:
  LateWordPlayer(ZmManager* manager, ZmDataSource* source, std::function<bool()> pictureIn, double after)
      : ZmAMPlayer(manager, source, false), pictureIn_(std::move(pictureIn)), gate_(heard_, after) {
    auto* const timeBase = dynamic_cast<ZmWin32TimeBase*>(manager->getMasterTimeBase());
    source_ = timeBase != nullptr ? timeBase->getTimeSource() : nullptr;
    if (source_ != nullptr) source_->addObserver(&gate_);
    startThread();
  }
  ~LateWordPlayer() override {
    closing_ = true;
    if (source_ != nullptr) source_->removeObserver(&gate_);
    if (held_.joinable()) held_.join();
    // The player thread calls this class's postEvent: it ends before that goes.
    waitAndShutdown();
  }
  void postEvent(ZmEvent* event) override {
    if (event == nullptr || event->getEventType() != ZM_ACTIVE_EVENT || holding_.exchange(true)) {
      ZmAMPlayer::postEvent(event);
      return;
    }
    held_ = std::thread([this, event] {
      auto const bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!closing_ && !pictureIn_() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      event->unref();
      ZmAMPlayer::postEvent(new HeardActiveEvent(this, heard_));
    });
  }

private:
  // Holds a move of the clock past after (seconds) until the node has heard the word.
  class Gate : public ZmTimeSourceObserver {
  public:
    Gate(std::shared_ptr<std::atomic<bool>> heard, double after) : heard_(std::move(heard)), after_(after) {}
    void timeSourceChanged() override {}
    void timeSourceMoving(double seconds) override {
      if (seconds <= after_ || gaveUp_) return;
      auto const bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!*heard_)
        if (std::chrono::steady_clock::now() < bound)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        else
          return void(gaveUp_ = true);
    }

  private:
    std::shared_ptr<std::atomic<bool>> heard_;
    double after_;
    bool gaveUp_ = false;
  };

  std::function<bool()> pictureIn_;
  std::shared_ptr<std::atomic<bool>> heard_ = std::make_shared<std::atomic<bool>>(false);
  Gate gate_;
  ZmTimeSource* source_ = nullptr;
  std::atomic<bool> holding_{false};
  std::atomic<bool> closing_{false};
  std::thread held_;
};

// Four colours, half a second each, at two pictures a second: each picture is shown for
// six steps of the clock. The player says the movie started only once the blue one is in,
// and the clock moves on from there once the movie heard it: that picture is the one shown
// at 0.9 s, not the first, after the snapshot waited in vain for it to come again.
TEST_F(MovieSnapshots, APictureInBeforeThePlayerSaysTheMovieStartedIsShown) {
  fs::path const movie = folder_ / "slow.avi";
  std::string inputs;
  for (char const* colour : {"red", "blue", "lime", "yellow"})
    inputs += std::string(" -f lavfi -i color=c=") + colour + ":s=64x64:r=2:d=0.5";
  std::string const make = "ffmpeg -v error -nostdin -y" + inputs +
                           " -filter_complex '[0][1][2][3]concat=n=4:v=1:a=0[v]' -map '[v]' -r 2 -c:v mpeg4 -q:v 2 '" +
                           movie.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "the ffmpeg tool could not make the movie";
  fs::path const world = write("late.wrl", "#VRML V2.0 utf8\n"
                                           "Viewpoint { position 0 0 3 }\n"
                                           "NavigationInfo { headlight FALSE }\n"
                                           "Shape {\n"
                                           "  appearance Appearance { texture MovieTexture { url \"slow.avi\" "
                                           "startTime 1000000000 } }\n"
                                           "  geometry IndexedFaceSet { coord Coordinate { point [ -3 -3 0, 3 -3 0, 3 3 "
                                           "0, -3 3 0 ] } coordIndex [ 0 1 2 3 ]\n"
                                           "    texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] } "
                                           "texCoordIndex [ 0 1 2 3 ] }\n"
                                           "}\n");
  constexpr double kBlueFrom = 0.5;
  std::atomic<ZpSceneManager*> scene{nullptr};
  // The blue picture is in once the step at its time ran and the movie has the picture of it.
  auto const pictureIn = [&scene] {
    ZpSceneManager* const manager = scene.load();
    if (manager == nullptr || manager->getTimeManager() == nullptr) return false;
    double const now = manager->getTimeManager()->readUpdateTime().getValue() - ZpHeadlessPlayer::kSnapshotStart;
    return now > kBlueFrom - 1e-6 &&
           ZpMovieTexture::waitForDueFrames(manager, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  };
  ZpMediaClient::setPlayerMaker([&](ZmManager* manager, ZmDataSource* source, ZmPlayer** player) -> long {
    auto* const made =
        new LateWordPlayer(manager, source, pictureIn, ZpHeadlessPlayer::kSnapshotStart + kBlueFrom + 1e-3);
    manager->addPlayer(made);
    *player = made;
    return ZM_OK;
  });
  ZpHeadlessPlayer::Hooks hooks;
  hooks.worldLoaded = [&scene](ZpScene& loaded) { scene = loaded.getSceneManager(); };
  uint32_t colour = 0;
  fs::path const shot = folder_ / "shot.png";
  PlayerRun const run = playInProcess({"--size", "64x64", "--time", "0.9", "--snapshot", shot.c_str(), world.c_str()}, hooks);
  ZpMediaClient::setPlayerMaker(nullptr);
  ASSERT_EQ(run.status, 0) << run.log;
  PngImage picture;
  std::string error;
  ASSERT_TRUE(PngImage::read(shot.string(), picture, error)) << error;
  colour = pixel(picture, 32, 32);
  EXPECT_TRUE(near(colour, kBlue)) << run.log;
}

// Pictures larger than any texture are shown scaled down, with one warning; pictures beyond
// the bound a picture may have are refused, with one warning, and the world goes on; so does
// it past a file that is no movie at all.
TEST_F(MovieSnapshots, MoviesTooLargeOrUnreadableAreOneWarningAndTheWorldRuns) {
  struct Case {
    char const* what;
    fs::path movie;
    char const* warning;
    bool shown;
  };
  Case const cases[] = {
      {"8192 x 64", movies_ / "large.mkv",
       "is 8192 x 64 pixels, more than its pictures may have; they are shown at 2048 x 16", true},
      {"8208 x 16", movies_ / "oversize.mkv",
       "is 8208 x 16 pixels, more than the 8192 x 8192 its pictures may have; they are not used", false},
      {"no movie", write("noise.mpg", std::string(4000, '\x5a')), "is not a media file that can be read", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path const world = write("movie.wrl", movieWorld(c.movie, false));
    uint32_t colour = 0;
    PlayerRun const run = shoot(world, "0.5", colour);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find(c.warning), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("errors: 0, warnings: 1"), std::string::npos) << run.log;
    if (c.shown)
      EXPECT_TRUE(near(colour, kRed));
    else
      EXPECT_TRUE(near(colour, kWhite)) << "an untextured face";
  }
}

// The growth of this process's resident memory while work runs: the peak is reset first.
size_t peakGrowthOf(std::function<void()> const& work) {
  auto field = [](char const* name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind(name, 0) == 0) return std::stoul(line.substr(std::strlen(name))) * 1024;
    return 0ul;
  };
  std::ofstream("/proc/self/clear_refs") << "5";
  size_t const before = field("VmRSS:");
  work();
  size_t const peak = field("VmHWM:");
  return peak > before ? peak - before : 0;
}

// A RIFF file's header may claim a tag of a gigabyte in a file of a few hundred bytes. The
// decoding library allocates and clears a tag's length before it reads the tag: the world
// goes on past the file with one warning, without that memory.
TEST_F(MovieSnapshots, AHeaderThatClaimsAGigabyteCostsNoGigabyte) {
  std::string riff = "RIFF";
  auto word = [&riff](uint32_t value) {
    for (int i = 0; i < 4; ++i) riff += static_cast<char>((value >> (8 * i)) & 0xFFu);
  };
  word(0x7FFFFFF0u);
  riff += "WAVEfmt ";
  word(16);
  riff += std::string("\x01\x00\x01\x00", 4);  // PCM, one channel
  word(8000);
  word(8000);
  riff += std::string("\x01\x00\x08\x00", 4);  // a byte a sample
  riff += "LIST";
  word(0x7FFFFF00u);
  riff += "INFOISFT";
  word(0x4B0003E9u);
  riff += std::string(160, '\x5a');
  fs::path const world = write("tag.wrl", movieWorld(write("tag.wav", riff), false));
  uint32_t colour = 0;
  PlayerRun run;
  size_t const growth = peakGrowthOf([&] { run = shoot(world, "0.5", colour); });
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("errors: 0, warnings: 1"), std::string::npos) << run.log;
  EXPECT_TRUE(near(colour, kWhite)) << "an untextured face";
  EXPECT_LT(growth, size_t{256} << 20) << "resident memory grew by " << (growth >> 20) << " MB";
}

}  // namespace
