/*
 * Checks the preference sets against a section in a temporary configuration folder. The usual path
 * is to write a section, make a panel, which reads it at once, change held values, and then look
 * at both the held values and the stored text, since set() alone must not reach the file. Most
 * tests use the full panel; PlainPrefs stands in where the full-screen keys would be in the way or
 * the software default has to be chosen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "support/ScopedEnv.h"
#include "support/TempConfigFolder.h"
#include "ZpPlayerPrefs.h"
#include "ZpWin32PrefPanel.h"

namespace {

// Written out instead of taken from ZpPlayerPrefs::kSection, so a change of the class's section
// name makes these tests fail.
constexpr const char* kSection = "HalvornPlayer1.0";

// Base-class behaviour without the full-screen keys, with a chosen software default.
class PlainPrefs : public ZpPlayerPrefs {
public:
  // The member is set before read() runs, because read() asks forceSoftwareRendering() for a
  // default. The base is complete by then, so the call reaches the override below.
  explicit PlainPrefs(bool softwareDefault = false) : mSoftwareDefault(softwareDefault) { read(); }
  int show(ZpPrefSheetClient*, int32_t) override { return 0; }
  void close() override {}
  bool forceSoftwareRendering() const override { return mSoftwareDefault; }

private:
  bool mSoftwareDefault;
};

// create() returns an owning raw pointer; the wrapper frees it, and holds null if creation failed.
std::unique_ptr<ZpWin32PrefPanel> makePanel() { return std::unique_ptr<ZpWin32PrefPanel>(ZpWin32PrefPanel::create()); }

class PlayerPrefsTest : public ::testing::Test {
protected:
  TempConfigFolder config;
  // Clears the variable for each test, so a setting in the surrounding environment cannot change
  // the software default.
  ScopedEnv noOverride{"__GL_OVERRIDE_DISPATCH", nullptr};
};

struct Expected {
  const char* name;
  int32_t value;
};

// The defaults every key must have in an empty section, written out independently of the
// class's own table.
const Expected kDefaults[] = {
    {"animate", 1}, {"transparency", 1}, {"textures", 1}, {"highQualityText", 1}, {"wireframe", 0},
    {"sceneQuality", 1}, {"textureQuality", 0}, {"textureDetail", 0}, {"twoPassTextures", 1},
    {"mouse", 0}, {"dragFeedback", 2}, {"mButton", 2}, {"rButton", 1}, {"mouseShift", 0},
    {"spatialize", 1}, {"speakerConfiguration", 1}, {"midiSounds", -1}, {"customMidiSounds", 6},
    {"mute", 0}, {"speakerAngle", 30}, {"examine", 0}, {"showConsoleType", 0}, {"consolePosX", -1},
    {"consolePosY", -1}, {"consoleWidth", 450}, {"consoleHeight", 300}, {"forceSoftwareRendering", 0},
    {"FullScreenMode", 0}, {"FullScreenWidth", 1024}, {"FullScreenHeight", 768},
};

// An unknown name has already failed the test when Animate is returned; the value only gives the
// caller something valid to go on with.
ZpPlayerPrefs::Key keyNamed(const std::string& name)
{
  for (const auto& k : ZpPlayerPrefs::keys())
    if (name == k.name) return k.key;
  ADD_FAILURE() << "no key " << name;
  return ZpPlayerPrefs::Animate;
}

TEST_F(PlayerPrefsTest, EmptySectionGivesEveryDefaultAndWritesNothing)
{
  auto panel = makePanel();
  ASSERT_NE(panel, nullptr);
  // The table has 30 numeric keys, which with the renderer makes the 31 of the class. A new key
  // without a line here fails at this point.
  EXPECT_EQ(std::size(kDefaults) + 1, ZpPlayerPrefs::keys().size());  // + renderer
  for (const Expected& e : kDefaults) EXPECT_EQ(panel->get(keyNamed(e.name)), e.value) << e.name;
  EXPECT_EQ(panel->getRenderer(), "AUTO");
  EXPECT_EQ(panel->getFullScreenWidth(), 1024);
  EXPECT_EQ(panel->getFullScreenHeight(), 768);
  EXPECT_EQ(panel->getFullScreenDepth(), 16);
  EXPECT_TRUE(config.readSection(kSection).empty());
}

TEST_F(PlayerPrefsTest, WrittenValuesAreReadBackByAFreshObject)
{
  {
    // The panel lives in its own block, so it is gone before the fresh one is made and the values
    // can come only from the file. Each value set here differs from its default.
    auto panel = makePanel();
    panel->set(ZpPlayerPrefs::Animate, 0);
    panel->set(ZpPlayerPrefs::Wireframe, 1);
    panel->set(ZpPlayerPrefs::TextureQuality, 2);
    panel->set(ZpPlayerPrefs::MidiSounds, 0);
    panel->set(ZpPlayerPrefs::CustomMidiSounds, 12);
    panel->set(ZpPlayerPrefs::ConsolePosX, -300);
    panel->set(ZpPlayerPrefs::FullScreenMode, 1);
    panel->set(ZpPlayerPrefs::FullScreenWidth, 1280);
    panel->set(ZpPlayerPrefs::FullScreenHeight, 1024);
    panel->setFullScreenDepth(32);
    panel->setRenderer("NoRender");
    panel->write();
  }
  auto fresh = makePanel();
  EXPECT_EQ(fresh->get(ZpPlayerPrefs::Animate), 0);
  EXPECT_EQ(fresh->get(ZpPlayerPrefs::Wireframe), 1);
  EXPECT_EQ(fresh->get(ZpPlayerPrefs::TextureQuality), 2);
  EXPECT_EQ(fresh->get(ZpPlayerPrefs::MidiSounds), 0);
  EXPECT_EQ(fresh->get(ZpPlayerPrefs::CustomMidiSounds), 12);
  EXPECT_EQ(fresh->get(ZpPlayerPrefs::ConsolePosX), -300);
  EXPECT_EQ(fresh->get(ZpPlayerPrefs::FullScreenMode), 1);
  EXPECT_EQ(fresh->getFullScreenWidth(), 1280);
  EXPECT_EQ(fresh->getFullScreenHeight(), 1024);
  EXPECT_EQ(fresh->getFullScreenDepth(), 32);
  EXPECT_EQ(fresh->getRenderer(), "NoRender");
  // Untouched keys were written with their held defaults.
  EXPECT_EQ(fresh->get(ZpPlayerPrefs::DragFeedback), 2);

  auto stored = config.readSection(kSection);
  // The 31 base keys and the three full-screen keys of the panel, 34 in all.
  EXPECT_EQ(stored.size(), ZpPlayerPrefs::keys().size() + 3);
  EXPECT_EQ(stored["FullScreenWidth"], "1280");
  EXPECT_EQ(stored["FSWidth"], "1280");
}

TEST_F(PlayerPrefsTest, SpeakerAngleIsClampedWhenHeldButNotInTheSection)
{
  const struct {
    const char* stored;
    int32_t held;
  } cases[] = {{"-5", 0}, {"400", 180}, {"0", 0}, {"180", 180}, {"90", 90}};
  for (const auto& c : cases) {
    config.writeSection(kSection, {{"speakerAngle", c.stored}});
    // Clamping happens on reading: "-5" is held as 0 and "400" as 180, while the stored text stays
    // as it was because nothing is written.
    auto panel = makePanel();
    EXPECT_EQ(panel->get(ZpPlayerPrefs::SpeakerAngle), c.held) << c.stored;
    EXPECT_EQ(config.readSection(kSection)["speakerAngle"], c.stored);
  }
}

TEST_F(PlayerPrefsTest, FullScreenPairWinsAndBothPairsAreWrittenTogether)
{
  config.writeSection(kSection, {{"FullScreenWidth", "800"}, {"FSWidth", "1280"}, {"FullScreenHeight", "600"}});
  // The base keys are read first, giving 800 x 600; the full-screen keys then replace both
  // numbers.
  auto panel = makePanel();
  EXPECT_EQ(panel->getFullScreenWidth(), 1280);
  // "FSHeight" is missing, so its default overrides the stored "FullScreenHeight".
  EXPECT_EQ(panel->getFullScreenHeight(), 768);
  // The held 1280 and 768 differ from the stored "800" and "600", so they count as changed by this
  // player and replace them. Without that difference a write would leave the stored text alone.
  panel->write();
  auto stored = config.readSection(kSection);
  EXPECT_EQ(stored["FullScreenWidth"], "1280");
  EXPECT_EQ(stored["FSWidth"], "1280");
  EXPECT_EQ(stored["FullScreenHeight"], "768");
  EXPECT_EQ(stored["FSHeight"], "768");
  EXPECT_EQ(stored["FSBitsPerPixel"], "16");
}

TEST_F(PlayerPrefsTest, ConsoleGeometryWritesItsFourKeysOnly)
{
  config.writeSection(kSection, {{"animate", "0"}, {"consoleWidth", "10"}, {"PANEL_LABELS", "0"}});
  auto panel = makePanel();
  panel->set(ZpPlayerPrefs::Textures, 0);  // held, not to be written
  // Replaces the stored width "10" with 640 and adds the three keys that were missing. With
  // "animate" and "PANEL_LABELS" kept, that makes six entries, and "textures" is not among them.
  panel->writeConsoleGeometry(12, -7, 640, 200);

  auto stored = config.readSection(kSection);
  const std::map<std::string, std::string> expected = {
      {"animate", "0"},       {"PANEL_LABELS", "0"},   {"consolePosX", "12"},
      {"consolePosY", "-7"}, {"consoleWidth", "640"}, {"consoleHeight", "200"},
  };
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(panel->get(ZpPlayerPrefs::ConsolePosX), 12);
  EXPECT_EQ(panel->get(ZpPlayerPrefs::ConsoleHeight), 200);
}

TEST_F(PlayerPrefsTest, MissingSoftwareKeyTakesTheOverrideDispatchSetting)
{
  const struct {
    const char* env;
    // Only a setting of 1 turns the default on. "1x" counts as 1, so the leading number decides,
    // while "2" and "x" give 0.
    int32_t held;
  } cases[] = {{nullptr, 0}, {"1", 1}, {"1x", 1}, {"0", 0}, {"2", 0}, {"x", 0}, {"", 0}};
  for (const auto& c : cases) {
    ScopedEnv env("__GL_OVERRIDE_DISPATCH", c.env);
    EXPECT_EQ(makePanel()->get(ZpPlayerPrefs::ForceSoftwareRendering), c.held) << (c.env ? c.env : "unset");
  }
  // A stored value beats the default.
  ScopedEnv env("__GL_OVERRIDE_DISPATCH", "1");
  config.writeSection(kSection, {{"forceSoftwareRendering", "0"}});
  EXPECT_EQ(makePanel()->get(ZpPlayerPrefs::ForceSoftwareRendering), 0);
  // The base set's own default is false; a subclass can change it.
  config.writeSection(kSection, {});
  // The variable is still "1" here, yet 0 is held: the default comes from the overriding method,
  // not from the environment.
  EXPECT_EQ(PlainPrefs(false).get(ZpPlayerPrefs::ForceSoftwareRendering), 0);
  EXPECT_EQ(PlainPrefs(true).get(ZpPlayerPrefs::ForceSoftwareRendering), 1);
}

TEST_F(PlayerPrefsTest, BooleansAreHeldAsZeroOrOne)
{
  // One case each of a number other than 0 and 1, a word that is understood as a boolean, and a
  // text that is not.
  config.writeSection(kSection, {{"wireframe", "7"}, {"animate", "false"}, {"textures", "junk"}});
  PlainPrefs prefs;
  EXPECT_EQ(prefs.get(ZpPlayerPrefs::Wireframe), 1);
  EXPECT_EQ(prefs.get(ZpPlayerPrefs::Animate), 0);
  EXPECT_EQ(prefs.get(ZpPlayerPrefs::Textures), 1);  // unreadable: the default
  prefs.set(ZpPlayerPrefs::Transparency, 42);
  EXPECT_EQ(prefs.get(ZpPlayerPrefs::Transparency), 1);
}

TEST_F(PlayerPrefsTest, RendererIsChangedInMemoryOnly)
{
  auto panel = makePanel();
  panel->setRenderer("NoRender");
  EXPECT_EQ(panel->getRenderer(), "NoRender");
  EXPECT_TRUE(config.readSection(kSection).empty());
  // A second panel shares nothing with the first but the file, so it still sees the default name.
  EXPECT_EQ(makePanel()->getRenderer(), "AUTO");
}

TEST_F(PlayerPrefsTest, UnwritableFolderKeepsHeldValues)
{
  // The configuration "folder" is a file: reads find nothing, writes fail (logged).
  std::string file = config.path() + "/not-a-folder";
  { std::ofstream(file) << "x"; }
  // Replaces the folder for this test only; the file it names lies in the fixture's own temporary
  // folder.
  ScopedEnv env("HALVORN_CONFIG", file.c_str());
  auto panel = makePanel();
  ASSERT_NE(panel, nullptr);
  panel->set(ZpPlayerPrefs::Mute, 2);
  panel->write();
  // The new geometry is held even though storing it fails, so the width reads back as 3.
  panel->writeConsoleGeometry(1, 2, 3, 4);
  EXPECT_EQ(panel->get(ZpPlayerPrefs::Mute), 2);
  EXPECT_EQ(panel->get(ZpPlayerPrefs::ConsoleWidth), 3);
}

TEST_F(PlayerPrefsTest, OutOfRangeKeysAreRefused)
{
  PlainPrefs prefs;
  // Three keys without a numeric slot: one below the range, one just past it, and the renderer,
  // whose value is a name. Each set() has to be dropped without touching a neighbour.
  prefs.set(static_cast<ZpPlayerPrefs::Key>(-1), 5);
  prefs.set(ZpPlayerPrefs::KeyCount, 5);
  prefs.set(ZpPlayerPrefs::Renderer, 5);
  EXPECT_EQ(prefs.get(ZpPlayerPrefs::KeyCount), 0);
  // Animate is key 0, right next to the refused -1, and still holds its default.
  EXPECT_EQ(prefs.get(ZpPlayerPrefs::Animate), 1);
  EXPECT_EQ(prefs.getRenderer(), "AUTO");
}

TEST_F(PlayerPrefsTest, ValuesAreReadFromAnotherThreadWhileTheyChange)
{
  auto panel = makePanel();
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      int32_t mouse = panel->get(ZpPlayerPrefs::Mouse);
      // The starting values, 0 and "AUTO", belong to the accepted ones, so the reader may run
      // before the first change. Number and name are checked apart, because they are set in two
      // steps and may not match.
      EXPECT_TRUE(mouse == 0 || mouse == 1);
      VbString name = panel->getRenderer();
      EXPECT_TRUE(name == "AUTO" || name == "NoRender");
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // The lowest bit of i alternates the values: even rounds set 0 and "AUTO", odd ones 1 and
    // "NoRender".
    panel->set(ZpPlayerPrefs::Mouse, i & 1);
    panel->setRenderer((i & 1) ? "NoRender" : "AUTO");
  }
  // Ends the reader's loop; the join then makes sure the thread is done before the panel it uses
  // is destroyed.
  stop = true;
  reader.join();
}

}  // namespace
