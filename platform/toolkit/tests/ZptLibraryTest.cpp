/*
 * GoogleTest cases that load a real test plugin through the toolkit's library classes. They cover
 * the way from a bare name to a file name, a list of candidate paths and a loaded object whose
 * symbols are cast to function pointers and called. Names containing path parts are refused, while
 * explicit paths have their own entry points. Several cases change HALVORN_LIBRARY_PATH, which
 * belongs to the whole process, and put its value back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ZptErrorCapture.h"
#include "ZptLibrary.h"
#include "ZptLibraryResolver.h"
#include "ZptPath.h"
#include "ZptWin32Library.h"

namespace {

namespace fs = std::filesystem;

using AnswerProc = int (*)();
using WatchProc = void (*)(int*);

constexpr const char* kPlugin = "hvt13_testplugin";

TEST(ZptLibrary, LoadsByNameAndResolvesItsSymbol) {
    ZptLibrary* lib = ZptLibrary::open(kPlugin);
    ASSERT_NE(lib, nullptr) << ZptLibraryResolver::lastError();
    auto answer = reinterpret_cast<AnswerProc>(lib->symbol("hvt13TestPluginAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto constructed = reinterpret_cast<AnswerProc>(lib->symbol("hvt13TestPluginConstructed"));
    ASSERT_NE(constructed, nullptr);
    EXPECT_EQ(constructed(), 1);  // static constructors ran on load
    EXPECT_EQ(lib->symbol("hvt13NoSuchSymbol"), nullptr);
    EXPECT_EQ(lib->symbol(nullptr), nullptr);

    int unloads = 0;
    // The plugin keeps the address of this local counter and writes to it while unloading, so the
    // counter has to outlive the library.
    reinterpret_cast<WatchProc>(lib->symbol("hvt13TestPluginWatchUnload"))(&unloads);
    delete lib;
    EXPECT_EQ(unloads, 1);  // deleting the object unloaded the library
}

TEST(ZptLibrary, NameIsFoundOnThePathBeforeBesideTheToolkit) {
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    std::string const saved = std::getenv("HALVORN_LIBRARY_PATH") ? std::getenv("HALVORN_LIBRARY_PATH") : "";
    setenv("HALVORN_LIBRARY_PATH", "/nowhere/first", 1);
    std::vector<std::string> paths = ZptLibraryResolver::candidatePaths(kPlugin);
    // Restored before the first assertion, so a failing check cannot leave the altered path
    // behind.
    setenv("HALVORN_LIBRARY_PATH", saved.c_str(), 1);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths.front(), "/nowhere/first/libhvt13_testplugin.so");
    EXPECT_EQ(paths.back(), ZptLibraryResolver::toolkitFolder() + "/libhvt13_testplugin.so");
    // A .dll ending is dropped before lib and .so are put around the name; a name without an
    // ending is just wrapped.
    EXPECT_EQ(ZptLibraryResolver::fileNameFor("hv10_graphicspos.dll"), "libhv10_graphicspos.so");
    EXPECT_EQ(ZptLibraryResolver::fileNameFor("kel11_d3dCaps"), "libkel11_d3dCaps.so");
    ZptLibrary* lib = ZptLibrary::open("hvt13_testplugin.dll");  // names written for the original system
    EXPECT_NE(lib, nullptr);
    delete lib;
}

TEST(ZptLibrary, MissingNameGivesNull) {
    ZptErrorCapture errors;
    EXPECT_EQ(ZptLibrary::open("hvt13_no_such_library"), nullptr);
    EXPECT_NE(std::string(ZptLibraryResolver::lastError()).find("hvt13_no_such_library"), std::string::npos);
    // One failed open makes one report, however many candidate paths were tried.
    EXPECT_EQ(errors.count(), 1u);
}

TEST(ZptLibrary, NamesWithPathPartsAreRefused) {
    ZptErrorCapture errors;
    std::string absolute = HVT13_TESTPLUGIN_FILE;
    // Covers both kinds of slash, an absolute path, and two dots in a row even inside a name, as
    // well as empty and null.
    const char* names[] = {absolute.c_str(), "../lib/hvt13_testplugin", "lib/hvt13_testplugin",
                           "..\\hvt13_testplugin", "sub\\hvt13_testplugin", "..", "hvt13..testplugin", "", nullptr};
    for (const char* name : names) {
        EXPECT_FALSE(ZptLibraryResolver::isAcceptableName(name)) << (name ? name : "(null)");
        EXPECT_EQ(ZptLibrary::open(name), nullptr) << (name ? name : "(null)");
        EXPECT_NE(std::string(ZptLibraryResolver::lastError()).find("refused"), std::string::npos);
        EXPECT_EQ(ZptWin32Library::LoadWin32Library(name), nullptr);
    }
    // Nine names give 18 reports, two per name from three calls, which fits the name check itself
    // staying silent.
    EXPECT_EQ(errors.count(), 2 * std::size(names));
}

TEST(ZptLibrary, ExplicitPathIsAcceptedWhenPassedOnPurpose) {
    ZptLibrary* byText = ZptLibrary::openPath(HVT13_TESTPLUGIN_FILE);
    ASSERT_NE(byText, nullptr);
    ZptLibrary* byPath = ZptLibrary::open(ZptPath(HVT13_TESTPLUGIN_FILE));
    ASSERT_NE(byPath, nullptr);
    EXPECT_NE(byPath->symbol("hvt13TestPluginAnswer"), nullptr);
    delete byText;
    delete byPath;
    // Starts only here, to keep the two expected failures below out of the output.
    ZptErrorCapture errors;
    EXPECT_EQ(ZptLibrary::openPath(""), nullptr);
    EXPECT_EQ(ZptLibrary::openPath("/nonexistent/libnothing.so"), nullptr);
}

// Gives each test a temporary folder holding a copy of the plugin under a new name, and restores
// the library path and removes the folder afterwards.
class ZptLibraryPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("HALVORN_LIBRARY_PATH");
        // Remembers unset apart from empty, so that TearDown can unset the variable again.
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        char pattern[] = "/tmp/hvt13libXXXXXX";
        // Creates the folder and writes its final name into pattern, which has to happen before
        // dir_ is set.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::copy_file(HVT13_TESTPLUGIN_FILE, dir_ / "libhvt13_copiedplugin.so");
    }
    void TearDown() override {
        if (hadOld_)
            setenv("HALVORN_LIBRARY_PATH", old_.c_str(), 1);
        else
            unsetenv("HALVORN_LIBRARY_PATH");
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string old_;
    bool hadOld_ = false;
};

TEST_F(ZptLibraryPathTest, EachFolderOfTheLibraryPathIsSearched) {
    // The good folder comes last, after a missing folder and an empty entry, and ends in a slash;
    // none of these may stop the search.
    std::string list = "/nonexistent/one::" + dir_.string() + "/";
    setenv("HALVORN_LIBRARY_PATH", list.c_str(), 1);
    ZptLibrary* lib = ZptLibrary::open("hvt13_copiedplugin");
    ASSERT_NE(lib, nullptr) << ZptLibraryResolver::lastError();
    EXPECT_NE(lib->symbol("hvt13TestPluginAnswer"), nullptr);
    delete lib;

    ZptErrorCapture errors;
    unsetenv("HALVORN_LIBRARY_PATH");
    // The same name now fails, which shows that the copy was found through the variable.
    EXPECT_EQ(ZptLibrary::open("hvt13_copiedplugin"), nullptr);
}

TEST(ZptWin32Library, ModuleHandleLoadsResolvesAndFrees) {
    ZptModuleHandle module = ZptWin32Library::LoadWin32Library("hvt13_testplugin.dll");
    ASSERT_NE(module, nullptr) << ZptWin32Library::GetLastLoadError();
    auto answer = reinterpret_cast<AnswerProc>(ZptWin32Library::GetWin32ProcAddress(module, "hvt13TestPluginAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    std::string file;
    ASSERT_TRUE(ZptWin32Library::GetWin32ModuleFileName(module, file));
    // The handle reports the file actually loaded, not the .dll name that was asked for.
    EXPECT_EQ(fs::path(file).filename(), "libhvt13_testplugin.so");
    EXPECT_TRUE(ZptWin32Library::FreeWin32Library(module));
    EXPECT_FALSE(ZptWin32Library::FreeWin32Library(nullptr));
    EXPECT_EQ(ZptWin32Library::GetWin32ProcAddress(nullptr, "x"), nullptr);
}

}  // namespace
