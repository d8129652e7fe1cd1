// The player as an outside program takes it: `cmake --install` into a prefix of the test's
// own, which is then moved as a whole; the installed player run from there with nothing of
// the build tree in its environment; examples/authoring-client configured and built against
// the moved prefix with find_package and run headless on a test world; the pkg-config file.
//
// The tree installed is the one under test, whatever its build type; with
// HALVORN_INSTALL_FROM=run-tree it is the optimised tree scripts/run.sh makes, which builds
// the player alone: made (or brought up to date) by `scripts/run.sh --version` in a folder of
// this build's own, then installed as a user installs it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "HalvornRun.h"
#include "MachineHive.h"
#include "PngImage.h"

namespace fs = std::filesystem;

namespace {

// What the child processes see of this test's environment: nothing that points into the
// build tree.
const std::string kCleanEnvironment =
    "env -u HALVORN_LIBRARY_PATH -u HALVORN_DATA -u LD_LIBRARY_PATH -u HVPL_DATABASE HALVORN_DISPLAY=headless";

// scripts/run.sh as a user runs it: a tree of its own settings, whatever this test's tree was
// built with.
const std::string kRunTreeEnvironment = "env -u HALVORN_SANITIZE -u HALVORN_WERROR -u BUILD_TARGETS " + kCleanEnvironment;

// Whether the tree installed is scripts/run.sh's rather than the one under test.
bool fromRunTree() {
  char const* from = std::getenv("HALVORN_INSTALL_FROM");
  return from != nullptr && std::string(from) == "run-tree";
}

std::string quoted(const fs::path& path) { return shellQuoted(path.string()); }

// A binary PPM the client wrote.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    enum Hue { red, green, blue };
    struct Patch {
        int count = 0;
        double x = 0.0;
        double y = 0.0;
    };
    // The pixels where hue is bright and at least twice each other component.
    Patch patch(Hue hue) const {
        Patch out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                int main = p[hue], a = p[(hue + 1) % 3], b = p[(hue + 2) % 3];
                if (main < 96 || main < 2 * a || main < 2 * b) continue;
                ++out.count;
                out.x += x;
                out.y += y;
            }
        if (out.count > 0) {
            out.x /= out.count;
            out.y /= out.count;
        }
        return out;
    }
};

bool readPpm(const fs::path& path, Picture& picture) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int depth = 0;
    if (!(file >> magic >> picture.width >> picture.height >> depth) || magic != "P6" || depth != 255) return false;
    file.get();
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(picture.rgb.data()), picture.rgb.size()));
}

std::string text(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class InstalledClientTest : public testing::Test {
protected:
    // One installation for every test: the build is installed once, then its folder moved.
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("halvorn_installed_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "staged");
        std::string tree = HALVORN_BUILD_DIR;
        if (fromRunTree()) {
            // The user's path: run.sh builds its tree (the player, and what it brings) and
            // hands --version to the player as it stands.
            tree = std::string(HALVORN_BUILD_DIR) + "/tests/run-tree";
            HalvornRun made = runShellLine(kRunTreeEnvironment + " BUILD_TYPE=RelWithDebInfo BUILD_DIR=" +
                                           shellQuoted(tree) + " " + shellQuoted(HALVORN_SOURCE_DIR "/scripts/run.sh") +
                                           " --version 2>&1");
            runLog = made.log;
            if (made.status != 0 || made.log.find("\nhalvorn (") == std::string::npos) {
                installLog = "scripts/run.sh --version did not build and run the player:\n" + made.log;
                return;
            }
        }
        HalvornRun install = runShellLine(shellQuoted(HALVORN_CMAKE) + " --install " + shellQuoted(tree) +
                                          " --prefix " + quoted(root / "staged/prefix") + " 2>&1");
        installLog = install.log;
        installed = install.status == 0;
        std::error_code error;
        fs::rename(root / "staged", root / "moved", error);
        installed = installed && !error;
        prefix = root / "moved/prefix";
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override { ASSERT_TRUE(installed) << installLog; }

    static fs::path root;
    static fs::path prefix;
    static bool installed;
    static std::string installLog;
    static std::string runLog;
};
fs::path InstalledClientTest::root;
fs::path InstalledClientTest::prefix;
bool InstalledClientTest::installed = false;
std::string InstalledClientTest::installLog;
std::string InstalledClientTest::runLog;

// Run from elsewhere, the player finds its libraries, back-ends, image plug-ins, script
// module and data beside itself, and registers its own control on its first run only.
TEST_F(InstalledClientTest, TheMovedPlayerRunsAndRegistersItselfOnItsFirstRun) {
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/halvorn/help/index.html"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "lib/hvpl_database"));
    fs::path config = root / "player-config";
    struct Run {
        const char* world;
        bool registers;
    } const runs[] = {{"geometry", true}, {"script", false}};
    for (const Run& each : runs) {
        SCOPED_TRACE(each.world);
        fs::path snapshot = root / (std::string(each.world) + ".png");
        HalvornRun run = runShellLine(
            "cd / && timeout 120 " + kCleanEnvironment + " HALVORN_TRACE=1 HALVORN_CONFIG=" + quoted(config) + " " +
            quoted(prefix / "bin/halvorn") + " --size 320x240 --snapshot " + quoted(snapshot) + " " +
            quoted(fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / (std::string(each.world) + ".wrl")) + " 2>&1");
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_TRUE(run.log.find("\nwarning: ") == std::string::npos && run.log.rfind("warning: ", 0) != 0) << run.log;
        EXPECT_EQ(run.log.find("Registering the player control") != std::string::npos, each.registers) << run.log;
        PngImage frame;
        std::string error;
        ASSERT_TRUE(PngImage::read(snapshot.string(), frame, error)) << error;
        EXPECT_TRUE(GoldenFrame::matches((fs::path(HALVORN_TEST_WORLDS_DIR) / "golden").string(), each.world, frame));
    }
    // The registration names the moved control library.
    std::string control = fs::canonical(prefix / "lib/libhv10_axuzp.so").string();
    EXPECT_NE(text(config / "registry/classes_root.hive").find(hiveHex(control + '\0')), std::string::npos);
}

// A host program built against the moved package drives a world: the field it set shows,
// its observer hears the ticks of one second it stepped on the world's stopped clock, and
// its nodes, world replacement and link show in turn.
TEST_F(InstalledClientTest, TheExampleClientBuiltAgainstThePackageDrivesAWorld) {
    fs::path build = root / "client-build";
    std::string configure = shellQuoted(HALVORN_CMAKE) + " -S " + quoted(HALVORN_EXAMPLE_DIR) + " -B " + quoted(build) +
                            " -G Ninja -DCMAKE_MAKE_PROGRAM=" + shellQuoted(HALVORN_MAKE_PROGRAM) +
                            " -DCMAKE_CXX_COMPILER=" + shellQuoted(HALVORN_CXX_COMPILER) +
                            " -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH=" + quoted(prefix) + " " +
                            (fromRunTree() ? HALVORN_EXAMPLE_PLAIN_FLAGS : HALVORN_EXAMPLE_FLAGS) + " 2>&1";
    HalvornRun configured = runShellLine(configure);
    ASSERT_EQ(configured.status, 0) << configured.log;
    EXPECT_NE(text(build / "CMakeCache.txt").find("Halvorn_DIR:PATH=" + (prefix / "lib/cmake/Halvorn").string()),
              std::string::npos);
    HalvornRun built = runShellLine(shellQuoted(HALVORN_CMAKE) + " --build " + quoted(build) + " 2>&1");
    ASSERT_EQ(built.status, 0) << built.log;

    fs::path output = root / "client-output";
    fs::create_directories(output);
    fs::path world = fs::path(HALVORN_TEST_WORLDS_DIR) / "authoring/client.wrl";
    HalvornRun run = runShellLine("timeout 300 " + kCleanEnvironment + " HALVORN_CONFIG=" + quoted(root / "client-config") + " " +
                                  quoted(build / "authoring-client") + " " + quoted(world) + " " + quoted(output) +
                                  " 2>&1");
    ASSERT_EQ(run.status, 0) << run.log;
    // Ten steps of 100 ms: one tick each, and nothing between them.
    EXPECT_NE(run.log.find("Clock.fraction_changed heard 10 times in 1 s of world time"), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("loadURL followed to file://"), std::string::npos) << run.log;

    Picture fields, replaced, linked;
    ASSERT_TRUE(readPpm(output / "fields.ppm", fields));
    ASSERT_TRUE(readPpm(output / "replaced.ppm", replaced));
    ASSERT_TRUE(readPpm(output / "linked.ppm", linked));
    ASSERT_EQ(fields.width, 320);
    ASSERT_EQ(fields.height, 240);
    // The box's colour set from outside: blue at the middle's height, no red left; the ball
    // made from text above the middle.
    Picture::Patch box = fields.patch(Picture::blue), ball = fields.patch(Picture::green);
    EXPECT_EQ(fields.patch(Picture::red).count, 0);
    EXPECT_GT(box.count, 500);
    EXPECT_NEAR(box.y, 120.0, 2.0);
    EXPECT_GT(ball.count, 100);
    EXPECT_LT(ball.y, 100.0);
    EXPECT_NEAR(ball.x, 160.0, 2.0);
    // The world replaced by a green box in the middle; then the linked world's red ball.
    Picture::Patch green = replaced.patch(Picture::green);
    EXPECT_EQ(replaced.patch(Picture::blue).count, 0);
    EXPECT_GT(green.count, 2000);
    EXPECT_NEAR(green.x, 160.0, 2.0);
    EXPECT_NEAR(green.y, 120.0, 2.0);
    Picture::Patch red = linked.patch(Picture::red);
    EXPECT_EQ(linked.patch(Picture::green).count, 0);
    EXPECT_GT(red.count, 2000);
    EXPECT_NEAR(red.x, 160.0, 2.0);
}

// scripts/run.sh hands the player what is not a run of one world as it stands, and names a
// snapshot after its world; scripts/test.sh --help only prints its usage.
TEST_F(InstalledClientTest, RunTreeScriptsPassOptionsAsTheyStand) {
    std::string const tree = std::string(HALVORN_BUILD_DIR) + "/tests/run-tree";
    std::string const runScript = kRunTreeEnvironment + " HALVORN_CONFIG=" + quoted(root / "script-config") +
                                  " BUILD_TYPE=RelWithDebInfo BUILD_DIR=" + shellQuoted(tree) + " " +
                                  shellQuoted(HALVORN_SOURCE_DIR "/scripts/run.sh");
    fs::remove_all(fs::path(tree) / "snapshots");
    struct Case {
        char const* args;
        int status;
        char const* says;
    } const cases[] = {
        {"--help", 0, "usage: halvorn [--time SECONDS]"},
        {"--version", 0, "halvorn ("},
        {"--time 2", 2, "usage: halvorn"},
        {"--size 64x48 --bogus " HALVORN_TEST_WORLDS_DIR "/good/geometry.wrl", 2, "unknown option '--bogus'"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        HalvornRun const run = runShellLine(runScript + " " + c.args + " 2>&1");
        EXPECT_EQ(run.status, c.status) << run.log;
        EXPECT_NE(run.log.find(c.says), std::string::npos) << run.log;
    }
    EXPECT_FALSE(fs::exists(fs::path(tree) / "snapshots")) << "a run without one world made a snapshot";

    // One world: its snapshot, named after its file without the fragment.
    HalvornRun const shot = runShellLine(runScript + " --size 64x48 --time 0.5 " +
                                         quoted(fs::path(HALVORN_TEST_WORLDS_DIR) / "good/geometry.wrl") + " 2>&1");
    ASSERT_EQ(shot.status, 0) << shot.log;
    fs::path const picture = fs::path(tree) / "snapshots/geometry.png";
    EXPECT_NE(shot.log.find(picture.string()), std::string::npos) << shot.log;
    PngImage frame;
    std::string error;
    EXPECT_TRUE(PngImage::read(picture.string(), frame, error)) << error;
    EXPECT_EQ(frame.width, 64u);

    fs::path const nowhere = root / "never-built";
    HalvornRun const help = runShellLine("BUILD_DIR=" + quoted(nowhere) + " " +
                                         shellQuoted(HALVORN_SOURCE_DIR "/scripts/test.sh") + " --help 2>&1");
    EXPECT_EQ(help.status, 0) << help.log;
    EXPECT_EQ(help.log.rfind("scripts/test.sh [CTEST ARGUMENTS]", 0), 0u) << help.log;
    EXPECT_FALSE(fs::exists(nowhere)) << "--help built";
}

// pkg-config finds the same headers and libraries relative to its file.
TEST_F(InstalledClientTest, PkgConfigNamesTheMovedHeadersAndLibraries) {
    HalvornRun flags = runShellLine("PKG_CONFIG_PATH=" + quoted(prefix / "lib/pkgconfig") + " " +
                                    shellQuoted(HALVORN_PKG_CONFIG) + " --cflags --libs halvorn 2>&1");
    ASSERT_EQ(flags.status, 0) << flags.log;
    std::string include, library;
    size_t at = flags.log.find("-I");
    if (at != std::string::npos) include = flags.log.substr(at + 2, flags.log.find(' ', at) - at - 2);
    at = flags.log.find("-L");
    if (at != std::string::npos) library = flags.log.substr(at + 2, flags.log.find(' ', at) - at - 2);
    EXPECT_TRUE(fs::is_regular_file(fs::path(include) / "AXHVPLib.h")) << flags.log;
    EXPECT_TRUE(fs::is_regular_file(fs::path(include) / "HVPRORARALib.h")) << flags.log;
    EXPECT_TRUE(fs::is_regular_file(fs::path(library) / "libhalvorn_com.so")) << flags.log;
}

}  // namespace
