/*
 * Checks what keys do to the navigator, by two routes. The table and the log test send key events
 * through the input manager on the worker and look at the result without running a frame, since a
 * key acts at once, unlike a dashboard request. The momentum tests call handleKeyEvent on a
 * separate navigator and advance it by hand with updateArrowKeyNavigation, so speeds follow from
 * the number of calls. Both routes plant a value in thTurnV to see whether a key stops a throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ZpControlPanel.h"
#include "ZpInputManager.h"
#include "ZpNavController.h"
#include "ZpNavTrace.h"
#include "ZpSceneManager.h"
#include "ZpUndoManager.h"
#include "ZpUserNavigator.h"
#include "ZpWin32View.h"
#include "support/NavScene.h"

// The navigator's keys: commands, undo points, the throw and what the dashboard hears;
// the arrows' momentum on the manual clock.
namespace {

using navigationtest::NavScene;
using U = ZpUserNavigator;
using Command = ZpWin32ControlPanel::Command;

// FLY matters here: the row whose own world lists just WALK and EXAMINE expects Tab to leave
// gravity alone.
constexpr char const* kWorld =
    "#VRML V2.0 utf8\nNavigationInfo { type [\"WALK\" \"FLY\" \"EXAMINE\"] }\n"
    "DEF First Viewpoint { description \"First\" }\nDEF Second Viewpoint { position 0 0 20 description \"Second\" }\n"
    "Transform { translation 0 0 -5 children Shape { geometry Box { } } }\n";

Command cmd(int32_t command, int32_t first, int32_t second = 0) { return {command, first, second}; }

// One key press in a scene of its own. setup runs before the press and check right after it, with
// no frame between.
struct Row {
  char const* what;
  // A Windows virtual-key code, such as 8 for Backspace or 38 for Up.
  int32_t key;
  bool shift;
  bool alt;
  std::function<void(NavScene&, U*)> setup;
  std::function<void(NavScene&, U*)> check;
  int32_t undoDepth;   // after the key
  bool throwCleared;
  // Leaves out the two commands that holding SHIFT causes; the loop puts those in front.
  std::vector<Command> sent;
  // The row's own world, when it needs other NavigationInfo types.
  char const* world = kWorld;
};

void none(NavScene&, U*) {}

// A key press with its modifiers as the window reports them, through the input manager.
void press(NavScene& scene, int32_t key, bool alt, bool shift, std::function<void()> const& before = [] {}) {
  scene.onWorker([&] {
    // Runs in the same worker call as the events, directly ahead of them, so that no frame can
    // come between the planted state and the key.
    before();
    int32_t const modifiers[3] = {alt ? 1 : 0, 0, shift ? 1 : 0};
    ZpInputManager* input = scene.manager()->getInputManager();
    // The modifiers go first: SHIFT is then already in force when the key is handled, and its own
    // commands precede those of the key. Slot 0 is ALT and slot 2 is SHIFT.
    input->modifiersEvent(modifiers, 3);
    input->keyEvent(key, 1, modifiers, 3);
  });
}

void release(NavScene& scene, int32_t key) {
  scene.onWorker([&] {
    int32_t const modifiers[3] = {0, 0, 0};
    scene.manager()->getInputManager()->keyEvent(key, 0, modifiers, 3);
  });
}

TEST(KeyBindingsTest, KeyTable) {
  // One point on the undo stack with the camera moved on since, so undo has work.
  auto const withHistory = [](NavScene& scene, U* n) {
    // The point is recorded before the move. Walking for 0.1 s and then stopping leaves the camera
    // away from it, so an undo has somewhere to return to.
    scene.onWorker([&] { n->recordUndoPoint(); });
    scene.onWorker([&] { n->state().move = 1; });
    scene.frameAfter(100);
    scene.onWorker([&] { n->clearNavigationState(); });
    scene.frameAfter(10);
  };
  auto const withRedo = [&](NavScene& scene, U* n) {
    withHistory(scene, n);
    // Undoing moves the single point over to the redo side. The depth is then 0, and a redo brings
    // it back to 1.
    scene.onWorker([&] { n->doUndo(); });
    scene.frameAfter(10);
  };
  auto const examine = [](NavScene& scene, U* n) { scene.onWorker([&] { n->initializeNavModeState(U::EXAMINE, U::ROTATE); }); };
  auto const mode = [](int32_t major, int32_t minor) {
    return [=](NavScene&, U* n) {
      EXPECT_EQ(n->getMajorMode(), major);
      EXPECT_EQ(n->getMinorMode(), minor);
    };
  };
  auto const gravity = [](bool on) { return [=](NavScene&, U* n) { EXPECT_EQ(n->getGravity(), on); }; };

  // A key that records a new undo point reports kSetUndoEnabled last, after the mode, gravity or
  // viewpoint command. Undo and redo report the two enable flags first, then gravity and cursor.
  // The cursor differs between the two redo keys: SHIFT+Backspace shows 10, because SHIFT also
  // seeks, while Insert shows 0. Backspace without history leaves the throw running. Page Down is
  // checked by the requested Viewpoint, as no frame has bound it yet.
  std::vector<Row> const rows = {
      {"Backspace undoes", 8, false, false, withHistory,
       [](NavScene&, U* n) { EXPECT_TRUE(n->undoManager().isRedoAvailable()); }, 0, true,
       {cmd(ZpControlPanel::kSetRedoEnabled, 1), cmd(ZpControlPanel::kSetUndoEnabled, 0),
        cmd(ZpControlPanel::kSetGravityState, 1), cmd(ZpControlPanel::kSetCursor, 0)}},
      {"Delete undoes", 46, false, false, withHistory, none, 0, true,
       {cmd(ZpControlPanel::kSetRedoEnabled, 1), cmd(ZpControlPanel::kSetUndoEnabled, 0),
        cmd(ZpControlPanel::kSetGravityState, 1), cmd(ZpControlPanel::kSetCursor, 0)}},
      {"Backspace without history", 8, false, false, none, none, 0, false, {}},
      {"SHIFT+Backspace redoes", 8, true, false, withRedo,
       [](NavScene&, U* n) { EXPECT_FALSE(n->undoManager().isRedoAvailable()); }, 1, true,
       {cmd(ZpControlPanel::kSetUndoEnabled, 1), cmd(ZpControlPanel::kSetRedoEnabled, 0),
        cmd(ZpControlPanel::kSetGravityState, 1), cmd(ZpControlPanel::kSetCursor, 10)}},
      {"Insert redoes", 45, false, false, withRedo, none, 1, true,
       {cmd(ZpControlPanel::kSetUndoEnabled, 1), cmd(ZpControlPanel::kSetRedoEnabled, 0),
        cmd(ZpControlPanel::kSetGravityState, 1), cmd(ZpControlPanel::kSetCursor, 0)}},
      {"Tab toggles gravity in GO", 9, false, false, none, gravity(false), 1, true,
       {cmd(ZpControlPanel::kSetGravityState, 0), cmd(ZpControlPanel::kSetCursor, 0),
        cmd(ZpControlPanel::kSetUndoEnabled, 1)}},
      {"keypad + toggles gravity in GO", 107, false, false, none, gravity(false), 1, true,
       {cmd(ZpControlPanel::kSetGravityState, 0), cmd(ZpControlPanel::kSetCursor, 0),
        cmd(ZpControlPanel::kSetUndoEnabled, 1)}},
      {"Tab in EXAMINE", 9, false, false, examine, gravity(true), 0, false, {}},
      {"Tab with the gravity switch disabled", 9, false, false, none, gravity(true), 0, false, {},
       "#VRML V2.0 utf8\nNavigationInfo { type [\"WALK\" \"EXAMINE\"] }\nViewpoint { }\n"},
      {"Page Down", 34, false, false, none,
       [](NavScene& scene, U*) { EXPECT_EQ(scene.nav()->getRequestedViewpoint(), scene.named("Second")); }, 1, true,
       {cmd(ZpControlPanel::kSetCameraOnViewpoint, 0), cmd(ZpControlPanel::kSetUndoEnabled, 1)}},
      {"End straightens", 35, false, false, none, none, 1, true, {cmd(ZpControlPanel::kSetUndoEnabled, 1)}},
      {"Up starts walking", 38, false, false, none, none, 1, true, {cmd(ZpControlPanel::kSetUndoEnabled, 1)}},
      {"Clear is Down", 12, false, false, none, none, 1, true, {cmd(ZpControlPanel::kSetUndoEnabled, 1)}},
      {"Shift alone", 16, false, false, none, none, 0, false, {}},
      {"~ switches GO to EXAMINE", 192, false, false, none, mode(U::EXAMINE, U::ROTATE), 1, true,
       {cmd(ZpControlPanel::kSetNavMode, U::EXAMINE, U::ROTATE), cmd(ZpControlPanel::kSetCursor, 3),
        cmd(ZpControlPanel::kSetUndoEnabled, 1)}},
      {"keypad - switches EXAMINE to GO", 109, false, false, examine, mode(U::GO, U::WALK), 1, true,
       {cmd(ZpControlPanel::kSetNavMode, U::GO, U::WALK), cmd(ZpControlPanel::kSetCursor, 0),
        cmd(ZpControlPanel::kSetUndoEnabled, 1)}},
      {"\\ shows the console", 220, false, false, none, none, 0, false, {cmd(ZpControlPanel::kShowConsole, 1)}},
      {"SHIFT+keypad / hides it", 111, true, false, none, none, 0, false, {cmd(ZpControlPanel::kShowConsole, 0)}},
      {"= frame rate", 187, false, false, none,
       [](NavScene& scene, U*) {
         // Frame rate and frame time share one key, with SHIFT choosing between them, so each row
         // also makes sure that the other display is off.
         EXPECT_TRUE(scene.view().view()->isRateShown());
         EXPECT_FALSE(scene.view().view()->isFrameTimeShown());
       },
       0, false, {}},
      {"SHIFT+= frame time", 187, true, false, none,
       [](NavScene& scene, U*) {
         EXPECT_FALSE(scene.view().view()->isRateShown());
         EXPECT_TRUE(scene.view().view()->isFrameTimeShown());
       },
       0, false, {}},
      {"keypad * headlight", 106, false, false, none,
       [](NavScene& scene, U*) { EXPECT_FALSE(scene.nav()->getHeadlight()); }, 0, false, {}},
      {"unknown key", 65, false, false, none, mode(U::GO, U::WALK), 0, false, {}},
      // Keys arrive on the transaction thread; the switch waits for it, so it runs on the
      // user-interface thread once that is free.
      {"- switches to full screen", 189, false, false, none,
       [](NavScene& scene, U*) {
         EXPECT_EQ(scene.view().view()->getFullScreen(), 0);
         scene.view().settle();
         EXPECT_EQ(scene.view().view()->getFullScreen(), 1);
       },
       0, false, {}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    NavScene scene;
    ASSERT_TRUE(scene.load(row.world));
    U* const n = scene.navigator();
    ASSERT_NE(n, nullptr);
    scene.frameAfter(10);
    // Checked before setup, which may switch to EXAMINE. The rows take GO with gravity on as their
    // start: Tab, for instance, is expected to turn gravity off.
    ASSERT_EQ(n->getMajorMode(), U::GO);
    ASSERT_TRUE(n->getGravity());
    row.setup(scene, n);
    // Drops what loading and setup sent, so that the comparison below sees the commands of this
    // press alone.
    scene.takeCommands();
    // The throw is planted at the last moment because the history setups run frames and clear the
    // navigation state.
    press(scene, row.key, row.alt, row.shift, [&] { n->state().thTurnV = 0.5f; });
    row.check(scene, n);
    EXPECT_EQ(n->undoManager().undoDepth(), row.undoDepth);
    EXPECT_EQ(n->state().thTurnV == 0.0f, row.throwCleared);
    // Shift held: the dashboard shows the turbo look and the perpetual seek Shift allows.
    std::vector<Command> expected;
    // SHIFT+keypad / therefore expects three commands: these two and then kShowConsole with 0.
    if (row.shift) expected = {cmd(ZpControlPanel::kSetUserNavigating, 1), cmd(ZpControlPanel::kSetSeekMode, U::SeekPerpetual)};
    expected.insert(expected.end(), row.sent.begin(), row.sent.end());
    EXPECT_EQ(scene.takeCommands(), expected);
  }
}

TEST(KeyBindingsTest, LoggedAndTracedKeys) {
  NavScene scene;
  ASSERT_TRUE(scene.load(kWorld));
  scene.frameAfter(10);
  // Starts the trace at level 0, which the expected levels below count from.
  ZpNavTrace::Scope traces(0);
  {
    LogCapture log;
    press(scene, 106, false, false);
    // The release makes the second press a new one rather than a repeat of a key still held.
    release(scene, 106);
    press(scene, 106, false, false);
    std::string const text = log.text();
    size_t const off = text.find("0x40000563] Headlight now OFF.");
    size_t const on = text.find("0x40000563] Headlight now ON.");
    EXPECT_NE(off, std::string::npos) << text;
    EXPECT_NE(on, std::string::npos) << text;
    // The headlight starts on, so the first press has to log OFF and the second ON.
    EXPECT_LT(off, on);
  }
  // ALT+D steps the level, never below 0; D alone does nothing.
  std::vector<int> levels;
  // Two presses with SHIFT climb to 1 and 2, and three without it go to 1, 0 and 0, the last one
  // stopped at the floor.
  for (bool shift : {true, true, false, false, false}) {
    press(scene, 68, true, shift);
    release(scene, 68);
    levels.push_back(ZpNavTrace::level().load());
  }
  // SHIFT without ALT: with ALT this press would raise the level to 1, so the 0 shows that ALT is
  // required.
  press(scene, 68, false, true);
  levels.push_back(ZpNavTrace::level().load());
  EXPECT_EQ(levels, (std::vector<int>{1, 2, 1, 0, 0, 0}));
  {
    // The message about an unhandled key is looked for at level 1, so the level is raised for this
    // block.
    ZpNavTrace::Scope on(1);
    LogCapture log;
    press(scene, 65, false, false);
    EXPECT_NE(log.text().find("handleKeyEvent: Unhandled key 65"), std::string::npos);
  }
}

}  // namespace

namespace {

// The arrows' momentum on a navigator of the test's own, one call per frame of 0.1 s.
class ArrowMomentumTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scene.load(kWorld));
    scene.onWorker([&] {
      made = scene.manager()->createNode("UserNavigator");
      // The fixture holds this reference for the whole test and gives it back in TearDown, again
      // on the worker. own is another pointer to the same node and holds no reference.
      made->ref();
      own = dynamic_cast<U*>(made);
      own->initializeNavModeState(U::GO, U::WALK);
    });
    ASSERT_NE(own, nullptr);
  }
  void TearDown() override {
    scene.onWorker([&] { made->unref(); });
  }
  void key(int32_t code, bool pressed) {
    // Goes straight to the navigator, past the input manager, so no modifiers are involved.
    scene.onWorker([&] { own->handleKeyEvent(code, pressed); });
  }
  // Advances the momentum by count steps of 0.1 s in one worker call, whatever the real time. The
  // result is the answer of the last step: whether the arrows still had motion to handle.
  bool frames(int count) {
    bool active = false;
    scene.onWorker([&] {
      for (int i = 0; i < count; ++i) active = own->updateArrowKeyNavigation(0.1);
    });
    return active;
  }

  NavScene scene;
  ZpNode* made = nullptr;
  U* own = nullptr;
};

TEST_F(ArrowMomentumTest, UpReachesFullSpeedInWalkAndStopsAfterRelease) {
  key(38, true);
  // Up adds 0.125 to the y momentum per frame, and WALK moves at a third of it. Seven frames give
  // 0.875 / 3 = 0.292, still short; the eighth reaches 1 / 3, and five more stay there because the
  // momentum is capped at 1.
  frames(7);
  EXPECT_LT(own->state().move, 1.0f / 3 - 0.01f);
  frames(1);
  EXPECT_NEAR(own->state().move, 1.0f / 3, 1e-5f);
  frames(5);
  EXPECT_NEAR(own->state().move, 1.0f / 3, 1e-6f);
  key(38, false);
  frames(2);
  EXPECT_GT(own->state().move, 0.0f);
  // The third frame after the release brings the momentum to exactly zero and still reports
  // activity, so the stop itself counts as motion. The frame after that reports none.
  EXPECT_TRUE(frames(1));
  EXPECT_EQ(own->state().move, 0.0f);
  EXPECT_EQ(own->getYMomentum(), 0.0f);
  // At rest the arrows keep nothing going.
  EXPECT_FALSE(frames(1));
}

TEST_F(ArrowMomentumTest, TurningTheOtherWayFirstStopsAndBothArrowsCancel) {
  key(37, true);
  frames(3);
  // Left takes 0.2 off the x momentum per frame, and the turn is minus half of it: three frames
  // give -0.6 and a turn of 0.3.
  EXPECT_NEAR(own->getXMomentum(), -0.6f, 1e-5f);
  EXPECT_NEAR(own->state().turn, 0.3f, 1e-5f);
  key(37, false);
  key(39, true);
  frames(1);
  // The old momentum is dropped, not worked off: one frame of Right gives 0.2, where adding to
  // -0.6 would have given -0.4.
  EXPECT_NEAR(own->getXMomentum(), 0.2f, 1e-6f);
  EXPECT_NEAR(own->state().turn, -0.1f, 1e-6f);
  // Right is still held, so both arrows are now down and the momentum falls to zero within one
  // frame.
  key(37, true);
  frames(1);
  EXPECT_EQ(own->getXMomentum(), 0.0f);
  EXPECT_EQ(own->state().turn, 0.0f);
}

TEST_F(ArrowMomentumTest, ARepeatedPressIsIgnored) {
  key(38, true);
  // Planted after the first press, because a fresh press stops a throw itself. The repeat must
  // leave the value alone, and the release then clears it.
  scene.onWorker([&] { own->state().thTurnV = 0.5f; });
  key(38, true);
  EXPECT_EQ(own->state().thTurnV, 0.5f);
  key(38, false);
  EXPECT_EQ(own->state().thTurnV, 0.0f);
}

TEST_F(ArrowMomentumTest, TurboMultipliers) {
  struct Case {
    char const* what;
    int32_t major, minor;
    bool turbo;
    std::vector<int32_t> keys;
    // Picks the one state field that the case's arrow drives in its mode.
    std::function<float(U::State const&)> value;
    float expected;
  };
  // One frame: x momentum 0.2 (Left gives -0.2), y momentum 0.125.
  auto const slide = [](U::State const& s) { return s.slide; };
  auto const floating = [](U::State const& s) { return s.floating; };
  auto const turn = [](U::State const& s) { return s.turn; };
  auto const tilt = [](U::State const& s) { return s.tilt; };
  auto const move = [](U::State const& s) { return s.move; };
  // Turbo multiplies sliding, floating, moving and zooming by 5 but turning and tilting by 2. GO
  // WALK Up gives 5 x 0.125 / 3 = 0.208, against 0.042 without turbo. Left together with Up turns
  // at the plain 0.2 x 0.5 = 0.1, without the factor of 2. The signs belong to the fields: Left
  // gives a positive slide in GO but a negative exSlideV in EXAMINE.
  std::vector<Case> const cases = {
      {"GO PAN Left", U::GO, U::PAN, true, {37}, slide, 5 * 0.2f / 3},
      {"GO PAN Up", U::GO, U::PAN, true, {38}, floating, -5 * 0.125f / 3},
      {"GO TILT Left", U::GO, U::TILT, true, {37}, turn, 2 * 0.2f * 0.5f},
      {"GO TILT Up", U::GO, U::TILT, true, {38}, tilt, 2 * 0.125f * 0.5f},
      {"GO WALK Left", U::GO, U::WALK, true, {37}, turn, 2 * 0.2f * 0.5f},
      {"GO WALK Up", U::GO, U::WALK, true, {38}, move, 5 * 0.125f / 3},
      {"GO WALK Left with Up", U::GO, U::WALK, true, {37, 38}, turn, 0.2f * 0.5f},
      {"GO WALK Up without turbo", U::GO, U::WALK, false, {38}, move, 0.125f / 3},
      {"EXAMINE EXPAN Left", U::EXAMINE, U::EXPAN, true, {37}, [](U::State const& s) { return s.exSlideV; },
       -5 * 0.2f / 3},
      {"EXAMINE ZOOM Up", U::EXAMINE, U::ZOOM, true, {38}, [](U::State const& s) { return s.exZoomV; },
       5 * 0.125f / 3},
      {"EXAMINE ROTATE Left", U::EXAMINE, U::ROTATE, true, {37}, [](U::State const& s) { return s.exTurnV; },
       2 * 0.2f * 0.5f},
      {"EXAMINE ROTATE Up", U::EXAMINE, U::ROTATE, true, {38}, [](U::State const& s) { return s.exTiltV; },
       2 * 0.125f * 0.5f},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    scene.onWorker([&] {
      own->initializeNavModeState(c.major, c.minor);
      own->setTurbo(c.turbo);
    });
    // All the keys of a case go down before the frame, so that Left and Up are seen together.
    for (int32_t code : c.keys) key(code, true);
    frames(1);
    EXPECT_NEAR(c.value(own->state()), c.expected, 1e-6f);
    for (int32_t code : c.keys) key(code, false);
    // The cases share one navigator. Five frames without keys let the momentum run out, so the
    // next case again starts from zero.
    frames(5);
  }
}

}  // namespace
