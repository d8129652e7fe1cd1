// Builds and installs of one user share one registry: each copy of the player draws with
// the back-ends beside it, whatever an earlier copy wrote there and wherever that copy went.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BuildCopy.h"
#include "HalvornRun.h"
#include "MachineHive.h"

namespace {

namespace fs = std::filesystem;

class HalvornBuildCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    build_ = fs::path(HALVORN_COMMAND).parent_path().parent_path();
    // Beside the build, so that the copies can be hard links.
    root_ = build_ / "testcopies" / ("halvorn_builds_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A snapshot by the copy in folder, with its own libraries only, under the shared
  // configuration.
  HalvornRun snapshot(fs::path const& folder) {
    std::string const command = (folder / "bin" / "halvorn").string();
    std::vector<std::string> const environment = {"HALVORN_CONFIG=" + (root_ / "config").string(),
                                                  "HALVORN_LIBRARY_PATH=", "HALVORN_TRACE=1"};
    std::string line = "timeout 60 env";
    for (std::string const& setting : environment) line += " " + shellQuoted(setting);
    line += " " + shellQuoted(command) + " --snapshot " + shellQuoted((root_ / "shot.png").string()) + " " +
            shellQuoted(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl") + " 2>&1 >/dev/null";
    return runShellLine(line);
  }

  // The folder the renderer was loaded from, as the trace names it ("" when none was).
  static std::string loadedFrom(std::string const& log) {
    std::string const marker = "trace: Loaded requested renderer from ";
    size_t const start = log.find(marker);
    if (start == std::string::npos) return "";
    size_t const end = log.find('\n', start);
    return log.substr(start + marker.size(), end - start - marker.size());
  }

  static void expectDrawnBy(HalvornRun const& run, fs::path const& folder, char const* what) {
    EXPECT_EQ(run.status, 0) << what << "\n" << run.log;
    EXPECT_NE(run.log.find("\nerrors: 0, warnings: 0\n"), std::string::npos) << what << "\n" << run.log;
    std::string const library = loadedFrom(run.log);
    EXPECT_EQ(library.rfind(folder.string() + "/", 0), 0u) << what << ": " << library;
    EXPECT_NE(library.find("libkel11_d3d.so"), std::string::npos) << what << ": " << library;
  }

  fs::path build_;
  fs::path root_;
};

TEST_F(HalvornBuildCopyTest, EachCopyDrawsWithItsOwnBackEndsWhereverTheFirstWent) {
  fs::path const first = root_ / "first";
  fs::path const second = root_ / "second";
  copyBuild(build_, first);
  copyBuild(build_, second);

  expectDrawnBy(snapshot(first), first, "the first copy");
  expectDrawnBy(snapshot(second), second, "a second copy after the first");
  expectDrawnBy(snapshot(first), first, "the first copy again");

  // The first copy moves, and later goes: the registry still names its old place.
  fs::path const moved = root_ / "moved";
  fs::rename(first, moved);
  expectDrawnBy(snapshot(moved), moved, "the first copy moved");
  expectDrawnBy(snapshot(second), second, "the second copy after the move");
  fs::remove_all(second);
  expectDrawnBy(snapshot(moved), moved, "the moved copy once the second is gone");
}

TEST_F(HalvornBuildCopyTest, ADirect3DKeyLeftWithoutItsPathIsWrittenAgain) {
  // What unregistering beside a developer's debug_path leaves, or a write cut short.
  writeMachineHive(root_ / "config", {{"SOFTWARE\\Halvorn\\KelRenderer\\1.0\\D3D",
                                       {{"UIName", "Direct3D Renderer"}, {"debug_path", "/home/developer/lib"}}}});
  fs::path const copy = root_ / "copy";
  copyBuild(build_, copy);
  expectDrawnBy(snapshot(copy), copy, "a copy after the damaged entry");
}

}  // namespace
