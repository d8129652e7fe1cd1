/*
 * Checks lookups of strings, resources, files and folders, which draw on a table filled at run
 * time, on the caller's default, or on the installed data folder. A result is a separate string
 * that the caller gives back through `freeString`, and null means not found. The table and
 * HALVORN_DATA are shared by the whole process, so tests remove what they set where a later lookup
 * could meet it.
 */
#include "ZpResource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Copies the result and frees it, so that a lookup can stand inside a comparison. Null becomes
// "(null)", which shows a missing result as a plain mismatch.
std::string take(char* text)
{
    std::string s = text ? text : "(null)";
    ZpResource::freeString(text);
    return s;
}

TEST(ZpResource, StringsFallBackToTheirDefault)
{
    EXPECT_EQ(take(ZpResource::findString(0x400006c6, "Welcome")), "Welcome");
    EXPECT_EQ(ZpResource::findString(0x400006c6, nullptr), nullptr);
    ZpResource::registerString(0x400006c6, "Registered");
    EXPECT_EQ(take(ZpResource::findString(0x400006c6, "Welcome")), "Registered");
    // Registering null takes the entry out again, so the default is used once more.
    ZpResource::registerString(0x400006c6, nullptr);
    EXPECT_EQ(take(ZpResource::findString(0x400006c6, "Welcome")), "Welcome");
}

TEST(ZpResource, RegisteredResourcesAreCopiedAndSurviveFreeLibrary)
{
    std::string text = "#VRML V2.0 utf8\nEXTERNPROTO Box [] \"urn:x\"\n";
    ZpResource::registerResource("PROTOS_FILE", text.data(), text.size());
    text[0] = '!'; // the table holds its own copy
    size_t size = 0;
    char* found = ZpResource::findResource(ZpResource::kText, "PROTOS_FILE", &size);
    ASSERT_NE(found, nullptr);
    // The size leaves out the zero byte that follows the data, so the result also works as a C
    // string.
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(found[0], '#');
    EXPECT_EQ(found[size], '\0');
    ZpResource::freeString(found);

    ZpResource::freeLibrary();
    EXPECT_EQ(take(ZpResource::findResource(0, "PROTOS_FILE")).substr(0, 5), "#VRML");
    EXPECT_EQ(ZpResource::findResource(0, "MISSING"), nullptr);
    EXPECT_EQ(ZpResource::findResource(0, nullptr), nullptr);
    ZpResource::unregisterResource(0, "PROTOS_FILE");
    EXPECT_EQ(ZpResource::findResource(0, "PROTOS_FILE"), nullptr);

    // Starts and ends with a zero byte, so the length has to come from `size`; `strlen` would give
    // 0.
    const unsigned char binary[] = {0, 1, 2, 0};
    ZpResource::registerResource(7, "bin", binary, sizeof binary);
    char* b = ZpResource::findResource(7, "bin", &size);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(b[2], 2);
    ZpResource::freeString(b);
}

// Installed files come from HALVORN_DATA for the test.
class ZpResourceFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // `mkdtemp` writes the real name over the X characters, so this cannot be a string
        // literal.
        char pattern[] = "/tmp/halvorn-data-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("HALVORN_DATA", folder.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("HALVORN_DATA");
        fs::remove_all(folder);
    }
    std::string folder;
};

TEST_F(ZpResourceFiles, FindFileAnswersOnlyExistingFiles)
{
    // The data folder is still empty, so even the known kinds give null, just like the unknown
    // number 42.
    EXPECT_EQ(ZpResource::findFile(ZpResource::kHelpFile), nullptr);
    EXPECT_EQ(ZpResource::findFile(ZpResource::kPlatformPage), nullptr);
    EXPECT_EQ(ZpResource::findFile(42), nullptr);
    fs::create_directories(folder + "/help");
    std::ofstream(folder + "/help/index.html") << "<html/>";
    EXPECT_EQ(take(ZpResource::findFile(ZpResource::kHelpFile)), folder + "/help/index.html");
    EXPECT_EQ(take(ZpResource::dataFolder()), folder);
}

TEST_F(ZpResourceFiles, UrnFoldersFromTheInstallationOrTheTable)
{
    fs::create_directories(folder + "/urn/example.com");
    EXPECT_EQ(take(ZpResource::findResource(ZpResource::kUrnFolders, "example.com")), folder + "/urn/example.com");
    EXPECT_EQ(ZpResource::findResource(ZpResource::kUrnFolders, "other.org"), nullptr);
    // The name becomes part of a path, so separators and an empty name are refused; otherwise it
    // could lead out of the urn folder or name that folder itself.
    for (const char* bad : {"../urn", "a/b", "a\\b", ""})
        EXPECT_EQ(ZpResource::findResource(ZpResource::kUrnFolders, bad), nullptr) << bad;
    const char list[] = "/one;/two";
    // The 1 taken off is the terminator of the literal, which is no part of the resource.
    ZpResource::registerResource(ZpResource::kUrnFolders, "other.org", list, sizeof list - 1);
    EXPECT_EQ(take(ZpResource::findResource(ZpResource::kUrnFolders, "other.org")), "/one;/two");
    // The table outlives the test, and "other.org" is expected to be missing at the start of it.
    ZpResource::unregisterResource(ZpResource::kUrnFolders, "other.org");
}

TEST(ZpResourceDefaultData, DataFolderSitsBesideTheLibrary)
{
    // With no variable set the library works out the folder itself. The part before /share/halvorn
    // depends on where it is installed, so only that ending is looked for.
    unsetenv("HALVORN_DATA");
    std::string data = take(ZpResource::dataFolder());
    EXPECT_NE(data.find("/share/halvorn"), std::string::npos) << data;
}

} // namespace
