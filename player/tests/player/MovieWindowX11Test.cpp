// A movie in the player's X window under an X server of the test's own (cmake/with-xvfb.sh), on the
// real clock. One played to its end holds its last picture, and the run ends cleanly after it
// (its player goes with the scene while its renderers and filters still hold frames). A
// looping one shows, whenever it is looked at from its third round to the end of its fourth,
// the colour due at (world time - startTime) modulo the movie's length, a moment of drawing
// aside.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "PlayerInProcess.h"
#include "ScratchFolder.h"
#include "XWindowPixels.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsX11Display.h"

#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// The window's world time: the wall clock.
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The good worlds' movie: red, blue, lime and yellow for half a second each, in an MPEG-1
// program stream whose container guesses 1.92 s.
uint32_t const kColours[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF00};
constexpr double kLength = 2.0;

int quarterAt(double now, double start) { return int(std::floor(std::fmod(now - start, kLength) / 0.5)) % 4; }

bool near(uint32_t actual, uint32_t wanted) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((actual >> shift) & 0xFFu) - int((wanted >> shift) & 0xFFu)) > 12) return false;
  return true;
}

class MovieWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
  }

  // The movie on a square that fills the window, started at start (wall clock seconds), or
  // without one a second after the world's first time event.
  fs::path movieWorld(std::optional<double> start, bool loop) {
    fs::path const movie = fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / "colours.mpg";
    fs::path const world = folder_ / "movie.wrl";
    std::ofstream(world) << "#VRML V2.0 utf8\n"
                            "Viewpoint { position 0 0 3 }\n"
                            "NavigationInfo { headlight FALSE }\n"
                            "Shape {\n"
                            "  appearance Appearance { texture DEF M MovieTexture { url \"file://"
                         << movie.string() << "\"" << (loop ? " loop TRUE" : "")
                         << (start ? " startTime " + std::to_string(*start) : std::string())
                         << " } }\n"
                            "  geometry IndexedFaceSet { coord Coordinate { point [ -3 -3 0, 3 -3 0, 3 3 0, -3 3 0 ] }\n"
                            "    coordIndex [ 0 1 2 3 ] texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
                            "    texCoordIndex [ 0 1 2 3 ] }\n"
                            "}\n";
    if (!start)
      std::ofstream(world, std::ios::app)
          << "DEF Clock TimeSensor { loop TRUE cycleInterval 1000 }\n"
             "DEF S Script { eventIn SFTime go field SFBool done FALSE eventOut SFTime start\n"
             "  url \"javascript: function go(t) { if (done) return; done = true; start = t + 1; }\" }\n"
             "ROUTE Clock.time TO S.go\n"
             "ROUTE S.start TO M.set_startTime\n";
    return world;
  }

  // The colour the X server shows at the window's centre; -1 when it could not be read.
  int64_t centre(HWND top) {
    auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
    display.flush();
    std::vector<uint32_t> const shown = xWindowPixels(x_, display.xWindow(top), 80, 60, 1, 1);
    return shown.empty() ? -1 : int64_t(shown[0]);
  }

  ScratchFolder folder_{"halvorn_movie_x11"};
  Display* x_ = nullptr;
};

// The window runs 3 s past the movie's end.
TEST_F(MovieWindowX11Test, AMovieThatEndedHoldsItsLastPictureAndTheRunEndsCleanly) {
  // The movie starts a second after the world's first time event, however long the world
  // took to load (one inactive when it is loaded, after its end, would show its first
  // picture). That event comes with the first picture at the latest: the movie has ended 3 s
  // after the first picture.
  fs::path const world = movieWorld(std::nullopt, false);
  double shown = 0;  // the first picture's wall time
  int64_t lastShown = -1;
  int looks = 0;
  ZpHeadlessPlayer::Hooks hooks;
  hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
    if (view.getFramesPresented() == 0) return;
    if (shown == 0) shown = wallSeconds();
    // Half a second after the movie's end.
    if (wallSeconds() < shown + 3.5) return;
    int64_t const colour = centre(top);
    if (colour < 0) return;
    lastShown = colour;
    ++looks;
  };
  PlayerRun const run =
      playInProcess({"--size", "160x120", "--param", "VisibleUI=false", "--time", "6", world.c_str()}, std::move(hooks));
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("errors: 0, warnings: 0\n"), std::string::npos) << run.log;
  ASSERT_GT(looks, 0) << "the window was not looked at after the movie's end";
  // Yellow, a few steps off through the decoder's colour conversion.
  EXPECT_GE((lastShown >> 16) & 0xff, 247) << std::hex << lastShown;
  EXPECT_GE((lastShown >> 8) & 0xff, 247) << std::hex << lastShown;
  EXPECT_LE(lastShown & 0xff, 8) << std::hex << lastShown;
}

// Started 10 s before the world: each look at the window finds the colour of a moment from
// 0.4 s before it (the time a picture takes to be drawn and shown) to the X server's answer.
TEST_F(MovieWindowX11Test, ALoopingMovieStartedBeforeTheWorldKeepsToWorldTime) {
  // How late a picture may be on the screen: a sanitizer's decoder is many times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  double const lateBy = 1.0;
#else
  double const lateBy = 0.4;
#endif
  double const start = wallSeconds() - 10.0;
  fs::path const world = movieWorld(start, true);
  double shown = 0;  // the first picture's wall time
  int looks = 0;
  int wrong = 0;
  std::set<int> quarters;
  std::string problems;
  ZpHeadlessPlayer::Hooks hooks;
  hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
    if (view.getFramesPresented() == 0) return;
    double const now = wallSeconds();
    if (shown == 0) shown = now;
    if (now < shown + 2 * kLength || now > shown + 4 * kLength) return;
    int64_t const read = centre(top);
    if (read < 0) return;
    // The X server answers when it gets to it (late on a busy machine): the colour is of a
    // moment between asking and the answer.
    double const answered = wallSeconds();
    uint32_t const colour = uint32_t(read);
    ++looks;
    bool fits = false;
    for (double at = answered; at >= now - lateBy && !fits; at -= 0.02)
      if (near(colour, kColours[quarterAt(at, start)])) {
        fits = true;
        quarters.insert(quarterAt(at, start));
      }
    if (!fits) {
      ++wrong;
      char line[96];
      std::snprintf(line, sizeof line, "%06x at %.3f s into the movie's round\n", colour, std::fmod(now - start, kLength));
      problems += line;
    }
  };
  PlayerRun const run =
      playInProcess({"--size", "160x120", "--param", "VisibleUI=false", "--time", "9", world.c_str()}, std::move(hooks));
  EXPECT_EQ(run.status, 0) << run.log;
  ASSERT_GT(looks, 20) << "the window was looked at too seldom";
  EXPECT_EQ(wrong, 0) << problems;
  EXPECT_EQ(quarters.size(), 4u) << "the movie did not move through its colours";
}

}  // namespace
