// The files a user keeps in the configuration folder, as the player command meets them: a
// large preferences section or registry hive starts at once, one beyond its size limit is
// one warning and is not lost, and the player's own writes keep the lines a user wrote.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HalvornRun.h"
#include "MachineHive.h"
#include "PngImage.h"
#include "RunChecks.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr char const* kSection = "HalvornPlayer1.0";
constexpr size_t kPreferencesLimit = size_t(4) << 20;
constexpr size_t kHiveLimit = size_t(16) << 20;
// The processor time of a start is well under this in any build that runs the tests, a
// sanitizer's included; the quadratic reading it guards against took minutes for these files.
// Processor time, not the clock's: a busy machine and the synced writes of a start stretch
// the latter.
constexpr double kHangSeconds = 30.0;

std::string readFile(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A red box filling the middle of the picture; in wireframe its middle is the black
// background.
constexpr char const* kBoxWorld =
    "#VRML V2.0 utf8\n"
    "Shape {\n"
    "  appearance Appearance { material Material { diffuseColor 1 0 0 emissiveColor 1 0 0 } }\n"
    "  geometry Box { size 4 4 4 }\n"
    "}\n";

// The processor time of the child processes waited for so far.
double childSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto const seconds = [](timeval const& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TimedRun {
  HalvornRun run;
  double seconds = 0.0;
};

class HalvornConfigFilesTest : public testing::Test {
protected:
  HalvornConfigFilesTest() : scratch_("config_files") { writeFile(world(), kBoxWorld); }

  fs::path config() const { return scratch_ / "config"; }
  fs::path section() const { return config() / kSection; }
  fs::path world() const { return scratch_ / "box.wrl"; }
  fs::path snapshot() const { return scratch_ / "box.png"; }

  // A console run (no picture) or a snapshot of the box world on this configuration.
  TimedRun run(bool picture) const {
    std::vector<std::string> args = {"--time", "0"};
    if (picture) args.insert(args.end(), {"--size", "64x48", "--snapshot", snapshot().string()});
    args.push_back(world().string());
    double const before = childSeconds();
    TimedRun timed;
    timed.run = runHalvorn(args, {"HALVORN_CONFIG=" + config().string()});
    timed.seconds = childSeconds() - before;
    return timed;
  }

  bool boxIsSolid() const {
    PngImage picture;
    std::string error;
    if (!PngImage::read(snapshot().string(), picture, error)) return false;
    return isRed(middleOf(picture));
  }

  ScratchFolder scratch_;
};

// Settings of many keys, the last one visible in the picture: the whole file was read.
std::string manyKeys(size_t keys) {
  std::string text = "# kept by hand\n";
  for (size_t i = 0; i < keys; ++i) text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
  return text + "wireframe=1\n";
}

// A section of exactly the size limit, of long lines; wireframe on its last line.
std::string sectionOfTheLimit() {
  std::string const last = "wireframe=1\n";
  std::string text;
  for (size_t i = 0; text.size() + 200 + last.size() < kPreferencesLimit; ++i)
    text += "long" + std::to_string(i) + "=" + std::string(100, 'v') + "\n";
  text += "pad=" + std::string(kPreferencesLimit - text.size() - last.size() - 5, 'p') + "\n";
  return text + last;
}

TEST_F(HalvornConfigFilesTest, ALargePreferencesSectionIsReadWholeAtOnce) {
  struct Case {
    char const* what;
    std::string text;
    // The player's one write of the first start adds its key and keeps the rest, unless the
    // file would then be past the limit: it stays as it is, and one warning says why.
    bool stored;
  } const cases[] = {
      {"100,000 keys", manyKeys(100000), true},
      {"a file of the size limit", sectionOfTheLimit(), false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(config());
    writeFile(section(), c.text);
    ASSERT_EQ(c.text.find("wireframe=1\n"), c.text.size() - 12);
    TimedRun const timed = run(true);
    ASSERT_EQ(timed.run.status, 0) << timed.run.log;
    EXPECT_LT(timed.seconds, kHangSeconds);
    EXPECT_FALSE(boxIsSolid()) << "the section's last key was not read: the box is not in wireframe";
    if (c.stored) {
      EXPECT_EQ(countOf(timed.run.log, "warning: "), 0u) << timed.run.log;
      EXPECT_EQ(readFile(section()), c.text + "Platform Checked=1\n");
    } else {
      EXPECT_EQ(countOf(timed.run.log, "warning: "), 1u) << timed.run.log;
      EXPECT_NE(timed.run.log.find("warning: Preferences file '" + section().string() + "' would grow past 4 MB"),
                std::string::npos)
          << timed.run.log;
      EXPECT_TRUE(readFile(section()) == c.text) << "the section was changed";
    }
  }
}

// What a user writes by hand stays through the player's writes: comments, blank lines,
// lines that are no setting (said once each), and their order; the player's own key is
// rewritten where it stands.
TEST_F(HalvornConfigFilesTest, LinesWrittenByHandStayWhenThePlayerWrites) {
  std::string const handWritten =
      "# Halvorn preferences, kept by hand\r\n"
      "\r\n"
      "wireframe=0\r\n"
      "this line is no setting\r\n"
      "# set to 0 so that the first start checks again\r\n"
      "Platform Checked=0\r\n"
      "bad=\\x4\r\n"
      "textures=1";
  std::string const afterwards =
      "# Halvorn preferences, kept by hand\r\n"
      "\r\n"
      "wireframe=0\r\n"
      "this line is no setting\r\n"
      "# set to 0 so that the first start checks again\r\n"
      "Platform Checked=1\r\n"
      "bad=\\x4\r\n"
      "textures=1";
  writeFile(section(), handWritten);
  TimedRun const first = run(true);
  ASSERT_EQ(first.run.status, 0) << first.run.log;
  EXPECT_TRUE(boxIsSolid());
  EXPECT_EQ(readFile(section()), afterwards);
  for (char const* line : {"line 4 ignored", "line 7 ignored"}) {
    EXPECT_EQ(countOf(first.run.log, line), 1u) << first.run.log;
    EXPECT_NE(first.run.log.find("warning: Preferences file '" + section().string() + "': " + line), std::string::npos)
        << first.run.log;
  }
  EXPECT_EQ(countOf(first.run.log, "warning: "), 2u) << first.run.log;

  // A later start has nothing to store: the file stays as it is.
  TimedRun const second = run(false);
  ASSERT_EQ(second.run.status, 0) << second.run.log;
  EXPECT_EQ(readFile(section()), afterwards);
}

// Beyond its limit a section is not read, and never replaced by what the player stores:
// one warning names it.
TEST_F(HalvornConfigFilesTest, ASectionOverItsLimitIsLeftAsItStands) {
  std::string const text = sectionOfTheLimit() + "x";
  writeFile(section(), text);
  TimedRun const timed = run(true);
  ASSERT_EQ(timed.run.status, 0) << timed.run.log;
  EXPECT_LT(timed.seconds, kHangSeconds);
  EXPECT_TRUE(boxIsSolid()) << "the settings of a section over its limit were read";
  EXPECT_EQ(countOf(timed.run.log, "warning: "), 1u) << timed.run.log;
  EXPECT_NE(timed.run.log.find("warning: Preferences file '" + section().string() + "' is larger than 4 MB"),
            std::string::npos)
      << timed.run.log;
  EXPECT_TRUE(readFile(section()) == text) << "the section was changed";
}

// The machine hive the renderers are found in: read once however many values a key holds;
// over its limit it is set aside whole with one warning, never over one set aside before,
// and the player goes on with a fresh hive.
TEST_F(HalvornConfigFilesTest, ALargeHiveStartsAtOnceAndOneOverItsLimitIsSetAside) {
  HiveKey big{"SOFTWARE\\Halvorn\\Settings", {}};
  for (int i = 0; i < 100000; ++i) big.values.push_back({"value" + std::to_string(i), "some text " + std::to_string(i)});
  writeMachineHive(config(), {{"SOFTWARE\\Halvorn\\KelRenderer\\1.0", {}}, big});
  fs::path const hive = config() / "registry/local_machine.hive";
  TimedRun const large = run(false);
  ASSERT_EQ(large.run.status, 0) << large.run.log;
  EXPECT_LT(large.seconds, kHangSeconds);
  EXPECT_EQ(countOf(large.run.log, "warning: "), 0u) << large.run.log;
  std::string const kept = readFile(hive);
  EXPECT_NE(kept.find("value \"value99999\" 1 " + hiveHex("some text 99999")), std::string::npos)
      << "the values were not kept through the renderers' registration";

  // Past the limit by one byte.
  std::string text = kept;
  while (text.size() <= kHiveLimit) text += "value \"more" + std::to_string(text.size()) + "\" 1 " + hiveHex("x") + "\n";
  text.resize(kHiveLimit + 1);
  writeFile(hive, text);
  TimedRun const over = run(true);
  ASSERT_EQ(over.run.status, 0) << over.run.log;
  EXPECT_LT(over.seconds, kHangSeconds);
  EXPECT_TRUE(boxIsSolid()) << "the player did not draw with the fresh hive";
  EXPECT_EQ(countOf(over.run.log, "warning: "), 1u) << over.run.log;
  EXPECT_NE(over.run.log.find("warning: Registry hive '" + hive.string() + "' is larger than 16 MB; kept as '" +
                              hive.string() + ".corrupt'"),
            std::string::npos)
      << over.run.log;
  EXPECT_TRUE(readFile(hive.string() + ".corrupt") == text) << "the hive set aside is not the user's file";
  EXPECT_LT(fs::file_size(hive), size_t(64) << 10) << "the fresh hive";

  // Set aside again, the first one set aside stays: the second takes the next free name.
  std::string const second = text.substr(0, kHiveLimit - 10) + "0123456789x";
  writeFile(hive, second);
  TimedRun const again = run(false);
  ASSERT_EQ(again.run.status, 0) << again.run.log;
  EXPECT_NE(again.run.log.find("warning: Registry hive '" + hive.string() + "' is larger than 16 MB; kept as '" +
                               hive.string() + ".corrupt.2'"),
            std::string::npos)
      << again.run.log;
  EXPECT_TRUE(readFile(hive.string() + ".corrupt") == text) << "the hive set aside first was replaced";
  EXPECT_TRUE(readFile(hive.string() + ".corrupt.2") == second) << "the hive set aside second is not the user's file";
}

}  // namespace
