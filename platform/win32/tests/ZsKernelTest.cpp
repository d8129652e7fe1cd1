/*
 * Tests the kernel side of the Win32 layer: the version, loading and unloading libraries, file
 * names, message texts, debug output, the tick count and thread ids. Several tests first steer the
 * layer through a hook or an environment variable, then call the Win32 function and look at its
 * result and the last error. Those settings outlive a single call, so a test that makes one also
 * puts it back for the tests that follow. The library tests need the two plug-ins built beside
 * them, and the entry plug-in reports its calls through a log file that the test reads and empties
 * between steps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "ZsClock.h"
#include "ZsDllMain.h"
#include "ZsDebugOutput.h"
#include "ZsModules.h"
#include "ZsTestSupport.h"
#include "ZsVersion.h"
#include "ZsWin32.h"

namespace {

namespace fs = std::filesystem;

// Given without a suffix; other calls in these tests add .dll or use capitals and mean the same
// library.
constexpr const char* kPlugin = "halvorn_win32_testplugin";
using OwnFileProc = DWORD (*)(char*, DWORD);

TEST(ZsKernel, VersionIsNt5UnlessOverridden) {
    OSVERSIONINFOA info{};
    // The caller states the size of its structure, and the call checks it before filling anything
    // in.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 0u);

    // The override holds until the reset, so the same structure can be filled again and show the
    // new numbers.
    ZsVersion::set(4, 0, 1381, VER_PLATFORM_WIN32_NT);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwBuildNumber, 1381u);
    ZsVersion::reset();

    // Shorter than the structure, whose five DWORDs alone take 20 bytes, so the call must refuse
    // it.
    info.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(ZsKernel, PluginFindsItsOwnFileFromAnAddressInIt) {
    HMODULE module = LoadLibraryA("halvorn_win32_testplugin.dll");
    ASSERT_NE(module, nullptr);
    auto ownFile = reinterpret_cast<OwnFileProc>(GetProcAddress(module, "zsTestPluginOwnFile"));
    ASSERT_NE(ownFile, nullptr);
    char path[MAX_PATH];
    // The count returned leaves out the terminator, as the comparison with strlen shows.
    DWORD length = ownFile(path, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(length, std::strlen(path));
    // Compares the files themselves and not their spelling, so a link or a different way of
    // writing the path does no harm.
    EXPECT_TRUE(fs::equivalent(path, ZS_TESTPLUGIN_FILE)) << path;

    char direct[MAX_PATH];
    // Asking by module handle must give the same text as the plug-in got from an address inside
    // itself.
    EXPECT_EQ(GetModuleFileNameA(module, direct, MAX_PATH), length);
    EXPECT_STREQ(direct, path);

    EXPECT_EQ(GetProcAddress(module, "noSuchEntry"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(ZsKernel, AbsentModuleCannotBeLoaded) {
    // Marked in capitals with the suffix, then loaded and cleared in lower case without it: all
    // three must lead to the same entry.
    ZsModules::setAbsent("HALVORN_WIN32_TESTPLUGIN.DLL", true);
    // Cleared first, so that the error read below can only come from the load.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(kPlugin), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    ZsModules::setAbsent(kPlugin, false);
    HMODULE module = LoadLibraryA(kPlugin);
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

// Reads and empties the entry plug-in's log of DllMain reasons.
std::string entryCalls(const std::string& log) {
    // If no call was logged there is no file, the stream does not open and the result has no text.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // Removing the file makes the next reading show only the calls made since this one.
    std::remove(log.c_str());
    return text.str();
}

TEST(ZsKernel, EntryPointSeesTheFirstLoadAndTheLastFree) {
    // The process id keeps test runs side by side from writing to the same log.
    const std::string log = fs::temp_directory_path() / ("zs-entry-" + std::to_string(getpid()));
    setenv("ZS_ENTRY_LOG", log.c_str(), 1);
    const char* name = "halvorn_win32_entryplugin";
    EXPECT_EQ(GetModuleHandleA(name), nullptr);

    HMODULE first = LoadLibraryA(name);
    ASSERT_NE(first, nullptr);
    // The reasons are logged as numbers: 1 is DLL_PROCESS_ATTACH and 0 is DLL_PROCESS_DETACH.
    EXPECT_EQ(entryCalls(log), "1\n");
    // An absolute path is the same library, never searched for.
    HMODULE second = LoadLibraryA(ZS_ENTRYPLUGIN_FILE);
    EXPECT_EQ(second, first);
    // The lookup adds no load of its own: two loads were made, and the two frees below are enough
    // to detach the library.
    EXPECT_EQ(GetModuleHandleA(name), first) << "found without a load";
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(entryCalls(log), "") << "a load is still held";
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(entryCalls(log), "0\n");
    EXPECT_EQ(GetModuleHandleA(name), nullptr);

    // A relative path is no library name.
    EXPECT_EQ(LoadLibraryA((fs::path("lib") / fs::path(ZS_ENTRYPLUGIN_FILE).filename()).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    // An attach that fails fails the load, and the library is detached and unloaded again.
    setenv("ZS_ENTRY_REFUSE", "1", 1);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    unsetenv("ZS_ENTRY_REFUSE");
    // The refused attach is logged first and the detach that follows it second.
    EXPECT_EQ(entryCalls(log), "1\n0\n");
    EXPECT_EQ(GetModuleHandleA(name), nullptr);
    EXPECT_EQ(ZsModules::loadsHeld(name), 0);
    unsetenv("ZS_ENTRY_LOG");
}

TEST(ZsKernel, ProgramFileNameAndItsTruncation) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(fs::path(path).filename(), "win32_ZsKernelTest");
    char small[5];
    // Four characters and the terminator fit into five bytes, and a cut name returns the buffer
    // size instead of the length.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), std::string(path, 4));
}

TEST(ZsKernel, SystemMessageTexts) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer, hence
    // the cast. The text is allocated by the call and must be released with LocalFree.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, ERROR_CLASS_ALREADY_EXISTS, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_GT(length, 0u);
    EXPECT_STREQ(text, "Class already exists.\r\n");
    LocalFree(text);
    char buffer[8];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, sizeof buffer, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The same small buffer, but another error: a number without a text is found out before the
    // size matters.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

TEST(ZsKernel, DebugOutputGoesWhereTheEnvironmentSays) {
    std::string captured;
    ZsDebugOutput::setCapture([&](const std::string& text) { captured += text; });
    OutputDebugStringA("Couldn't LoadLibrary DDraw\r\n");
    // Taken away before the file is tried, and before the string it refers to goes out of scope.
    ZsDebugOutput::setCapture(nullptr);
    EXPECT_EQ(captured, "Couldn't LoadLibrary DDraw\r\n");

    std::string file = fs::temp_directory_path() / ("halvorn-debug-" + std::to_string(getpid()));
    setenv("HALVORN_DEBUG_OUTPUT", file.c_str(), 1);
    OutputDebugStringA("one ");
    // Must be added after the first text, not replace it.
    OutputDebugStringA("two");
    unsetenv("HALVORN_DEBUG_OUTPUT");
    // With neither a capture nor the variable set, this must not reach the file read below.
    OutputDebugStringA("dropped");
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "one two");
    fs::remove(file);
}

TEST(ZsKernel, TickCountFollowsTheManualClock) {
    ZsClock::useManual(1000);
    EXPECT_EQ(GetTickCount(), 1000u);
    ZsClock::advance(250);
    EXPECT_EQ(GetTickCount(), 1250u);
    EXPECT_EQ(timeGetTime(), 1250u);
    ZsClock::useReal();
    DWORD a = GetTickCount();
    // May be equal, since both readings can fall in the same millisecond.
    EXPECT_GE(GetTickCount(), a);
}

TEST(ZsKernel, ThreadIdsDiffer) {
    DWORD mine = GetCurrentThreadId();
    DWORD other = 0;
    // The join comes before the comparison, so the id is written by the time it is read.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(other, mine);
    EXPECT_EQ(GetCurrentThreadId(), mine);
}

}  // namespace
