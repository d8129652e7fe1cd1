// The player in an X window of an X server of the test's own (cmake/with-xvfb.sh), walked with keys
// that XTest presses: what a user at the keyboard sees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "HalvornRun.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "VbString.h"
#include "ZpNavController.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsX11Display.h"
#include "XWindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A red wall ahead on a floor; a second Viewpoint looks at it from the side.
constexpr char const* kWorld = R"(#VRML V2.0 utf8
NavigationInfo { type "WALK" }
Viewpoint { position 0 1.6 10 description "First" }
DEF Second Viewpoint { position 5 1.6 3 orientation 0 1 0 0.7 description "Second" }
Transform { translation 0 1.5 -5 children Shape {
  appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } }
  geometry Box { size 4 3 0.2 } } }
Transform { translation 0 -0.05 0 children Shape {
  appearance Appearance { material Material { diffuseColor 0.3 0.5 0.3 } }
  geometry Box { size 40 0.1 40 } } }
)";

// Pixels are read as 0xRRGGBB, any higher byte ignored. The wall glows pure red, so 0x00FF0000
// splits into 255, 0, 0 and counts, while the floor's green is too strong at any brightness that
// would lift its red past 200.
size_t redPixels(std::vector<uint32_t> const& pixels) {
  size_t count = 0;
  for (uint32_t pixel : pixels) {
    uint32_t const r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    if (r > 200 && g < 60 && b < 60) ++count;
  }
  return count;
}

// The z of the camera's position in the controller's camera text.
float cameraZ(ZpWin32View& view) {
  VbString text;
  view.getScene()->getSceneManager()->getNavController()->externalGetCamera(text);
  float x = 0, y = 0, z = 0;
  // A std::string must not be built from a null pointer, so null text becomes an empty string and
  // ends in the 1e9 below, which stands for no position read.
  std::string const all = text.getString() != nullptr ? text.getString() : "";
  size_t const at = all.find("position ");
  if (at == std::string::npos || std::sscanf(all.c_str() + at, "position %f %f %f", &x, &y, &z) != 3) return 1e9f;
  return z;
}

class NavigationWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_nav_x11_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "world.wrl") << kWorld;
    // The test's own connection to the server, apart from the player's: it reads pixels and sends
    // keys as another program would. When it fails, the assertion skips the test body but TearDown
    // still runs, hence the null check there.
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    fs::remove_all(folder_);
  }
  // XTest keys go to whichever window has the focus, so that must be set first. XSync returns once
  // the server has handled the event; a key sent down stays held until it is sent up.
  void key(KeySym symbol, bool down) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, symbol), down ? True : False, CurrentTime);
    XSync(x_, False);
  }

  fs::path folder_;
  Display* x_ = nullptr;
};

TEST_F(NavigationWindowX11Test, UpWalksTowardsTheWallAndPageDownGoesToTheNextViewpoint) {
  std::string const world = (folder_ / "world.wrl").string();
  std::string const shot = (folder_ / "second.png").string();
  HalvornRun const snapshot = runHalvorn({"--size", "320x240", "--snapshot", shot, world + "#Second"});
  ASSERT_EQ(snapshot.status, 0) << snapshot.log;
  PngImage second;
  std::string error;
  ASSERT_TRUE(PngImage::read(shot, second, error)) << error;

  // The hook runs inside the player's loop, so it must not wait: each call either returns to be
  // asked again or does one phase's work and moves on, with since marking when the phase began.
  enum Phase { Showing, Walking, Stopping, Switching, Done };
  Phase phase = Showing;
  Clock::time_point since;
  float startZ = 0, walkedZ = 0;
  size_t startRed = 0, walkedRed = 0;
  std::vector<uint32_t> shown;
  bool matched = false;
  Clock::time_point looked;
  ZpHeadlessPlayer::Hooks hooks;
  hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
    if (phase == Done || view.getFramesPresented() == 0) return;
    // Asked between any two messages: looking at the window now and then leaves the loop
    // its time for frames.
    Clock::time_point const now = Clock::now();
    if (now - looked < std::chrono::milliseconds(50)) return;
    looked = now;
    auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
    // The player's drawing requests may still be buffered on its own connection; they must reach
    // the server before the test's connection reads the window.
    display.flush();
    Window const xid = display.xWindow(top);
    switch (phase) {
      case Showing:
        // The window is mapped and shows the wall: the keys go to it from here on.
        shown = xWindowPixels(x_, xid, 0, 0, 320, 240);
        // No red yet means the wall is not on screen, so the phase stays and the next look tries
        // again.
        if (redPixels(shown) == 0) return;
        startRed = redPixels(shown);
        startZ = cameraZ(view);
        XSetInputFocus(x_, xid, RevertToPointerRoot, CurrentTime);
        key(XK_Up, true);
        phase = Walking;
        since = now;
        return;
      case Walking:
        if (now - since < std::chrono::seconds(1)) return;
        key(XK_Up, false);
        phase = Stopping;
        since = now;
        return;
      case Stopping:
        // Released, the walk stops within 0.3 s.
        if (now - since < std::chrono::milliseconds(600)) return;
        // Position and red count are both taken after the walk has come to rest, so they describe
        // the same standing camera.
        walkedZ = cameraZ(view);
        walkedRed = redPixels(xWindowPixels(x_, xid, 0, 0, 320, 240));
        // XK_Next is Page Down; down and up at once make a single tap.
        key(XK_Next, true);
        key(XK_Next, false);
        phase = Switching;
        since = now;
        return;
      case Switching: {
        shown = xWindowPixels(x_, xid, 0, 0, 320, 240);
        PngImage const frame = PngImage::fromPixels(shown.data(), 320, 240, 320 * 4);
        matched = !shown.empty() && GoldenFrame::alike(second, frame);
        // The transition takes a while; a loaded server more.
        if (!matched && now - since < std::chrono::seconds(20)) return;
        ZsTestDriver::closeWindow(top);
        phase = Done;
        return;
      }
      case Done: return;
    }
  };
  PlayerRun const run =
      playInProcess({"--size", "320x240", "--param", "VisibleUI=false", world.c_str()}, std::move(hooks), ZpHeadlessPlayer::Host::Control);
  EXPECT_EQ(run.status, 0) << run.log;
  ASSERT_EQ(phase, Done) << run.log;
  // The first Viewpoint looks along -z, so walking forward lowers z: from 10 it has to get below
  // 9.7.
  EXPECT_LT(walkedZ, startZ - 0.3f) << "Up walked forward";
  EXPECT_GT(walkedRed, startRed) << "the wall is nearer";
  EXPECT_TRUE(matched) << "the second Viewpoint as its snapshot shows it";
  // The frame of the last look in Switching, kept in shown after the window is gone.
  EXPECT_TRUE(GoldenFrame::matches(HALVORN_NAVIGATION_GOLDEN, "window_second",
                                   PngImage::fromPixels(shown.data(), 320, 240, 320 * 4)));
}

}  // namespace
