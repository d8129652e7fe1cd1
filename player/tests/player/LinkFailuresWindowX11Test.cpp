// Links that do not bring a world, clicked in a window of an X server of the test's own
// (cmake/with-xvfb.sh) with XTest's pointer: the world that linked stays on the screen and in
// the title, the dashboard's warning sign lights and the log says once why. A link to a page
// goes to the user's web browser: here an xdg-open of the test's that writes down its
// arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "PlayerInProcess.h"
#include "RunChecks.h"
#include "ZpControlPanel.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZsX11Display.h"
#include "XWindowPixels.h"
#include "ZuHttpFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string const kRedBox =
    "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } geometry Box { size 3 3 3 } }\n";

std::string anchorTo(std::string const& url) {
  return "#VRML V2.0 utf8\nAnchor { url \"" + url + "\" children [ " + kRedBox + " ] }\n";
}

// A script's link, made when the box is clicked.
std::string scriptLinkTo(std::string const& url) {
  return "#VRML V2.0 utf8\nGroup { children [ DEF Touch TouchSensor {} " + kRedBox + " ] }\n"
         "DEF Linker Script { eventIn SFTime touched url \"javascript: function touched() {"
         " Browser.loadURL(new MFString('" + url + "'), new MFString()); }\" }\n"
         "ROUTE Touch.touchTime TO Linker.touched\n";
}

std::string readFile(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ZsX11Display& display() { return dynamic_cast<ZsX11Display&>(ZsDisplay::current()); }

class LinkFailuresWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_link_failures_x11_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "site");
    writeFile(folder_ / "site" / "notvrml.wrl", "Named as a world, but not one.\n");
    writeFile(folder_ / "site" / "page.html", "<html><body>A page</body></html>\n");
    server_ = std::make_unique<ZuHttpFixture>(ZU_PYTHON, ZU_HTTP_FIXTURE,
                                              std::vector<std::string>{"--root", (folder_ / "site").string()});
    ASSERT_TRUE(server_->running());
    browserAnswers(0);
    char const* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", ((folder_ / "bin").string() + ":" + savedPath_).c_str(), 1);
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    setenv("PATH", savedPath_.c_str(), 1);
    server_.reset();
    fs::remove_all(folder_);
  }

  fs::path opened() const { return folder_ / "opened.txt"; }
  // The user's web browser: an xdg-open found first on PATH, writing each argument on a line
  // and ending with status.
  void browserAnswers(int status) {
    fs::create_directories(folder_ / "bin");
    writeFile(folder_ / "bin" / "xdg-open",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + opened().string() + ".part'; done\n"
              "mv '" + opened().string() + ".part' '" + opened().string() + "'\nexit " + std::to_string(status) +
                  "\n");
    ::chmod((folder_ / "bin" / "xdg-open").c_str(), 0755);
  }

  struct Seen {
    PlayerRun run;
    // The link was clicked, and what it brought about came (done) in time.
    bool clicked = false;
    bool done = false;
    // After it: the window still open with a new frame of the world, its middle and title.
    bool redrawn = false;
    Colour middle{0, 0, 0};
    std::string title;
  };

  // What the X server shows of a rectangle of the window.
  std::vector<uint32_t> readX(HWND top, RECT const& area) {
    return xWindowPixels(x_, display().xWindow(top), area.left, area.top, area.right - area.left,
                         area.bottom - area.top);
  }
  // The dashboard's warning sign, as the window shows it.
  std::vector<uint32_t> warningSign(ZpWin32View& view, HWND top) {
    RECT strip{}, window{};
    GetWindowRect(static_cast<HWND>(view.getPanel()->getWindow()), &strip);
    GetWindowRect(top, &window);
    ZpPanelButton const& sign = view.getPanel()->button(ZpControlPanel::WarningLeft);
    LONG const left = strip.left - window.left + sign.left, upper = strip.top - window.top + sign.top;
    return readX(top, RECT{left, upper, left + sign.width, upper + sign.height});
  }
  // The middle of the world's picture: on the screen, and in the window.
  static POINT middleOnScreen(ZpWin32View& view) {
    RECT render{};
    GetWindowRect(view.getRenderWindow(), &render);
    return POINT{(render.left + render.right) / 2, (render.top + render.bottom) / 2};
  }
  Colour middleShown(ZpWin32View& view, HWND top) {
    RECT window{};
    GetWindowRect(top, &window);
    POINT const at = middleOnScreen(view);
    std::vector<uint32_t> const pixel = readX(top, RECT{at.x - window.left, at.y - window.top,
                                                        at.x - window.left + 1, at.y - window.top + 1});
    if (pixel.empty()) return {0, 0, 0};
    return {int((pixel[0] >> 16) & 255), int((pixel[0] >> 8) & 255), int(pixel[0] & 255)};
  }
  std::string titleShown(HWND top) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(x_, display().xWindow(top), &name) && name) {
      title = name;
      XFree(name);
    }
    return title;
  }
  void click(POINT at) {
    XTestFakeMotionEvent(x_, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XSync(x_, False);
  }

  // Runs world in a window with its dashboard: once its red box shows, clicks it; waits for
  // done (given the view and the sign as it was before the click), then for one more frame
  // of the world, and closes the window.
  Seen clickAndWait(std::string const& world,
                    std::function<bool(ZpWin32View&, std::vector<uint32_t> const&, HWND)> const& done) {
    Seen seen;
    enum class Step { First, Clicked, Redraw, Closed } step = Step::First;
    std::vector<uint32_t> unlit;
    uint64_t framesBefore = 0;
    Clock::time_point since = Clock::now(), looked{};
    ZpHeadlessPlayer::Hooks hooks;
    hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
      if (step == Step::Closed || view.getFramesPresented() == 0) return;
      // Asked between any two messages: looking now and then leaves the loop time for frames.
      if (Clock::now() - looked < std::chrono::milliseconds(40)) return;
      looked = Clock::now();
      display().flush();
      // A busy machine takes its time; a step that never comes fails the test.
      bool const late = Clock::now() - since > std::chrono::seconds(30);
      switch (step) {
        case Step::First:
          if (!isRed(middleShown(view, top)) && !late) return;
          unlit = warningSign(view, top);
          click(middleOnScreen(view));
          seen.clicked = true;
          step = Step::Clicked;
          since = Clock::now();
          return;
        case Step::Clicked:
          if (!(seen.done = done(view, unlit, top)) && !late) return;
          framesBefore = view.getFramesPresented();
          view.invalidate();
          step = Step::Redraw;
          since = Clock::now();
          return;
        case Step::Redraw:
          if (!(seen.redrawn = view.getFramesPresented() > framesBefore) && !late) return;
          seen.middle = middleShown(view, top);
          seen.title = titleShown(top);
          ZsTestDriver::closeWindow(top);
          step = Step::Closed;
          return;
        case Step::Closed:
          return;
      }
    };
    seen.run = playInProcess({"--size", "320x300", world.c_str()}, std::move(hooks), ZpHeadlessPlayer::Host::Control);
    return seen;
  }

  fs::path folder_;
  std::unique_ptr<ZuHttpFixture> server_;
  std::string savedPath_;
  Display* x_ = nullptr;
};

// A link whose world does not load, clicked: the process goes on with the world that linked,
// the title names it still, and the warning sign lights for the one warning.
TEST_F(LinkFailuresWindowX11Test, AFailedLinkLeavesTheWorldOnTheScreenAndLightsTheWarningSign) {
  std::string const here = "file://" + (folder_ / "site").string() + "/";
  struct Case {
    char const* name;
    std::string world;
    std::string warning;
  } const cases[] = {
      {"an Anchor to a missing file", anchorTo("missing.wrl"),
       "warning: Link to '" + here + "missing.wrl' not followed: no such file"},
      {"an Anchor to a file that is not VRML", anchorTo("notvrml.wrl"),
       "warning: Link to '" + here + "notvrml.wrl' not followed: it is not a VRML file"},
      {"an Anchor to an http 404", anchorTo(server_->http("/missing.wrl")),
       "warning: Link to '" + server_->http("/missing.wrl") + "' not followed: the server answered HTTP status 404"},
      {"loadURL to a missing world", scriptLinkTo("missing.wrl"),
       "warning: Link to '" + here + "missing.wrl' not followed: no such file"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(folder_ / "site" / "linking.wrl", c.world);
    std::string const world = (folder_ / "site" / "linking.wrl").string();
    Seen const seen = clickAndWait(world, [this](ZpWin32View& view, std::vector<uint32_t> const& unlit, HWND top) {
      std::vector<uint32_t> const now = warningSign(view, top);
      return !now.empty() && now != unlit;
    });
    EXPECT_TRUE(seen.clicked);
    EXPECT_TRUE(seen.done) << "the warning sign did not light";
    EXPECT_TRUE(seen.redrawn);
    EXPECT_TRUE(isRed(seen.middle)) << seen.middle.r << " " << seen.middle.g << " " << seen.middle.b;
    EXPECT_EQ(seen.title, world + " - Halvorn Player");
    EXPECT_EQ(seen.run.status, 0) << seen.run.log;
    EXPECT_EQ(countOf(seen.run.log, c.warning), 1u) << seen.run.log;
    EXPECT_TRUE(lastLineIs(seen.run.log, "errors: 0, warnings: 1")) << seen.run.log;
  }
}

// An Anchor to a page: xdg-open gets its URL as its one argument, however the URL reads to a
// shell, and the world stays. An xdg-open that could not open it is a warning.
TEST_F(LinkFailuresWindowX11Test, AnAnchorToAPageOpensItInTheWebBrowser) {
  std::string const page = server_->http("/page.html?a=1&b=$(touch%20oops);c");
  std::string const asOpened = server_->http("/page.html?a=1&b=$(touch oops);c");
  writeFile(folder_ / "site" / "linking.wrl", anchorTo(page));
  std::string const world = (folder_ / "site" / "linking.wrl").string();
  for (int const status : {0, 3}) {
    SCOPED_TRACE(status);
    fs::remove(opened());
    browserAnswers(status);
    // Opened; and when xdg-open failed, the warning sign lit too.
    Seen const seen =
        clickAndWait(world, [this, status](ZpWin32View& view, std::vector<uint32_t> const& unlit, HWND top) {
          if (!fs::exists(opened())) return false;
          std::vector<uint32_t> const sign = warningSign(view, top);
          return status == 0 || (!sign.empty() && sign != unlit);
        });
    EXPECT_TRUE(seen.clicked);
    EXPECT_TRUE(seen.done) << "xdg-open was not run, or its failure not told";
    EXPECT_EQ(readFile(opened()), asOpened + "\n");
    EXPECT_FALSE(fs::exists(fs::current_path() / "oops"));
    EXPECT_TRUE(seen.redrawn);
    EXPECT_TRUE(isRed(seen.middle));
    EXPECT_EQ(seen.title, world + " - Halvorn Player");
    EXPECT_EQ(seen.run.status, 0) << seen.run.log;
    if (status == 0) {
      EXPECT_TRUE(lastLineIs(seen.run.log, "errors: 0, warnings: 0")) << seen.run.log;
    } else {
      EXPECT_EQ(countOf(seen.run.log, "warning: '" + asOpened + "' is not opened: xdg-open could not open it (exit "
                                                                "status 3)"),
                1u)
          << seen.run.log;
      EXPECT_TRUE(lastLineIs(seen.run.log, "errors: 0, warnings: 1")) << seen.run.log;
    }
  }
}

}  // namespace
