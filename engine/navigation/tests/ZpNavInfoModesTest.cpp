/*
 * Loads one-node worlds through NavScene and checks what the NavigationInfo left behind in the
 * navigator, the controller, the collision manager, the command list and the log. The two table
 * tests build a fresh scene for every row, so neither modes nor commands carry over from one row
 * to the next. Tests that read the log create their LogCapture before the load, because the
 * messages they look for are written while the world loads. The expected commands are compared as
 * whole ordered lists, after modeCommands has dropped the other kinds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ZpCollisionManager.h"
#include "ZpNavController.h"
#include "ZpNavTrace.h"
#include "ZpSceneManager.h"
#include "ZpUserNavigator.h"
#include "support/NavScene.h"

// The bound NavigationInfo turned into navigation modes, dashboard permissions and the
// avatar's size.
namespace {

using Command = ZpWin32ControlPanel::Command;
using navigationtest::NavScene;
using U = ZpUserNavigator;

// Passing an empty string gives a world that has a Viewpoint but no NavigationInfo at all, which
// is not the same case as an empty type list.
std::string worldWith(std::string const& navigationInfo) {
  return "#VRML V2.0 utf8\n" + navigationInfo + "\nViewpoint { description \"A\" }\n";
}

// The commands a NavigationInfo binding sends, in order.
std::vector<Command> modeCommands(std::vector<Command> const& all) {
  std::vector<Command> kept;
  for (Command const& command : all) {
    // The five kinds kept here are the ones the table compares for exact order and count. A kind
    // left out of this switch would go unnoticed when it is sent.
    switch (command.command) {
      case ZpControlPanel::kSetNavMode:
      case ZpControlPanel::kSetModeSwitchEnabled:
      case ZpControlPanel::kSetGravityEnabled:
      case ZpControlPanel::kSetGravityState:
      case ZpControlPanel::kSetNoneViewer: kept.push_back(command); break;
      default: break;
    }
  }
  return kept;
}

// One row of the table. The type text is pasted raw after the field name, so it brings its own
// quotes or brackets. gravity is the navigator's state, while gravitySwitch is the controller's
// permission to change it. The logged and notLogged strings are searched for as substrings of the
// log.
struct TypeCase {
  char const* what;
  char const* type;
  int32_t major;
  int32_t minor;
  bool gravity;
  bool modeSwitch;
  bool gravitySwitch;
  bool any;
  std::vector<Command> commands;
  std::vector<std::string> logged;
  std::vector<std::string> notLogged;
};

Command navMode(int32_t major, int32_t minor) { return {ZpControlPanel::kSetNavMode, major, minor}; }
// The order of the list is part of the expectation. The last entry takes back the NONE viewer: 0
// with U::UNDEFINED, where the NONE EXAMINE row expects 1 with U::EXAMINE.
std::vector<Command> switches(bool mode, bool gravitySwitch, bool gravity) {
  return {{ZpControlPanel::kSetModeSwitchEnabled, mode ? 1 : 0, 0},
          {ZpControlPanel::kSetGravityEnabled, gravitySwitch ? 1 : 0, 0},
          {ZpControlPanel::kSetGravityState, gravity ? 1 : 0, 0},
          {ZpControlPanel::kSetNoneViewer, 0, U::UNDEFINED}};
}
// rest comes in by value, so the insert at the front works on a copy and the caller's list stays
// as it was.
std::vector<Command> join(Command first, std::vector<Command> rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

TEST(NavInfoModes, TypeTable) {
  std::string const unknown = "[log 0x40000574] Unknown NavigationInfo type: 'walk'  (ignoring...)";
  std::string const noType =
      "[warning 0x80000575] No recognized NavigationInfo types!  (Defaulting to [ WALK , ANY ]...)";
  std::string const empty = "[warning 0x80000572] NULL MFString sent to a NavigationInfo 'type' field.";
  std::string const defaulting = "[log 0x40000573] (Defaulting to type [ WALK , ANY ])";
  // The first recognized type picks the mode, and the list as a whole decides the switches:
  // EXAMINE before WALK starts in EXAMINE with the mode switch on. NONE sends a single command and
  // no mode. Names are case sensitive, so "walk" is logged as unknown and falls back to the same
  // result as ANY. An empty list ends there too, but through messages of its own and without the
  // one about unrecognized types.
  std::vector<TypeCase> const cases = {
      {"FLY", "\"FLY\"", U::GO, U::WALK, false, false, false, false,
       join(navMode(U::GO, U::WALK), switches(false, false, false)), {}, {noType, empty}},
      {"EXAMINE WALK", "[\"EXAMINE\" \"WALK\"]", U::EXAMINE, U::ROTATE, false, true, false, false,
       join(navMode(U::EXAMINE, U::ROTATE), switches(true, false, false)), {}, {noType}},
      {"NONE EXAMINE", "[\"NONE\" \"EXAMINE\"]", U::NONE, U::UNDEFINED, false, false, false, false,
       {{ZpControlPanel::kSetNoneViewer, 1, U::EXAMINE}}, {}, {noType}},
      {"ANY", "\"ANY\"", U::GO, U::WALK, true, true, true, true,
       join(navMode(U::GO, U::WALK), switches(true, true, true)), {}, {noType, empty}},
      {"walk", "\"walk\"", U::GO, U::WALK, true, true, true, true,
       join(navMode(U::GO, U::WALK), switches(true, true, true)), {unknown, noType}, {}},
      {"empty", "[]", U::GO, U::WALK, true, true, true, true,
       join(navMode(U::GO, U::WALK), switches(true, true, true)), {empty, defaulting}, {noType}},
  };
  for (TypeCase const& c : cases) {
    SCOPED_TRACE(c.what);
    NavScene scene;
    LogCapture log;
    ASSERT_TRUE(scene.load(worldWith(std::string("NavigationInfo { type ") + c.type + " }")));
    std::string const text = log.text();
    ZpUserNavigator* navigator = scene.navigator();
    ASSERT_NE(navigator, nullptr);
    ZpNavController* nav = scene.nav();
    EXPECT_EQ(navigator->getMajorMode(), c.major);
    EXPECT_EQ(navigator->getMinorMode(), c.minor);
    EXPECT_EQ(navigator->getGravity(), c.gravity);
    EXPECT_EQ(nav->isModeSwitchEnabled(), c.modeSwitch);
    EXPECT_EQ(nav->isGravitySwitchEnabled(), c.gravitySwitch);
    EXPECT_EQ(nav->isAnyAllowed(), c.any);
    EXPECT_EQ(modeCommands(scene.takeCommands()), c.commands);
    for (std::string const& line : c.logged) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (std::string const& line : c.notLogged) EXPECT_EQ(text.find(line), std::string::npos) << line;
  }
}

// A world without a NavigationInfo walks: the default node of the kind is bound.
TEST(NavInfoModes, AWorldWithoutNavigationInfoWalksWithEverythingAllowed) {
  NavScene scene;
  LogCapture log;
  ASSERT_TRUE(scene.load(worldWith("")));
  scene.frameAfter(10);
  ZpUserNavigator* navigator = scene.navigator();
  ASSERT_NE(navigator, nullptr);
  EXPECT_EQ(navigator->getMajorMode(), U::GO);
  EXPECT_EQ(navigator->getMinorMode(), U::WALK);
  EXPECT_TRUE(navigator->getGravity());
  EXPECT_TRUE(scene.nav()->isAnyAllowed());
  EXPECT_TRUE(scene.nav()->isModeSwitchEnabled());
  // The default has to apply silently. The messages for an unknown, unrecognized or empty type all
  // contain this word, so one search rules out the three of them.
  EXPECT_EQ(log.text().find("NavigationInfo"), std::string::npos) << log.text();
}

struct SizeCase {
  char const* avatarSize;
  float radius, torso, knee, foot;
};

TEST(NavInfoModes, AvatarSizeTable) {
  // The expected torso is the given height less the knee: 1.8 - 0.5 = 1.3, and 2.0 - 0.8 = 1.2.
  // The foot is 0.06 of the knee, so 0.5 gives 0.03 and 0.75 gives 0.045; the empty list is the
  // exception with 0.04. Zero is a valid size and is kept, unlike a negative one.
  std::vector<SizeCase> const cases = {
      {"[]", 0.25f, 0.85f, 0.75f, 0.04f},
      {"[0.5]", 0.5f, 0.85f, 0.75f, 0.045f},
      {"[0.25 2.0]", 0.25f, 1.2f, 0.8f, 0.048f},
      {"[0.3 1.8 0.5]", 0.3f, 1.3f, 0.5f, 0.03f},
      // Below 0 counts as absent: the defaults apply (foot follows the knee).
      {"[-1]", 0.25f, 0.85f, 0.75f, 0.045f},
      {"[0.25 -2 -1]", 0.25f, 0.85f, 0.75f, 0.045f},
      {"[0 0 0]", 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (SizeCase const& c : cases) {
    SCOPED_TRACE(c.avatarSize);
    NavScene scene;
    ASSERT_TRUE(scene.load(worldWith(std::string("NavigationInfo { avatarSize ") + c.avatarSize + " }")));
    ZpCollisionManager* collision = scene.manager()->getCollisionManager();
    ASSERT_NE(collision, nullptr);
    // The tolerance is far below the 0.005 between the foot of the empty list and that of the
    // [0.5] row, so the two defaults cannot be mistaken for each other.
    EXPECT_NEAR(collision->getParamsA()[0], c.radius, 1e-6);
    EXPECT_NEAR(collision->getParamsA()[1], c.torso, 1e-6);
    EXPECT_NEAR(collision->getParamsB()[0], c.knee, 1e-6);
    EXPECT_NEAR(collision->getParamsB()[1], c.foot, 1e-6);
  }
}

TEST(NavInfoModes, ANegativeAvatarSizeIsTracedWhileNavigationTracesAreOn) {
  // The scope has to be open before the load, since the trace line is written while the field is
  // taken over.
  ZpNavTrace::Scope traces(1);
  NavScene scene;
  LogCapture log;
  ASSERT_TRUE(scene.load(worldWith("NavigationInfo { avatarSize [-1] }")));
  EXPECT_NE(log.text().find("avatarSize[0] = -1.000000 below 0"), std::string::npos);
}

TEST(NavInfoModes, HeadlightAndSpeedReachTheControllerAndTheRenderer) {
  NavScene scene;
  ASSERT_TRUE(scene.load(worldWith("NavigationInfo { headlight FALSE speed 2.5 }")));
  scene.frameAfter(10);
  EXPECT_FALSE(scene.nav()->getHeadlight());
  EXPECT_FLOAT_EQ(scene.nav()->getNavInfoSpeed(), 2.5f);
  // With move at 1 and a factor of 1 the sum is 0.3 * 2.5 * 10 = 7.5, so a speed field that never
  // arrived would show up here.
  scene.onWorker([&] { scene.navigator()->state().move = 1.0f; });
  // GO: |move * 0.3| * speed * factor * 10.
  EXPECT_NEAR(scene.nav()->getCurrentSpeed(), 0.3f * 2.5f * 10.0f, 1e-5);
  scene.onWorker([&] { scene.navigator()->state().move = 0.0f; });
}

}  // namespace
