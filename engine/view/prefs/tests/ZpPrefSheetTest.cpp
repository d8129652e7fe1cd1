/*
 * Drives the sheet through a headless driver and checks what reaches its controls, the client and
 * the section file. A test writes the section, then the fixture creates the preference set on
 * first use and calls show; the driver hands the open sheet to a callback that plays the user, and
 * show returns 1 when confirmed or 0 when not. World page edits are looked for in the recording
 * client's calls, the other edits mostly in the section. A test that needs the file loaded again
 * drops the set with mPanel.reset().
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PrefSheetFixture.h"
#include "ScopedEnv.h"
#include "TempConfigFolder.h"
#include "ZpPrefSheetClient.h"
#include "ZpWin32PrefPanel.h"
#include "ZpWin32PrefSheet.h"
#include "ZsDialogControl.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

// Also the name of the file in the config folder that holds the section, see sectionPath().
constexpr const char* kSection = "HalvornPlayer1.0";
using Sheet = ZpWin32PrefSheet;

// Read in binary so that two calls compare the file byte for byte; a file that cannot be opened
// gives an empty string.
std::string fileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Control ids are only unique within a page: 1003 is one box on Audio and another on Graphics, so
// these helpers need the right page window.
bool isChecked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
bool isEnabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
// IsWindowVisible is also false while a parent is hidden, so the page asked about has to be the
// one in front.
bool isShown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
std::string textOf(HWND page, int id)
{
  char buffer[128];
  GetDlgItemTextA(page, id, buffer, sizeof buffer);
  return buffer;
}

// Holds one config folder, client and renderer list for a test and creates the preference set
// late, so the section can be written first. Tests reach the sheet through run or confirmPage,
// which install the user's callback only for that one show.
class PrefSheetTest : public ::testing::Test {
protected:
  void SetUp() override { ZsTestDriver::useHeadlessScreen(1024, 768, 32); }

  void TearDown() override
  {
    // The callbacks capture locals of the test by reference, so none may stay installed once the
    // test body has ended.
    ZsTestDriver::onPropertySheet(nullptr);
    ZsTestDriver::onMessageBox(nullptr);
  }

  // The set over the section as the test wrote it, its sheet listing testRenderers().
  ZpWin32PrefPanel& prefs()
  {
    // The set is built when first asked for, over whatever the section holds by then; after
    // mPanel.reset() the next call builds a new one. Each new sheet needs its renderer source
    // again. The source captures this and reads renderers when it is called, not when it is set.
    if (!mPanel) {
      mPanel.reset(ZpWin32PrefPanel::create());
      sheet().setRendererSource([this] { return renderers; });
    }
    return *mPanel;
  }
  // Dereferences mPanel, so prefs() must have run before.
  Sheet& sheet() { return *static_cast<Sheet*>(mPanel->getSheet()); }

  // Shows the sheet with act as the user; the result of show.
  int run(int32_t start, const std::function<void(HWND sheet)>& act, ZpPrefSheetClient* with = nullptr)
  {
    // show is modal: act runs while show is still waiting, and the result is known only after the
    // sheet has closed.
    ZsTestDriver::onPropertySheet(act);
    int result = prefs().show(with ? with : &client, start);
    ZsTestDriver::onPropertySheet(nullptr);
    return result;
  }

  // Opens page, lets look inspect it, does what act does and confirms (which must close).
  int confirmPage(int page, const std::function<void(HWND page)>& look, ZpPrefSheetClient* with = nullptr)
  {
    return run(
        page,
        [&](HWND s) {
          HWND p = ZsTestDriver::sheetPageWindow(s);
          ASSERT_EQ(ZsTestDriver::sheetPage(s), page);
          look(p);
          // Confirming has to succeed here, so this helper suits input the sheet accepts; refusals
          // are tested through run.
          EXPECT_TRUE(ZsTestDriver::confirmSheet(s));
        },
        with);
  }

  std::map<std::string, std::string> stored() const { return config.readSection(kSection); }
  std::string sectionPath() const { return config.path() + "/" + kSection; }

  TempConfigFolder config;
  ScopedEnv noOverride{"__GL_OVERRIDE_DISPATCH", nullptr};
  RecordingClient client;
  ZpPrefRenderers renderers = testRenderers();
  // Declared last so that it is destroyed first, while the renderer list, the client and the
  // config folder still exist.
  std::unique_ptr<ZpWin32PrefPanel> mPanel;
};

// The page left active is remembered even when the sheet is cancelled, and an explicit start page
// counts as well. The first run opens 0 and moves to 3, the second therefore opens 3, the third is
// told 5, and the fourth opens 5 again.
TEST_F(PrefSheetTest, StartPageMinusOneOpensWorldFirstThenThePageLastActive)
{
  std::vector<int> opened;
  auto visit = [&](int page) {
    // page is copied because visit's parameter is gone by the time the sheet calls this; opened
    // lives in the test and is taken by reference.
    return [&, page](HWND s) {
      opened.push_back(ZsTestDriver::sheetPage(s));
      // -1 means look at the page that opened and leave it there.
      if (page >= 0) {
        EXPECT_TRUE(ZsTestDriver::selectSheetPage(s, page));
      }
      ZsTestDriver::cancelSheet(s);
    };
  };
  EXPECT_EQ(run(-1, visit(3)), 0);
  EXPECT_EQ(run(-1, visit(-1)), 0);
  EXPECT_EQ(run(5, visit(-1)), 0);
  EXPECT_EQ(run(-1, visit(-1)), 0);
  EXPECT_EQ(opened, (std::vector<int>{0, 3, 5, 5}));
}

// One round trip: held goes into the section, the two id lists are checked on the opened page,
// clicks follow, and expected is compared after confirming. In the mouse row dragFeedback 0 shows
// radio 1032, and clicking 1034 stores 2. Rows without clicks show that confirming alone turns a
// value outside the known ones into the one displayed: dragFeedback 9 shows 1034 and is stored as
// 2.
struct PageRow {
  const char* name;
  int page;
  std::map<std::string, std::string> held;
  std::vector<int> shownChecked;
  std::vector<int> shownUnchecked;
  std::vector<int> clicks;
  // Just the keys that matter to the row; others in the section are not compared.
  std::map<std::string, std::string> expected;
};

// Value held -> shown -> stored, for the pages that edit the set.
const PageRow kPageRows[] = {
    {"performance", Sheet::Performance, {{"animate", "0"}, {"wireframe", "1"}, {"textureQuality", "2"}},
     {1004, 1015, 1003, 1067, 1016, 1041}, {1025, 1002, 1040}, {1025, 1016, 1040},
     {{"animate", "1"}, {"twoPassTextures", "0"}, {"wireframe", "1"}, {"textureQuality", "1"}}},
    {"texture quality anything else", Sheet::Performance, {{"textureQuality", "7"}}, {1002}, {1040, 1041}, {},
     {{"textureQuality", "0"}}},
    {"mouse", Sheet::Mouse, {{"dragFeedback", "0"}, {"rButton", "0"}, {"mButton", "1"}}, {1032, 1009, 1013},
     {1033, 1034, 1010, 1011, 1012, 1014}, {1034, 1011, 1012},
     {{"dragFeedback", "2"}, {"rButton", "2"}, {"mButton", "0"}}},
    {"mouse anything else", Sheet::Mouse, {{"dragFeedback", "9"}, {"rButton", "9"}, {"mButton", "9"}},
     {1034, 1010, 1014}, {1032, 1033, 1009, 1011, 1012, 1013}, {},
     {{"dragFeedback", "2"}, {"rButton", "1"}, {"mButton", "2"}}},
    {"keyboard", Sheet::Keyboard, {{"mouse", "1"}, {"mouseShift", "1"}}, {1031, 1001}, {1030, 1000, 1002},
     {1030, 1002}, {{"mouse", "0"}, {"mouseShift", "2"}}},
    {"keyboard anything else", Sheet::Keyboard, {{"mouse", "5"}, {"mouseShift", "-4"}}, {1030, 1002},
     {1031, 1000, 1001}, {}, {{"mouse", "0"}, {"mouseShift", "2"}}},
    {"mute 1 is never mute", Sheet::Audio, {{"mute", "1"}}, {1038}, {1037}, {}, {{"mute", "2"}}},
    {"mute anything else", Sheet::Audio, {{"mute", "3"}}, {1037}, {1038}, {}, {{"mute", "0"}}},
    {"speakers", Sheet::Audio, {{"speakerConfiguration", "0"}}, {1003, 1040}, {1039, 1041}, {1041},
     {{"speakerConfiguration", "2"}}},
    {"speakers anything else", Sheet::Audio, {{"speakerConfiguration", "5"}}, {1039}, {1040, 1041}, {},
     {{"speakerConfiguration", "1"}}},
    {"custom sounds", Sheet::Audio, {{"midiSounds", "0"}, {"customMidiSounds", "12"}}, {1036}, {1035}, {1035},
     {{"midiSounds", "-1"}, {"customMidiSounds", "12"}}},
    {"console on startup alone", Sheet::Advanced, {{"examine", "1"}}, {1001}, {1000, 1005, 1006}, {1006},
     {{"showConsoleType", "2"}, {"examine", "1"}}},
    {"console both boxes", Sheet::Advanced, {{"showConsoleType", "1"}, {"examine", "4"}}, {1005, 1000},
     {1001, 1006}, {1006}, {{"showConsoleType", "3"}, {"examine", "0"}}},
};

TEST_F(PrefSheetTest, PagesShowTheHeldValuesAndStoreWhatIsChecked)
{
  for (const PageRow& row : kPageRows) {
    SCOPED_TRACE(row.name);
    // The set reads and writes this folder while it exists, so each row starts without the
    // previous row's keys. The old set has to be dropped too, since it still holds the earlier
    // values in memory.
    TempConfigFolder rowConfig;
    rowConfig.writeSection(kSection, row.held);
    mPanel.reset();
    EXPECT_EQ(confirmPage(row.page,
                          [&](HWND page) {
                            for (int id : row.shownChecked) EXPECT_TRUE(isChecked(page, id)) << id;
                            for (int id : row.shownUnchecked) EXPECT_FALSE(isChecked(page, id)) << id;
                            for (int id : row.clicks) EXPECT_TRUE(ZsTestDriver::clickControl(page, id)) << id;
                          }),
              1);
    auto section = rowConfig.readSection(kSection);
    // section is a map, so a key that was not written reads as an empty string and fails the
    // comparison.
    for (const auto& [key, value] : row.expected) EXPECT_EQ(section[key], value) << key;
  }
}

// What the client answers, and how the speed controls must look for it.
struct WorldRow {
  const char* name;
  int32_t choice, speedAllowed, collisionAllowed;
  int shown;  // the checked speed radio
  bool factorEnabled;
};

// The factor field needs two things at once, the custom radio and permission to change the speed.
// Choice 0 checks 1023 and enables 1024 when speed is allowed, but with speed not allowed 1023
// stays checked and 1024 is disabled. An unknown choice such as 7 is shown like -3, on radio 1020.
TEST_F(PrefSheetTest, WorldPageShowsTheClientsWordsAndEnablesByWhatIsAllowed)
{
  const WorldRow rows[] = {
      {"as is", -3, 1, 1, 1020, false},
      {"anything else is as is", 7, 1, 1, 1020, false},
      {"much faster", -5, 1, 1, 1022, false},
      {"custom", 0, 1, 1, 1023, true},
      {"custom but speed not allowed", 0, 0, 0, 1023, false},
  };
  for (const WorldRow& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingClient c;
    c.speedChoice = row.choice;
    c.speedAllowed = row.speedAllowed;
    c.collisionAllowed = row.collisionAllowed;
    run(
        Sheet::World,
        [&](HWND s) {
          HWND page = ZsTestDriver::sheetPageWindow(s);
          EXPECT_TRUE(isChecked(page, row.shown));
          // From the client's defaults: collision 1 checks 1016, headlight 0 leaves 1017 clear.
          EXPECT_TRUE(isChecked(page, 1016));
          EXPECT_FALSE(isChecked(page, 1017));
          EXPECT_EQ(textOf(page, 1024), "2.5");
          EXPECT_EQ(isEnabled(page, 1024), row.factorEnabled);
          EXPECT_EQ(isEnabled(page, 1018), row.speedAllowed != 0);
          EXPECT_EQ(isEnabled(page, 1044), row.speedAllowed != 0);
          EXPECT_EQ(isEnabled(page, 1016), row.collisionAllowed != 0);
          ZsTestDriver::cancelSheet(s);
        },
        &c);
    // Getters record nothing, so an empty list means that neither showing nor cancelling called a
    // setter.
    EXPECT_TRUE(c.calls.empty());
  }
}

// Boxes 1017 and 1016 flip the client's defaults, headlight from 0 to 1 and collision from 1 to 0.
TEST_F(PrefSheetTest, WorldPageAppliesToTheClientAndTheFactorFieldFollowsCustom)
{
  EXPECT_EQ(confirmPage(Sheet::World,
                        [](HWND page) {
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1023));
                          EXPECT_TRUE(isEnabled(page, 1024));
                          EXPECT_TRUE(ZsTestDriver::typeText(page, 1024, "0.5"));
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1017));
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1016));
                          // Leaving custom disables the field but must not lose its text: after
                          // the return to 1023, the 0.5 typed before is what gets applied.
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1021));
                          EXPECT_FALSE(isEnabled(page, 1024));
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1023));
                        }),
            1);
  EXPECT_TRUE(client.called("setCollision 0"));
  EXPECT_TRUE(client.called("setHeadlight 1"));
  EXPECT_TRUE(client.called("setSpeedChoice 0"));
  EXPECT_TRUE(client.called("setCustomSpeedFactor 0.5"));
}

TEST_F(PrefSheetTest, WithoutAClientTheWorldPageShowsDefaultsAndAppliesNothing)
{
  // Calls show directly, because run takes a null client to mean the fixture's own one.
  ZsTestDriver::onPropertySheet([](HWND s) {
    HWND page = ZsTestDriver::sheetPageWindow(s);
    EXPECT_FALSE(isChecked(page, 1016));
    EXPECT_FALSE(isChecked(page, 1017));
    EXPECT_TRUE(isChecked(page, 1020));
    EXPECT_EQ(textOf(page, 1024), "0");
    // With no client to ask, nothing counts as forbidden; 1024 is disabled merely because custom
    // is not the checked radio.
    for (int id : {1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1044}) EXPECT_TRUE(isEnabled(page, id)) << id;
    EXPECT_FALSE(isEnabled(page, 1024));
    EXPECT_TRUE(ZsTestDriver::clickControl(page, 1016));
    EXPECT_TRUE(ZsTestDriver::selectSheetPage(s, Sheet::Advanced));
    HWND advanced = ZsTestDriver::sheetPageWindow(s);
    EXPECT_TRUE(ZsTestDriver::clickControl(advanced, 1007));  // does nothing without a client
    EXPECT_TRUE(ZsTestDriver::confirmSheet(s));
  });
  EXPECT_EQ(prefs().show(nullptr, Sheet::World), 1);
  // The 31 player keys and the three full-screen ones: confirming still writes the set when there
  // is no client to apply the World page to.
  EXPECT_EQ(stored().size(), 34u);
}

// The buttons act at once and not on confirming, so both calls are there although the sheet is
// cancelled. Comparing the whole list also shows that cancelling adds no call.
TEST_F(PrefSheetTest, AdvancedButtonsCallTheClient)
{
  run(Sheet::Advanced, [](HWND s) {
    HWND page = ZsTestDriver::sheetPageWindow(s);
    EXPECT_TRUE(ZsTestDriver::clickControl(page, 1007));
    EXPECT_TRUE(ZsTestDriver::clickControl(page, 1008));
    ZsTestDriver::cancelSheet(s);
  });
  EXPECT_EQ(client.calls, (std::vector<std::string>{"showConsoleNow", "sendFeedback"}));
}

// On this page 1003 is the spatialize box. Each click switches the three speaker radios along with
// it, before anything is stored.
TEST_F(PrefSheetTest, SpeakerRadiosFollowSpatialize)
{
  config.writeSection(kSection, {{"spatialize", "0"}});
  run(Sheet::Audio, [](HWND s) {
    HWND page = ZsTestDriver::sheetPageWindow(s);
    for (int id : {1039, 1040, 1041}) EXPECT_FALSE(isEnabled(page, id)) << id;
    // The driver refuses to click a disabled control, so false here means the radio could not have
    // been chosen.
    EXPECT_FALSE(ZsTestDriver::clickControl(page, 1041));
    EXPECT_TRUE(ZsTestDriver::clickControl(page, 1003));
    for (int id : {1039, 1040, 1041}) EXPECT_TRUE(isEnabled(page, id)) << id;
    EXPECT_TRUE(ZsTestDriver::clickControl(page, 1003));
    for (int id : {1039, 1040, 1041}) EXPECT_FALSE(isEnabled(page, id)) << id;
    ZsTestDriver::cancelSheet(s);
  });
}

// ---- Graphics ---------------------------------------------------------------------------

TEST_F(PrefSheetTest, HeldResolutionIsCheckedOnOpeningAndWhenFullScreenIsToggled)
{
  // 800 by 600 belongs to radio 1072. The client reports no full screen, so the radios open
  // disabled, yet the one for the held size is already checked.
  config.writeSection(kSection, {{"FSWidth", "800"}, {"FSHeight", "600"}});
  EXPECT_EQ(confirmPage(Sheet::Graphics,
                        [](HWND page) {
                          EXPECT_TRUE(isChecked(page, 1072));
                          EXPECT_FALSE(isEnabled(page, 1072));
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1004));
                          EXPECT_TRUE(isEnabled(page, 1072));
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1071));
                          // Off and on again throws away the unconfirmed choice of 1071: the held
                          // size decides once more, which is why 800 is still stored at the end.
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1004));
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1004));
                          EXPECT_TRUE(isChecked(page, 1072));  // re-checked from the held size
                          EXPECT_FALSE(isChecked(page, 1071));
                        }),
            1);
  EXPECT_TRUE(client.called("setFullScreen 1"));
  EXPECT_EQ(stored()["FullScreenMode"], "1");
  EXPECT_EQ(stored()["FSWidth"], "800");
}

TEST_F(PrefSheetTest, ResolutionNoRadioHasIsKeptAndAChosenOneIsStored)
{
  // No radio stands for 1600 by 1200. With none checked, confirming has to leave the held size
  // alone instead of falling back to some radio's size.
  config.writeSection(kSection, {{"FSWidth", "1600"}, {"FSHeight", "1200"}});
  // Full screen is already on, so the radios are usable without clicking 1004 first.
  client.fullScreen = 1;
  EXPECT_EQ(confirmPage(Sheet::Graphics,
                        [](HWND page) {
                          for (int id : {1000, 1072, 1001, 1073, 1071}) EXPECT_FALSE(isChecked(page, id)) << id;
                        }),
            1);
  EXPECT_EQ(stored()["FSWidth"], "1600");
  EXPECT_EQ(stored()["FSHeight"], "1200");
  EXPECT_EQ(stored()["FullScreenMode"], "1");
  EXPECT_TRUE(client.called("setFullScreen 1"));

  // Same set, shown a second time. Radio 1073 stands for 1152 by 864, and one dimension is read
  // back under each of the two key families.
  EXPECT_EQ(confirmPage(Sheet::Graphics, [](HWND page) { EXPECT_TRUE(ZsTestDriver::clickControl(page, 1073)); }), 1);
  EXPECT_EQ(stored()["FSWidth"], "1152");
  EXPECT_EQ(stored()["FullScreenHeight"], "864");
}

// Renderer names match regardless of case, as "norender" and "d3d" show. selected is a position in
// the list as displayed: D3D is entry 2 of the names but sits at position 1 once the No Rendering
// entry is left out. A name that is not in the list selects position 0.
TEST_F(PrefSheetTest, NoRenderEntryAndErrorTextOnlyWhileNoRenderIsHeld)
{
  struct Row {
    const char* renderer;
    std::vector<std::string> listed;
    int selected;
    bool error;
  };
  const Row rows[] = {
      {"NoRender", {"Automatic Renderer Choice", "No Rendering", "Software Renderer (D3D)"}, 1, true},
      {"norender", {"Automatic Renderer Choice", "No Rendering", "Software Renderer (D3D)"}, 1, true},
      {"d3d", {"Automatic Renderer Choice", "Software Renderer (D3D)"}, 1, false},
      {"Missing", {"Automatic Renderer Choice", "Software Renderer (D3D)"}, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.renderer);
    config.writeSection(kSection, {{"renderer", row.renderer}});
    // Without this the set created for the previous row would be shown again, with its renderer.
    mPanel.reset();
    run(Sheet::Graphics, [&](HWND s) {
      HWND page = ZsTestDriver::sheetPageWindow(s);
      HWND list = GetDlgItem(page, 1063);
      EXPECT_EQ(ZsDialogControl::items(list), row.listed);
      EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), row.selected);
      EXPECT_EQ(isShown(page, 1002), row.error);
      ZsTestDriver::cancelSheet(s);
    });
  }
}

// A selection the user did not make must not overwrite the held name, even when that name matches
// no entry.
TEST_F(PrefSheetTest, RendererIsSetOnlyWhenTheChoiceChanged)
{
  config.writeSection(kSection, {{"renderer", "Missing"}});
  EXPECT_EQ(confirmPage(Sheet::Graphics, [](HWND) {}), 1);
  EXPECT_EQ(stored()["renderer"], "Missing");  // the first entry was selected, never chosen

  EXPECT_EQ(confirmPage(Sheet::Graphics,
                        [](HWND page) {
                          EXPECT_TRUE(ZsTestDriver::chooseListItem(page, 1063, 1));
                          // The list position and the renderer index differ: item 1 carries 2 as
                          // its data, the index of D3D in names. Taking the position as the index
                          // would store NoRender.
                          EXPECT_EQ(SendDlgItemMessageA(page, 1063, LB_GETITEMDATA, 1, 0), 2);
                        }),
            1);
  EXPECT_EQ(stored()["renderer"], "D3D");
}

// AUTO is satisfied by either probe, the two OpenGL names need the OpenGL one, D3D needs the
// Direct3D one, and NoRender has no software option even with both. The rest checks the same rule
// through box 1003 on the Graphics page.
TEST_F(PrefSheetTest, SoftwareOnlyAvailabilityFollowsTheRendererAndTheProbes)
{
  struct Row {
    const char* renderer;
    bool openGL, direct3D, available;
  };
  const Row rows[] = {
      {"AUTO", false, false, false}, {"auto", true, false, true},   {"AUTO", false, true, true},
      {"OpenGL", true, false, true}, {"OpenGL", false, true, false}, {"MicrosoftOpenGL", true, false, true},
      {"D3D", false, true, true},    {"d3d", true, false, false},    {"NoRender", true, true, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ZpPrefRenderers::softwareOptionAvailable(row.renderer, row.openGL, row.direct3D), row.available)
        << row.renderer << " " << row.openGL << row.direct3D;

  // Available: the box shows and stores the key; unavailable: checked, disabled, not stored.
  config.writeSection(kSection, {{"renderer", "D3D"}, {"forceSoftwareRendering", "0"}});
  EXPECT_EQ(confirmPage(Sheet::Graphics,
                        [](HWND page) {
                          EXPECT_FALSE(isChecked(page, 1003));
                          EXPECT_TRUE(ZsTestDriver::clickControl(page, 1003));
                        }),
            1);
  EXPECT_EQ(stored()["forceSoftwareRendering"], "1");

  // With both probes off, the held D3D has no software option. The new list is seen by the set
  // created after the reset.
  renderers = testRenderers(false, false);
  config.writeSection(kSection, {{"renderer", "D3D"}, {"forceSoftwareRendering", "0"}});
  mPanel.reset();
  EXPECT_EQ(confirmPage(Sheet::Graphics,
                        [](HWND page) {
                          EXPECT_TRUE(isChecked(page, 1003));
                          EXPECT_FALSE(isEnabled(page, 1003));
                          EXPECT_FALSE(ZsTestDriver::clickControl(page, 1003));
                        }),
            1);
  // The box was displayed checked, so storing its state would have given 1; the held 0 has to
  // survive.
  EXPECT_EQ(stored()["forceSoftwareRendering"], "0");
}

// ---- saving -----------------------------------------------------------------------------

TEST_F(PrefSheetTest, CancelLeavesTheFileAsItWas)
{
  // The key "other" is not one of the set's own; with it in the file, the byte comparison covers
  // foreign content too.
  config.writeSection(kSection, {{"mute", "1"}, {"other", "kept"}});
  std::string before = fileBytes(sectionPath());
  EXPECT_EQ(run(Sheet::Audio,
                [](HWND s) {
                  EXPECT_TRUE(ZsTestDriver::clickControl(ZsTestDriver::sheetPageWindow(s), 1037));
                  ZsTestDriver::cancelSheet(s);
                }),
            0);
  EXPECT_EQ(fileBytes(sectionPath()), before);
  // The click on 1037 must not have reached the set in memory either, or a later confirm would
  // write it.
  EXPECT_EQ(prefs().get(ZpPlayerPrefs::Mute), 1);
  // A headless run without a driver answers Cancel at once.
  EXPECT_EQ(prefs().show(&client, -1), 0);
  EXPECT_EQ(fileBytes(sectionPath()), before);
}

TEST_F(PrefSheetTest, ConfirmWritesAllKeysAndPagesNeverShownKeepTheirValues)
{
  config.writeSection(kSection, {{"mute", "1"}, {"dragFeedback", "0"}, {"other", "kept"}});
  // Box 1005 is the one edit; the other keys in the file come from the set in memory.
  EXPECT_EQ(confirmPage(Sheet::Advanced, [](HWND page) { ZsTestDriver::clickControl(page, 1005); }), 1);
  auto section = stored();
  EXPECT_EQ(section.size(), 35u);  // 31 player keys, the three full-screen keys and the stranger
  EXPECT_EQ(section["other"], "kept");
  EXPECT_EQ(section["mute"], "1");  // the Audio page was never shown: not turned into 2
  EXPECT_EQ(section["dragFeedback"], "0");
  EXPECT_EQ(section["showConsoleType"], "1");
  for (const char* key : {"FSWidth", "FSHeight", "FSBitsPerPixel"}) EXPECT_EQ(section.count(key), 1u) << key;
}

// The write is made to fail in two ways at once, through the folder's mode and the file size
// limit. The sheet still closes as confirmed with 1; the failure shows up in the log, and the
// section file must be neither cut short nor half replaced.
TEST_F(PrefSheetTest, AFailedWriteIsLoggedAndTheOldFileStaysWhole)
{
  config.writeSection(kSection, {{"mute", "1"}});
  std::string before = fileBytes(sectionPath());
  chmod(config.path().c_str(), 0500);
  // A privileged user writes into a read-only folder anyway; a file size limit fails the
  // write the same way for everyone.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 400;  // below the new file's size, above what the log capture keeps
  // Going over the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
  // the write returns an error instead.
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  LogCapture log;
  int result = confirmPage(Sheet::Advanced, [](HWND page) { ZsTestDriver::clickControl(page, 1006); });
  std::string text = log.text();
  // Limit, signal handler and folder mode are restored before the checks. The first two belong to
  // the whole process and would affect later tests, and entries cannot be removed from a folder
  // that is not writable.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  chmod(config.path().c_str(), 0700);
  EXPECT_EQ(result, 1);
  EXPECT_NE(text.find("[error 0xc0000006] ZpPlayerPrefs: the preferences were not saved"), std::string::npos) << text;
  EXPECT_EQ(fileBytes(sectionPath()), before);
}

// Replaces the two overridable steps of show: the title can be made missing, and the modal run is
// skipped in favour of a fixed answer. The rest of show is the real code.
class FailingSheet : public ZpWin32PrefSheet {
public:
  using ZpWin32PrefSheet::ZpWin32PrefSheet;
  bool noCaption = false;
  INT_PTR answer = -1;

protected:
  char* findCaption() override { return noCaption ? nullptr : ZpWin32PrefSheet::findCaption(); }
  INT_PTR runPropertySheet(const PROPSHEETHEADERA&) override { return answer; }
};

// A failed run, -1, is reported by show as 0, like a cancel. Memory holds NoRender while the file
// says D3D, so a write made by mistake would change the bytes and be noticed.
TEST_F(PrefSheetTest, ASheetThatFailsWritesNothing)
{
  config.writeSection(kSection, {{"renderer", "D3D"}});
  std::string before = fileBytes(sectionPath());
  prefs().setRenderer("NoRender");  // what a fallback leaves in memory
  FailingSheet failing(prefs());
  LogCapture log;
  EXPECT_EQ(failing.show(&client, -1), 0);
  log.text();
  EXPECT_EQ(fileBytes(sectionPath()), before);
}

TEST_F(PrefSheetTest, NoCaptionWarnsAndShowsNothing)
{
  FailingSheet failing(prefs());
  failing.noCaption = true;
  // Should show go on to the sheet in spite of the missing title, this answer would make it return
  // 1 and store the set; the 0 and the empty section therefore prove that it stopped earlier.
  failing.answer = 1;
  LogCapture log;
  EXPECT_EQ(failing.show(&client, -1), 0);
  std::string text = log.text();
  EXPECT_NE(text.find("0x800005de"), std::string::npos) << text;
  EXPECT_NE(text.find("ZpWin32PrefPanel: memory allocation failed"), std::string::npos) << text;
  EXPECT_TRUE(stored().empty());
}

// Closes the sheet from inside its own modal run. The window handle is valid while the sheet is
// open and null again once show has returned, and nothing is written.
TEST_F(PrefSheetTest, CloseEndsAnOpenSheetAsCancelled)
{
  bool sheetOpenBefore = false;
  EXPECT_EQ(run(-1,
                [&](HWND s) {
                  // Kept in a local and checked after run, when the sheet's own handle has already
                  // been cleared.
                  sheetOpenBefore = sheet().getSheetWindow() == s;
                  prefs().close();
                }),
            0);
  EXPECT_TRUE(sheetOpenBefore);
  EXPECT_EQ(sheet().getSheetWindow(), nullptr);
  EXPECT_TRUE(stored().empty());
}

// ---- refusals ---------------------------------------------------------------------------

TEST_F(PrefSheetTest, UnusableFactorIsRefusedAndNothingIsStored)
{
  // As a number it would fit a float, about 1.1e30, but 31 characters are refused all the same. Of
  // the others, 1e999 overflows, 2x has trailing text and the last is an empty field.
  const std::string thirtyOne(31, '1');
  for (const std::string& typed : {std::string("abc"), std::string("-1"), std::string("1e999"), std::string("nan"),
                                   std::string("2x"), thirtyOne, std::string("")}) {
    SCOPED_TRACE(typed);
    RecordingClient c;
    std::vector<std::string> boxes;
    ZsTestDriver::onMessageBox([&](const std::string& text, const std::string&) {
      boxes.push_back(text);
      return IDOK;
    });
    int result = run(
        Sheet::Audio,
        [&](HWND s) {
          HWND audio = ZsTestDriver::sheetPageWindow(s);
          // A valid change on another page. It must be held back as well, since one refused number
          // stops the storing of all the pages shown.
          ZsTestDriver::clickControl(audio, 1038);
          ZsTestDriver::selectSheetPage(s, Sheet::World);
          HWND world = ZsTestDriver::sheetPageWindow(s);
          ZsTestDriver::clickControl(world, 1023);
          ZsTestDriver::typeText(world, 1024, typed);
          // Confirms from Audio, so finding World in front afterwards shows that the refusal
          // itself switched to the page with the bad number.
          ZsTestDriver::selectSheetPage(s, Sheet::Audio);
          EXPECT_FALSE(ZsTestDriver::confirmSheet(s));
          EXPECT_EQ(ZsTestDriver::sheetPage(s), Sheet::World);
          // A refusal keeps the sheet open for a correction; the cancel that follows is what makes
          // the result 0.
          EXPECT_EQ(ZsTestDriver::openSheet(), s);
          ZsTestDriver::cancelSheet(s);
        },
        &c);
    EXPECT_EQ(result, 0);
    // One box for the one attempt to confirm, and no client call or stored key from either page.
    EXPECT_EQ(boxes, (std::vector<std::string>{Sheet::kFactorRefused}));
    EXPECT_TRUE(c.calls.empty());
    EXPECT_TRUE(stored().empty());
  }
}

// Zero is accepted, and so are blanks around the number: " 3 " reaches the client as 3.
TEST_F(PrefSheetTest, UsableFactorsAreStoredIncludingZero)
{
  for (const char* typed : {"0", "0.5", "25", " 3 "}) {
    SCOPED_TRACE(typed);
    RecordingClient c;
    EXPECT_EQ(confirmPage(Sheet::World,
                          [&](HWND page) {
                            ZsTestDriver::clickControl(page, 1023);
                            ZsTestDriver::typeText(page, 1024, typed);
                          },
                          &c),
              1);
    std::ostringstream expected;
    // std::stof skips leading blanks and stops at trailing ones, and the stream formats the value
    // just as the recording client does.
    expected << "setCustomSpeedFactor " << std::stof(typed);
    EXPECT_TRUE(c.called(expected.str()));
  }
}

// The accepted range is 0 to 2147483647, the largest int32_t. One more is refused, and so are a
// negative count, a fraction and text.
TEST_F(PrefSheetTest, SoundCountsMustBeWholeNumbers)
{
  struct Row {
    const char* typed;
    bool stored;
  };
  const Row rows[] = {{"12", true}, {"0", true}, {"2147483647", true}, {"-3", false},
                      {"x", false}, {"2147483648", false}, {"1.5", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    // A folder and a set of its own for each row, so a refused row can expect a section without
    // keys.
    TempConfigFolder rowConfig;
    mPanel.reset();
    std::vector<std::string> boxes;
    ZsTestDriver::onMessageBox([&](const std::string& text, const std::string&) {
      boxes.push_back(text);
      return IDOK;
    });
    int result = run(Sheet::Audio, [&](HWND s) {
      HWND page = ZsTestDriver::sheetPageWindow(s);
      // Radio 1036 selects the custom count, which is stored as midiSounds 0 with the number
      // itself under customMidiSounds.
      EXPECT_TRUE(ZsTestDriver::clickControl(page, 1036));
      EXPECT_TRUE(ZsTestDriver::typeText(page, 1008, row.typed));
      // The confirm must succeed exactly for the rows that are to be stored.
      EXPECT_EQ(ZsTestDriver::confirmSheet(s), row.stored);
    });
    auto section = rowConfig.readSection(kSection);
    if (row.stored) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(section["customMidiSounds"], row.typed);
      EXPECT_EQ(section["midiSounds"], "0");
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(result, 0);
      // Nothing at all was written, not merely the count left out.
      EXPECT_TRUE(section.empty());
      EXPECT_EQ(boxes, (std::vector<std::string>{Sheet::kCountRefused}));
    }
  }
}

}  // namespace
