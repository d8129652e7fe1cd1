// A window run's title and dashboard as the X server shows them (an X server of the test's
// own, cmake/with-xvfb.sh): while a big local world is read and built they say it loads,
// its time counts from its first picture, and a title beyond ASCII reads as it is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "PlayerInProcess.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 300;
// The dashboard's help row: the bottom of the window, under its names row.
constexpr int kHelpRowHeight = 16;

// A window's title as a window manager reads it: _NET_WM_NAME (UTF-8).
std::string netTitle(Display* x, Window window) {
  Atom const name = XInternAtom(x, "_NET_WM_NAME", False);
  Atom const utf8 = XInternAtom(x, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(x, window, name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && type == utf8 && format == 8)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data != nullptr) XFree(data);
  return title;
}

// WM_NAME in whatever encoding its type names, as UTF-8.
std::string wmTitle(Display* x, Window window) {
  XTextProperty property{};
  std::string title;
  if (!XGetWMName(x, window, &property)) return title;
  char** list = nullptr;
  int count = 0;
  if (Xutf8TextPropertyToTextList(x, &property, &list, &count) >= Success && count > 0 && list != nullptr)
    title = list[0];
  if (list != nullptr) XFreeStringList(list);
  XFree(property.value);
  return title;
}

// The top-level window whose title ends as the player's do; 0 when there is none yet.
Window playerWindow(Display* x) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i)
    if (netTitle(x, children[i]).find("Halvorn Player") != std::string::npos) found = children[i];
  if (children != nullptr) XFree(children);
  return found;
}

// What the X server shows of a rectangle of a window, XRGB; empty when it cannot be read.
std::vector<uint32_t> readX(Display* x, Window window, int left, int top, int width, int height) {
  XSync(x, False);
  XImage* image = XGetImage(x, window, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<uint32_t> shown;
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) shown.push_back(uint32_t(XGetPixel(image, px, py)) & 0xffffffu);
  XDestroyImage(image);
  return shown;
}

// Text drawn in the help row: its dark pixels.
size_t textPixels(std::vector<uint32_t> const& row) {
  size_t count = 0;
  for (uint32_t pixel : row)
    if (((pixel >> 16) & 0xff) < 80 && ((pixel >> 8) & 0xff) < 80 && (pixel & 0xff) < 80) ++count;
  return count;
}

// The sky the worlds here show: their first picture.
bool isSky(uint32_t pixel) {
  uint32_t const r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  return r < 60 && g > 100 && g < 160 && b > 200;
}

class LoadingWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_loading_x11_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    char const* config = std::getenv("HALVORN_CONFIG");
    savedConfig_ = config != nullptr ? config : "";
    setenv("HALVORN_CONFIG", (folder_ / "config").c_str(), 1);
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
    // The pointer away from the window: no button's help takes the row.
    XTestFakeMotionEvent(x_, -1, DisplayWidth(x_, DefaultScreen(x_)) - 1, DisplayHeight(x_, DefaultScreen(x_)) - 1,
                         CurrentTime);
    XSync(x_, False);
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    setenv("HALVORN_CONFIG", savedConfig_.c_str(), 1);
    fs::remove_all(folder_);
  }

  // A world of boxes under a blue sky, about bytes long.
  fs::path writeWorld(std::string const& name, size_t bytes) {
    std::string world =
        "#VRML V2.0 utf8\nNavigationInfo { type \"WALK\" }\nBackground { skyColor 0.1 0.5 0.9 }\n"
        "Viewpoint { position 0 1.6 30 }\n";
    for (int i = 0; world.size() < bytes; ++i)
      world += "Transform { translation " + std::to_string(i % 97 - 48) + " 0.5 " + std::to_string(-(i / 97) % 50) +
               " children Shape { appearance Appearance { material Material { diffuseColor 0.8 0.2 0.2 } } "
               "geometry Box { size 0.4 0.4 0.4 } } }\n";
    fs::path const path = folder_ / name;
    std::ofstream(path) << world;
    return path;
  }

  fs::path folder_;
  std::string savedConfig_;
  Display* x_ = nullptr;
};

TEST_F(LoadingWindowX11Test, ABigLocalWorldSaysItLoadsUntilItsFirstPictureAndItsTimeCountsFromThere) {
  fs::path const world = writeWorld("big.wrl", 6u << 20);
  // While it loads: each title seen, and the most text its status row showed with one.
  std::vector<std::string> titles;
  size_t loadingText = 0;
  std::optional<Clock::time_point> firstPicture;
  Clock::time_point lastTurn{}, looked{};
  std::string endTitle;
  size_t endText = 0;
  auto lookWhileLoading = [&] {
    if (Clock::now() - looked < std::chrono::milliseconds(40)) return;
    looked = Clock::now();
    Window const window = playerWindow(x_);
    if (window == 0) return;
    std::string const title = netTitle(x_, window);
    if (titles.empty() || titles.back() != title) titles.push_back(title);
    if (title.find(" - Loading: ") != std::string::npos)
      loadingText = std::max(loadingText, textPixels(readX(x_, window, 0, kHeight - kHelpRowHeight, kWidth / 2,
                                                           kHelpRowHeight)));
  };
  ZpHeadlessPlayer::Hooks hooks;
  hooks.giveUp = [&] {
    lookWhileLoading();
    return false;
  };
  hooks.windowRunning = [&](ZpWin32View&, HWND) {
    lastTurn = Clock::now();
    if (firstPicture) {
      // The run's last look: the window as the world left it.
      if (Clock::now() - looked < std::chrono::milliseconds(40)) return;
      looked = Clock::now();
      Window const window = playerWindow(x_);
      endTitle = window != 0 ? netTitle(x_, window) : "";
      endText = window != 0 ? textPixels(readX(x_, window, 0, kHeight - kHelpRowHeight, kWidth / 2, kHelpRowHeight))
                            : 0;
      return;
    }
    lookWhileLoading();
    Window const window = playerWindow(x_);
    std::vector<uint32_t> const middle = window != 0 ? readX(x_, window, kWidth / 2, 20, 1, 1) : std::vector<uint32_t>{};
    if (!middle.empty() && isSky(middle[0])) firstPicture = Clock::now();
  };
  std::string const size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  PlayerRun const run = playInProcess({"--time", "1", "--size", size.c_str(), world.c_str()}, std::move(hooks),
                                      ZpHeadlessPlayer::Host::Control);
  ASSERT_EQ(run.status, 0) << run.log;
  std::string seen;
  for (std::string const& title : titles) seen += "\n  " + title;
  // The title said the world was loading, with how much of it had come, and the strip's
  // status row said so too.
  bool received = false;
  for (std::string const& title : titles)
    received = received || (title.rfind(world.string() + " - Loading: ", 0) == 0 &&
                            title.find(" received - Halvorn Player") != std::string::npos &&
                            title.find("Loading: 0 bytes") == std::string::npos);
  EXPECT_TRUE(received) << "titles seen:" << seen;
  // Once the world showed, its own title and the row without the status.
  ASSERT_TRUE(firstPicture.has_value()) << "the world's picture never showed; titles seen:" << seen;
  EXPECT_EQ(endTitle, world.string() + " - Halvorn Player");
  EXPECT_GT(loadingText, endText + 20) << "the status row never told the load";
  // A second of world time from the first picture, however long the load took. The picture
  // was seen at most a look after it was drawn.
  EXPECT_GE(std::chrono::duration<double>(lastTurn - *firstPicture).count(), 0.9);
}

// The window's title names the world as its path is written, letters beyond ASCII and
// beyond Latin-1 alike.
TEST_F(LoadingWindowX11Test, AWorldPathBeyondAsciiNamesTheWindowAsItIsWritten) {
  for (std::string const name : {"Caf\u00e9 S\u00fcd.wrl", "\u4e16\u754c \u043c\u0438\u0440.wrl"}) {
    fs::path const world = writeWorld(name, 1000);
    std::string net, wm;
    ZpHeadlessPlayer::Hooks hooks;
    bool closed = false;
    hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
      if (view.getWorldFramesPresented() == 0 || closed) return;
      XSync(x_, False);
      Window const window = playerWindow(x_);
      if (window == 0) return;
      net = netTitle(x_, window);
      wm = wmTitle(x_, window);
      // Once the world shows, its title says no more that it loads.
      if (net.find(" - Loading: ") != std::string::npos) return;
      ZsTestDriver::closeWindow(top);
      closed = true;
    };
    std::string const size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    PlayerRun const run = playInProcess({"--time", "20", "--size", size.c_str(), world.c_str()}, std::move(hooks),
                                        ZpHeadlessPlayer::Host::Control);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(net, world.string() + " - Halvorn Player");
    EXPECT_EQ(wm, world.string() + " - Halvorn Player");
  }
}

}  // namespace
