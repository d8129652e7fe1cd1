// Links followed in a window run under an X server of the test's own (cmake/with-xvfb.sh): the window
// goes on with the new world, and its title names it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "PlayerInProcess.h"
#include "RunChecks.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZsX11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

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

  struct Shown {
    PlayerRun run;
    bool closed = false;
    Colour middle{0, 0, 0};
    std::string title;
  };

  // Runs world in a window until its middle shows blue and its title names b.wrl (or a
  // while passes); click: press and release over the middle once it shows the red box the
  // world draws there, as a user clicks what they see.
  Shown runUntilBlue(std::string const& world, bool click) {
    Shown shown;
    bool clicked = false;
    std::chrono::steady_clock::time_point const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ZpHeadlessPlayer::Hooks hooks;
    hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
      if (shown.closed || view.getWorldFramesPresented() == 0) return;
      auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
      display.flush();
      Window const xid = display.xWindow(top);
      XSync(x_, False);
      if (XImage* image = XGetImage(x_, xid, 80, 60, 1, 1, AllPlanes, ZPixmap)) {
        uint32_t const pixel = uint32_t(XGetPixel(image, 0, 0));
        shown.middle = {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
        XDestroyImage(image);
      }
      bool const late = std::chrono::steady_clock::now() > deadline;
      if (click && !clicked) {
        if (!isRed(shown.middle) && !late) return;
        clicked = true;
        HWND const render = view.getRenderWindow();
        LPARAM const middle = MAKELPARAM(80, 60);
        SendMessageA(render, WM_MOUSEMOVE, 0, middle);
        SendMessageA(render, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        SendMessageA(render, WM_LBUTTONUP, 0, middle);
        return;
      }
      char* name = nullptr;
      if (XFetchName(x_, xid, &name) && name) {
        shown.title = name;
        XFree(name);
      }
      // A busy server may still be drawing: look again, for a while.
      if ((!isBlue(shown.middle) || shown.title.find("b.wrl - Halvorn Player") == std::string::npos) && !late) return;
      ZsTestDriver::closeWindow(top);
      shown.closed = true;
    };
    shown.run = playInProcess({"--size", "160x120", "--param", "VisibleUI=false", world.c_str()}, std::move(hooks),
                              ZpHeadlessPlayer::Host::Control);
    return shown;
  }

  fs::path folder_;
  Display* x_ = nullptr;
};

// a.wrl's script links at once; c.wrl's Anchor is clicked.
TEST_F(LinksWindowX11Test, TheWindowGoesOnWithTheWorldALinkBringsAndNamesIt) {
  for (auto const& [world, click] : {std::pair{"a.wrl", false}, std::pair{"c.wrl", true}}) {
    SCOPED_TRACE(world);
    Shown const shown = runUntilBlue((folder_ / world).string(), click);
    EXPECT_TRUE(shown.closed);
    EXPECT_EQ(shown.run.status, 0) << shown.run.log;
    EXPECT_NE(shown.run.log.find("errors: 0, warnings: 0\n"), std::string::npos) << shown.run.log;
    EXPECT_TRUE(isBlue(shown.middle)) << shown.middle.r << " " << shown.middle.g << " " << shown.middle.b;
    EXPECT_NE(shown.title.find("b.wrl - Halvorn Player"), std::string::npos) << shown.title;
  }
}

}  // namespace
