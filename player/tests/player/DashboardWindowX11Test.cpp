// The player's dashboard in an X window of an X server of the test's own (cmake/with-xvfb.sh), used
// as a user would with XTest's pointer and keys: what the strip and the world show.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GoldenFrame.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "VbString.h"
#include "ZpNavController.h"
#include "ZpResource.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZsX11Display.h"
#include "XWindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using P = ZpControlPanel;

// A red wall ahead on a floor, seen from three described Viewpoints; the third's
// description is not ASCII.
constexpr char const* kWorld = R"(#VRML V2.0 utf8
NavigationInfo { type "WALK" }
Viewpoint { position 0 1.6 10 description "First" }
Viewpoint { position 5 1.6 3 orientation 0 1 0 0.7 description "Second" }
Viewpoint { position -5 1.6 3 orientation 0 1 0 -0.7 description "Café Süd" }
Transform { translation 0 1.5 -5 children Shape {
  appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } }
  geometry Box { size 4 3 0.2 } } }
Transform { translation 0 -0.05 0 children Shape {
  appearance Appearance { material Material { diffuseColor 0.3 0.5 0.3 } }
  geometry Box { size 40 0.1 40 } } }
)";

constexpr int kWidth = 640;
constexpr int kHeight = 300;

ZsX11Display& display() { return dynamic_cast<ZsX11Display&>(ZsDisplay::current()); }

PngImage picture(std::vector<uint32_t> const& pixels, int width, int height) {
  return PngImage::fromPixels(pixels.data(), width, height, width * 4);
}

size_t redPixels(std::vector<uint32_t> const& pixels) {
  size_t count = 0;
  for (uint32_t pixel : pixels) {
    uint32_t const r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    if (r > 200 && g < 60 && b < 60) ++count;
  }
  return count;
}

// The z of the camera's position.
float cameraZ(ZpWin32View& view) {
  ZptVec3f position;
  ZptRotation rotation;
  view.getScene()->getSceneManager()->getNavController()->getFinalPose(position, rotation);
  return position[2];
}

// A run of steps, one hook call at a time: each step acts once, then is asked whether it
// is done until it is, or until it has waited too long.
class Steps {
public:
  struct Step {
    std::string what;
    std::function<void()> act;
    std::function<bool()> done;
  };
  explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {}
  // True once every step is done or one gave up.
  bool run() {
    while (at_ < steps_.size()) {
      Step& step = steps_[at_];
      if (!acted_) {
        if (step.act) step.act();
        acted_ = true;
        since_ = Clock::now();
      }
      if (!step.done || step.done()) {
        ++at_;
        acted_ = false;
        continue;
      }
      // A loaded server takes its time; a step that never comes fails the test.
      if (Clock::now() - since_ > std::chrono::seconds(30)) {
        failed_ = step.what;
        return true;
      }
      return false;
    }
    return true;
  }
  bool finished() const { return at_ == steps_.size() && failed_.empty(); }
  std::string const& failed() const { return failed_; }

private:
  std::vector<Step> steps_;
  size_t at_ = 0;
  bool acted_ = false;
  Clock::time_point since_;
  std::string failed_;
};

class DashboardWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_dashboard_x11_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(folder_ / "world.wrl") << kWorld;
    // Preferences of their own: a sheet confirmed here changes nothing elsewhere.
    char const* config = std::getenv("HALVORN_CONFIG");
    savedConfig_ = config != nullptr ? config : "";
    setenv("HALVORN_CONFIG", (folder_ / "config").c_str(), 1);
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    setenv("HALVORN_CONFIG", savedConfig_.c_str(), 1);
    fs::remove_all(folder_);
  }

  // The world in a window with its dashboard; the hook runs the steps, then closes it.
  PlayerRun play(Steps& steps, std::function<void(ZpWin32View&, HWND)> const& look) {
    ZpHeadlessPlayer::Hooks hooks;
    hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
      if (closed_ || view.getFramesPresented() == 0) return;
      // Asked between any two messages: looking now and then leaves the loop time for frames.
      Clock::time_point const now = Clock::now();
      if (now - looked_ < std::chrono::milliseconds(40)) return;
      looked_ = now;
      display().flush();
      look(view, top);
      if (steps.run()) {
        ZsTestDriver::closeWindow(top);
        closed_ = true;
      }
    };
    std::string const world = (folder_ / "world.wrl").string();
    std::string const size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    return playInProcess({"--size", size.c_str(), world.c_str()}, std::move(hooks), ZpHeadlessPlayer::Host::Control);
  }

  // As play, with each menu answered where it shows, on the display's own thread: the pointer
  // moves to the entry choose names (none when it says -1) and the press that opened the
  // menu ends over it, which chooses it.
  PlayerRun playChoosing(Steps& steps, std::function<int(std::vector<RECT> const&)> const& choose,
                         std::function<void(ZpWin32View&, HWND)> const& look) {
    Display* menuX = XOpenDisplay(nullptr);
    if (menuX == nullptr) ADD_FAILURE() << "no second connection to the X server";
    display().onMenuShown([&](unsigned long, std::vector<RECT> const& items) {
      int const chosen = choose(items);
      if (chosen < 0 || menuX == nullptr) return;
      RECT const& item = items[size_t(chosen)];
      XTestFakeMotionEvent(menuX, -1, (item.left + item.right) / 2, (item.top + item.bottom) / 2, CurrentTime);
      XTestFakeButtonEvent(menuX, 1, False, CurrentTime);
      XSync(menuX, False);
    });
    PlayerRun run = play(steps, look);
    display().onMenuShown(nullptr);
    if (menuX != nullptr) XCloseDisplay(menuX);
    return run;
  }

  // What the X server shows of a rectangle of a top-level window.
  std::vector<uint32_t> readX(HWND top, RECT const& area) {
    return xWindowPixels(x_, display().xWindow(top), area.left, area.top, area.right - area.left,
                         area.bottom - area.top);
  }
  // A dashboard button's rectangle in its top-level window, and its centre on the screen.
  static RECT buttonInTop(ZpWin32View& view, HWND top, int32_t id) {
    RECT strip{}, window{};
    GetWindowRect(static_cast<HWND>(view.getPanel()->getWindow()), &strip);
    GetWindowRect(top, &window);
    ZpPanelButton const& button = view.getPanel()->button(id);
    LONG const left = strip.left - window.left + button.left, top_ = strip.top - window.top + button.top;
    return RECT{left, top_, left + button.width, top_ + button.height};
  }
  static POINT buttonOnScreen(ZpWin32View& view, int32_t id) {
    RECT strip{};
    GetWindowRect(static_cast<HWND>(view.getPanel()->getWindow()), &strip);
    ZpPanelButton const& button = view.getPanel()->button(id);
    return POINT{strip.left + button.left + button.width / 2, strip.top + button.top + button.height / 2};
  }
  std::vector<uint32_t> buttonPixels(ZpWin32View& view, HWND top, int32_t id) {
    return readX(top, buttonInTop(view, top, id));
  }
  void pointerTo(POINT at) {
    XTestFakeMotionEvent(x_, -1, at.x, at.y, CurrentTime);
    XSync(x_, False);
  }
  void button(int which, bool down) {
    XTestFakeButtonEvent(x_, unsigned(which), down ? True : False, CurrentTime);
    XSync(x_, False);
  }
  void click(POINT at, int which = 1) {
    pointerTo(at);
    button(which, true);
    button(which, false);
  }
  void key(KeySym symbol) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, symbol), True, CurrentTime);
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, symbol), False, CurrentTime);
    XSync(x_, False);
  }

  fs::path folder_;
  std::string savedConfig_;
  Display* x_ = nullptr;
  bool closed_ = false;
  Clock::time_point looked_;
};

// Whether the rectangle of the top-level window shows the golden picture name: waited for,
// as frames and the strip's commands come in their own time.
struct GoldenWait {
  std::string name;
  PngImage golden;
  bool loaded = false;
  std::vector<uint32_t> last;
  int width = 0, height = 0;
  int stable = 0;
  bool updating = std::getenv("HALVORN_UPDATE_GOLDEN") != nullptr;

  explicit GoldenWait(std::string n) : name(std::move(n)) {
    std::string error;
    loaded = PngImage::read(std::string(DASHBOARD_GOLDEN) + "/" + name + ".png", golden, error);
  }
  bool seen(std::vector<uint32_t> const& pixels, int w, int h) {
    if (pixels.empty()) return false;
    stable = pixels == last ? stable + 1 : 0;
    last = pixels;
    width = w;
    height = h;
    // Rewriting the picture, it is taken once it has held still for longer than a
    // viewpoint transition takes.
    if (updating) return stable >= 75;
    return loaded && GoldenFrame::alike(golden, picture(pixels, w, h));
  }
  ::testing::AssertionResult matches() const {
    if (last.empty()) return ::testing::AssertionFailure() << name << ": nothing was read";
    return GoldenFrame::matches(DASHBOARD_GOLDEN, name, picture(last, width, height));
  }
};

TEST_F(DashboardWindowX11Test, TheViewpointFieldNamesTheViewpointAfterStartPageDownAndTheMenu) {
  GoldenWait first("window_viewpoint_first"), second("window_viewpoint_second"), thirdWait("window_viewpoint_menu");
  ZpWin32View* view = nullptr;
  HWND top = nullptr;
  auto field = [&](GoldenWait& wait) {
    RECT const area = buttonInTop(*view, top, P::ViewpointText);
    return wait.seen(readX(top, area), area.right - area.left, area.bottom - area.top);
  };
  std::atomic<int> menus{0};
  auto third = [&](std::vector<RECT> const& items) {
    ++menus;
    return items.size() < 3 ? -1 : 2;
  };
  Steps steps({
      {"the first Viewpoint's description at start", nullptr, [&] { return field(first); }},
      {"Page Down: the second's",
       [&] {
         XSetInputFocus(x_, display().xWindow(top), RevertToPointerRoot, CurrentTime);
         key(XK_Next);
       },
       [&] { return field(second); }},
      {"the menu's third entry: its UTF-8 description",
       [&] {
         pointerTo(buttonOnScreen(*view, P::ViewpointList));
         button(1, true);
       },
       [&] { return field(thirdWait); }},
  });
  PlayerRun const run = playChoosing(steps, third, [&](ZpWin32View& v, HWND t) {
    view = &v;
    top = t;
  });
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(steps.finished()) << "waited in vain for " << steps.failed();
  EXPECT_EQ(menus.load(), 1);
  EXPECT_TRUE(first.matches());
  EXPECT_TRUE(second.matches());
  EXPECT_TRUE(thirdWait.matches());
}

TEST_F(DashboardWindowX11Test, SeekIsLitUntilTheOneShotSeekIsDone) {
  ZpWin32View* view = nullptr;
  HWND top = nullptr;
  std::vector<uint32_t> unlit, lit;
  int stable = 0;
  uint64_t clickFrames = 0;
  float startZ = 0;
  POINT wall{};
  auto seek = [&] { return buttonPixels(*view, top, P::Seek); };
  Steps steps({
      {"the strip drawn", nullptr,
       [&] {
         // The pointer rests on the world; the button shows its own look, unlit.
         std::vector<uint32_t> now = seek();
         bool const same = !now.empty() && now == unlit;
         unlit = now;
         return same && redPixels(readX(top, RECT{0, 0, kWidth, 200})) > 0;
       }},
      {"Seek clicked: lit while the pointer goes back to the world",
       [&] {
         RECT window{};
         GetWindowRect(top, &window);
         wall = POINT{window.left + kWidth / 2, window.top + 100};
         startZ = cameraZ(*view);
         clickFrames = view->getFramesPresented();
         click(buttonOnScreen(*view, P::Seek));
         pointerTo(wall);
       },
       [&] {
         // Once the pointer has left the strip its hover look is gone; the navigator takes
         // the strip's request with a frame.
         std::vector<uint32_t> now = seek();
         stable = now == lit ? stable + 1 : 0;
         lit = now;
         return !lit.empty() && lit != unlit && stable >= 5 && view->getFramesPresented() > clickFrames;
       }},
      {"a click on the wall: the seek, and Seek unlit again", [&] { click(wall); },
       [&] { return seek() == unlit && cameraZ(*view) < startZ - 1.0f; }},
  });
  PlayerRun const run = play(steps, [&](ZpWin32View& v, HWND t) {
    view = &v;
    top = t;
  });
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(steps.finished()) << "waited in vain for " << steps.failed();
  EXPECT_NE(lit, unlit);
}

// The full-screen size chosen in the sheet applies to the running view at once.
TEST_F(DashboardWindowX11Test, AFullScreenSizeChosenInTheSheetShowsWithoutARestart) {
  ZpWin32View* view = nullptr;
  HWND top = nullptr;
  // What the X server shows of the view's window: its size and the wall in it.
  auto fullScreenShows = [&](int width, int height) {
    Window const xid = display().xWindow(view->getParentWindow());
    XWindowAttributes attributes{};
    if (xid == 0 || !XGetWindowAttributes(x_, xid, &attributes)) return false;
    if (attributes.width != width || attributes.height != height) return false;
    XImage* image = XGetImage(x_, xid, 0, 0, unsigned(width), unsigned(height) / 2, AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<uint32_t> shown;
    for (int py = 0; py < height / 2; py += 2)
      for (int px = 0; px < width; px += 2) shown.push_back(uint32_t(XGetPixel(image, px, py)) & 0xffffffu);
    XDestroyImage(image);
    return redPixels(shown) > 100;
  };
  // The sheet is answered through the window layer's input: the Graphics page's choices, OK.
  auto answer = [](std::vector<int> clicks) {
    ZsTestDriver::onPropertySheet([clicks](HWND sheet) {
      ASSERT_TRUE(ZsTestDriver::selectSheetPage(sheet, 5));
      HWND page = ZsTestDriver::sheetPageWindow(sheet);
      for (int id : clicks) EXPECT_TRUE(ZsTestDriver::clickControl(page, id)) << id;
      EXPECT_TRUE(ZsTestDriver::confirmSheet(sheet));
    });
  };
  // The strip's right button opens the sheet.
  auto openSheet = [&] {
    RECT strip{};
    GetWindowRect(static_cast<HWND>(view->getPanel()->getWindow()), &strip);
    click(POINT{strip.left + 5, strip.bottom - 3}, 3);
  };
  Steps steps({
      {"the world shown", nullptr, [&] { return redPixels(readX(top, RECT{0, 0, kWidth, 200})) > 0; }},
      {"Full Screen Mode at 1024 X 768",
       [&] {
         answer({1004, 1001});
         openSheet();
       },
       [&] { return fullScreenShows(1024, 768); }},
      {"800 X 600 chosen while in full screen",
       [&] {
         answer({1072});
         openSheet();
       },
       [&] { return fullScreenShows(800, 600); }},
  });
  PlayerRun const run = play(steps, [&](ZpWin32View& v, HWND t) {
    view = &v;
    top = t;
  });
  ZsTestDriver::onPropertySheet(nullptr);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(steps.finished()) << "waited in vain for " << steps.failed();
}

// Help, the logo and the feedback request open in the web browser through xdg-open: a
// stand-in on PATH writes down the one argument of each call.
TEST_F(DashboardWindowX11Test, HelpTheLogoAndFeedbackGoToXdgOpen) {
  fs::path const bin = folder_ / "bin";
  fs::create_directories(bin);
  fs::path const opened = folder_ / "opened.txt";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" << opened.string()
           << "'\necho >> '" << opened.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string const path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  setenv("HALVORN_WEB_HOME", "http://127.0.0.1:9/", 1);
  char* found = ZpResource::findFile(ZpResource::kHelpFile);
  ASSERT_NE(found, nullptr) << "the help page is installed beside the libraries";
  std::string const help = fs::weakly_canonical(found).string();
  ZpResource::freeString(found);

  auto lines = [&] {
    std::ifstream in(opened);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  ZpWin32View* view = nullptr;
  Steps steps({
      {"the strip shown", nullptr, [&] { return view->getPanel()->isVisible(); }},
      {"Help", [&] { click(buttonOnScreen(*view, P::Help)); }, [&] { return lines().size() == 1; }},
      {"the logo", [&] { click(buttonOnScreen(*view, P::Logo)); }, [&] { return lines().size() == 2; }},
      {"Submit Feedback... on the sheet's Advanced page",
       [&] {
         ZsTestDriver::onPropertySheet([](HWND sheet) {
           ASSERT_TRUE(ZsTestDriver::selectSheetPage(sheet, 6));
           EXPECT_TRUE(ZsTestDriver::clickControl(ZsTestDriver::sheetPageWindow(sheet), 1008));
           ZsTestDriver::cancelSheet(sheet);
         });
         click(buttonOnScreen(*view, P::Preferences));
       },
       [&] { return lines().size() == 3; }},
  });
  PlayerRun const run = play(steps, [&](ZpWin32View& v, HWND) { view = &v; });
  ZsTestDriver::onPropertySheet(nullptr);
  unsetenv("HALVORN_WEB_HOME");
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(steps.finished()) << "waited in vain for " << steps.failed();
  std::vector<std::string> const calls = lines();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "[" + help + "]");
  EXPECT_EQ(calls[1], "[http://127.0.0.1:9/player/]");
  // The request whole, as one escaped address.
  EXPECT_EQ(calls[2].rfind("[http://127.0.0.1:9/cgi-bin/zp_feedback.cgi?version=1.0&specs=", 0), 0u) << calls[2];
  EXPECT_NE(calls[2].find("&consolelog="), std::string::npos) << calls[2];
  EXPECT_EQ(calls[2].find(' '), std::string::npos) << calls[2];
  EXPECT_EQ(calls[2].back(), ']');
}

// The World page's Headlight box switches the headlight of the world shown: a world lit by
// the headlight alone goes dark when it is unchecked and lights up again when it is checked.
TEST_F(DashboardWindowX11Test, TheHeadlightBoxSwitchesTheWorldsHeadlight) {
  std::ofstream(folder_ / "world.wrl") << "#VRML V2.0 utf8\nNavigationInfo { type \"WALK\" headlight TRUE }\n"
                                          "Viewpoint { position 0 1.5 10 }\n"
                                          "Transform { translation 0 1.5 0 children Shape {\n"
                                          "  appearance Appearance { material Material { diffuseColor 0.9 0.9 0.9 } }\n"
                                          "  geometry Box { size 6 3 0.2 } } }\n";
  ZpWin32View* view = nullptr;
  HWND top = nullptr;
  // How bright the box in the middle of the world shows, as the X server has it.
  auto brightness = [&] {
    std::vector<uint32_t> const middle = readX(top, RECT{kWidth / 2 - 20, 90, kWidth / 2 + 20, 110});
    uint32_t sum = 0;
    for (uint32_t pixel : middle) sum += ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
    return middle.empty() ? 0u : sum / static_cast<uint32_t>(middle.size() * 3);
  };
  // The sheet opened by the strip's right button, its World page's Headlight box clicked, OK.
  auto toggleHeadlight = [&] {
    ZsTestDriver::onPropertySheet([](HWND sheet) {
      ASSERT_TRUE(ZsTestDriver::selectSheetPage(sheet, 0));
      EXPECT_TRUE(ZsTestDriver::clickControl(ZsTestDriver::sheetPageWindow(sheet), 1017));
      EXPECT_TRUE(ZsTestDriver::confirmSheet(sheet));
    });
    RECT strip{};
    GetWindowRect(static_cast<HWND>(view->getPanel()->getWindow()), &strip);
    click(POINT{strip.left + 5, strip.bottom - 3}, 3);
  };
  uint32_t lit = 0, dark = 0, relit = 0;
  Steps steps({
      {"the box lit by the headlight", nullptr, [&] { return (lit = brightness()) > 120; }},
      {"Headlight unchecked: the box goes dark", toggleHeadlight, [&] { return (dark = brightness()) < 30; }},
      {"Headlight checked again: the box lit again", toggleHeadlight, [&] { return (relit = brightness()) > 120; }},
  });
  PlayerRun const run = play(steps, [&](ZpWin32View& v, HWND t) {
    view = &v;
    top = t;
  });
  ZsTestDriver::onPropertySheet(nullptr);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(steps.finished()) << "waited in vain for " << steps.failed() << " (lit " << lit << ", dark " << dark
                                << ", lit again " << relit << ")";
}

// A world of 120 described Viewpoints: its menu fits on the screen, every entry where the
// pointer can reach it, and the last one chosen there is the one bound.
TEST_F(DashboardWindowX11Test, AViewpointMenuLongerThanTheScreenShowsEveryEntryOnIt) {
  constexpr int kViewpoints = 120;
  std::string world = "#VRML V2.0 utf8\nNavigationInfo { type \"WALK\" }\n";
  // All but the last look away from the red wall; the last looks at it.
  for (int i = 0; i < kViewpoints; ++i)
    world += std::string("Viewpoint { position 0 1.6 ") + (i + 1 == kViewpoints ? "10" : "10 orientation 0 1 0 3.1416") +
             " description \"Viewpoint number " + std::to_string(i + 1) + " of the long list of places to go\" }\n";
  world += "Transform { translation 0 1.5 -5 children Shape {\n"
           "  appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } }\n"
           "  geometry Box { size 8 3 0.2 } } }\n";
  std::ofstream(folder_ / "world.wrl") << world;
  ZpWin32View* view = nullptr;
  HWND top = nullptr;
  int const screenWidth = DisplayWidth(x_, DefaultScreen(x_));
  int const screenHeight = DisplayHeight(x_, DefaultScreen(x_));
  // Every entry of the menu must lie on the screen; the last is chosen.
  std::atomic<int> entries{0};
  std::atomic<int> offScreen{0};
  auto last = [&](std::vector<RECT> const& items) {
    entries = static_cast<int>(items.size());
    int outside = 0;
    for (RECT const& item : items)
      if (item.left < 0 || item.top < 0 || item.right > screenWidth || item.bottom > screenHeight) ++outside;
    offScreen = outside;
    return static_cast<int>(items.size()) - 1;
  };
  Steps steps({
      {"the first Viewpoint, away from the wall", nullptr,
       [&] { return view->getWorldFramesPresented() > 0 && redPixels(readX(top, RECT{0, 0, kWidth, 200})) == 0; }},
      {"the menu's last entry chosen: the wall ahead",
       [&] {
         pointerTo(buttonOnScreen(*view, P::ViewpointList));
         button(1, true);
       },
       [&] { return redPixels(readX(top, RECT{0, 0, kWidth, 200})) > 1000; }},
  });
  PlayerRun const run = playChoosing(steps, last, [&](ZpWin32View& v, HWND t) {
    view = &v;
    top = t;
  });
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(steps.finished()) << "waited in vain for " << steps.failed();
  EXPECT_EQ(entries.load(), kViewpoints);
  EXPECT_EQ(offScreen.load(), 0) << "entries off the screen";
}

// The sheet with the keyboard alone: Tab to "Wireframe rendering", Space checks it, then
// Return confirms (the world is drawn as lines) or Escape cancels (it stays solid).
class SheetKeysTest : public DashboardWindowX11Test, public ::testing::WithParamInterface<bool> {};

TEST_P(SheetKeysTest, ReturnConfirmsAndEscapeCancels) {
  bool const confirm = GetParam();
  ZpWin32View* view = nullptr;
  HWND top = nullptr;
  size_t solid = 0, after = 0;
  int same = 0;
  uint64_t framesAfter = 0;
  std::atomic<bool> keysDone{false};
  std::string keysFailed;
  std::thread keys;
  RECT const world{0, 0, kWidth, 200};
  // On a thread of its own: the sheet's modal loop holds the player's thread.
  auto typeKeys = [&](HWND player) {
    Display* x = XOpenDisplay(nullptr);
    auto press = [&](KeySym symbol) {
      XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), True, CurrentTime);
      XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), False, CurrentTime);
      XSync(x, False);
    };
    auto waitFor = [](std::function<bool()> const& done) {
      for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return false;
    };
    HWND sheet = nullptr;
    if (!waitFor([&] { return (sheet = ZsTestDriver::openSheet()) != nullptr && IsWindowVisible(sheet); })) {
      keysFailed = "no sheet opened";
    } else {
      HWND const page = ZsTestDriver::sheetPageWindow(sheet);
      HWND const wireframe = GetDlgItem(page, 1067);
      // The player's X window has the keyboard (it is mapped for sure); the window layer
      // hands the keys to the window with its focus.
      XSetInputFocus(x, display().xWindow(player), RevertToPointerRoot, CurrentTime);
      for (int tabs = 0; tabs < 30 && GetFocus() != wireframe; ++tabs) {
        HWND const before = GetFocus();
        press(XK_Tab);
        if (!waitFor([&] { return GetFocus() != before; })) break;
      }
      if (GetFocus() != wireframe) {
        keysFailed = "Tab never reached Wireframe rendering";
      } else {
        press(XK_space);
        if (!waitFor([&] { return IsDlgButtonChecked(page, 1067) == BST_CHECKED; })) keysFailed = "Space checked nothing";
        press(confirm ? XK_Return : XK_Escape);
        if (!waitFor([] { return ZsTestDriver::openSheet() == nullptr; })) keysFailed = "the sheet stayed open";
      }
      // A sheet the keys did not close would hold the player for good.
      if (!keysFailed.empty() && ZsTestDriver::openSheet() == sheet) ZsTestDriver::cancelSheet(sheet);
    }
    XCloseDisplay(x);
    keysDone = true;
  };
  Steps steps({
      {"the world shown", nullptr,
       [&] {
         size_t const now = redPixels(readX(top, world));
         same = now == solid ? same + 1 : 0;
         solid = now;
         return solid > 1000 && same >= 5;
       }},
      {"the sheet on its Performance page, answered with keys",
       [&] {
         same = 0;
         keys = std::thread(typeKeys, top);
         PostMessageA(static_cast<HWND>(view->getPanel()->getWindow()),
                      ZpWin32ControlPanel::kFirstCommandMessage + P::kShowPreferences, 1, 0);
       },
       [&] {
         if (!keysDone) return false;
         framesAfter = view->getFramesPresented();
         return true;
       }},
      {"a frame drawn after the sheet", [&] { view->invalidate(); },
       [&] {
         if (view->getFramesPresented() <= framesAfter) return false;
         // Where the sheet was, the X server shows the world again once it has been exposed.
         size_t const now = redPixels(readX(top, world));
         same = now == after ? same + 1 : 0;
         after = now;
         return same >= 5;
       }},
  });
  PlayerRun const run = play(steps, [&](ZpWin32View& v, HWND t) {
    view = &v;
    top = t;
  });
  if (keys.joinable()) keys.join();
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(steps.finished()) << "waited in vain for " << steps.failed();
  EXPECT_EQ(keysFailed, "");
  if (confirm)
    EXPECT_LT(after, solid / 4) << "drawn as lines";
  else
    EXPECT_GT(after, solid * 9 / 10) << "still solid";
}

INSTANTIATE_TEST_SUITE_P(Keys, SheetKeysTest, ::testing::Values(true, false),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Return" : "Escape"; });

}  // namespace
