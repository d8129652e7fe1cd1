// A looping movie of four coloured half-seconds as the player command shows it, its startTime
// long before the world (0), at the world's start, or ten seconds before it: snapshots in
// its third and fourth rounds each show the colour of (world time - startTime) modulo its
// length. A movie whose sound changes tone with its colour keeps the same phase in a
// HALVORN_AUDIO=wav:FILE recording. Snapshots taken while the test keeps every core busy show
// the picture of their time all the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ClipRecording.h"
#include "HalvornRun.h"
#include "PngImage.h"

namespace {

namespace fs = std::filesystem;

// World time of a snapshot starts here (seconds after 1970).
constexpr double kWorldStart = 1000000000.0;
constexpr double kQuarter = 0.5;
constexpr double kLength = 4 * kQuarter;

// The good worlds' movie: red, blue, lime, yellow.
uint32_t const kColours[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF00};

// The quarter of the movie shown at world time now for a start at start.
int quarterAt(double now, double start) {
  double const phase = std::fmod(now - start, kLength);
  return int(std::floor(phase / kQuarter)) % 4;
}

// The decoder's colour conversion leaves the colours a few steps off.
::testing::AssertionResult near(uint32_t actual, uint32_t wanted) {
  for (int shift : {0, 8, 16}) {
    int const a = int((actual >> shift) & 0xFFu);
    int const w = int((wanted >> shift) & 0xFFu);
    if (std::abs(a - w) > 12) return ::testing::AssertionFailure() << std::hex << actual << " is not near " << wanted;
  }
  return ::testing::AssertionSuccess();
}

// A world of one movie filling the view, unlit, looping from start.
std::string movieWorld(std::string const& movie, double start, std::string const& extra = "") {
  char startText[64];
  std::snprintf(startText, sizeof startText, "%.3f", start);
  return "#VRML V2.0 utf8\n"
         "Viewpoint { position 0 0 3 }\n"
         "NavigationInfo { headlight FALSE }\n"
         "Shape {\n"
         "  appearance Appearance { texture DEF M MovieTexture { url \"" +
         movie + "\" loop TRUE startTime " + startText +
         " } }\n"
         "  geometry IndexedFaceSet { coord Coordinate { point [ -3 -3 0, 3 -3 0, 3 3 0, -3 3 0 ] } coordIndex [ 0 1 2 3 ]\n"
         "    texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] } texCoordIndex [ 0 1 2 3 ] }\n"
         "}\n" +
         extra;
}

class LoopingMovieWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_looping_movie_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
};

TEST_F(LoopingMovieWorldTest, EachSnapshotOfTheThirdAndFourthRoundsShowsThePictureOfItsTime) {
  std::string const movie = (fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / "colours.mpg").string();
  struct Start {
    char const* what;
    double start;
  };
  Start const starts[] = {
      {"startTime 0", 0.0},
      {"startTime at the world's start", kWorldStart},
      {"startTime 10 s before the world", kWorldStart - 10.0},
      {"startTime 9.7 s before the world", kWorldStart - 9.7},
  };
  for (Start const& s : starts) {
    fs::path const world = folder_ / "movie.wrl";
    std::ofstream(world) << movieWorld(movie, s.start);
    // The middle of each quarter of the third and fourth rounds since the world began, all
    // eight snapshots taken at once.
    std::vector<double> times;
    std::vector<std::vector<std::string>> runs;
    for (double at = 2 * kLength + kQuarter / 2; at < 4 * kLength; at += kQuarter) {
      char time[32];
      std::snprintf(time, sizeof time, "%.2f", at);
      times.push_back(at);
      runs.push_back({"--size", "64x64", "--time", time, "--snapshot",
                      (folder_ / ("shot" + std::to_string(runs.size()) + ".png")).string(), world.string()});
    }
    std::vector<HalvornRun> const results = runHalvornTogether(runs, folder_.string());
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(std::string(s.what) + " at --time " + runs[i][3]);
      ASSERT_EQ(results[i].status, 0) << results[i].log;
      PngImage picture;
      std::string error;
      ASSERT_TRUE(PngImage::read(runs[i][5], picture, error)) << error;
      uint32_t const middle = picture.pixels[32 * picture.width + 32] & 0xFFFFFFu;
      EXPECT_TRUE(near(middle, kColours[quarterAt(kWorldStart + times[i], s.start)]));
    }
  }
}

// The same colours, with a tone of their own under each (400, 600, 800 and 1000 Hz), made by
// the ffmpeg tool; started 10 s before the world, recorded for four rounds.
TEST_F(LoopingMovieWorldTest, ALoopingMoviesSoundKeepsThePhaseOfItsPictures) {
  double const tones[] = {400, 600, 800, 1000};
  fs::path const movie = folder_ / "tones.avi";
  std::string inputs;
  std::string chain;
  char const* names[] = {"red", "blue", "lime", "yellow"};
  for (int i = 0; i < 4; ++i)
    inputs += std::string(" -f lavfi -i color=c=") + names[i] + ":s=64x64:r=24:d=0.5";
  for (int i = 0; i < 4; ++i) inputs += " -f lavfi -i sine=frequency=" + std::to_string(int(tones[i])) + ":sample_rate=22050:duration=0.5";
  chain = "[0][1][2][3]concat=n=4:v=1:a=0[v];[4][5][6][7]concat=n=4:v=0:a=1[a]";
  std::string const make = "ffmpeg -v error -nostdin -y" + inputs + " -filter_complex '" + chain +
                           "' -map '[v]' -map '[a]' -c:v mpeg4 -q:v 2 -c:a pcm_s16le '" + movie.string() +
                           "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "the ffmpeg tool could not make the movie";
  double const start = kWorldStart - 10.0;
  fs::path const world = folder_ / "tones.wrl";
  std::ofstream(world) << movieWorld(movie.filename().string(), start,
                                     "Sound { source USE M spatialize FALSE minFront 100 minBack 100 maxFront 200 "
                                     "maxBack 200 }\n");
  fs::path const recording = folder_ / "tones.wav";
  fs::path const shot = folder_ / "tones.png";
  HalvornRun const run = runHalvorn({"--size", "64x64", "--time", "8", "--snapshot", shot.string(), world.string()},
                                    {"HALVORN_AUDIO=wav:" + recording.string()});
  ASSERT_EQ(run.status, 0) << run.log;
  Recording const heard = Recording::read(recording.string());
  // Each quarter of the third and fourth rounds, its edges left aside: its own tone, far
  // above the others.
  for (double at = 2 * kLength; at + kQuarter <= 4 * kLength + 1e-9; at += kQuarter) {
    size_t const from = size_t(std::llround((at + 0.05) * Recording::kRate));
    size_t const count = size_t(std::llround((kQuarter - 0.1) * Recording::kRate));
    ASSERT_LE(from + count, heard.frames()) << "the recording is " << double(heard.frames()) / Recording::kRate << " s";
    int const due = quarterAt(kWorldStart + at + 0.05, start);
    for (int q = 0; q < 4; ++q) {
      double const level = toneLevel(heard, from, count, tones[q], 0);
      if (q == due)
        EXPECT_GT(level, 2000) << "no " << tones[q] << " Hz in the quarter from " << at << " s";
      else
        EXPECT_LT(level, 300) << tones[q] << " Hz in the quarter from " << at << " s, where " << tones[due]
                              << " Hz is due";
    }
  }
}

// Makes the registry hive at hive name library as the server of both movie filters, as
// another build of the player sharing the user's registry leaves it; false when the hive
// names no filters.
bool nameFilterLibrary(fs::path const& hive, std::string const& library) {
  std::ifstream in(hive);
  std::string text;
  std::string line;
  std::string key;
  int named = 0;
  char hex[3];
  std::string value;
  for (unsigned char c : library + std::string(1, '\0')) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    value += hex;
  }
  while (std::getline(in, line)) {
    if (line.rfind("key ", 0) == 0) key = line;
    bool const filter = key.find("{5A4D0A0") != std::string::npos && key.find("InprocServer32\"") != std::string::npos;
    if (filter && line.rfind("value \"\" 1 ", 0) == 0) {
      line = "value \"\" 1 " + value;
      ++named;
    }
    text += line + "\n";
  }
  in.close();
  std::ofstream(hive, std::ios::trunc) << text;
  return named == 2;
}

// The registry is the user's, shared by every build of the player: when its movie filters
// are another build's library, one that cannot serve this player, or a library that has
// gone, movies still play, from the player's own filters, which the registry names again.
TEST_F(LoopingMovieWorldTest, MoviesPlayWhicheverLibraryTheRegistryNamesForTheirFilters) {
  std::string const movie = (fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / "colours.mpg").string();
  fs::path const world = folder_ / "movie.wrl";
  std::ofstream(world) << movieWorld(movie, kWorldStart);
  fs::path const shot = folder_ / "shot.png";
  struct Case {
    char const* what;
    std::string library;
  };
  Case const cases[] = {
      {"another build's library", HALVORN_OTHER_FILTER_LIBRARY},
      {"a library that has gone", (folder_ / "gone" / "lib" / "libhvm13_dshow.so").string()},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path const config = folder_ / "config";
    fs::remove_all(config);
    std::vector<std::string> const environment = {"HALVORN_CONFIG=" + config.string()};
    // The first run registers the player's filters; the registry is then made to name the case's library.
    HalvornRun const first =
        runHalvorn({"--size", "64x64", "--time", "0.25", "--snapshot", shot.string(), world.string()}, environment);
    ASSERT_EQ(first.status, 0) << first.log;
    fs::path const hive = config / "registry" / "classes_root.hive";
    ASSERT_TRUE(nameFilterLibrary(hive, c.library));
    fs::remove(shot);
    HalvornRun const run =
        runHalvorn({"--size", "64x64", "--time", "0.75", "--snapshot", shot.string(), world.string()}, environment);
    ASSERT_EQ(run.status, 0) << run.log;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot.string(), picture, error)) << error;
    EXPECT_TRUE(near(picture.pixels[32 * picture.width + 32] & 0xFFFFFFu, kColours[1])) << run.log;
    std::ifstream in(hive);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string hexName;
    for (unsigned char ch : c.library) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", ch);
      hexName += hex;
    }
    EXPECT_EQ(text.find(hexName), std::string::npos) << "the registry still names " << c.library;
  }
}

// Threads that keep every core of the machine busy while they live, and at most limit: the
// load a test puts on the machine is its own, and ends with it whatever happens.
class BusyMachine {
public:
  explicit BusyMachine(std::chrono::seconds limit) {
    auto const end = std::chrono::steady_clock::now() + limit;
    unsigned const count = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([this, end] {
        volatile uint64_t work = 0;
        while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end)
          for (int j = 0; j < 100000; ++j) work = work + uint64_t(j);
      });
  }
  ~BusyMachine() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  BusyMachine(BusyMachine const&) = delete;
  BusyMachine& operator=(BusyMachine const&) = delete;

private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The eight colours of the movies folder's movie, half a second each: twenty snapshots of it
// looping, taken four at a time while every core is busy, each show the colour of their
// time, whatever the decoder's pace.
TEST_F(LoopingMovieWorldTest, SnapshotsOnABusyMachineShowThePictureOfTheirTime) {
  uint32_t const colours[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000000};
  std::string const movie = (fs::path(HALVORN_TEST_WORLDS_DIR) / "movies" / "colours8.mpg").string();
  fs::path const world = folder_ / "busy.wrl";
  double const start = kWorldStart - 3.1;
  std::ofstream(world) << movieWorld(movie, start);
  BusyMachine const busy(std::chrono::seconds(600));
  // Four at a time, five times over.
  for (int batch = 0; batch < 5; ++batch) {
    std::vector<double> times;
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 4; ++i) {
      double const at = 0.3 + 0.77 * (4 * batch + i);
      char time[32];
      std::snprintf(time, sizeof time, "%.2f", at);
      times.push_back(at);
      runs.push_back({"--size", "64x64", "--time", time, "--snapshot",
                      (folder_ / ("busy" + std::to_string(i) + ".png")).string(), world.string()});
    }
    std::vector<HalvornRun> const results = runHalvornTogether(runs, folder_.string());
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("--time " + runs[i][3]);
      ASSERT_EQ(results[i].status, 0) << results[i].log;
      PngImage picture;
      std::string error;
      ASSERT_TRUE(PngImage::read(runs[i][5], picture, error)) << error;
      uint32_t const middle = picture.pixels[32 * picture.width + 32] & 0xFFFFFFu;
      int const due = int(std::floor(std::fmod(kWorldStart + times[i] - start, 4.0) / kQuarter)) % 8;
      EXPECT_TRUE(near(middle, colours[due]));
      std::filesystem::remove(runs[i][5]);
    }
  }
}

}  // namespace
