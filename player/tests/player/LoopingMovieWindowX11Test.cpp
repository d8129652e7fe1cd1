// A looping movie in the player's X window under an X server of the test's own, on the real
// clock: from the third round since the world began to the end of the fourth, the window
// shows, whenever it is looked at, the colour due at (world time - startTime) modulo the
// movie's length, a moment of drawing aside.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "PlayerInProcess.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsX11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

// The window's world time: the wall clock.
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The good worlds' movie: red, blue, lime and yellow for half a second each.
uint32_t const kColours[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF00};
constexpr double kLength = 2.0;

int quarterAt(double now, double start) { return int(std::floor(std::fmod(now - start, kLength) / 0.5)) % 4; }

bool near(uint32_t actual, uint32_t wanted) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((actual >> shift) & 0xFFu) - int((wanted >> shift) & 0xFFu)) > 12) return false;
  return true;
}

class LoopingMovieWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_looping_movie_x11_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  Display* x_ = nullptr;
};

// Started 10 s before the world: each look at the window finds the colour of a moment of
// the last 0.4 s (the time a picture takes to be drawn and shown).
TEST_F(LoopingMovieWindowX11Test, ALoopingMovieStartedBeforeTheWorldKeepsToWorldTime) {
  fs::path const movie = fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / "colours.mpg";
  double const start = wallSeconds() - 10.0;
  fs::path const world = folder_ / "movie.wrl";
  std::ofstream(world) << "#VRML V2.0 utf8\n"
                          "Viewpoint { position 0 0 3 }\n"
                          "NavigationInfo { headlight FALSE }\n"
                          "Shape {\n"
                          "  appearance Appearance { texture MovieTexture { url \"file://"
                       << movie.string() << "\" loop TRUE startTime " << std::to_string(start)
                       << " } }\n"
                          "  geometry IndexedFaceSet { coord Coordinate { point [ -3 -3 0, 3 -3 0, 3 3 0, -3 3 0 ] }\n"
                          "    coordIndex [ 0 1 2 3 ] texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
                          "    texCoordIndex [ 0 1 2 3 ] }\n"
                          "}\n";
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
    auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
    display.flush();
    XSync(x_, False);
    XImage* image = XGetImage(x_, display.xWindow(top), 80, 60, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return;
    uint32_t const colour = uint32_t(XGetPixel(image, 0, 0) & 0xffffffu);
    XDestroyImage(image);
    ++looks;
    bool fits = false;
    for (double back = 0; back <= 0.4 && !fits; back += 0.02)
      if (near(colour, kColours[quarterAt(now - back, start)])) {
        fits = true;
        quarters.insert(quarterAt(now - back, start));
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
