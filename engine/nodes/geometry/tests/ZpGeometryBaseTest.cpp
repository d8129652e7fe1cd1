/*
 * Exercises the behaviour that geometry nodes share, using a TestQuad inside a Shape as the
 * simplest node that builds a face set. Drawing the Shape triggers the build; the tests then call
 * the quad directly inside onWorker and watch its change word, its face set and what a ChangeLog
 * attached to it is told. A change bit may drop the face set, mark a rebuild or merely pass
 * upwards, and the tests pin down which. Most of them draw first, because a build leaves the
 * change word clear and gives later changes a known start.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/GeometryScene.h"
#include "KelFaceSet.h"
#include "RecordingCollisionManager.h"
#include "ZpCollisionManager.h"
#include "ZpPickManager.h"
#include "ZpShape.h"

namespace {

using namespace geometrytest;

using Base = GeometryScene;

// The quad of the shape at root i.
TestQuad* quadOf(ZpNode* shape) { return GeometryScene::as<TestQuad>(GeometryScene::child(shape, "geometry")); }

TEST_F(Base, AnUnbuiltFaceSetIsNeverCulledAndBuildsOnItsFirstDraw) {
  ZpNode* shape = world("Shape { geometry TestQuad { size 2 } }")[0];
  TestQuad* quad = quadOf(shape);
  ASSERT_NE(quad, nullptr);
  onWorker([&] {
    // Far outside the view, yet unbuilt: the Shape must get to build it.
    renderer->pushMatrix(ZptMatrix().setTranslate(ZptVec3f(1000, 0, 0)));
    EXPECT_EQ(quad->isCulled(renderer), 0u);
    renderer->popMatrix();
  });
  // The culling test must not build anything itself; that is left to the draw below.
  EXPECT_EQ(quad->getFaceSet(), nullptr);
  draw(shape);
  EXPECT_EQ(quad->builds, 1);
  // The recorded order matters: flags, coordinates and indices are all set before the face set is
  // rendered.
  EXPECT_EQ(take("faceset"), (std::vector<std::string>{"faceset.setFlags(55, 63)", "faceset.setCoordinates(object)",
                                                        "faceset.setCoordIndex(0 1 2 3 -1)", "faceset.render(view)"}));
  onWorker([&] {
    EXPECT_EQ(quad->getBBox(), ZpBox3f(ZptVec3f(-1, -1, 0), ZptVec3f(1, 1, 0)));
    EXPECT_EQ(quad->getChangeWord(), 0u);
    renderer->pushMatrix(ZptMatrix().setTranslate(ZptVec3f(1000, 0, 0)));
    EXPECT_EQ(quad->isCulled(renderer), 1u) << "built, it is tested against the view";
    EXPECT_EQ(renderer->clipMask, 7u) << "the renderer's mask is left alone";
    renderer->popMatrix();
  });
}

TEST_F(Base, ABoxBitInvalidatesEveryTimeButClimbsOnce) {
  ZpNode* shape = world("Shape { geometry TestQuad { } }")[0];
  TestQuad* quad = quadOf(shape);
  draw(shape);
  onWorker([&] {
    ChangeLog holder(quad);
    // Counting starts here, so invalidations from loading and drawing do not enter the result.
    quad->invalidations = 0;
    quad->nodeChanged(0x010, quad);
    quad->nodeChanged(0x010, quad);
    quad->nodeChanged(0x008, quad);  // no box bit, but new
    EXPECT_EQ(quad->invalidations, 2);
    // The second 0x010 is already in the change word and is not passed on, though it invalidated
    // the box again. 0x008 is new, so it is passed on, and the word ends as 0x010 | 0x008 = 0x018.
    EXPECT_EQ(holder.changes, (std::vector<uint32_t>{0x010, 0x008}));
    EXPECT_EQ(quad->getChangeWord(), 0x018u);
  });
}

TEST_F(Base, DroppedCachesAskForAFullRebuildEvenWithoutAFaceSet) {
  // A refused size builds nothing, and leaves the change word clear.
  ZpNode* shape = world("Shape { geometry TestQuad { size 0 } }")[0];
  TestQuad* quad = quadOf(shape);
  draw(shape);
  ASSERT_EQ(quad->getFaceSet(), nullptr);
  onWorker([&] {
    ChangeLog holder(quad);
    quad->destroyKelCaches();
    // 0x7f8 covers the bits from 0x008 to 0x400. It leaves out 0x800, which does not ask for a
    // rebuild.
    EXPECT_EQ(holder.changes, std::vector<uint32_t>{0x7f8});
  });
}

TEST_F(Base, LeavingTheSceneAloneKeepsTheFaceSet) {
  ZpNode* shape = world("Shape { geometry TestQuad { } }")[0];
  TestQuad* quad = quadOf(shape);
  draw(shape);
  KelFaceSet* built = quad->getFaceSet();
  ASSERT_NE(built, nullptr);
  onWorker([&] {
    // 0x800 is the bit sent when the last active parent leaves. It neither enters the change word
    // nor touches the face set, so a quad that returns to the scene needs no rebuild.
    quad->nodeChanged(0x800, quad);
    EXPECT_EQ(quad->isFaceSetCurrent(), 1u);
    EXPECT_EQ(quad->getChangeWord(), 0u);
    EXPECT_EQ(quad->getFaceSet(), built);
    quad->nodeChanged(0x020, quad);
    EXPECT_EQ(quad->isFaceSetCurrent(), 0u);
    EXPECT_EQ(quad->getFaceSet(), nullptr) << "a rebuild bit drops it";
  });
}

TEST_F(Base, ActiveParentsAreCountedAndOnlyTheLastDepartureIsTold) {
  ZpNode* shape = world("Shape { geometry TestQuad { } }")[0];
  TestQuad* quad = quadOf(shape);
  draw(shape);
  onWorker([&] {
    ChangeLog holder(quad);
    quad->activateTraverse(0);
    EXPECT_EQ(quad->getActiveParentCount(), 0);
    EXPECT_TRUE(holder.changes.empty()) << "never activated: nothing to tell";
    quad->activateTraverse(1);
    quad->activateTraverse(1);
    // Two activations need two departures: this one leaves a count of 1 and is not reported. The
    // next brings it to 0 and sends 0x800, and the one after that changes nothing, as the count
    // does not go below 0.
    quad->activateTraverse(0);
    EXPECT_TRUE(holder.changes.empty());
    quad->activateTraverse(0);
    quad->activateTraverse(0);
    EXPECT_EQ(quad->getActiveParentCount(), 0);
    EXPECT_EQ(holder.changes, std::vector<uint32_t>{0x800});
  });
}

TEST_F(Base, PickAndCollideFindNothingWithoutAFaceSet) {
  ZpNode* shape = world("Shape { geometry TestQuad { } }")[0];
  TestQuad* quad = quadOf(shape);
  nodetest::RecordingCollisionManager collisions;
  std::vector<KelFaceSet*> collided;
  // The avatar test says yes to any box, so the 0 expected before the draw can only come from the
  // absent face set.
  collisions.avatarHits = [](ZpBox3f const&) { return 1u; };
  collisions.faceSetHits = [&](KelFaceSet* faceSet) {
    collided.push_back(faceSet);
    return 1;
  };
  onWorker([&] {
    ZpPickManager picks;
    // The ray runs down the z axis through the centre of the quad's plane, where a built quad
    // would lie in its way.
    picks.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), renderer);
    quad->pickGeometry(&picks);
    EXPECT_EQ(picks.getHitNode(), nullptr);
    picks.finalizePick();
    EXPECT_EQ(quad->collideGeometry(&collisions), 0);
  });
  EXPECT_TRUE(collided.empty());
  draw(shape);
  onWorker([&] { EXPECT_EQ(quad->collideGeometry(&collisions), 1); });
  EXPECT_EQ(collided, std::vector<KelFaceSet*>{quad->getFaceSet()});
  collisions.avatarHits = [](ZpBox3f const&) { return 0u; };
  onWorker([&] { EXPECT_EQ(quad->collideGeometry(&collisions), 0) << "the avatar is not near its box"; });
  // Still one entry: the box is tested first, and a miss keeps the face set from being handed to
  // the collision manager.
  EXPECT_EQ(collided.size(), 1u);
}

TEST_F(Base, ABuildWithoutAViewMakesNothingAndIsDoneAtTheNextDraw) {
  ZpNode* shape = world("Shape { geometry TestQuad { size 2 } }")[0];
  TestQuad* quad = quadOf(shape);
  attachRendererView(false);
  urntest::LogCapture log;
  onWorker([&] { EXPECT_TRUE(shape->getBBox().isEmpty()); });
  // Without a view this draw fails quietly and must leave the build pending. If it counted as
  // done, the draw after the view returns would make nothing.
  draw(shape);
  EXPECT_EQ(quad->getFaceSet(), nullptr);
  EXPECT_EQ(log.text(), "");
  EXPECT_TRUE(take("faceset").empty());
  attachRendererView(true);
  draw(shape);
  EXPECT_EQ(quad->builds, 1);
  onWorker([&] { EXPECT_EQ(shape->getBBox(), ZpBox3f(ZptVec3f(-1, -1, 0), ZptVec3f(1, 1, 0))); });
}

}  // namespace
