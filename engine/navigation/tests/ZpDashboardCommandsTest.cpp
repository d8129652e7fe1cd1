#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ZpControlPanel.h"
#include "ZpInputManager.h"
#include "ZpNavController.h"
#include "ZpPanelPrefs.h"
#include "ZpSceneManager.h"
#include "ZpUndoManager.h"
#include "ZpUserNavigator.h"
#include "support/NavScene.h"

// The dashboard's calls into the navigator and the cursor it is asked to show.
namespace {

using navigationtest::NavScene;
using U = ZpUserNavigator;
using Command = ZpWin32ControlPanel::Command;

constexpr char const* kWorld =
    "#VRML V2.0 utf8\nNavigationInfo { type [\"WALK\" \"FLY\" \"EXAMINE\" \"ANY\"] }\n"
    "DEF First Viewpoint { description \"First\" }\nDEF Second Viewpoint { position 0 0 20 description \"Second\" }\n"
    "Transform { translation 0 0 -5 children Shape { geometry Box { } } }\n";

struct Row {
  char const* what;
  std::function<void(U*)> call;
  std::function<void(NavScene&, U*)> check;
  int32_t undoDepth;
  bool throwCleared;
  std::vector<Command> sent;
};

TEST(DashboardCommandsTest, Operations) {
  auto const requestedMode = [](int32_t major, int32_t minor) {
    return [=](NavScene&, U* n) {
      EXPECT_EQ(n->getRequestedMajorMode(), major);
      EXPECT_EQ(n->getRequestedMinorMode(), minor);
    };
  };
  auto const requested = [](char const* name) {
    return [=](NavScene& scene, U*) { EXPECT_EQ(scene.nav()->getRequestedViewpoint(), scene.named(name)); };
  };
  std::vector<Row> const rows = {
      {"Walk while in WALK", [](U* n) { n->dashSetNavMode(U::GO, U::WALK); }, requestedMode(U::GO, U::WALK), 0, false,
       {}},
      {"Examine", [](U* n) { n->dashSetNavMode(U::EXAMINE, U::ROTATE); }, requestedMode(U::EXAMINE, U::ROTATE), 1,
       true, {{ZpControlPanel::kSetUndoEnabled, 1, 0}}},
      {"Gravity off", [](U* n) { n->dashSetGravityState(false); },
       [](NavScene&, U* n) { EXPECT_FALSE(n->getGravity()); }, 1, false,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}, {ZpControlPanel::kSetGravityState, 0, 0},
        {ZpControlPanel::kSetCursor, 0, 0}}},
      {"Straighten", [](U* n) { n->dashStraighten(); }, [](NavScene&, U*) {}, 1, true,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}}},
      {"Seek mode", [](U* n) { n->dashSetSeekMode(U::SeekOneShot); },
       [](NavScene&, U* n) { EXPECT_EQ(n->cursorKind(), 6); }, 0, true, {}},
      {"Next viewpoint", [](U* n) { n->dashNextVp(); }, requested("Second"), 1, true,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}, {ZpControlPanel::kSetCameraOnViewpoint, 0, 0}}},
      {"Previous viewpoint wraps", [](U* n) { n->dashPrevVp(); }, requested("Second"), 1, true,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}, {ZpControlPanel::kSetCameraOnViewpoint, 0, 0}}},
      {"Go to viewpoint", [](U* n) { n->dashGotoViewpoint(1); }, requested("Second"), 1, true,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}}},
      {"Undo without history", [](U* n) { n->dashUndoMove(); }, [](NavScene&, U*) {}, 0, true, {}},
      {"Redo without history", [](U* n) { n->dashRedoMove(); }, [](NavScene&, U*) {}, 0, true, {}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    NavScene scene;
    ASSERT_TRUE(scene.load(kWorld));
    U* const n = scene.navigator();
    ASSERT_NE(n, nullptr);
    scene.frameAfter(10);
    ASSERT_EQ(n->getMajorMode(), U::GO);
    scene.takeCommands();
    scene.onWorker([&] {
      n->state().thTurnV = 0.5f;
      row.call(n);
    });
    row.check(scene, n);
    EXPECT_EQ(n->undoManager().undoDepth(), row.undoDepth);
    EXPECT_EQ(n->state().thTurnV == 0.0f, row.throwCleared);
    EXPECT_EQ(scene.takeCommands(), row.sent);
  }
}

TEST(DashboardCommandsTest, ViewpointListIsTheControllers) {
  NavScene scene;
  ASSERT_TRUE(scene.load(kWorld));
  scene.frameAfter(10);
  int32_t current = -2;
  std::vector<VbString> const list = scene.navigator()->dashGetViewpointList(current);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], VbString("Second"));
  EXPECT_EQ(current, 0);
}

TEST(DashboardCommandsTest, PreferenceWords) {
  NavScene scene;
  ASSERT_TRUE(scene.load(kWorld));
  scene.frameAfter(10);
  U* const n = scene.navigator();
  ZpNavController* const nav = scene.nav();
  ZpPanelPrefs prefs;
  prefs.collision = 5;
  scene.onWorker([&] { n->dashInitPrefs(&prefs); });
  EXPECT_EQ(prefs.collision, 1);
  EXPECT_EQ(prefs.headlight, 1);
  EXPECT_EQ(prefs.speedChoice, -3);
  EXPECT_EQ(prefs.customSpeed, 1.0f);
  EXPECT_EQ(prefs.collisionAllowed, 1);
  EXPECT_EQ(prefs.speedAllowed, 1);
  EXPECT_EQ(prefs.headlightAllowed, 1);

  // The speed choice scales every step; a custom factor of 0 stops motion.
  struct Speed {
    int32_t choice;
    float custom;
    float factor;
  };
  for (Speed const& s : {Speed{-5, 0, 25}, Speed{-4, 0, 5}, Speed{-3, 0, 1}, Speed{-2, 0, 0.2f}, Speed{-1, 0, 0.04f},
                         Speed{0, 0, 0}, Speed{0, 3, 3}, Speed{7, 0, 1}}) {
    prefs.speedChoice = s.choice;
    prefs.customSpeed = s.custom;
    scene.onWorker([&] { n->dashPrefsChanged(&prefs); });
    EXPECT_FLOAT_EQ(n->getSpeedFactor(), s.factor) << s.choice;
    ZptVec3f const before = scene.cameraPosition();
    scene.onWorker([&] { n->state().move = 1; });
    scene.frameAfter(100);
    scene.onWorker([&] { n->clearNavigationState(); });
    EXPECT_NEAR((scene.cameraPosition() - before).length(), 0.3f * s.factor, 1e-3f * s.factor + 1e-5f) << s.choice;
  }

  // Collision follows the box in GO only.
  prefs.collision = 0;
  scene.onWorker([&] { n->dashPrefsChanged(&prefs); });
  EXPECT_FALSE(nav->getCollisionDetection());
  prefs.collision = 1;
  scene.onWorker([&] {
    n->initializeNavModeState(U::EXAMINE, U::ROTATE);
    n->dashPrefsChanged(&prefs);
  });
  EXPECT_FALSE(nav->getCollisionDetection());
  scene.onWorker([&] { n->dashInitPrefs(&prefs); });
  EXPECT_EQ(prefs.collision, 0);
  EXPECT_EQ(prefs.collisionAllowed, 0);
}

TEST(DashboardCommandsTest, CursorKinds) {
  NavScene scene;
  ASSERT_TRUE(scene.load(kWorld));
  scene.frameAfter(10);
  U* const n = scene.navigator();
  struct Case {
    int32_t major, minor, seek;
    bool shift;
    int32_t mouseShift;
    int32_t kind;
  };
  std::vector<Case> const cases = {
      {U::GO, U::WALK, U::SeekOff, false, 1, 0},        {U::GO, U::TILT, U::SeekOff, false, 1, 1},
      {U::GO, U::PAN, U::SeekOff, false, 1, 2},         {U::EXAMINE, U::ROTATE, U::SeekOff, false, 1, 3},
      {U::EXAMINE, U::EXPAN, U::SeekOff, false, 1, 4},  {U::EXAMINE, U::ZOOM, U::SeekOff, false, 1, 5},
      {U::GO, U::WALK, U::SeekOneShot, false, 1, 6},    {U::NONE, U::UNDEFINED, U::SeekOff, false, 1, 9},
      {U::GO, U::WALK, U::SeekPerpetual, false, 1, 10}, {U::GO, U::TILT, U::SeekOff, true, 1, 11},
      {U::GO, U::PAN, U::SeekOff, true, 2, 12},         {U::EXAMINE, U::EXPAN, U::SeekPerpetual, false, 1, 13},
      {U::EXAMINE, U::ROTATE, U::SeekOff, true, 1, 14}, {U::EXAMINE, U::ZOOM, U::SeekOff, true, 2, 15},
      // SHIFT seeks only with "mouseShift" 1 or 2; ONE-SHOT gives way to a SHIFT seek.
      {U::GO, U::WALK, U::SeekOff, true, 0, 0},         {U::GO, U::WALK, U::SeekOneShot, true, 1, 10},
  };
  for (Case const& c : cases) {
    U::Prefs prefs;
    prefs.mouseShift = c.mouseShift;
    int32_t kind = -1;
    scene.onWorker([&] {
      n->setPrefs(prefs);
      int32_t const modifiers[3] = {0, 0, c.shift ? 1 : 0};
      scene.manager()->getInputManager()->modifiersEvent(modifiers, 3);
      n->initializeNavModeState(c.major, c.minor);
      n->dashSetSeekMode(c.seek);
      kind = n->cursorKind();
    });
    EXPECT_EQ(kind, c.kind) << U::modeName(c.major) << " " << U::modeName(c.minor) << " seek " << c.seek
                            << " shift " << c.shift;
  }
}

}  // namespace
