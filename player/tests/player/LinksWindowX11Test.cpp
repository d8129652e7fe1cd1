// Links followed in a window run under an X server of the test's own (xvfb-run): the window
// goes on with the new world, and its title names it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlayerInProcess.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZsX11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

void writeFile(fs::path const& path, std::string const& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string box(char const* colour) {
  return std::string("Shape { appearance Appearance { material Material { diffuseColor ") + colour +
         " } } geometry Box { size 3 3 3 } }\n";
}

class LinksWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_links_x11_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    writeFile(folder_ / "a.wrl", "#VRML V2.0 utf8\n" + box("1 0 0") +
                                     "Script { url \"javascript: function initialize() {"
                                     " Browser.loadURL(new MFString('b.wrl'), new MFString()); }\" }\n");
    writeFile(folder_ / "b.wrl", "#VRML V2.0 utf8\n" + box("0 0 1"));
    writeFile(folder_ / "c.wrl", "#VRML V2.0 utf8\nAnchor { url \"b.wrl\" children [ " + box("1 0 0") + " ] }\n");
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    fs::remove_all(folder_);
  }

  // Runs world in a window until its middle shows blue and its title names b.wrl (or a
  // while passes); click: press and release over the middle once the first frame is there.
  void runUntilBlue(std::string const& world, bool click) {
    bool clicked = false;
    int rounds = 0;
    ZpHeadlessPlayer::Hooks hooks;
    hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
      if (closed_ || view.getFramesPresented() == 0) return;
      if (click && !clicked) {
        clicked = true;
        HWND const render = view.getRenderWindow();
        LPARAM const middle = MAKELPARAM(80, 60);
        SendMessageA(render, WM_MOUSEMOVE, 0, middle);
        SendMessageA(render, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        SendMessageA(render, WM_LBUTTONUP, 0, middle);
        return;
      }
      auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
      display.flush();
      Window const xid = display.xWindow(top);
      XSync(x_, False);
      XImage* image = XGetImage(x_, xid, 80, 60, 1, 1, AllPlanes, ZPixmap);
      if (image != nullptr) {
        middle_ = uint32_t(XGetPixel(image, 0, 0)) & 0xffffffu;
        XDestroyImage(image);
      }
      char* name = nullptr;
      if (XFetchName(x_, xid, &name) && name) {
        title_ = name;
        XFree(name);
      }
      bool const blue = (middle_ & 0xff) > 100 && ((middle_ >> 16) & 0xff) < 60;
      // A busy server may still be drawing: look again a while.
      if ((!blue || title_.find("b.wrl") == std::string::npos) && ++rounds < 2000) return;
      ZsTestDriver::closeWindow(top);
      closed_ = true;
    };
    run_ = playInProcess({"--size", "160x120", "--param", "VisibleUI=false", world.c_str()}, std::move(hooks),
                         ZpHeadlessPlayer::Host::Control);
  }

  fs::path folder_;
  Display* x_ = nullptr;
  PlayerRun run_;
  bool closed_ = false;
  uint32_t middle_ = 0;
  std::string title_;
};

TEST_F(LinksWindowX11Test, ALinkAScriptFollowsShowsTheNewWorldUnderItsName) {
  runUntilBlue((folder_ / "a.wrl").string(), false);
  EXPECT_TRUE(closed_);
  EXPECT_EQ(run_.status, 0) << run_.log;
  EXPECT_NE(run_.log.find("errors: 0, warnings: 0\n"), std::string::npos) << run_.log;
  EXPECT_EQ(middle_ & 0xff0000u, 0u) << std::hex << middle_;
  EXPECT_GT(middle_ & 0xffu, 100u) << std::hex << middle_;
  EXPECT_NE(title_.find("b.wrl - Halvorn Player"), std::string::npos) << title_;
}

TEST_F(LinksWindowX11Test, AnAnchorClickedInTheWindowShowsItsWorldUnderItsName) {
  runUntilBlue((folder_ / "c.wrl").string(), true);
  EXPECT_TRUE(closed_);
  EXPECT_EQ(run_.status, 0) << run_.log;
  EXPECT_NE(run_.log.find("errors: 0, warnings: 0\n"), std::string::npos) << run_.log;
  EXPECT_GT(middle_ & 0xffu, 100u) << std::hex << middle_;
  EXPECT_NE(title_.find("b.wrl - Halvorn Player"), std::string::npos) << title_;
}

}  // namespace
