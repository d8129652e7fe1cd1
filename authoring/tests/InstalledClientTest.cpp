// The player as an outside program takes it: `cmake --install` into a prefix of the test's
// own, which is then moved as a whole; the installed player run from there with nothing of
// the build tree in its environment; examples/authoring-client configured and built against
// the moved prefix with find_package and run headless on a test world; the pkg-config file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
        HalvornRun install = runShellLine(shellQuoted(HALVORN_CMAKE) + " --install " + shellQuoted(HALVORN_BUILD_DIR) +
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
};
fs::path InstalledClientTest::root;
fs::path InstalledClientTest::prefix;
bool InstalledClientTest::installed = false;
std::string InstalledClientTest::installLog;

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
                            HALVORN_EXAMPLE_FLAGS + " 2>&1";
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
