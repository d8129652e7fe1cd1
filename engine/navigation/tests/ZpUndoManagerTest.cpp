/*
 * Checks the camera history at two levels. The first tests drive a bare ZpUndoManager with
 * hand-made points and watch its depths, the popped positions and the commands it sends through
 * its callback. There the test itself pushes the pose being left onto the redo stack before each
 * undo pop, because popping does not move a point across. The later tests run a loaded scene, call
 * the navigator's recordUndoPoint, doUndo and doRedo on the worker, and read the outcome from the
 * camera, the modes and the panel commands.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ZpControlPanel.h"
#include "ZpNavController.h"
#include "ZpSceneManager.h"
#include "ZpUndoManager.h"
#include "ZpUserNavigator.h"
#include "support/NavScene.h"

// The camera history behind Undo Move and Redo Move.
namespace {

using navigationtest::NavScene;
using navigationtest::sameRotation;
using navigationtest::sameVector;
using U = ZpUserNavigator;
using Sent = std::pair<int32_t, bool>;

// Points made here differ only in x and gravity; the other members keep the defaults of UndoPoint.
UndoPoint at(float x, int32_t gravity = 0) {
  UndoPoint point;
  point.position = ZptVec3f(x, 0, 0);
  point.gravity = gravity;
  return point;
}

class UndoManagerTest : public ::testing::Test {
protected:
  std::vector<Sent> sent;
  // The callback writes to sent, so sent is declared first: it is built before the manager and
  // destroyed after it.
  ZpUndoManager undo{[this](int32_t command, bool on) { sent.emplace_back(command, on); }};
};

TEST_F(UndoManagerTest, APointAtTheTopsPoseIsNotPushedAgain) {
  undo.recordUndoPoint(at(1));
  // Gravity and mode take no part in the comparison; a move below 1e-6 is no move.
  undo.recordUndoPoint(at(1, 1));
  // The literal rounds to the next float above 1, about 1.2e-7 away, so the two positions are not
  // equal bit for bit and only the tolerance makes this a repeat.
  undo.recordUndoPoint(at(1.0000001f));
  EXPECT_EQ(undo.undoDepth(), 1);
  undo.recordUndoPoint(at(2));
  EXPECT_EQ(undo.undoDepth(), 2);
  EXPECT_TRUE(undo.isUndoAvailable());
  EXPECT_FALSE(undo.isRedoAvailable());
}

TEST_F(UndoManagerTest, ButtonsFollowTheStacks) {
  undo.recordUndoPoint(at(1));
  undo.recordUndoPoint(at(2));
  UndoPoint out;
  // Drops the commands of the two recordings, so that the list checked below holds only what the
  // undo steps send.
  sent.clear();
  // Undo to the bottom: Undo goes off at the last point, Redo stays on.
  undo.pushRedoPoint(at(3));
  ASSERT_TRUE(undo.popUndoPoint(out));
  EXPECT_EQ(out.position[0], 2);
  undo.pushRedoPoint(at(2));
  ASSERT_TRUE(undo.popUndoPoint(out));
  EXPECT_EQ(out.position[0], 1);
  EXPECT_FALSE(undo.isUndoAvailable());
  EXPECT_TRUE(undo.isRedoAvailable());
  // Each redo push sends its command, even when Redo is already on. The first pop leaves one point
  // and sends nothing; the second empties the stack and switches Undo off.
  EXPECT_EQ(sent, (std::vector<Sent>{{ZpControlPanel::kSetRedoEnabled, true},
                                     {ZpControlPanel::kSetRedoEnabled, true},
                                     {ZpControlPanel::kSetUndoEnabled, false}}));
  EXPECT_FALSE(undo.popUndoPoint(out));

  // Redo pops in reverse; a new point then drops the redo history.
  ASSERT_TRUE(undo.popRedoPoint(out));
  // The redo stack held 3 and then 2, so 2 comes out first and 3 is left for the next recording to
  // drop.
  EXPECT_EQ(out.position[0], 2);
  sent.clear();
  undo.recordUndoPoint(at(5));
  EXPECT_FALSE(undo.isRedoAvailable());
  EXPECT_EQ(undo.redoDepth(), 0);
  EXPECT_EQ(sent, (std::vector<Sent>{{ZpControlPanel::kSetRedoEnabled, false},
                                     {ZpControlPanel::kSetUndoEnabled, true}}));
}

TEST_F(UndoManagerTest, StacksGrowByTenAndReuseTheirRecords) {
  std::vector<size_t> sizes;
  // Each x is new, so no point is dropped as a repeat and sizes[i] is the record count after i + 1
  // points. The 11th point takes it from 10 to 20, the 21st to 30.
  for (int i = 0; i < 25; ++i) {
    undo.recordUndoPoint(at(static_cast<float>(i)));
    sizes.push_back(undo.undoStack().records.size());
  }
  EXPECT_EQ(sizes[0], 10u);
  EXPECT_EQ(sizes[9], 10u);
  EXPECT_EQ(sizes[10], 20u);
  EXPECT_EQ(sizes[20], 30u);
  EXPECT_EQ(undo.undoStack().highest, 24);
  UndoPoint* const record = undo.undoStack().records[20];

  UndoPoint out;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(undo.popUndoPoint(out));
  // The ten pops take 24 down to 15, which leaves indices 0 to 14 in use.
  EXPECT_EQ(out.position[0], 15);
  for (int i = 0; i < 10; ++i) undo.recordUndoPoint(at(100.0f + static_cast<float>(i)));
  // The records made before are written again, none is made or lost.
  EXPECT_EQ(undo.undoStack().highest, 24);
  EXPECT_EQ(undo.undoStack().records.size(), 30u);
  EXPECT_EQ(undo.undoStack().records[20], record);
  // The refill starts at index 15 with x = 100, so index 20 receives 105.
  EXPECT_EQ(record->position[0], 105);
}

// The navigator's undo and redo in a running scene.
class NavigatorUndoTest : public ::testing::Test {
protected:
  void load(char const* world) {
    ASSERT_TRUE(scene.load(world));
    navigator = scene.navigator();
    ASSERT_NE(navigator, nullptr);
    scene.frameAfter(10);
  }
  // Some frames of walking and turning.
  void walk() {
    // The state is set once for both 100 ms frames. The last frame runs after it is cleared, so
    // the pose read afterwards is at rest.
    scene.onWorker([&] {
      navigator->state().move = 1;
      navigator->state().turn = 0.5f;
    });
    scene.frameAfter(100);
    scene.frameAfter(100);
    scene.onWorker([&] { navigator->clearNavigationState(); });
    scene.frameAfter(10);
  }

  NavScene scene;
  U* navigator = nullptr;
};

TEST_F(NavigatorUndoTest, UndoUnderATransformedViewpointReturnsToTheRecordedPose) {
  // The uneven scale, the rotation and the translation above the viewpoint make its local pose
  // differ from the world pose, so an undo that confused the two would miss the recorded pose.
  load("#VRML V2.0 utf8\nNavigationInfo { type \"FLY\" }\n"
       "Transform { translation 1 2 3 rotation 0.3 1 0.2 0.8 scale 2 1.5 2\n"
       "  children DEF VP Viewpoint { position 0 1 5 description \"A\" } }\n");
  ZptVec3f const recordedPos = scene.cameraPosition();
  ZptRotation const recordedRot = scene.cameraOrientation();
  scene.onWorker([&] { navigator->recordUndoPoint(); });
  walk();
  ZptVec3f const movedPos = scene.cameraPosition();
  ZptRotation const movedRot = scene.cameraOrientation();
  // Without real movement the undo check below would pass even if doUndo did nothing.
  ASSERT_FALSE(sameVector(movedPos, recordedPos, 0.1f));

  scene.onWorker([&] { navigator->doUndo(); });
  scene.frameAfter(10);
  EXPECT_TRUE(sameVector(scene.cameraPosition(), recordedPos, 1e-4f));
  EXPECT_TRUE(sameRotation(scene.cameraOrientation(), recordedRot, 1e-4f));

  // The test never records the moved pose, so redo can reach it only because doUndo saved it on
  // the way back.
  scene.onWorker([&] { navigator->doRedo(); });
  scene.frameAfter(10);
  EXPECT_TRUE(sameVector(scene.cameraPosition(), movedPos, 1e-4f));
  EXPECT_TRUE(sameRotation(scene.cameraOrientation(), movedRot, 1e-4f));
}

TEST_F(NavigatorUndoTest, UndoRestoresWalkWithGravityAfterASwitchToExamine) {
  // The floor's top lies at y = -2 + 0.05 = -1.95 and spans 25 units each way, so there is ground
  // under the default viewpoint.
  load("#VRML V2.0 utf8\nNavigationInfo { type [\"WALK\" \"EXAMINE\"] }\nViewpoint { description \"A\" }\n"
       "Transform { translation 0 -2 0 children Shape { geometry Box { size 50 0.1 50 } } }\n");
  // The point has to be recorded before gravity and mode change, since it carries both.
  scene.onWorker([&] {
    navigator->initializeNavModeState(U::GO, U::WALK);
    navigator->setGravity(true);
    navigator->recordUndoPoint();
    navigator->setGravity(false);
    navigator->initializeNavModeState(U::EXAMINE, U::ROTATE);
  });
  walk();
  scene.takeCommands();
  scene.onWorker([&] { navigator->doUndo(); });
  EXPECT_EQ(navigator->getMajorMode(), U::GO);
  EXPECT_EQ(navigator->getMinorMode(), U::WALK);
  EXPECT_TRUE(navigator->getGravity());
  auto const commands = scene.takeCommands();
  auto const has = [&](int32_t command, int32_t first, int32_t second) {
    for (auto const& c : commands)
      if (c.command == command && c.page == first && c.value == second) return true;
    return false;
  };
  // Gravity and the button states travel in the first argument; the mode command carries the major
  // mode first and the minor mode second. Undo goes off because its only point was popped.
  EXPECT_TRUE(has(ZpControlPanel::kSetGravityState, 1, 0));
  EXPECT_TRUE(has(ZpControlPanel::kSetNavMode, U::GO, U::WALK));
  EXPECT_TRUE(has(ZpControlPanel::kSetUndoEnabled, 0, 0));
  EXPECT_TRUE(has(ZpControlPanel::kSetRedoEnabled, 1, 0));
  // A second undo with nothing left does nothing.
  scene.onWorker([&] {
    navigator->initializeNavModeState(U::EXAMINE, U::ROTATE);
    navigator->doUndo();
  });
  EXPECT_EQ(navigator->getMajorMode(), U::EXAMINE);
}

}  // namespace
