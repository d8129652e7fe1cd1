// Links a world follows (Browser.loadURL, an Anchor) replace it in every kind of run: the
// run goes on with the new world from the world time it had reached, without an error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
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
// follow its link; the snapshot shows the world it leads to.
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
    SendMessageA(render, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    SendMessageA(render, WM_LBUTTONUP, 0, middle);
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

}  // namespace
