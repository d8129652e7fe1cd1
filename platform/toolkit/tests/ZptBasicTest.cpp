/*
 * GoogleTest cases that pin down the toolkit's small services: version checks, path splitting,
 * file lookups, the system description and memory allocation. They share no fixture, but the
 * toolkit version is process-wide state, so the case that overrides it also resets it. File checks
 * run against a real temporary file, and the system description is caught by a sink subclass that
 * keeps each formatted piece.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZptFileManager.h"
#include "ZptMemoryManager.h"
#include "ZptPath.h"
#include "ZptPrintSink.h"
#include "ZptSystemInfo.h"
#include "ZptVersion.h"

namespace {

TEST(ZptVersion, ReportsOneSixteenAndComparesBothParts) {
    int major = 0, minor = 0;
    ZptGetVersion(major, minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 16);
    struct Case {
        int major, minor;
        bool ok;
    } cases[] = {{1, 16, true}, {1, 15, true}, {1, 0, true}, {0, 99, true}, {1, 17, false}, {2, 0, false}};
    // A lower major passes whatever its minor, so 0.99 is fine; with an equal major the minor may
    // be at most 16, so 1.17 fails.
    for (const Case& c : cases) EXPECT_EQ(ZptCheckVersion(c.major, c.minor) != 0, c.ok) << c.major << "." << c.minor;
}

TEST(ZptVersion, TestHookForcesAnOlderVersion) {
    ZptSetVersionForTesting(1, 15);
    EXPECT_EQ(ZptCheckVersion(1, 16), 0);
    int major = 0, minor = 0;
    ZptGetVersion(major, minor);
    EXPECT_EQ(minor, 15);
    // Without this reset, later cases in the same process would still see 1.15.
    ZptResetVersionForTesting();
    EXPECT_NE(ZptCheckVersion(1, 16), 0);
}

TEST(ZptPath, KeepsItsTextAndSplitsIt) {
    ZptPath* path = ZptPath::create("/usr/share/halvorn/help.html");
    EXPECT_STREQ(path->getText(), "/usr/share/halvorn/help.html");
    EXPECT_EQ(path->getFileName(), "help.html");
    EXPECT_EQ(path->getDirectory(), "/usr/share/halvorn");
    EXPECT_EQ(path->getUrl(), "file:///usr/share/halvorn/help.html");
    delete path;
    // A bare # would start the URL's fragment, so it is encoded, as is the space.
    EXPECT_EQ(ZptPath("/a b#c").getUrl(), "file:///a%20b%23c");
    EXPECT_EQ(ZptPath("/top").getDirectory(), "/");
    EXPECT_EQ(ZptPath("plain").getDirectory(), "");
    ZptPath* empty = ZptPath::create(nullptr);
    EXPECT_TRUE(empty->isEmpty());
    delete empty;
}

TEST(ZptFileManager, TellsWhetherAFileExists) {
    ZptFileManager* files = ZptFileManager::getManager();
    ASSERT_NE(files, nullptr);
    char name[] = "/tmp/hvt13fileXXXXXX";
    // mkstemp creates the file and fills in the six X's in place, so the name has to be a writable
    // array.
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(files->exists(name));
    EXPECT_TRUE(files->exists(ZptPath(name)));
    EXPECT_FALSE(files->isDirectory(name));
    unlink(name);
    EXPECT_FALSE(files->exists(name));
    // The cast picks the text overload for a null pointer.
    EXPECT_FALSE(files->exists(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(files->exists(""));
    EXPECT_TRUE(files->isDirectory("/tmp"));
}

class CollectingSink : public ZptPrintSink {
public:
    void print(const char* format, ...) override {
        char text[2048];
        va_list args;
        va_start(args, format);
        // Cuts a piece off after 2047 characters, leaving room for the terminator.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        pieces.emplace_back(text);
    }
    std::vector<std::string> pieces;
};

TEST(ZptSystemInfo, PrintsOnePiecePerCall) {
    CollectingSink sink;
    ZptSystemInfo::describe(sink);
    ASSERT_GE(sink.pieces.size(), 3u);
    // rfind limited to position 0 is a prefix test.
    EXPECT_EQ(sink.pieces.front().rfind("OS: ", 0), 0u);
    EXPECT_EQ(sink.pieces.back(), "Toolkit: 1.16\n");
    for (const std::string& piece : sink.pieces) {
        EXPECT_EQ(piece.back(), '\n');
        // The first newline is also the last character, so a piece is exactly one line.
        EXPECT_EQ(piece.find('\n'), piece.size() - 1);
    }
    ZptSystemInfo::describe(static_cast<ZptPrintSink*>(nullptr));  // ignored
}

TEST(ZptMemoryManager, AllocatesCopiesAndFrees) {
    ZptMemoryManager* memory = ZptMemoryManager::getManager();
    // A request for zero bytes still yields a pointer, which is freed like any other.
    void* none = memory->allocate(0);
    EXPECT_NE(none, nullptr);
    memory->free(none);
    char* copy = memory->duplicate("kel11_d3d");
    EXPECT_STREQ(copy, "kel11_d3d");
    // The block may move, so the returned pointer replaces the old one.
    copy = static_cast<char*>(memory->reallocate(copy, 64));
    EXPECT_STREQ(copy, "kel11_d3d");
    memory->free(copy);
    EXPECT_EQ(memory->duplicate(nullptr), nullptr);
    auto* zeroed = static_cast<unsigned char*>(memory->allocateZeroed(32));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(zeroed[i], 0);
    memory->free(zeroed);
    memory->free(nullptr);
}

}  // namespace
