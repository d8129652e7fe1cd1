/*
 * Checks a store of key=value settings that keeps one text file per section. The fixture points
 * HALVORN_CONFIG into a fresh temporary folder; a test then stores through one object and reads
 * back through another, or compares the bytes of the file. The config folder does not exist until
 * the first store, so tests that need a prepared file create it themselves. Two tests also install
 * a log to count warnings, and have to destroy it before the vector it writes to goes away.
 */
#include "ZpPreferences.h"

#include "ZpLog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Points HALVORN_CONFIG at a fresh folder for each test.
class ZpPreferencesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because `mkdtemp` replaces the X characters in place; afterwards it
        // holds the real folder name.
        char pattern[] = "/tmp/halvorn-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Copied before `setenv` below, which may invalidate the returned pointer. `hadOld` tells
        // an unset variable from an empty one, so that TearDown restores exactly what was there.
        const char* old = std::getenv("HALVORN_CONFIG");
        saved = old ? old : "";
        hadOld = old != nullptr;
        // One level below the temporary folder and not created here, so that a test can see
        // whether the store made it.
        setenv("HALVORN_CONFIG", (folder + "/config").c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld)
            setenv("HALVORN_CONFIG", saved.c_str(), 1);
        else
            unsetenv("HALVORN_CONFIG");
        fs::remove_all(folder);
    }
    // Takes ownership of the object `create` returns. The result is null for a refused section
    // name, so a test of names has to check it.
    std::unique_ptr<ZpPreferences> open(const char* section = "HalvornPlayer1.0")
    {
        return std::unique_ptr<ZpPreferences>(ZpPreferences::create(section));
    }
    std::string folder, saved;
    bool hadOld = false;
};

TEST_F(ZpPreferencesTest, WrittenValuesAreReadBackByAFreshObject)
{
    // Holds the line break, the separator, the comment sign and the escape character, which would
    // be misread in a line-based file if written raw. The space after \x01 also ends that escape;
    // without it the e of "end" would count as a hex digit.
    const std::string awkward = "line one\nline\ttwo\r\\ = # \x01 end ";
    {
        // This object lives only in the inner block, so the reads below can get their values from
        // the file alone.
        auto p = open();
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->setBool("Platform Checked", true));
        EXPECT_TRUE(p->setInt("speakerAngle", -5));
        // The smallest value has no positive counterpart in 32 bits, so a reader that parses the
        // digits first and negates afterwards would overflow.
        EXPECT_TRUE(p->setInt("big", INT32_MIN));
        EXPECT_TRUE(p->setString("renderer", "NoRender"));
        EXPECT_TRUE(p->setString("awkward", awkward.c_str()));
        // This key starts like a comment and contains both the separator and a line break, so keys
        // need escaping as much as values.
        EXPECT_TRUE(p->setString("#odd=key\n", "v=1"));
        EXPECT_TRUE(p->setString("empty", ""));
    }
    EXPECT_TRUE(fs::exists(folder + "/config/HalvornPlayer1.0"));

    auto q = open();
    bool b = false;
    int32_t i = 0;
    VbString s;
    EXPECT_TRUE(q->getBool("Platform Checked", b, false));
    EXPECT_TRUE(b);
    EXPECT_TRUE(q->getInt("speakerAngle", i, 30));
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(q->getInt("big", i, 0));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_TRUE(q->getString("renderer", s, "AUTO"));
    EXPECT_STREQ(s.getString(), "NoRender");
    EXPECT_TRUE(q->getString("awkward", s, ""));
    EXPECT_EQ(s.str(), awkward);
    EXPECT_TRUE(q->getString("#odd=key\n", s, ""));
    EXPECT_STREQ(s.getString(), "v=1");
    // An empty stored string counts as present: the result is true and the default is not used.
    EXPECT_TRUE(q->getString("empty", s, "default"));
    EXPECT_STREQ(s.getString(), "");
}

TEST_F(ZpPreferencesTest, EveryByteSurvivesInKeysAndValues)
{
    std::string all;
    // Starts at 1 because keys and values are passed as C strings, which a zero byte would end.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string keys[] = {all, "=" + all, "#" + all, "\\", " lead and trail "};
    {
        auto p = open();
        // The key is appended to the value, so each value differs and a mix-up between keys would
        // show.
        for (const auto& k : keys)
            ASSERT_TRUE(p->setString(k.c_str(), (all + k).c_str()));
    }
    auto q = open();
    for (const auto& k : keys) {
        VbString v;
        ASSERT_TRUE(q->getString(k.c_str(), v, "")) << k;
        EXPECT_EQ(v.str(), all + k);
    }
}

TEST_F(ZpPreferencesTest, MissingKeysKeepTheirDefaults)
{
    auto p = open();
    // The variables start with values other than the defaults, which shows that a get that returns
    // false still writes the default.
    bool b = false;
    int32_t i = 0;
    uint32_t word = 0;
    VbString s("old");
    EXPECT_FALSE(p->getBool("animate", b, true));
    EXPECT_TRUE(b);
    // An overload that stores the flag in a 32-bit word; its default is written in the same way.
    EXPECT_FALSE(p->getBool("FullScreenMode", word, 1u));
    EXPECT_EQ(word, 1u);
    EXPECT_FALSE(p->getInt("consoleWidth", i, 450));
    EXPECT_EQ(i, 450);
    EXPECT_FALSE(p->getString("renderer", s, VbString("AUTO")));
    EXPECT_STREQ(s.getString(), "AUTO");
    EXPECT_FALSE(fs::exists(folder + "/config")) << "reading creates nothing";
}

TEST_F(ZpPreferencesTest, ValuesOfTheWrongFormKeepTheDefault)
{
    fs::create_directories(folder + "/config");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. It mixes a number with trailing letters, one beyond 32 bits, a word that is no
    // flag, two accepted spellings, a line without a separator, one without a key, and an escape
    // with a single hex digit.
    std::ofstream(folder + "/config/S") << "n=12abc\nhuge=99999999999\nflag=yes\nok=+7\nt=TRUE\nno equals sign\n=novalue\nbad=\\x4\n";
    auto p = open("S");
    int32_t i = 0;
    bool b = false;
    // The whole value has to be a number: "12abc" gives the default 3, not 12.
    EXPECT_FALSE(p->getInt("n", i, 3));
    EXPECT_EQ(i, 3);
    EXPECT_FALSE(p->getInt("huge", i, 4));
    EXPECT_EQ(i, 4);
    EXPECT_FALSE(p->getBool("flag", b, false));
    EXPECT_TRUE(p->getInt("ok", i, 0));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(p->getBool("t", b, false));
    EXPECT_TRUE(b);
    VbString s;
    EXPECT_FALSE(p->getString("bad", s, "d")) << "a broken escape drops the line";
}

TEST_F(ZpPreferencesTest, ObjectsOnOneSectionKeepEachOthersKeys)
{
    // Both objects work on the same file, so a store must build on what the file holds now. If
    // `player` wrote back what it knew from its first store, its second would lose PANEL_LABELS.
    auto player = open();
    auto dashboard = open();
    player->setInt("consolePosX", 10);
    dashboard->setBool("PANEL_LABELS", false);
    player->setInt("consolePosY", 20);
    int32_t i = 0;
    bool b = true;
    EXPECT_TRUE(dashboard->getInt("consolePosY", i, 0));
    EXPECT_EQ(i, 20);
    EXPECT_TRUE(player->getBool("PANEL_LABELS", b, true));
    EXPECT_FALSE(b);
    EXPECT_TRUE(player->setInt("consolePosX", 11)) << "rewriting a key replaces it";
    EXPECT_TRUE(dashboard->getInt("consolePosX", i, 0));
    EXPECT_EQ(i, 11);
    EXPECT_TRUE(player->remove("consolePosX"));
    EXPECT_FALSE(dashboard->getInt("consolePosX", i, -1));

    // No temporary file is left beside the section.
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder + "/config")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(ZpPreferencesTest, SectionNamesThatLeaveTheFolderAreRefused)
{
    for (const char* bad : {"", "../escape", "a/b", "a\\b", "..", "."})
        EXPECT_EQ(ZpPreferences::create(bad), nullptr) << bad;
    EXPECT_EQ(ZpPreferences::create(nullptr), nullptr);
    // Spaces and dots within a name are allowed; only names that could lead elsewhere, or are
    // empty, are refused.
    auto p = open("plain name 1.0");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->setInt("", 1)) << "a value needs a key";
}

TEST_F(ZpPreferencesTest, FolderFollowsTheEnvironment)
{
    // The fixture restores HALVORN_CONFIG only, so this test puts HOME and XDG_CONFIG_HOME back
    // itself, in a destructor that runs however the test is left.
    struct Restore {
        std::string home, xdg;
        bool hadXdg;
        ~Restore()
        {
            setenv("HOME", home.c_str(), 1);
            if (hadXdg)
                setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
            else
                unsetenv("XDG_CONFIG_HOME");
        }
    } restore{std::getenv("HOME") ? std::getenv("HOME") : "/",
              std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "",
              std::getenv("XDG_CONFIG_HOME") != nullptr};
    // The fixture's setting would win over the two variables tested here.
    unsetenv("HALVORN_CONFIG");
    setenv("XDG_CONFIG_HOME", (folder + "/xdg").c_str(), 1);
    EXPECT_EQ(ZpPreferences::configFolder(), folder + "/xdg/halvorn");
    // A relative XDG_CONFIG_HOME is ignored, and the folder falls back to .config under HOME, just
    // as when the variable is unset.
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    setenv("HOME", (folder + "/home").c_str(), 1);
    EXPECT_EQ(ZpPreferences::configFolder(), folder + "/home/.config/halvorn");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ZpPreferences::configFolder(), folder + "/home/.config/halvorn");
}

TEST_F(ZpPreferencesTest, UnwritableFolderReportsFailure)
{
    // A plain file where the folder should be: no folder can be made, even as root.
    std::ofstream(folder + "/file") << "x";
    setenv("HALVORN_CONFIG", (folder + "/file/config").c_str(), 1);
    // Creating the object succeeds even here; the failure appears at the first store.
    auto p = open();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->setInt("x", 1));
    int32_t i = 0;
    // The refused value is not kept in memory either: the same object still answers with the
    // default.
    EXPECT_FALSE(p->getInt("x", i, 5));
    EXPECT_EQ(i, 5);
}

namespace {

// Reads the file in binary mode, so line ends are compared exactly. A file that cannot be opened
// gives an empty string.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST_F(ZpPreferencesTest, BatchStoresAllItsValuesInOneFile)
{
    auto p = open();
    ASSERT_TRUE(p->setInt("kept", 7));
    ASSERT_TRUE(p->setString("changed", "old"));
    // A batch belongs to no section; its values reach a file only through `write`.
    ZpPreferences::Batch batch;
    batch.setString("changed", "new");
    batch.setBool("flag", true);
    batch.setInt("number", -12);
    batch.setInt("number", 40); // the last value of a key wins
    ASSERT_TRUE(p->write(batch));
    auto fresh = open();
    int32_t i = 0;
    VbString text;
    EXPECT_TRUE(fresh->getInt("kept", i, 0));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(fresh->getString("changed", text, VbString("")));
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(fresh->getInt("number", i, 0));
    EXPECT_EQ(i, 40);
    bool b = false;
    EXPECT_TRUE(fresh->getBool("flag", b, false));
    EXPECT_TRUE(b);
    // Nothing but the section file is left in the folder.
    size_t files = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(folder + "/config"))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(ZpPreferencesTest, BatchThatCannotBeWrittenLeavesTheOldFileWhole)
{
    auto p = open();
    ASSERT_TRUE(p->setInt("kept", 7));
    std::string before = bytesOf(p->getPath());

    ZpPreferences::Batch withoutKey;
    withoutKey.setInt("a", 1);
    // The empty key makes the whole batch fail, so the valid "a" before it must not be stored
    // either.
    withoutKey.setInt("", 2);
    EXPECT_FALSE(p->write(withoutKey));
    EXPECT_EQ(bytesOf(p->getPath()), before);

    // Too large for the file size limit: the write fails part way (as on a full disk).
    ZpPreferences::Batch large;
    // At least 46 bytes for each of 50 lines, far above the limit of 256 set below.
    for (int k = 0; k < 50; ++k)
        large.setString(("key" + std::to_string(k)).c_str(), std::string(40, 'v').c_str());
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 256;
    // Passing the limit raises SIGXFSZ, which ends the process by default. When it is ignored, the
    // write call returns an error instead.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked after the limit is back, so that the test's own output is not
    // limited when it goes to a file.
    bool written = p->write(large);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    EXPECT_EQ(bytesOf(p->getPath()), before);
    size_t files = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(folder + "/config"))
        ++files;
    EXPECT_EQ(files, 1u);
}

} // namespace

namespace {

// A store changes the lines of its keys and no other: comments, blank lines, lines that are
// no setting, other keys, their order and their line ends stay as they stand.
TEST_F(ZpPreferencesTest, AStoreChangesOnlyTheLinesOfItsKeys)
{
    // An empty `before` means that no file exists when `store` runs; `after` is the exact content
    // expected.
    struct Case {
        const char* what;
        std::string before;
        std::function<bool(ZpPreferences&)> store;
        std::string after;
    };
    // For a key given twice the last line counts, so a set changes that one and leaves the first.
    // A remove has to drop both, or the earlier value would come back into force. A last line
    // without a break, such as "b=2", stays without one.
    const Case cases[] = {
        {"a key set where it stands", "# mine\na=1\n\nnot a setting\nb=2\n",
         [](ZpPreferences& p) { return p.setInt("a", 5); }, "# mine\na=5\n\nnot a setting\nb=2\n"},
        {"a key given twice: its last line", "a=1\n# between\na=2\nc=3\n",
         [](ZpPreferences& p) { return p.setString("a", "x=y"); }, "a=1\n# between\na=x=y\nc=3\n"},
        {"a key removed: all its lines", "a=1\n# between\na=2\nc=3\n", [](ZpPreferences& p) { return p.remove("a"); },
         "# between\nc=3\n"},
        {"a new key after a last line without its break", "# mine\nbad\\", [](ZpPreferences& p) {
             // The file ends in a backslash with no line break. The store has to add the break
             // first, or the new setting would run into that line. True is written as 1.
             return p.setBool("new", true);
         },
         "# mine\nbad\\\nnew=1\n"},
        {"line ends of a file written elsewhere", "# mine\r\na=1\r\nb=2", [](ZpPreferences& p) { return p.setInt("a", 3); },
         "# mine\r\na=3\r\nb=2"},
        {"an escaped spelling of the key", "\\x61=1\n", [](ZpPreferences& p) { return p.setInt("a", 2); }, "a=2\n"},
        {"a batch: one store, values kept where asked", "b=yes\n# mine\n",
         [](ZpPreferences& p) {
             ZpPreferences::Batch batch;
             batch.setBool("b", false);
             // The key's presence decides, not its form: "yes" is no valid flag, yet the line
             // stays and false is not stored.
             batch.onlyWhereMissing("b");
             batch.setInt("c", 4);
             return p.write(batch);
         },
         "b=yes\n# mine\nc=4\n"},
        {"a missing file", "", [](ZpPreferences& p) { return p.setInt("a", 1); },
         "# Halvorn preferences: HalvornPlayer1.0\na=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the folder, so nothing of the previous case is left.
        fs::remove_all(folder + "/config");
        auto p = open();
        if (!c.before.empty()) {
            fs::create_directories(folder + "/config");
            std::ofstream(p->getPath(), std::ios::binary) << c.before;
        }
        EXPECT_TRUE(c.store(*p));
        EXPECT_EQ(bytesOf(p->getPath()), c.after);
    }
}

// Storing what the file holds already writes nothing: the file is not replaced.
TEST_F(ZpPreferencesTest, StoringWhatIsThereWritesNothing)
{
    auto p = open();
    ASSERT_TRUE(p->setBool("Platform Checked", true));
    struct stat before;
    ASSERT_EQ(stat(p->getPath().c_str(), &before), 0);
    EXPECT_TRUE(p->setBool("Platform Checked", true));
    struct stat after;
    ASSERT_EQ(stat(p->getPath().c_str(), &after), 0);
    // Replacing the file by a newly written one would change its inode number; the same number
    // shows that this did not happen.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// A file changed by hand at once, in place and to the same size, is read again.
TEST_F(ZpPreferencesTest, AFileChangedInPlaceIsReadAgain)
{
    auto p = open();
    ASSERT_TRUE(p->setInt("a", 1));
    int32_t value = 0;
    // One digit replaces another, so the size never changes, and the rounds follow each other so
    // fast that a coarse modification time may not change either.
    for (int round = 2; round <= 9; ++round) {
        {
            // Opened for reading and writing, which does not truncate. The block closes the
            // stream, so the new byte is in the file before `getInt` runs.
            std::fstream file(p->getPath(), std::ios::in | std::ios::out | std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // Two past the match is the digit after "a=".
            text[text.find("a=") + 2] = static_cast<char>('0' + round);
            // Goes back to overwrite from the start; a file stream also needs a seek between
            // reading and writing.
            file.seekp(0);
            file << text;
        }
        EXPECT_TRUE(p->getInt("a", value, 0));
        EXPECT_EQ(value, round);
    }
}

} // namespace

namespace {

// Lines that are no setting are said once each however often the file is read, the first
// few by their numbers and the rest in one line; every one of them stays in the file.
TEST_F(ZpPreferencesTest, LinesThatAreNoSettingAreSaidOnceAndKept)
{
    struct Capture {
        static void take(void* self, ZpLevel, const char* text)
        {
            static_cast<std::vector<std::string>*>(self)->push_back(text);
        }
    };
    std::vector<std::string> said;
    ASSERT_NE(ZpLog::create("test", &Capture::take, &said), nullptr);
    std::string text = "# mine\n";
    for (int i = 0; i < 8; ++i)
        text += "not a setting " + std::to_string(i) + "\nk" + std::to_string(i) + "=v\n";
    fs::create_directories(folder + "/config");
    auto p = open();
    std::ofstream(p->getPath(), std::ios::binary) << text;
    int32_t value = 0;
    // Each round reads by two routes and then changes the file, which gives the junk lines several
    // chances to be reported again.
    for (int round = 0; round < 3; ++round) {
        p->getInt("k0", value, 0);
        p->snapshot();
        ASSERT_TRUE(p->setInt(("k" + std::to_string(round)).c_str(), round));
    }
    // Destroyed before the checks, since a failed ASSERT would leave the log pointing at a vector
    // that is gone.
    ZpLog::destroy();
    // Five junk lines by number and one message for the other three make six.
    ASSERT_EQ(said.size(), 6u) << (said.empty() ? "" : said.back());
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(said[i].find("line " + std::to_string(2 * i + 2) + " ignored"), std::string::npos) << said[i];
    EXPECT_NE(said[5].find("3 more lines ignored"), std::string::npos) << said[5];
    std::string kept = bytesOf(p->getPath());
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(kept.find("\nnot a setting " + std::to_string(i) + "\n"), std::string::npos) << kept;
}

} // namespace

namespace {

// A set never makes the section larger than a start reads: a store that would is refused
// (one warning however often it is tried) and the file keeps every byte; one that fits goes
// in up to the last byte of the limit.
TEST_F(ZpPreferencesTest, ASetThatWouldPassTheSizeLimitIsRefused)
{
    struct Capture {
        static void take(void* self, ZpLevel, const char* text)
        {
            static_cast<std::vector<std::string>*>(self)->push_back(text);
        }
    };
    std::vector<std::string> said;
    ASSERT_NE(ZpLog::create("test", &Capture::take, &said), nullptr);
    fs::create_directories(folder + "/config");
    auto p = open();
    // 100 bytes short of the limit, a setting on its last line.
    const std::string text =
        "# mine\nfill=" + std::string(ZpPreferences::kMaxFileBytes - 100 - 20, 'f') + "\nlast=1\n";
    // The 20 taken off above are the bytes around the fill: 7 for the comment line, 5 for "fill="
    // and 8 for the break and "last=1" with its own.
    ASSERT_EQ(text.size(), ZpPreferences::kMaxFileBytes - 100);
    std::ofstream(p->getPath(), std::ios::binary) << text;

    // "long=", 100 bytes and a line break need 106 bytes where 100 are free.
    EXPECT_FALSE(p->setString("long", std::string(100, 'x').c_str()));
    ZpPreferences::Batch batch;
    // The limit holds for a key already there too: replacing 1 byte by 200 adds 199.
    batch.setString("last", std::string(200, 'y').c_str());
    EXPECT_FALSE(p->write(batch));
    // Compared inside EXPECT_TRUE so that a failure does not print both texts, each about 4 MB
    // long.
    EXPECT_TRUE(bytesOf(p->getPath()) == text) << "the section was changed";
    int32_t last = 0;
    EXPECT_TRUE(p->getInt("last", last, 0) && last == 1);

    // "long=" and 94 bytes and a line break: the limit exactly.
    EXPECT_TRUE(p->setString("long", std::string(94, 'x').c_str()));
    EXPECT_EQ(bytesOf(p->getPath()).size(), ZpPreferences::kMaxFileBytes);
    VbString read;
    // A fresh object has to accept a file of exactly the limit.
    EXPECT_TRUE(open()->getString("long", read, VbString("")) && read.str() == std::string(94, 'x'));
    ZpLog::destroy();
    ASSERT_EQ(said.size(), 1u) << (said.empty() ? "" : said.back());
    EXPECT_NE(said[0].find("would grow past 4 MB"), std::string::npos) << said[0];
}

} // namespace
