/*
 * Sends single pointer events through an event handler into a small scene and checks what a sensor
 * can learn while its callback runs. The questions sit in the sensor's action and copy their
 * answers into locals, because the pick, the matrix and the path hold only for the length of one
 * handle call. The root group counts the picks made. A pick manager stack of one level after the
 * call shows that no pick stayed open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpEventHandler.h"
#include "ZpPickManager.h"
#include "support/PickTestSupport.h"

using namespace picktest;

namespace {

struct Seen {
  ZptVec3f point;
  ZptVec3f normal;
  ZptVec2f texCoord;
};

// A root holding a unit quad 4 units in front of the camera and a sensor beside it; the
// camera sees 90 degrees across a 100 by 100 viewport.
class EventFixture : public ::testing::Test {
protected:
  // The fixture's own reference keeps the tree alive for tests that read root or sensor after an
  // event; the destructor gives it back.
  EventFixture() {
    root->ref();
    auto* placed = new Group(translation(0, 0, -4));
    placed->add(new FaceShape(makeUnitQuad()));
    root->add(placed);
    root->add(sensor);
  }
  ~EventFixture() override { root->unref(); }

  uint32_t send(int32_t kind, int32_t x = 50, int32_t y = 50) {
    return handler.handle(kind, x, y, &renderer, &time, root);
  }

  FakeCamera camera;
  PickerFactory factory;
  FakeRenderer renderer{100, 100, &factory, &camera};
  ZpEventHandler handler;
  Group* root = new Group();
  Sensor* sensor = new Sensor();
  VbTime time{12.5};
};

}  // namespace

// At pixel 50 the ray passes (50 + 0.5) / 100 = 0.505 of the way across, which is 0.01 on a scale
// from -1 to 1. With 90 degrees of view the half width at depth 4 is 4, so the hit lies at x =
// 0.04.
TEST_F(EventFixture, HitInfoOfTheQuadAndOfNothing) {
  std::vector<Seen> seen;
  sensor->action = [&seen](ZpEventHandler& h) {
    Seen s;
    h.getHitInfo(s.point, s.normal, s.texCoord);
    seen.push_back(s);
  };
  // Hitting the quad does not make the answer 1; the action would have to call setConsumed.
  EXPECT_EQ(send(ZpEventHandler::kButtonDown, 50, 50), 0u);
  EXPECT_EQ(send(ZpEventHandler::kButtonDown, 0, 0), 0u);
  ASSERT_EQ(seen.size(), 2u);
  // Through the pixel's centre: 0.01 right of and below the middle, 4 units away.
  EXPECT_TRUE(seen[0].point.equals(ZptVec3f(0.04f, -0.04f, -4), 1e-5f));
  EXPECT_TRUE(seen[0].normal.equals(ZptVec3f(0, 0, 1), 1e-5f));
  // Texture coordinates on this quad are x and y plus 0.5: 0.04 gives 0.54 and -0.04 gives 0.46.
  EXPECT_TRUE(seen[0].texCoord.equals(ZptVec2f(0.54f, 0.46f), 1e-5f));
  // Pixel 0 looks at x = -0.99 * 4 = -3.96, well off the quad. A miss still fills all three
  // outputs with fixed values, so they are compared exactly.
  EXPECT_EQ(seen[1].point, ZptVec3f(0, 0, 0));
  EXPECT_EQ(seen[1].normal, ZptVec3f(0, 0, 1));
  EXPECT_EQ(seen[1].texCoord, ZptVec2f(0, 0));
}

TEST_F(EventFixture, TheHitIsComputedAtMostOncePerEventAndFinalisedAfterIt) {
  auto* second = new Sensor();
  root->add(second);
  auto ask = [](ZpEventHandler& h) {
    ZptVec3f point, normal;
    ZptVec2f texCoord;
    h.getHitInfo(point, normal, texCoord);
    EXPECT_EQ(h.getHit(), 1u);
  };
  sensor->action = ask;
  second->action = ask;
  send(ZpEventHandler::kMove);
  // Two sensors ask twice each, yet the root is walked once: the first answer serves the rest of
  // the event.
  EXPECT_EQ(root->picks, 1);
  EXPECT_EQ(renderer.manager.getStackSize(), 1) << "the pick was finalised";
  EXPECT_EQ(renderer.manager.getPickedPath().size(), 0u);

  send(ZpEventHandler::kMove);
  EXPECT_EQ(root->picks, 2) << "computed again for the next event";

  sensor->action = nullptr;
  second->action = nullptr;
  send(ZpEventHandler::kMove);
  EXPECT_EQ(root->picks, 2) << "nobody asked";
  EXPECT_EQ(renderer.manager.getStackSize(), 1);
}

TEST_F(EventFixture, AGrabbingRootGetsItsOwnPassFirst) {
  root->grabbing = true;
  std::vector<bool> passes;
  bool consumeWhileGrabbing = true;
  sensor->action = [&](ZpEventHandler& h) {
    passes.push_back(h.isGrabbingPass());
    if (h.isGrabbingPass() && consumeWhileGrabbing) h.setConsumed();
  };
  EXPECT_EQ(send(ZpEventHandler::kMove), 1u);
  EXPECT_EQ(passes, (std::vector<bool>{true})) << "consumed: the normal pass is skipped";

  passes.clear();
  consumeWhileGrabbing = false;
  // An unconsumed grabbing pass does not end the event, so the same sensor is called twice for one
  // move.
  EXPECT_EQ(send(ZpEventHandler::kMove), 0u);
  EXPECT_EQ(passes, (std::vector<bool>{true, false}));

  passes.clear();
  root->grabbing = false;
  send(ZpEventHandler::kMove);
  EXPECT_EQ(passes, (std::vector<bool>{false}));
}

TEST_F(EventFixture, KindsTheInWindowFlagAndTheEventTime) {
  std::vector<std::string> seen;
  sensor->action = [&seen](ZpEventHandler& h) {
    seen.push_back(std::to_string(h.getKind()) + (h.isInWindow() ? " in" : " out") + " " +
                   std::to_string(h.getEventTime().getValue()));
  };
  // The order matters, since the in-window flag outlives an event: the exit clears it, the
  // button-up after it still reads out, and the enter sets it again.
  send(ZpEventHandler::kMove);
  send(ZpEventHandler::kExit);
  send(ZpEventHandler::kButtonUp);
  send(ZpEventHandler::kEnter);
  send(ZpEventHandler::kButtonDown);
  EXPECT_EQ(seen, (std::vector<std::string>{"2 in 12.500000", "4 out 12.500000", "0 out 12.500000", "3 in 12.500000",
                                            "1 in 12.500000"}));
}

// A null renderer or root gives 0 without an error, and the sensor beside the quad is not called.
TEST_F(EventFixture, NothingHappensWithoutARendererOrARoot) {
  EXPECT_EQ(handler.handle(ZpEventHandler::kButtonDown, 1, 1, nullptr, &time, root), 0u);
  EXPECT_EQ(handler.handle(ZpEventHandler::kButtonDown, 1, 1, &renderer, &time, nullptr), 0u);
  EXPECT_EQ(sensor->events, 0);
}

TEST_F(EventFixture, NormalizedPosition) {
  float x = 0, y = 0;
  renderer.width = 200;
  renderer.height = 100;
  sensor->action = [&](ZpEventHandler& h) { h.getNormalizedPosition(x, y); };
  // 50 / 200 and 25 / 100 both give 0.25. No half pixel is added here, unlike the pick ray, which
  // would use 50.5 / 200.
  send(ZpEventHandler::kMove, 50, 25);
  EXPECT_FLOAT_EQ(x, 0.25f);
  EXPECT_FLOAT_EQ(y, 0.25f);
  renderer.width = 0;
  renderer.height = 0;
  // With nothing to divide by, the position falls back to the middle of the viewport.
  send(ZpEventHandler::kMove, 50, 25);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(EventFixture, AnEmptyViewportPicksNothing) {
  renderer.width = 0;
  // 7 is no answer of getHit, so the 0 below proves that the sensor did ask.
  uint32_t hit = 7;
  sensor->action = [&hit](ZpEventHandler& h) { hit = h.getHit(); };
  send(ZpEventHandler::kButtonDown);
  EXPECT_EQ(hit, 0u);
  EXPECT_EQ(root->picks, 0);
  EXPECT_EQ(renderer.manager.getStackSize(), 1);
}

TEST_F(EventFixture, LowestSensorHit) {
  // The sensor sits in the root, so the root's entry is the innermost on the event path.
  std::vector<uint32_t> answers;
  sensor->action = [&answers](ZpEventHandler& h) {
    answers.push_back(h.isLowestSensorHit(1));
    answers.push_back(h.isLowestSensorHit(0));
  };
  root->sensorChild = true;
  send(ZpEventHandler::kButtonDown);
  send(ZpEventHandler::kButtonDown, 0, 0);
  root->sensorChild = false;
  send(ZpEventHandler::kButtonDown);
  // Each event adds two answers. Only the first event has both a hit on the quad and a sensor
  // child in the root; the second misses the quad and the third has the sensor child switched off.
  EXPECT_EQ(answers, (std::vector<uint32_t>{1, 0, 0, 0, 0, 0}));
}

TEST_F(EventFixture, MatrixStackAndPathFollowTheWalk) {
  auto* moved = new Group(translation(1, 2, 3));
  auto* inner = new Sensor();
  moved->add(inner);
  root->add(moved);
  ZptMatrix seen;
  size_t depth = 0;
  inner->action = [&](ZpEventHandler& h) {
    seen = h.getMatrix();
    depth = h.getPath().size();
  };
  send(ZpEventHandler::kMove);
  // The root adds no transform, so the matrix is that of the inner group alone, while the path
  // counts both groups.
  EXPECT_TRUE(seen.equals(translation(1, 2, 3), 1e-6f));
  EXPECT_EQ(depth, 2u);
  EXPECT_TRUE(handler.getMatrix().isIdentity());
  EXPECT_EQ(handler.getPath().size(), 0u);
}
