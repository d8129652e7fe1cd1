/*
 * Drives pointer events from the navigation controller to a sensor in an installed world, and also
 * executes the pick event transaction directly. From the test's thread the controller has the
 * sensor run on the transaction thread and returns once it has answered, so the locals the action
 * fills can be read on the next line. The remaining tests cover a call made on that thread
 * already, events that are dropped, and how consumption becomes the transaction's result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "ZpEventHandler.h"
#include "ZpNavController.h"
#include "ZpPickEventTransaction.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransactionManager.h"
#include "support/FunctionTransaction.h"
#include "support/PickSceneSupport.h"
#include "support/PickTestSupport.h"
#include "support/SceneTestSupport.h"

using namespace picktest;

namespace {

// A world of a unit quad 4 units ahead and a sensor, whose root passes events on; the
// navigation controller picks through a fake renderer of 100 by 100 pixels.
class PointerSceneFixture : public scenetest::SceneFixture {
protected:
  // A fatal failure in the base SetUp only leaves that function, so it is checked here before
  // manager is used.
  void SetUp() override {
    SceneFixture::SetUp();
    if (HasFatalFailure()) return;
    roots = std::make_unique<EventGroupRoots>();
    auto* placed = new Group(translation(0, 0, -4));
    placed->add(new FaceShape(makeUnitQuad()));
    sensor = new Sensor();
    installWorld("file:///pointer.wrl", {placed, sensor});
    nav = manager->getNavController();
    nav->setPickRenderer(&renderer);
    nav->enableInput();
  }
  // This runs even when SetUp stopped early, hence the null check. The controller lets go of the
  // fixture's renderer while the scene still exists.
  void TearDown() override {
    if (nav != nullptr) nav->setPickRenderer(nullptr);
    // The world root keeps its prototype until the scene goes.
    roots.reset();
    SceneFixture::TearDown();
  }
  ZpTransactionManager* transactions() { return manager->getTransactionManager(); }

  std::unique_ptr<EventGroupRoots> roots;
  FakeCamera camera;
  PickerFactory factory;
  FakeRenderer renderer{100, 100, &factory, &camera};
  Sensor* sensor = nullptr;
  ZpNavController* nav = nullptr;
};

}  // namespace

TEST_F(PointerSceneFixture, AClickReachesTheSensorOnTheTransactionThreadWithTheWorldHitPoint) {
  std::atomic<bool> onWorker{false};
  ZptVec3f point, normal;
  ZptVec2f texCoord;
  sensor->action = [&](ZpEventHandler& h) {
    onWorker = transactions()->isCurrentThreadActive();
    h.getHitInfo(point, normal, texCoord);
    if (h.getKind() == ZpEventHandler::kButtonDown) {
      h.setConsumed();
      h.setOverSensor();
    }
  };
  EXPECT_EQ(nav->handleInputEvent(ZpEventHandler::kButtonDown, 50, 50, nullptr), 1u);
  EXPECT_TRUE(onWorker);
  EXPECT_TRUE(point.equals(ZptVec3f(0.04f, -0.04f, -4), 1e-5f));
  EXPECT_TRUE(nav->isOverSensor());

  // Pixel (0, 0) misses the quad, so the point is overwritten with zeros. A move makes the action
  // skip both setters, which shows that neither the consumed answer nor the over-sensor state
  // carries over from the click.
  EXPECT_EQ(nav->handleInputEvent(ZpEventHandler::kMove, 0, 0, nullptr), 0u);
  EXPECT_EQ(point, ZptVec3f(0, 0, 0));
  EXPECT_FALSE(nav->isOverSensor());
  EXPECT_EQ(sensor->events, 2);
}

TEST_F(PointerSceneFixture, OnTheTransactionThreadTheEventRunsInline) {
  sensor->action = [](ZpEventHandler& h) { h.setConsumed(); };
  uint32_t handled = 0;
  // Queuing the event and waiting for it here would leave the transaction thread waiting for
  // itself. The pixel is off the quad, but the sensor gets the event all the same.
  onWorker([&] { handled = nav->handleInputEvent(ZpEventHandler::kButtonUp, 10, 10, nullptr); });
  EXPECT_EQ(handled, 1u);
  EXPECT_EQ(sensor->events, 1);
}

TEST_F(PointerSceneFixture, DroppedWhileInputIsDisabledOrAFlushRuns) {
  sensor->action = [](ZpEventHandler& h) { h.setConsumed(); };
  nav->disableInput();
  EXPECT_EQ(nav->handleInputEvent(ZpEventHandler::kButtonDown, 50, 50, nullptr), 0u);
  // Input is enabled again so that only the flush can be the reason for the second drop.
  nav->enableInput();

  uint32_t duringFlush = 7;
  HeldTransaction flusher(work([&] {
    // The inner transaction is queued first and run by the flush call below, so its event arrives
    // in the middle of the flush. It ends the flush itself, after sending the event.
    transactions()->submitTransaction(new FunctionTransaction([&] {
      duringFlush = nav->handleInputEvent(ZpEventHandler::kButtonDown, 50, 50, nullptr);
      transactions()->endFlush();
      return ZP_SUCCESS;
    }), 0, ZpTransactionManager::kScheduledFetch);
    transactions()->flush();
    return ZP_SUCCESS;
  }));
  EXPECT_EQ(transactions()->submitTransaction(flusher.get(), 1, ZpTransactionManager::kRender), ZP_TM_RAN);
  // The starting 7 has become 0, so the controller was really called and refused the event.
  EXPECT_EQ(duringFlush, 0u);
  EXPECT_EQ(sensor->events, 0);
}

TEST_F(PointerSceneFixture, TheTransactionAnswersWhetherTheEventWasConsumed) {
  ZpEventHandler handler;
  bool consume = true;
  sensor->action = [&consume](ZpEventHandler& h) {
    if (consume) h.setConsumed();
  };
  Held<ZpPickEventTransaction> transaction(
      new ZpPickEventTransaction(&handler, ZpEventHandler::kButtonDown, 50, 50, manager, &renderer));
  EXPECT_TRUE(transaction->isAbortable());
  uint32_t answers[2] = {0, 0};
  // Both runs share one transaction and one handler, so the second result also shows that the
  // consumed flag is reset between events.
  onWorker([&] {
    answers[0] = transaction->execute();
    consume = false;
    answers[1] = transaction->execute();
  });
  EXPECT_EQ(answers[0], ZP_SUCCESS);
  EXPECT_EQ(answers[1], ZP_FAILURE);

  // The view's renderer is taken when none is given; this scene's view has none.
  Held<ZpPickEventTransaction> viewless(
      new ZpPickEventTransaction(&handler, ZpEventHandler::kButtonDown, 50, 50, manager));
  uint32_t answer = 0;
  onWorker([&] { answer = viewless->execute(); });
  EXPECT_EQ(answer, ZP_FAILURE);
  // The count is still 2 from the earlier runs: without a renderer the transaction fails before
  // the sensor is reached.
  EXPECT_EQ(sensor->events, 2);
}
