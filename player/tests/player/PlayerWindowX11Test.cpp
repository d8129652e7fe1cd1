// Window runs of the player under an X server of the test's own (xvfb-run), with
// HALVORN_DISPLAY=x11: what the X window shows, how a run ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "HalvornRun.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsX11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

// What the X server shows of a window, XRGB; empty when it cannot be read.
std::vector<uint32_t> readX(Display* x, Window xid, int width, int height) {
  XSync(x, False);
  XImage* image = XGetImage(x, xid, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<uint32_t> shown(size_t(width) * size_t(height));
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px)
      shown[size_t(py) * size_t(width) + size_t(px)] = uint32_t(XGetPixel(image, px, py)) & 0xffffffu;
  XDestroyImage(image);
  return shown;
}

class PlayerWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_x11_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    fs::remove_all(folder_);
  }

  fs::path folder_;
  Display* x_ = nullptr;
};

TEST_F(PlayerWindowX11Test, TheWindowShowsTheSnapshotsPixelsAndClosingItEndsTheRun) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  // The snapshot is drawn headless although this run has an X display.
  std::string const shot = (folder_ / "geometry.png").string();
  HalvornRun const snapshot = runHalvorn({"--size", "320x240", "--snapshot", shot, world});
  ASSERT_EQ(snapshot.status, 0) << snapshot.log;
  PngImage expected;
  std::string error;
  ASSERT_TRUE(PngImage::read(shot, expected, error)) << error;

  std::vector<uint32_t> shown;
  std::string title;
  bool closed = false;
  int rounds = 0;
  ZpHeadlessPlayer::Hooks hooks;
  hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
    if (closed || view.getFramesPresented() == 0) return;
    auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
    display.flush();
    Window const xid = display.xWindow(top);
    shown = readX(x_, xid, 320, 240);
    // A busy server may still be mapping the window: look again a while.
    if (shown != expected.pixels && ++rounds < 400) return;
    char* name = nullptr;
    if (XFetchName(x_, xid, &name) && name) {
      title = name;
      XFree(name);
    }
    ZsTestDriver::closeWindow(top);
    closed = true;
  };
  PlayerRun const run =
      playInProcess({"--size", "320x240", "--param", "VisibleUI=false", world.c_str()}, std::move(hooks),
                    ZpHeadlessPlayer::Host::Control);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(closed);
  EXPECT_NE(run.log.find("errors: 0, warnings: 0\n"), std::string::npos) << run.log;
  ASSERT_EQ(shown.size(), expected.pixels.size());
  EXPECT_TRUE(shown == expected.pixels);
  EXPECT_NE(title.find("geometry.wrl"), std::string::npos) << title;
}

TEST_F(PlayerWindowX11Test, WithTimeTheWindowRunEndsAfterThatMuchWorldTime) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/animation.wrl";
  auto const start = std::chrono::steady_clock::now();
  HalvornRun const run = runHalvorn({"--time", "1", world});
  double const took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("errors: 0,"), std::string::npos) << run.log;
  // The world's second ran on the real clock.
  EXPECT_GE(took, 1.0);
}

}  // namespace
