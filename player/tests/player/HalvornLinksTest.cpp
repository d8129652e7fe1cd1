// Links a world follows (Browser.loadURL, an Anchor) replace it in every kind of run: the
// run goes on with the new world from the world time it had reached, without an error. A
// link whose world does not load leaves the world running, with one warning saying why, and
// leaves nothing to wait for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "HalvornRun.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "RunChecks.h"
#include "ZpScene.h"
#include "ZpWin32View.h"
#include "ZsWin32.h"
#include "ZuHttpFixture.h"

namespace fs = std::filesystem;

namespace {

std::string box(char const* colour) {
  return std::string("Shape { appearance Appearance { material Material { diffuseColor ") + colour +
         " } } geometry Box { size 3 3 3 } }\n";
}

// a.wrl: a red box that, one second into the world, links to b.wrl, a blue box that says
// when it runs; c.wrl: a red box that is an Anchor to b.wrl.
void writeWorlds(fs::path const& folder) {
  writeFile(folder / "a.wrl", "#VRML V2.0 utf8\n" + box("1 0 0") +
                                  "DEF Clock TimeSensor { cycleInterval 0.25 loop TRUE }\n"
                                  "DEF Linker Script {\n"
                                  "  eventIn SFTime tick field SFTime start 0 field SFBool done FALSE\n"
                                  "  url \"javascript:\n"
                                  "    function tick(t) {\n"
                                  "      if (start == 0) start = t;\n"
                                  "      if (!done && t - start >= 1) { done = true; Browser.loadURL(new MFString('b.wrl'), new MFString()); }\n"
                                  "    }\"\n"
                                  "}\n"
                                  "ROUTE Clock.time TO Linker.tick\n");
  writeFile(folder / "b.wrl", "#VRML V2.0 utf8\n" + box("0 0 1") +
                                  "Script { url \"javascript: function initialize() { print('world b runs'); }\" }\n");
  writeFile(folder / "c.wrl", "#VRML V2.0 utf8\nAnchor { url \"b.wrl\" children [ " + box("1 0 0") + " ] }\n");
}

class HalvornLinksTest : public testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("halvorn_links_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    writeWorlds(folder_ / "worlds");
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string world(char const* name) const { return (folder_ / "worlds" / name).string(); }
  std::string config() const { return "HALVORN_CONFIG=" + (folder_ / "config").string(); }

  fs::path folder_;
};

// The snapshot shows the world current at --time: the first one before the link, the one
// it links to after. Console runs go on with the new world alike.
TEST_F(HalvornLinksTest, ALinkAScriptFollowsReplacesTheWorldInSnapshotAndConsoleRuns) {
  ZuHttpFixture server(ZU_PYTHON, ZU_HTTP_FIXTURE, {"--root", (folder_ / "worlds").string()});
  ASSERT_TRUE(server.running());
  for (std::string const& url : {world("a.wrl"), server.http("/a.wrl")}) {
    SCOPED_TRACE(url);
    struct Case {
      char const* time;
      bool linked;
    } const cases[] = {{"0.5", false}, {"2", true}};
    for (Case const& c : cases) {
      std::string const shot = (folder_ / "shot.png").string();
      fs::remove(shot);
      HalvornRun const run = runHalvorn({"--size", "160x120", "--time", c.time, "--snapshot", shot, url}, {config()});
      EXPECT_EQ(run.status, 0) << c.time << "\n" << run.log;
      EXPECT_TRUE(lastLineIs(run.log, "errors: 0, warnings: 0")) << run.log;
      EXPECT_EQ(countOf(run.log, "world b runs"), c.linked ? 1u : 0u) << run.log;
      PngImage picture;
      std::string error;
      ASSERT_TRUE(PngImage::read(shot, picture, error)) << error << "\n" << run.log;
      EXPECT_TRUE(c.linked ? isBlue(middleOf(picture)) : isRed(middleOf(picture))) << c.time;
    }
    HalvornRun const console = runHalvorn({"--time", "2", url}, {config(), "HALVORN_DISPLAY=headless"});
    EXPECT_EQ(console.status, 0) << console.log;
    EXPECT_TRUE(lastLineIs(console.log, "errors: 0, warnings: 0")) << console.log;
    EXPECT_EQ(countOf(console.log, "world b runs"), 1u) << console.log;
  }
}

// A press and release over the Anchor, as the render window hears them from the pointer,
// follow its link; the snapshot shows the world it leads to. A double click brings it once.
TEST_F(HalvornLinksTest, AnAnchorClickedInASnapshotRunBringsItsWorld) {
  std::string const shot = (folder_ / "anchor.png").string();
  std::string const anchor = world("c.wrl");
  int clicks = 0;
  ZpHeadlessPlayer::Hooks hooks;
  hooks.worldLoaded = [&](ZpScene& scene) {
    auto* const view = dynamic_cast<ZpWin32View*>(scene.getView());
    if (clicks > 0 || view == nullptr) return;
    ++clicks;
    HWND const render = view->getRenderWindow();
    LPARAM const middle = MAKELPARAM(80, 60);
    SendMessageA(render, WM_MOUSEMOVE, 0, middle);
    for (int press = 0; press < 2; ++press) {
      SendMessageA(render, WM_LBUTTONDOWN, MK_LBUTTON, middle);
      SendMessageA(render, WM_LBUTTONUP, 0, middle);
    }
  };
  PlayerRun const run = playInProcess({"--size", "160x120", "--time", "1", "--snapshot", shot.c_str(), anchor.c_str()},
                                      std::move(hooks), ZpHeadlessPlayer::Host::Control);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(lastLineIs(run.log, "errors: 0, warnings: 0")) << run.log;
  EXPECT_EQ(countOf(run.log, "world b runs"), 1u) << run.log;
  PngImage picture;
  std::string error;
  ASSERT_TRUE(PngImage::read(shot, picture, error)) << error;
  EXPECT_TRUE(isBlue(middleOf(picture)));
}

// A world that, at its start, links to urls with parameters (JavaScript array texts:
// "'a.wrl', 'b.wrl'").
std::string linkingWorld(std::string const& urls, std::string const& parameters = "") {
  return "#VRML V2.0 utf8\n" + box("1 0 0") +
         "Script { url \"javascript: function initialize() { Browser.loadURL(new MFString(" + urls +
         "), new MFString(" + parameters + ")); }\" }\n";
}

// An xdg-open standing in for the user's web browser: it writes down its arguments.
struct FakeWebBrowser {
  explicit FakeWebBrowser(fs::path const& folder) : bin(folder / "bin"), record(folder / "opened.txt") {
    fs::create_directories(bin);
    writeFile(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.string() + "'; done\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
  }
  std::string path() const { return "PATH=" + bin.string() + ":" + std::getenv("PATH"); }
  std::string opened() const {
    std::ifstream in(record);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path bin;
  fs::path record;
};

// A link whose world does not load, in a snapshot or a console run: the world that linked
// stays (its picture), the run says once which link failed and why, as a warning, and ends
// as it would have; the next URL of a list is tried. A page is not a world: it is warned
// about, and no web browser opens for a run without a window.
TEST_F(HalvornLinksTest, ALinkThatDoesNotLoadLeavesTheWorldRunning) {
  ZuHttpFixture server(ZU_PYTHON, ZU_HTTP_FIXTURE, {"--root", (folder_ / "worlds").string()});
  ASSERT_TRUE(server.running());
  writeFile(folder_ / "worlds" / "notvrml.wrl", "This is not a world, but it is named as one.\n");
  writeFile(folder_ / "worlds" / "page.html", "<html><body>A page</body></html>\n");
  FakeWebBrowser browser(folder_);
  std::string const here = "file://" + (folder_ / "worlds").string() + "/";
  struct Case {
    std::string urls;
    // The warning the run gives, or "" for none; linked: the world after the link is b.wrl.
    std::string warning;
    bool linked;
  } const cases[] = {
      {"'missing.wrl'", "warning: Link to '" + here + "missing.wrl' not followed: no such file", false},
      {"'notvrml.wrl'", "warning: Link to '" + here + "notvrml.wrl' not followed: it is not a VRML file", false},
      {"'" + server.http("/missing.wrl") + "'",
       "warning: Link to '" + server.http("/missing.wrl") + "' not followed: the server answered HTTP status 404",
       false},
      // Cut short by a closed connection: never taken for a world.
      {"'" + server.http("/cut/b.wrl") + "'", "warning: Link to '" + server.http("/cut/b.wrl") + "' not followed: ",
       false},
      {"'" + server.http("/page.html") + "'",
       "warning: Link to '" + server.http("/page.html") +
           "' not opened: it is not a world, and a run without a window opens no web pages",
       false},
      {"'missing.wrl', 'notvrml.wrl'",
       "warning: Link not followed: none of its URLs loads ('" + here + "missing.wrl': no such file; '" + here +
           "notvrml.wrl': it is not a VRML file)",
       false},
      {"'missing.wrl', '" + server.http("/b.wrl") + "'", "", true},
      // A long list keeps to one readable line.
      {"'m0.wrl', 'm1.wrl', 'm2.wrl', 'm3.wrl', 'm4.wrl', 'm5.wrl', 'm6.wrl', 'm7.wrl', 'm8.wrl'",
       "warning: Link not followed: none of its URLs loads ('" + here + "m0.wrl': no such file; '" + here +
           "m1.wrl': no such file; '" + here + "m2.wrl': no such file; '" + here + "m3.wrl': no such file; '" +
           here + "m4.wrl': no such file; and 4 more)",
       false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.urls);
    writeFile(folder_ / "worlds" / "linking.wrl", linkingWorld(c.urls));
    std::string const shot = (folder_ / "shot.png").string();
    fs::remove(shot);
    std::string const warnings = c.warning.empty() ? "warnings: 0" : "warnings: 1";
    HalvornRun const run = runHalvorn({"--size", "160x120", "--time", "1", "--snapshot", shot, world("linking.wrl")},
                                      {config(), browser.path()});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(lastLineIs(run.log, "errors: 0, " + warnings)) << run.log;
    if (!c.warning.empty()) {
      EXPECT_EQ(countOf(run.log, c.warning), 1u) << run.log;
    }
    EXPECT_EQ(countOf(run.log, "world b runs"), c.linked ? 1u : 0u) << run.log;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot, picture, error)) << error << "\n" << run.log;
    EXPECT_TRUE(c.linked ? isBlue(middleOf(picture)) : isRed(middleOf(picture)));

    HalvornRun const console =
        runHalvorn({"--time", "1", world("linking.wrl")}, {config(), browser.path(), "HALVORN_DISPLAY=headless"});
    EXPECT_EQ(console.status, 0) << console.log;
    EXPECT_TRUE(lastLineIs(console.log, "errors: 0, " + warnings)) << console.log;
    if (!c.warning.empty()) {
      EXPECT_EQ(countOf(console.log, c.warning), 1u) << console.log;
    }
  }
  EXPECT_EQ(browser.opened(), "");
}

// A link fetched from a server holds the world's time until it has arrived, whatever frame it
// names: a run that ends at once still shows the world it brings.
TEST_F(HalvornLinksTest, ALinkOnItsWayHoldsTheWorldsTime) {
  ZuHttpFixture server(ZU_PYTHON, ZU_HTTP_FIXTURE, {"--root", (folder_ / "worlds").string()});
  ASSERT_TRUE(server.running());
  for (std::string const parameters : {"", "'target=_blank'"}) {
    SCOPED_TRACE(parameters);
    writeFile(folder_ / "worlds" / "linking.wrl", linkingWorld("'" + server.http("/b.wrl") + "'", parameters));
    std::string const shot = (folder_ / "shot.png").string();
    fs::remove(shot);
    HalvornRun const run = runHalvorn({"--size", "160x120", "--snapshot", shot, world("linking.wrl")}, {config()});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(lastLineIs(run.log, "errors: 0, warnings: 0")) << run.log;
    EXPECT_EQ(countOf(run.log, "world b runs"), 1u) << run.log;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot, picture, error)) << error << "\n" << run.log;
    EXPECT_TRUE(isBlue(middleOf(picture)));
  }
}

// The links a world follows hold its time for the load wait in all, however many URLs
// their lists name and however many it asks for: a server that never answers or drips its
// bytes costs a snapshot that wait once, one warning for each link. A URL that comes at once
// is still taken after the wait is spent.
TEST_F(HalvornLinksTest, TheLinksAWorldFollowsHoldItsTimeForTheLoadWaitInAll) {
  ZuHttpFixture server(ZU_PYTHON, ZU_HTTP_FIXTURE, {"--root", (folder_ / "worlds").string()});
  ASSERT_TRUE(server.running());
  std::string never;
  for (int i = 0; i < 20; ++i) never += std::string(never.empty() ? "" : ", ") + "'" + server.http("/never/" + std::to_string(i) + ".wrl") + "'";
  std::string const waited = "it did not arrive within 2 s (HALVORN_LOAD_WAIT)";
  std::string const spent = "the world's links had waited 2 s (HALVORN_LOAD_WAIT) already";
  struct Case {
    char const* name;
    std::string world;
    // The warnings the run gives, each once, and how many it gives.
    std::vector<std::string> said;
    size_t warnings;
    bool linked;
  } const cases[] = {
      {"twenty servers that never answer", linkingWorld(never),
       {"warning: Link not followed: none of its URLs loads ('" + server.http("/never/0.wrl") + "': " + waited +
        "; '" + server.http("/never/1.wrl") + "': " + spent + "; '" + server.http("/never/2.wrl") + "': " + spent},
       1, false},
      {"a world a byte a second", linkingWorld("'" + server.http("/trickle/b.wrl") + "'"),
       {"warning: Link to '" + server.http("/trickle/b.wrl") + "' not followed: " + waited}, 1, false},
      {"a server that never answers, then a local world",
       linkingWorld("'" + server.http("/never/a.wrl") + "', 'b.wrl'"), {}, 0, true},
      // A link to a server that never answers at the start and four times a second after,
      // for the two seconds run.
      {"a link every quarter second",
       "#VRML V2.0 utf8\n" + box("1 0 0") +
           "DEF Clock TimeSensor { cycleInterval 0.25 loop TRUE }\n"
           "DEF Linker Script { eventIn SFTime tick field SFInt32 n 0 url \"javascript: function tick() {"
           " n = n + 1; Browser.loadURL(new MFString('" + server.http("/never/t") + "' + n + '.wrl'), new MFString()); }\" }\n"
           "ROUTE Clock.cycleTime TO Linker.tick\n",
       {"warning: Link to '" + server.http("/never/t1.wrl") + "' not followed: " + waited,
        "warning: Link to '" + server.http("/never/t3.wrl") + "' not followed: " + spent,
        "warning: Link to '" + server.http("/never/t9.wrl") + "' not followed: " + spent},
       9, false},
  };
  using Clock = std::chrono::steady_clock;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(folder_ / "worlds" / "linking.wrl", c.world);
    std::string const shot = (folder_ / "shot.png").string();
    fs::remove(shot);
    Clock::time_point const start = Clock::now();
    HalvornRun const run = runHalvorn({"--size", "160x120", "--time", "2", "--snapshot", shot, world("linking.wrl")},
                                      {config(), "HALVORN_LOAD_WAIT=2"});
    // Each URL or link given the whole wait would take 16 s or more.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 14.0) << run.log;
    EXPECT_EQ(run.status, 0) << run.log;
    for (std::string const& line : c.said) EXPECT_EQ(countOf(run.log, line), 1u) << line << "\n" << run.log;
    EXPECT_TRUE(lastLineIs(run.log, "errors: 0, warnings: " + std::to_string(c.warnings))) << run.log;
    EXPECT_EQ(countOf(run.log, "world b runs"), c.linked ? 1u : 0u) << run.log;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot, picture, error)) << error << "\n" << run.log;
    EXPECT_TRUE(c.linked ? isBlue(middleOf(picture)) : isRed(middleOf(picture)));
  }
}

// A world that links to itself at its start is followed 100 times; the 101st link is
// refused, and then nothing is left to wait for: the run ends at once.
TEST_F(HalvornLinksTest, AWorldLinkingToItselfEndsSoonAfterItsHundredthLink) {
  writeFile(folder_ / "worlds" / "self.wrl",
            "#VRML V2.0 utf8\n" + box("1 0 0") +
                "Script { url \"javascript: function initialize() { print('world runs');"
                " Browser.loadURL(new MFString('self.wrl'), new MFString()); }\" }\n");
  using Clock = std::chrono::steady_clock;
  std::string const command =
      halvornCommandLine({world("self.wrl")}, {config(), "HALVORN_DISPLAY=headless"}) + " 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // When each line came, as the player writes its log as it goes.
  std::vector<std::pair<std::string, Clock::time_point>> lines;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) lines.emplace_back(line, Clock::now());
  int const status = pclose(pipe);
  Clock::time_point const ended = Clock::now();
  std::string log;
  for (auto const& [text, at] : lines) log += text;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  EXPECT_EQ(countOf(log, "world runs"), 101u) << log;
  EXPECT_EQ(countOf(log, "warning: Link to 'file://" + world("self.wrl") +
                             "' not followed: this run followed 100 links already"),
            1u)
      << log;
  EXPECT_TRUE(lastLineIs(log, "errors: 0, warnings: 1")) << log;
  // From the world the 100th link brought to the end of the run.
  auto last = std::find_if(lines.rbegin(), lines.rend(), [](auto const& l) { return l.first.find("world runs") != std::string::npos; });
  ASSERT_NE(last, lines.rend());
  EXPECT_LT(std::chrono::duration<double>(ended - last->second).count(), 2.0) << log;
}

}  // namespace
