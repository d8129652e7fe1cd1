// The player command through the player control: its registration in the player's own
// registry, worlds from a web server, and the parameters in the control's order.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HalvornRun.h"
#include "MachineHive.h"
#include "PlayerInProcess.h"
#include "SceneWork.h"
#include "ZcText.h"
#include "ZpHeadContainer.h"
#include "ZpHostLoop.h"
#include "ZpPlayerControl.h"
#include "ZpPlayerSite.h"
#include "ZpPlayerWindow.h"
#include "ZpPropertyBag.h"
#include "ZpScene.h"
#include "ZuHttpFixture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty scratch folder named after the process id. The tests that launch the
// command as a separate process pass config(), which points HALVORN_CONFIG at a subfolder, so runs
// given the same name share one registry and runs given another name start apart. The tests that
// need to look inside the engine run the player in this process instead.
class HalvornControlTest : public testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("halvorn_control_" + std::to_string(getpid()));
    // Tests in one process share the folder's name, and a killed run may have left its files
    // behind, so the folder is emptied before use.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Only builds the NAME=value text. The subfolder is not created here, which is how the "fresh"
  // run starts without any configuration.
  std::string config(char const* name) const { return "HALVORN_CONFIG=" + (folder_ / name).string(); }

  fs::path folder_;
};

// Binary, so that hives and pictures compare byte for byte. A file that cannot be opened reads as
// empty.
std::string readFile(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log must end in the line and its newline. The size test comes first because the subtraction
// would wrap on a shorter log. With "a\nok\n" and "ok", the three characters from index 2 are
// compared.
bool lastLineIs(std::string const& log, std::string const& line) {
  return log.size() >= line.size() + 1 && log.compare(log.size() - line.size() - 1, line.size() + 1, line + "\n") == 0;
}

TEST_F(HalvornControlTest, AFreshConfigurationIsRegisteredOnceAndAnotherFileIsReplaced) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  std::vector<std::string> const environment = {config("fresh"), "HALVORN_TRACE=1"};
  fs::path const hive = folder_ / "fresh" / "registry" / "classes_root.hive";
  // canonical() removes the ".." and resolves symbolic links, since the path is compared as text
  // with the one registered. It throws if the library is not there.
  std::string const library = fs::canonical(fs::path(HALVORN_COMMAND).parent_path() / ".." / "lib" /
                                            "libhv10_axuzp.so").string();

  HalvornRun const first = runHalvorn({world}, environment);
  ASSERT_EQ(first.status, 0) << first.log;
  EXPECT_NE(first.log.find("Registering the player control"), std::string::npos) << first.log;
  std::string const registered = readFile(hive);
  // The terminating zero is part of the search, so a longer path that merely begins with this one
  // does not count.
  EXPECT_NE(registered.find(hiveHex(library + '\0')), std::string::npos) << "the control's own library is named";
  struct stat before {};
  ASSERT_EQ(stat(hive.c_str(), &before), 0);

  HalvornRun const second = runHalvorn({world}, environment);
  ASSERT_EQ(second.status, 0) << second.log;
  EXPECT_EQ(second.log.find("Registering the player control"), std::string::npos) << second.log;
  struct stat after {};
  ASSERT_EQ(stat(hive.c_str(), &after), 0);
  // Equal contents alone would also pass if the second run had written the same registry again; an
  // unchanged time to the nanosecond shows the file was left alone.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(readFile(hive) == registered);

  // Another copy of the player registered its own library: this one registers again.
  std::string moved = registered;
  // The zero is appended as a string of length one because a zero written inside the literal would
  // end it.
  std::string const ours = hiveHex(library + '\0'), theirs = hiveHex("/elsewhere/libhv10_axuzp.so" + std::string(1, '\0'));
  // The search resumes behind the inserted text, whose length differs from the text it replaced.
  for (size_t at = moved.find(ours); at != std::string::npos; at = moved.find(ours, at + theirs.size()))
    moved.replace(at, ours.size(), theirs);
  // Without a replacement the third run would find its own library and prove nothing.
  ASSERT_FALSE(moved == registered);
  // The temporary stream closes at the end of this statement, so the whole hive is on disk before
  // the third run reads it.
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << moved;
  HalvornRun const third = runHalvorn({world}, environment);
  ASSERT_EQ(third.status, 0) << third.log;
  EXPECT_NE(third.log.find("the registry names '/elsewhere/libhv10_axuzp.so'"), std::string::npos) << third.log;
  EXPECT_TRUE(readFile(hive) == registered);
}

TEST_F(HalvornControlTest, WorldsLoadFromAWebServer) {
  ZuHttpFixture server(ZU_PYTHON, ZU_HTTP_FIXTURE);
  ASSERT_TRUE(server.running());
  struct Case {
    std::string url;
    int status;
    // Empty where only the exit status is checked, as for the missing world.
    std::string summary;
  } const cases[] = {
      {server.http("/world.wrl"), 0, "errors: 0, warnings: 0"},
      {server.http("/chunked.wrl"), 0, "errors: 0, warnings: 0"},
      {server.http("/world.wrz"), 0, "errors: 0, warnings: 0"},
      {server.http("/missing.wrl"), 1, ""},
  };
  for (Case const& c : cases) {
    HalvornRun const run = runHalvorn({"--time", "1", c.url}, {config("web")});
    EXPECT_EQ(run.status, c.status) << c.url << "\n" << run.log;
    if (!c.summary.empty()) {
      EXPECT_TRUE(lastLineIs(run.log, c.summary)) << c.url << "\n" << run.log;
    }
  }
  // The snapshot of a world from the server is the picture of the same world read locally.
  std::ofstream(folder_ / "world.wrl") << "#VRML V2.0 utf8\nShape { geometry Box { size 1 2 3 } }\n";
  std::string const remote = (folder_ / "remote.png").string(), local = (folder_ / "local.png").string();
  HalvornRun const fromServer =
      runHalvorn({"--size", "160x120", "--snapshot", remote, server.http("/world.wrl")}, {config("web")});
  HalvornRun const fromFile =
      runHalvorn({"--size", "160x120", "--snapshot", local, (folder_ / "world.wrl").string()}, {config("web")});
  ASSERT_EQ(fromServer.status, 0) << fromServer.log;
  ASSERT_EQ(fromFile.status, 0) << fromFile.log;
  EXPECT_TRUE(readFile(remote) == readFile(local));
}

// The control applies the page's parameters in its property map's order, whatever order the
// command line gave them in: VRML-DASHBOARD comes after VisibleUI, vrml-background-color
// after VRML-BACKGROUND-COLOR. What counts is what the engine reads through the container.
TEST_F(HalvornControlTest, ParametersFollowTheControlsOrder) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  struct Case {
    // Options and values alternate. In the first case VRML-DASHBOARD=false stands first on the
    // command line yet is applied last, so visible is 0 despite VisibleUI=true. A colour reads as
    // 0xRRGGBB, or -1 when no parameter gives one.
    std::vector<char const*> params;
    uint32_t visible;
    int32_t colour;
  } const cases[] = {
      {{"--param", "VRML-DASHBOARD=false", "--param", "VisibleUI=true"}, 0, -1},
      {{"--param", "VisibleUI=false", "--param", "VRML-DASHBOARD=true"}, 1, -1},
      {{"--param", "VisibleUI=false"}, 0, -1},
      {{"--param", "vrml-background-color=#ff0000", "--param", "VRML-BACKGROUND-COLOR=#00ff00"}, 1, 0xff0000},
      {{"--param", "VRML-BACKGROUND-COLOR=#00ff00"}, 1, 0x00ff00},
      {{}, 1, -1},
  };
  for (Case const& c : cases) {
    std::vector<char const*> args = c.params;
    args.push_back(world.c_str());
    // No case expects 99, so a hook that never ran, or a read that left the variable alone, fails
    // the checks below.
    uint32_t visible = 99;
    int32_t colour = 99;
    ZpHeadlessPlayer::Hooks hooks;
    hooks.worldLoaded = [&](ZpScene& scene) {
      scene.getContainer()->getParameter(2, &visible);
      scene.getContainer()->getParameter(3, &colour);
    };
    PlayerRun const run = playInProcess(args, std::move(hooks), ZpHeadlessPlayer::Host::Control);
    std::string const what = c.params.empty() ? "none" : c.params[1];
    EXPECT_EQ(run.status, 0) << what << "\n" << run.log;
    EXPECT_EQ(visible, c.visible) << what;
    EXPECT_EQ(colour, c.colour) << what;
  }
}

TEST_F(HalvornControlTest, AWorldLinkBecomesTheControlsSrcAndItsWorldLoads) {
  // The link comes from the world itself (as an Anchor's does), through the control's
  // container and the player's site, back into the control as its new SRC.
  std::ofstream(folder_ / "a.wrl") << "#VRML V2.0 utf8\nShape { geometry Box {} }\n";
  std::ofstream(folder_ / "b.wrl") << "#VRML V2.0 utf8\nShape { geometry Sphere {} }\n";
  std::string const first = "file://" + (folder_ / "a.wrl").string();
  std::string const second = "file://" + (folder_ / "b.wrl").string();

  ZpHostLoop loop;
  ZpPlayerControl control;
  // The callback refers to the control, so the control is declared first and outlives the site.
  ZpPlayerSite site(loop, [&control](std::string const& url) {
    std::u16string const wide = ZcText::widen(url.c_str());
    BSTR const text = SysAllocString(wide.c_str());
    control.control()->put_SRC(text);
    // The caller keeps ownership of a BSTR passed in, so it is freed here.
    SysFreeString(text);
  });
  ASSERT_TRUE(control.create(&site));
  ASSERT_TRUE(ZpPlayerControl::hasEngine());
  site.setPage(first);
  ZpPropertyBag parameters;
  parameters.set("SRC", first);
  ASSERT_TRUE(SUCCEEDED(control.load(parameters)));
  ZpPlayerWindow window("link", 160, 120);
  ASSERT_TRUE(window.isOpen());
  site.setWindow(window.getHandle());
  ASSERT_TRUE(SUCCEEDED(control.activate()));

  IZxPlayerHost* const host = control.host();
  // A missing scene or manager counts as "not yet". The URL is compared too, because the first
  // world would otherwise satisfy the wait for the second.
  auto const shows = [&](std::string const& url) {
    ZpScene* const scene = host->scene();
    ZpSceneManager* const manager = scene != nullptr ? scene->getSceneManager() : nullptr;
    return manager != nullptr && manager->isWorldGateOpen() && host->worldState() == 2 &&
           std::string(manager->getWorldURL().getString()) == url;
  };
  ASSERT_TRUE(loop.runUntil([&] { return shows(first); }, 20000));

  // Fetched only after the wait, which has shown that the scene and its manager exist.
  ZpScene* const scene = host->scene();
  onWorker(*scene, [scene] {
    // The link is relative, while the SRC and page checked below are the full file: URL, so its
    // resolution against the first world is tested as well.
    VbString const link("b.wrl");
    scene->getSceneManager()->loadURL(&link, 1, nullptr, 0, -1);
  });
  EXPECT_TRUE(loop.runUntil([&] { return shows(second); }, 20000));
  BSTR src = nullptr;
  ASSERT_EQ(control.control()->get_SRC(&src), S_OK);
  EXPECT_EQ(ZcText::narrow(src), second);
  // The string get_SRC returned belongs to the caller.
  SysFreeString(src);
  EXPECT_EQ(site.page(), second);

  // Closing comes before the last turn of the loop, so work still queued runs while the window,
  // site and control exist.
  control.close();
  loop.runUntilIdle();
}

}  // namespace
