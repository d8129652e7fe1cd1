// A movie in the player's X window under an X server of the test's own (cmake/with-xvfb.sh), on the
// real clock: it plays to its end, holds its last picture, and the run ends cleanly after
// it (its player goes with the scene while its renderers and filters still hold frames).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "PlayerInProcess.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsX11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class MovieWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_movie_x11_" + std::to_string(::getpid()));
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

// The good worlds' movie: red, blue, green and yellow for half a second each, in an MPEG-1
// program stream whose container guesses 1.92 s. The window runs 2 s past its end.
TEST_F(MovieWindowX11Test, AMovieThatEndedHoldsItsLastPictureAndTheRunEndsCleanly) {
  fs::path const movie = fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / "colours.mpg";
  // The window's world time is the wall clock: the movie starts a little after the world
  // is ready (one inactive when it is loaded, after its end, would show its first picture).
  double const start = wallSeconds() + 4.0;
  fs::path const world = folder_ / "movie.wrl";
  std::ofstream(world) << "#VRML V2.0 utf8\n"
                          "Viewpoint { position 0 0 3 }\n"
                          "NavigationInfo { headlight FALSE }\n"
                          "Shape {\n"
                          "  appearance Appearance { texture MovieTexture { url \"file://"
                       << movie.string() << "\" startTime " << std::to_string(start)
                       << " } }\n"
                          "  geometry IndexedFaceSet { coord Coordinate { point [ -3 -3 0, 3 -3 0, 3 3 0, -3 3 0 ] }\n"
                          "    coordIndex [ 0 1 2 3 ] texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
                          "    texCoordIndex [ 0 1 2 3 ] }\n"
                          "}\n";
  int64_t lastShown = -1;
  int looks = 0;
  ZpHeadlessPlayer::Hooks hooks;
  hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
    // Half a second after the movie's end.
    if (view.getFramesPresented() == 0 || wallSeconds() < start + 2.5) return;
    auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
    display.flush();
    XSync(x_, False);
    XImage* image = XGetImage(x_, display.xWindow(top), 80, 60, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return;
    lastShown = int64_t(XGetPixel(image, 0, 0) & 0xffffffu);
    XDestroyImage(image);
    ++looks;
  };
  PlayerRun const run = playInProcess({"--size", "160x120", "--param", "VisibleUI=false", "--time", "8", world.c_str()}, std::move(hooks));
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("errors: 0, warnings: 0\n"), std::string::npos) << run.log;
  ASSERT_GT(looks, 0) << "the window was not looked at after the movie's end";
  // Yellow, a few steps off through the decoder's colour conversion.
  EXPECT_GE((lastShown >> 16) & 0xff, 247) << std::hex << lastShown;
  EXPECT_GE((lastShown >> 8) & 0xff, 247) << std::hex << lastShown;
  EXPECT_LE(lastShown & 0xff, 8) << std::hex << lastShown;
}

}  // namespace
