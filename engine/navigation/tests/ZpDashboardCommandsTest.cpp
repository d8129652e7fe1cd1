/*
 * Checks that what the dashboard asks of the navigator waits for the next frame and is then
 * carried out in full: the change itself, its undo point, the stopping of a throw and the commands
 * sent back to the panel. Calls such as dashSetNavMode come straight from the test's thread, while
 * direct changes to navigator state go through onWorker; frameAfter then lets the pending request
 * run. The cursor tests set mode, seek, modifiers and pointer by hand and read cursorKind in the
 * same worker call. Help and home pages do not wait: they open without a frame.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpControlPanel.h"
#include "ZpInputManager.h"
#include "ZpNavController.h"
#include "ZpPanelPrefs.h"
#include "ZpSceneManager.h"
#include "ZpUndoManager.h"
#include "ZpUserNavigator.h"
#include "ZpWin32View.h"
#include "support/NavScene.h"

// The dashboard's calls into the navigator and the cursor it is asked to show.
namespace {

using navigationtest::NavScene;
using U = ZpUserNavigator;
using Command = ZpWin32ControlPanel::Command;

// WALK stands first, and the rows count on starting in GO with WALK. With two Viewpoints, both
// next and previous lead from First to Second, which is how the wrap shows. Each DEF name equals
// its description, so one string can find the node and the panel text.
constexpr char const* kWorld =
    "#VRML V2.0 utf8\nNavigationInfo { type [\"WALK\" \"FLY\" \"EXAMINE\" \"ANY\"] }\n"
    "DEF First Viewpoint { description \"First\" }\nDEF Second Viewpoint { position 0 0 20 description \"Second\" }\n"
    "Transform { translation 0 0 -5 children Shape { geometry Box { } } }\n";

// One dashboard operation. The loop runs setup before it plants a throw, call between two frames,
// and check after the second frame. The last three fields are compared after check: the depth of
// the undo stack, whether the planted throw is back at zero, and the commands sent, in order,
// without the camera reports the loop filters out.
struct Row {
  char const* what;
  std::function<void(NavScene&, U*)> setup;
  std::function<void(U*)> call;
  std::function<void(NavScene&, U*)> check;
  int32_t undoDepth;
  bool throwCleared;
  std::vector<Command> sent;
};

// Reads the top of the Viewpoint stack on the worker. The result is null when the stack has no top
// or when the top is not a ZpNode. The lambda writes to a local by reference, so onWorker has to
// be finished before the return.
ZpNode* boundViewpoint(NavScene& scene) {
  ZpNode* node = nullptr;
  scene.onWorker([&] {
    node = dynamic_cast<ZpNode*>(scene.manager()->getBindingStackMgr()->getTop(ZpBindingStackMgr::kViewpoint));
  });
  return node;
}

// How far the camera's X axis leans out of the horizontal plane.
float roll(NavScene& scene) { return scene.cameraOrientation().multVec(ZptVec3f(1, 0, 0))[1]; }

TEST(DashboardCommandsTest, Operations) {
  auto const none = [](NavScene&, U*) {};
  auto const requestedMode = [](int32_t major, int32_t minor) {
    // The parameters are copied, because the returned check is stored in a row and runs long after
    // requestedMode has returned.
    return [=](NavScene&, U* n) {
      EXPECT_EQ(n->getRequestedMajorMode(), major);
      EXPECT_EQ(n->getRequestedMinorMode(), minor);
    };
  };
  // The Viewpoint bound, and its description in the dashboard's viewpoint field.
  auto const bound = [](char const* name) {
    return [=](NavScene& scene, U*) {
      EXPECT_EQ(boundViewpoint(scene), scene.named(name));
      // The command that sets the text is handled on the user-interface side, so that side has to
      // catch up before the panel is read.
      scene.view().settle();
      EXPECT_EQ(scene.panel()->viewpointText(), name);
    };
  };
  // In EXAMINE with the camera rolled about its view axis.
  auto const rolledExamine = [](NavScene& scene, U* n) {
    // The mode is set before the camera. A turn of 0.5 rad about z lifts the camera's X axis to
    // sin 0.5 = 0.479, so roll() starts well clear of zero.
    scene.onWorker([&] {
      n->initializeNavModeState(U::EXAMINE, U::ROTATE);
      n->setAbsoluteCamera(ZptVec3f(0, 0, 10), ZptRotation(ZptVec3f(0, 0, 1), 0.5f));
    });
    scene.frameAfter(10);
    // Guards the row that follows: without a visible roll, the later check for a level camera
    // would pass with no unroll at all.
    ASSERT_GT(std::fabs(roll(scene)), 0.4f);
  };
  // Each row that records an undo point expects kSetUndoEnabled as the first command, ahead of the
  // mode or gravity report. The throw and the undo point are independent: gravity records a point
  // but leaves the throw, while seek mode, and undo or redo with an empty history, stop the throw
  // and record nothing. Asking for the mode already in force does neither. Viewpoint indices start
  // at 0, so dashGotoViewpoint(1) means Second.
  std::vector<Row> const rows = {
      {"Walk while in WALK", none, [](U* n) { n->dashSetNavMode(U::GO, U::WALK); }, requestedMode(U::GO, U::WALK), 0,
       false, {}},
      {"Examine", none, [](U* n) { n->dashSetNavMode(U::EXAMINE, U::ROTATE); }, requestedMode(U::EXAMINE, U::ROTATE),
       1, true, {{ZpControlPanel::kSetUndoEnabled, 1, 0}, {ZpControlPanel::kSetNavMode, U::EXAMINE, U::ROTATE}}},
      {"EXAMINE to GO unrolls the camera", rolledExamine, [](U* n) { n->dashSetNavMode(U::GO, U::WALK); },
       [](NavScene& scene, U* n) {
         EXPECT_EQ(n->getMajorMode(), U::GO);
         // The serving frame lasts just 10 ms, so the animation has started but cannot have
         // finished here.
         EXPECT_TRUE(n->isAnimating()) << "the unroll runs";
         // Ten frames of 100 ms give the unroll a full second to bring the lean below 0.001.
         for (int i = 0; i < 10; ++i) scene.frameAfter(100);
         EXPECT_NEAR(roll(scene), 0.0f, 1e-3f);
       },
       1, true, {{ZpControlPanel::kSetUndoEnabled, 1, 0}, {ZpControlPanel::kSetNavMode, U::GO, U::WALK}}},
      {"Gravity off", none, [](U* n) { n->dashSetGravityState(false); },
       [](NavScene&, U* n) { EXPECT_FALSE(n->getGravity()); }, 1, false,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}, {ZpControlPanel::kSetGravityState, 0, 0},
        {ZpControlPanel::kSetCursor, 0, 0}}},
      {"Straighten", none, [](U* n) { n->dashStraighten(); }, none, 1, true, {{ZpControlPanel::kSetUndoEnabled, 1, 0}}},
      {"Seek mode", none, [](U* n) { n->dashSetSeekMode(U::SeekOneShot); },
       [](NavScene&, U* n) { EXPECT_EQ(n->cursorKind(), 6); }, 0, true, {}},
      {"Next viewpoint", none, [](U* n) { n->dashNextVp(); }, bound("Second"), 1, true,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}}},
      {"Previous viewpoint wraps", none, [](U* n) { n->dashPrevVp(); }, bound("Second"), 1, true,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}}},
      {"Go to viewpoint", none, [](U* n) { n->dashGotoViewpoint(1); }, bound("Second"), 1, true,
       {{ZpControlPanel::kSetUndoEnabled, 1, 0}}},
      {"Undo without history", none, [](U* n) { n->dashUndoMove(); }, none, 0, true, {}},
      {"Redo without history", none, [](U* n) { n->dashRedoMove(); }, none, 0, true, {}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    NavScene scene;
    ASSERT_TRUE(scene.load(kWorld));
    U* const n = scene.navigator();
    ASSERT_NE(n, nullptr);
    // A first frame lets the loaded world take effect before setup builds on it.
    scene.frameAfter(10);
    row.setup(scene, n);
    // Read after setup, since a row may have switched to EXAMINE; the comparison before the frame
    // needs the mode the call started from.
    int32_t const major = n->getRequestedMajorMode();
    // Throws away what loading and setup sent, so that the emptiness check below speaks for the
    // call alone.
    scene.takeCommands();
    // A throw in progress, planted after setup so that setup's own frames cannot use it up.
    // Nonzero afterwards means the operation left it alone.
    scene.onWorker([&] { n->state().thTurnV = 0.5f; });
    // The dashboard calls on the user-interface thread: a request, nothing done yet.
    row.call(n);
    // These four checks must come before the next frame: they show that the call left undo stack,
    // mode, throw and panel untouched.
    EXPECT_EQ(n->undoManager().undoDepth(), 0);
    EXPECT_EQ(n->getRequestedMajorMode(), major);
    EXPECT_EQ(n->state().thTurnV, 0.5f);
    EXPECT_TRUE(scene.takeCommands().empty());
    // The next frame serves it.
    scene.frameAfter(10);
    // The unroll row runs ten more frames in its check, so its depth, throw and commands are read
    // after the animation. The rest are read one frame after the call.
    row.check(scene, n);
    EXPECT_EQ(n->undoManager().undoDepth(), row.undoDepth);
    EXPECT_EQ(n->state().thTurnV == 0.0f, row.throwCleared);
    // The frame's own reports of where the camera stands are not the operation's; a text
    // travels as a pointer (bound() reads it where it is shown).
    std::vector<Command> sent;
    for (Command const& command : scene.takeCommands()) {
      if (command.command != ZpControlPanel::kSetCameraOnViewpoint &&
          command.command != ZpControlPanel::kSetStraightenEnabled &&
          command.command != ZpControlPanel::kSetViewpointString)
        sent.push_back(command);
    }
    EXPECT_EQ(sent, row.sent);
  }
}

TEST(DashboardCommandsTest, ViewpointListIsTheControllers) {
  NavScene scene;
  ASSERT_TRUE(scene.load(kWorld));
  scene.frameAfter(10);
  // A value the call has to overwrite: 0, the index of First, proves that the bound Viewpoint was
  // reported.
  int32_t current = -2;
  std::vector<VbString> const list = scene.navigator()->dashGetViewpointList(current);
  // Stops the test here on a wrong size, because the next line indexes the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], VbString("Second"));
  EXPECT_EQ(current, 0);
}

// Follows the preference record both ways: dashInitPrefs fills it from the navigator's present
// state, dashPrefsChanged hands edits back, and those take effect with the next frame.
TEST(DashboardCommandsTest, PreferenceWords) {
  NavScene scene;
  ASSERT_TRUE(scene.load(kWorld));
  scene.frameAfter(10);
  U* const n = scene.navigator();
  ZpNavController* const nav = scene.nav();
  ZpPanelPrefs prefs;
  // A value no check expects, so that the 1 below can come just from dashInitPrefs writing it.
  prefs.collision = 5;
  n->dashInitPrefs(&prefs);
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
  // From -5 to -1 the factor is 5 to the power (-3 - choice): -5 gives 25, -3 gives 1 and -1 gives
  // 0.04. Those rows keep custom at 0 to show that it is ignored there. Choice 0 takes the custom
  // factor, and 7, outside the range, falls back to 1. The moves add up to 0.3 x 35.24, about 10.6
  // m, less than the 14 m from the default Viewpoint at z = 10 to the box's face at z = -4.
  for (Speed const& s : {Speed{-5, 0, 25}, Speed{-4, 0, 5}, Speed{-3, 0, 1}, Speed{-2, 0, 0.2f}, Speed{-1, 0, 0.04f},
                         Speed{0, 0, 0}, Speed{0, 3, 3}, Speed{7, 0, 1}}) {
    prefs.speedChoice = s.choice;
    prefs.customSpeed = s.custom;
    n->dashPrefsChanged(&prefs);
    ZptVec3f const before = scene.cameraPosition();
    scene.onWorker([&] { n->state().move = 1; });
    // The frame takes the choice first, then moves.
    scene.frameAfter(100);
    EXPECT_FLOAT_EQ(n->getSpeedFactor(), s.factor) << s.choice;
    // Stops the motion before the distance is read, and keeps it from running on into the next
    // choice.
    scene.onWorker([&] { n->clearNavigationState(); });
    // Factor 1 covers 0.3 m in the 0.1 s frame, so 25 covers 7.5 m. The tolerance grows with the
    // factor; the added 1e-5 keeps it above zero when the factor is 0.
    EXPECT_NEAR((scene.cameraPosition() - before).length(), 0.3f * s.factor, 1e-3f * s.factor + 1e-5f) << s.choice;
  }

  // Collision follows the box in GO only.
  prefs.collision = 0;
  n->dashPrefsChanged(&prefs);
  EXPECT_TRUE(nav->getCollisionDetection()) << "not before the frame";
  scene.frameAfter(10);
  EXPECT_FALSE(nav->getCollisionDetection());
  prefs.collision = 1;
  // Collision is still off from the step before. With the box ticked again but the mode now
  // EXAMINE, it has to stay off.
  scene.onWorker([&] { n->initializeNavModeState(U::EXAMINE, U::ROTATE); });
  n->dashPrefsChanged(&prefs);
  scene.frameAfter(10);
  EXPECT_FALSE(nav->getCollisionDetection());
  // The record still holds the ticked 1, so the 0 read next shows that the actual state is
  // reported, not the last wish.
  n->dashInitPrefs(&prefs);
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
  // Kinds 0 to 5 follow the mode, and a perpetual or SHIFT seek moves them to 10 to 15. That is
  // not a plain +10: WALK goes from 0 to 10 and ZOOM from 5 to 15, but ROTATE goes from 3 to 14
  // and EXPAN from 4 to 13. A one-shot seek shows 6, and mode NONE shows 9.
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
      // Slot 2 is SHIFT. It is sent for unshifted cases too, because the scene is shared and a
      // SHIFT from the case before would otherwise still count.
      int32_t const modifiers[3] = {0, 0, c.shift ? 1 : 0};
      scene.manager()->getInputManager()->modifiersEvent(modifiers, 3);
      n->initializeNavModeState(c.major, c.minor);
      n->setSeekMode(c.seek);
      kind = n->cursorKind();
    });
    EXPECT_EQ(kind, c.kind) << U::modeName(c.major) << " " << U::modeName(c.minor) << " seek " << c.seek
                            << " shift " << c.shift;
  }
}

// Over a pointing-device sensor (an Anchor ahead) the cursor says so, unless SHIFT or the
// seek button seeks or a seek is armed. A drag still inside the dead zone keeps its kind.
TEST(DashboardCommandsTest, CursorKindsOverASensor) {
  NavScene scene;
  ASSERT_TRUE(scene.load("#VRML V2.0 utf8\nNavigationInfo { type [\"WALK\" \"EXAMINE\"] }\nViewpoint { }\n"
                         "Anchor { url \"next.wrl\" children Transform { translation 0 0 -5 children Shape { "
                         "geometry Box { } } } }\n"));
  scene.frameAfter(10);
  U* const n = scene.navigator();
  ZpInputManager* const input = scene.manager()->getInputManager();
  int32_t const width = scene.view().view()->getRenderWidth();
  int32_t const height = scene.view().view()->getRenderHeight();
  // The box is 2 m wide with its near face 14 m from the default Viewpoint, straight ahead. The
  // window's middle therefore hits it, and points near the corner miss it.
  ZptVec2f const centre(static_cast<float>(width / 2), static_cast<float>(height / 2));
  // The values index the button array passed to mouseButtonEvent. None is -1, so it must be tested
  // before it is used as an index.
  enum Button { None = -1, Left = 0, Middle = 1 };
  struct Case {
    char const* what;
    ZptVec2f at;
    Button button;
    bool shift;
    int32_t seek;
    int32_t kind;
    // Where the pointer goes while the button is down, from where it was pressed.
    ZptVec2f dragBy{0, 0};
  };
  ZptVec2f const beside(20, 20);
  std::vector<Case> const cases = {
      {"over the Anchor", centre, None, false, U::SeekOff, 7},
      {"pressing on it", centre, Left, false, U::SeekOff, 8},
      {"SHIFT seeks instead", centre, None, true, U::SeekOff, 10},
      {"an armed seek", centre, None, false, U::SeekOneShot, 6},
      {"a perpetual seek", centre, None, false, U::SeekPerpetual, 10},
      {"beside it", ZptVec2f(1, 1), None, false, U::SeekOff, 0},
      {"outside the window, seek armed", ZptVec2f(-5, -5), None, false, U::SeekOneShot, 9},
      // The middle button seeks here: its press is no sensor's.
      {"the seek button held on it", centre, Middle, false, U::SeekOff, 10},
      {"the seek button held beside it", beside, Middle, false, U::SeekOff, 10},
      {"dragged on it inside the dead zone", centre, Left, false, U::SeekOff, 8, ZptVec2f(6, -6)},
      {"dragged beside it inside the dead zone", beside, Left, false, U::SeekOff, 0, ZptVec2f(6, -6)},
      {"dragged beside it, seek button, inside the dead zone", beside, Middle, false, U::SeekOff, 10,
       ZptVec2f(-6, 6)},
  };
  U::Prefs prefs;
  // Makes the middle button a seek button for the whole table. The other preferences keep their
  // defaults, and the SHIFT case relies on the default mouseShift letting SHIFT seek.
  prefs.mButton = U::ActionSeek;
  scene.onWorker([&] { n->setPrefs(prefs); });
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t kind = -1;
    scene.onWorker([&] {
      n->setSeekMode(c.seek);
      int32_t const modifiers[3] = {0, 0, c.shift ? 1 : 0};
      input->modifiersEvent(modifiers, 3);
      // The pointer is moved to the spot before the press, so the case does not start from where
      // the last one left it.
      input->mouseMoveEvent(c.at);
      int32_t down[3] = {0, 0, 0};
      if (c.button != None) {
        down[c.button] = 1;
        input->mouseButtonEvent(c.at, down, 3);
      }
      ZptVec2f const to = c.at + c.dragBy;
      if (c.button != None && (c.dragBy[0] != 0.0f || c.dragBy[1] != 0.0f)) input->mouseMoveEvent(to);
      // Read while the button is still down, since pressing and dragging have kinds of their own:
      // 8 on the Anchor, against 7 when merely over it.
      kind = n->cursorKind();
      int32_t const up[3] = {0, 0, 0};
      // Releases where the drag ended, so the next case starts with no button held.
      if (c.button != None) input->mouseButtonEvent(to, up, 3);
    });
    EXPECT_EQ(kind, c.kind);
  }
}

// Help opens the installed page, else the web site's under HALVORN_WEB_HOME; without a site
// the request is only logged.
TEST(DashboardCommandsTest, HelpAndHomePages) {
  // The process id in the name keeps test runs at the same time out of each other's directories.
  std::filesystem::path const installed = std::filesystem::temp_directory_path() /
                                          ("halvorn-help-" + std::to_string(::getpid()));
  // This directory exists but holds no help page, which is what sends the request on to the web
  // site.
  std::filesystem::path const bare = installed.string() + "-bare";
  std::filesystem::create_directories(installed / "help");
  std::filesystem::create_directories(bare);
  std::ofstream(installed / "help" / "index.html") << "<html></html>\n";
  // A null web stands for a variable that is not set, and a null logged means that the log is not
  // examined.
  struct Case {
    char const* what;
    bool local;
    char const* web;
    bool home;  // the player page instead of help
    std::vector<std::string> opened;
    char const* logged;
  };
  std::string const localUrl = "file://" + (installed / "help" / "index.html").string() + " -> newwindow";
  // The site may end in a slash or not: both forms give a single slash before "player". The player
  // page has no local counterpart, so an installed directory makes no difference to it.
  std::vector<Case> const cases = {
      {"installed page", true, nullptr, false, {localUrl}, nullptr},
      {"installed page before the site", true, "https://web.test", false, {localUrl}, nullptr},
      {"the site's page", false, "https://web.test/", false, {"https://web.test/player/help_en.html -> newwindow"},
       nullptr},
      {"no page, no site", false, nullptr, false, {}, "HALVORN_WEB_HOME is not set"},
      {"a site that is no web address", false, "ftp://web.test", false, {}, "is not an http or https address"},
      {"the player page", true, "http://web.test", true, {"http://web.test/player/ -> newwindow"}, nullptr},
      {"the player page without a site", true, nullptr, true, {}, "HALVORN_WEB_HOME is not set"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the scene's threads start: they read the environment.
    ScopedEnv data("HALVORN_DATA", (c.local ? installed : bare).c_str());
    // Declared before the scene and so destroyed after it: the variables keep their values for as
    // long as the scene exists.
    ScopedEnv web("HALVORN_WEB_HOME", c.web);
    NavScene scene;
    ASSERT_TRUE(scene.load(kWorld));
    U* const n = scene.navigator();
    // Started after loading, so the text holds what was logged from the request onwards.
    LogCapture log;
    if (c.home) {
      n->dashShowZanthe();
    } else {
      n->dashShowHelp();
    }
    std::string const text = log.text();
    EXPECT_EQ(scene.view().container().opened(), c.opened);
    if (c.logged != nullptr) {
      EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
  }
  std::filesystem::remove_all(installed);
  std::filesystem::remove_all(bare);
}

}  // namespace
