/*
 * Checks how posted messages are formatted, bounded and delivered. Posts are static calls that
 * hand a level and the finished text to the callback of whatever log `ZpLog::theLog` points at;
 * the fixture's callback stores them in a Capture, which the test then compares. The echo tests
 * install no log and read stderr instead. The log pointer, the environment and the locale belong
 * to the whole process, so a test has to put them back: the first test asserts that no log is
 * installed.
 */
#include "ZpLog.h"
#include "ZpLogEcho.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Line {
    ZpLevel level;
    std::string text;
};

struct Capture {
    std::vector<Line> lines;
    // Static because the log takes a plain function pointer and passes the object back as `self`.
    // The text is copied into the Line, so it stays readable after the call returns.
    static void receive(void* self, ZpLevel level, const char* text)
    {
        static_cast<Capture*>(self)->lines.push_back({level, text});
    }
};

// Installs a log for one test and removes it afterwards.
class ZpLogTest : public testing::Test {
protected:
    void SetUp() override { ZpLog::theLog = new ZpLog(nullptr, &Capture::receive, &capture); }
    // The pointer is not reset here: deleting the log is relied on to clear `theLog`, which the
    // thread test checks at its end. The log goes before `capture`, since members are destroyed
    // after TearDown.
    void TearDown() override { delete ZpLog::theLog.load(); }
    Capture capture;
};

TEST(ZpLogWithoutLog, EveryPostAcceptsAMissingLog)
{
    ASSERT_EQ(ZpLog::theLog.load(), nullptr);
    ZpLog::postTrace("trace %d", 1);
    ZpLog::postLog(0x40000001u, "log %s", "x");
    ZpLog::postWarn(0x80000001u, "warn");
    ZpLog::postError(0xc0000001u, "error");
    ZpLog::postFatal(1144, "fatal %d.%d", 1, 16);
    ZpLog::postError(static_cast<uint32_t>(-1), "memory");
    SUCCEED();
}

TEST_F(ZpLogTest, EachFunctionPostsAtItsLevel)
{
    ZpLog::postTrace("ZpApp::startApplication\n");
    ZpLog::postLog(0x40000655u, "EventIn %s could not be found.", "set_foo");
    ZpLog::postWarn(0x800006cdu, "Text node has negative length value (%f)", -1.5);
    ZpLog::postError(0xc00005d6u, "error %d", 7);
    ZpLog::postFatal(1144, "Have %d.%d, Need %d.%d", 1, 2, 1, 16);
    ASSERT_EQ(capture.lines.size(), 5u);
    // In the order of the posts above, so that index i compares post i with its own level.
    const ZpLevel levels[] = {ZpLevel::Trace, ZpLevel::Log, ZpLevel::Warning, ZpLevel::Error, ZpLevel::Fatal};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(capture.lines[i].level, levels[i]) << i;
    // The line break of the format reaches the callback unchanged; the other posts have none and
    // get none.
    EXPECT_EQ(capture.lines[0].text, "ZpApp::startApplication\n");
    EXPECT_EQ(capture.lines[1].text, "EventIn set_foo could not be found.");
    EXPECT_EQ(capture.lines[2].text, "Text node has negative length value (-1.500000)");
    EXPECT_EQ(capture.lines[4].text, "Have 1.2, Need 1.16");
}

TEST_F(ZpLogTest, LongLinesArriveWholeUpToTheLineBound)
{
    // Longer than the formatting's first buffer, within the bound: whole.
    std::string const long900(900, 'x');
    // 900 characters and a bar make 901; the bar at the end shows that the tail was not lost.
    ZpLog::postLog(1, "%s|", long900.c_str());
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].text, long900 + "|");
}

TEST_F(ZpLogTest, LongerLinesHaveTheirQuotedValuesCutKeepingWhatFollows)
{
    // A world's long value: its beginning and what the line says after it stay.
    std::string const name(5000, 'A');
    ZpLog::postError(1, "Unknown node '%s' at line 7 of '%s'", name.c_str(), "w.wrl");
    // Text with no quoted value is cut at its end.
    ZpLog::postLog(1, "%s", std::string(5000, 'x').c_str());
    // A cut never splits a UTF-8 character (two bytes each here).
    std::string eacute;
    for (int i = 0; i < 3000; ++i) eacute += "\xc3\xa9";
    ZpLog::postLog(1, "'%s' at line 1", eacute.c_str());
    ASSERT_EQ(capture.lines.size(), 3u);
    for (const Line& line : capture.lines) {
        // The bound of 1000 counts a level prefix as well. "warning: " has 9 characters, so the
        // text itself may have 991 at most, and the lower limit of 900 shows that the cut does not
        // throw away more than it must.
        EXPECT_LE(line.text.size() + std::strlen("warning: "), 1000u);
        EXPECT_GE(line.text.size(), 900u);
    }
    std::string const& cut = capture.lines[0].text;
    // With position 0, `rfind` looks at the beginning only, so this tests a prefix.
    EXPECT_EQ(cut.rfind("Unknown node 'AAAA", 0), 0u) << cut;
    EXPECT_NE(cut.find("A...' at line 7 of 'w.wrl'"), std::string::npos) << cut;
    EXPECT_EQ(capture.lines[1].text.substr(capture.lines[1].text.size() - 4), "x...");
    std::string const& accents = capture.lines[2].text;
    // Finding a whole two-byte pair right before the dots shows that the 6000 bytes were cut
    // between characters.
    EXPECT_NE(accents.find("\xc3\xa9...' at line 1"), std::string::npos);
}

TEST_F(ZpLogTest, NumbersUseTheCLocaleWhateverTheProcessLocale)
{
    // A host may switch the process to a locale with a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later `setlocale` call may overwrite the string that was returned.
    std::string saved = previous ? previous : "C";
    // The second locale is tried only when the first is missing. A failed call leaves the locale
    // as it was, so skipping needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    ZpLog::postLog(1, "%g", 1.5);
    // Restored before the checks, so that a failed ASSERT cannot leave the decimal comma to later
    // tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].text, "1.5");
}

TEST_F(ZpLogTest, ACallbackThatLogsDoesNotRecurse)
{
    delete ZpLog::theLog.load();
    struct Echo {
        int calls = 0;
        static void receive(void* self, ZpLevel, const char*)
        {
            ++static_cast<Echo*>(self)->calls;
            // Posted while the outer post is still inside the callback. If it were delivered too,
            // each call would cause another without end; the count of 1 below shows that it is
            // not.
            ZpLog::postError(1, "from inside the callback");
        }
    } echo;
    ZpLog::theLog = new ZpLog("echo", &Echo::receive, &echo);
    ZpLog::postWarn(1, "outside");
    EXPECT_EQ(echo.calls, 1);
}

TEST(ZpLogEcho, StderrEchoWhenAsked)
{
    setenv("HALVORN_LOG_STDERR", "1", 1);
    // The variable is read by `reload`, not by posts, so it has to be set before this call.
    ZpLogEcho::reload();
    testing::internal::CaptureStderr();
    ZpLog::postError(0xc0000123u, "echoed %d", 42);
    ZpLog::postTrace("traced");
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("HALVORN_LOG_STDERR");
    // The echo carries the message code in hexadecimal, and below it ends the line itself, as the
    // formats have no line break.
    EXPECT_NE(err.find("0xc0000123"), std::string::npos) << err;
    EXPECT_NE(err.find("echoed 42\n"), std::string::npos) << err;
    EXPECT_NE(err.find("traced\n"), std::string::npos) << err;

    // The null entry stands for an unset variable. Its cast gives the list one element type; a
    // bare `nullptr` beside string literals would not compile.
    for (const char* off : {static_cast<const char*>(nullptr), "0", ""}) {
        if (off)
            setenv("HALVORN_LOG_STDERR", off, 1);
        ZpLogEcho::reload();
        testing::internal::CaptureStderr();
        ZpLog::postError(1, "silent");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << (off ? off : "unset");
        unsetenv("HALVORN_LOG_STDERR");
    }
}

// The switch overrides the variable for every thread, and a variable changed later is
// not read again by posts.
TEST(ZpLogEcho, TheSwitchOverridesTheVariable)
{
    unsetenv("HALVORN_LOG_STDERR");
    ZpLogEcho::reload();
    // `set` returns the state before the call: off here after the reload, on at the second call
    // further down.
    EXPECT_FALSE(ZpLogEcho::set(true));
    testing::internal::CaptureStderr();
    // Joined before the captured text is fetched, so the post has finished by then.
    std::thread([] { ZpLog::postWarn(2, "from another thread"); }).join();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("from another thread\n"), std::string::npos);

    // Set without a reload, so the switch alone decides what follows.
    setenv("HALVORN_LOG_STDERR", "1", 1);
    EXPECT_TRUE(ZpLogEcho::set(false));
    testing::internal::CaptureStderr();
    ZpLog::postError(1, "silent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ZpLogEcho::isOn());
    unsetenv("HALVORN_LOG_STDERR");
    ZpLogEcho::reload();
}

TEST(ZpLogCreate, OneLogAtATime)
{
    Capture capture;
    ZpLog* log = ZpLog::create("console", &Capture::receive, &capture);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(ZpLog::theLog.load(), log);
    // While a log exists, `create` returns null and leaves the first one in place.
    EXPECT_EQ(ZpLog::create("second", &Capture::receive, &capture), nullptr);
    ASSERT_EQ(capture.lines.size(), 1u) << "the refusal is reported through the existing log";
    EXPECT_EQ(capture.lines[0].level, ZpLevel::Error);
    ZpLog::destroy();
    EXPECT_EQ(ZpLog::theLog.load(), nullptr);
    // Destroying with no log left has to be harmless.
    ZpLog::destroy();
}

// Four threads post without pause while the log is installed and deleted 200 times, so a post may
// meet a log, none, or one about to go. How many lines arrive depends on timing and is not
// checked; the test passes by running to its end with no log left.
TEST(ZpLogThreads, PostsFromManyThreadsWhileTheLogComesAndGoes)
{
    std::atomic<int> received{0};
    // Captures nothing, which is what lets the lambda convert to the callback's function pointer;
    // the counter comes through `self`.
    auto receive = [](void* self, ZpLevel, const char*) { static_cast<std::atomic<int>*>(self)->fetch_add(1); };
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&stop] {
            while (!stop.load())
                ZpLog::postLog(0x40000001u, "line %d", 1);
        });
    }
    for (int i = 0; i < 200; ++i) {
        ZpLog::theLog = new ZpLog("cycling", receive, &received);
        delete ZpLog::theLog.load();
    }
    // Must come before the joins, since the posters loop until they see it.
    stop = true;
    for (auto& th : posters)
        th.join();
    EXPECT_EQ(ZpLog::theLog.load(), nullptr);
}

} // namespace
