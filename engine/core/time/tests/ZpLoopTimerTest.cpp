/*
 * Checks how ZpLoopTimer frees nodes that keep each other alive: by its periodic sweep, by clear
 * when a world is dropped, and around stop. The test thread moves a manual clock, while work on
 * nodes in the list goes through onWorker to the transaction thread. LiveCount::live then tells
 * which nodes were really released, and isArmed whether another sweep is due.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "support/FunctionTransaction.h"
#include "ZpLoopTimer.h"
#include "ZpTimeManager.h"
#include "ZpTransactionManager.h"
#include "ZptGateLock.h"
#include "support/NodeTestSupport.h"
#include "support/TimeTestSupport.h"

using nodetest::Group;
using nodetest::LiveCount;

namespace {

constexpr double kSweep = ZpLoopTimer::kSweepPeriod;

class LoopTimerTest : public ::testing::Test {
protected:
  void TearDown() override {
    // The loop timer was built on the scene and its time base, so it goes first. The count is read
    // last, once the test's own reference to the root is gone too.
    loops.reset();
    scene.reset();
    if (root != nullptr) root->unref();
    EXPECT_EQ(LiveCount::live, 0) << "every node was released";
  }

  Group* group() { return static_cast<Group*>(timetest::build(proto.get())); }

  // root -> a, and a <-> b: a loop the world still reaches. The test keeps no reference
  // to a or b; the loop list holds a.
  void buildLoop() {
    root = group();
    scene->setRoot(root);
    a = group();
    b = group();
    nodetest::addChild(root, "children", a);
    nodetest::addChild(a, "children", b);
    nodetest::addChild(b, "children", a);
    scene->onWorker([&] {
      loops->addNode(a);
      loops->addNode(a);  // met twice in one build: held once
    });
    // Dropped only after the links and the list hold the nodes; from here on, the count shows what
    // those holders alone keep alive.
    a->unref();
    b->unref();
  }
  int32_t listed() {
    // Stays -1 if the work never ran, so that is not mistaken for an empty list.
    int32_t count = -1;
    scene->onWorker([&] { count = loops->getNodeCount(); });
    return count;
  }
  void detach() {
    // Releases the root's hold on a but leaves a and b pointing at each other.
    scene->onWorker([&] { root->children().setLocalNum(0, root); });
  }

  nodetest::TypeManagerScope types;
  timetest::ProtoPtr proto = timetest::groupProto();
  std::unique_ptr<timetest::TimeScene> scene = std::make_unique<timetest::TimeScene>();
  std::unique_ptr<ZpLoopTimer> loops = std::make_unique<ZpLoopTimer>(scene.get(), scene->timeBase());
  Group* root = nullptr;
  Group* a = nullptr;
  Group* b = nullptr;
};

TEST_F(LoopTimerTest, ADetachedCycleIsFreedByTheNextSweep) {
  buildLoop();
  EXPECT_EQ(listed(), 1);
  EXPECT_TRUE(loops->isArmed());
  EXPECT_EQ(LiveCount::live, 3);

  scene->advance(kSweep + 0.001);
  EXPECT_EQ(LiveCount::live, 3) << "a loop the root reaches stays";
  EXPECT_EQ(listed(), 1);
  EXPECT_TRUE(loops->isArmed()) << "re-armed while nodes remain";

  detach();
  EXPECT_EQ(LiveCount::live, 3) << "the loop keeps itself alive";
  // The last sweep re-armed the timer, so the period counts from there: 19 s pass here without a
  // sweep, and the next 1.001 s carry it past 20 s.
  scene->advance(kSweep - 1.0);
  EXPECT_EQ(LiveCount::live, 3) << "no sweep before 20 s";
  scene->advance(1.001);
  EXPECT_EQ(LiveCount::live, 1) << "a and b were freed; the root remains";
  EXPECT_EQ(listed(), 0);
  EXPECT_FALSE(loops->isArmed()) << "nothing left to sweep";

  // A later loop arms the same timer again.
  Group* c = group();
  // A node that is its own child is the smallest loop: its count cannot reach zero unaided.
  nodetest::addChild(c, "children", c);
  scene->onWorker([&] { loops->addNode(c); });
  c->unref();
  EXPECT_TRUE(loops->isArmed());
  scene->advance(kSweep + 0.001);
  EXPECT_EQ(LiveCount::live, 1);
}

TEST_F(LoopTimerTest, ClearCutsEveryListedNodeReachableOrNot) {
  buildLoop();
  // Nothing was detached, so a sweep would have kept this loop; clear without an argument cuts it
  // all the same.
  scene->onWorker([&] { loops->clear(); });
  EXPECT_EQ(listed(), 0);
  EXPECT_EQ(LiveCount::live, 1);
  EXPECT_EQ(root->children().getNum(), 0) << "the root let go of a too";
}

// A world built to replace the current one lists its loops before the old world is
// cleared: those stay listed and alive, the rest are cut.
TEST_F(LoopTimerTest, ClearKeepsTheLoopsOfTheWorldBeingInstalled) {
  buildLoop();
  Group* next = group();
  Group* c = group();
  nodetest::addChild(next, "children", c);
  nodetest::addChild(c, "children", c);
  scene->onWorker([&] { loops->addNode(c); });
  c->unref();
  EXPECT_EQ(listed(), 2);
  // The argument is the root whose reachable nodes are spared, here c; a and b hang from the old
  // root only.
  scene->onWorker([&] { loops->clear(next); });
  EXPECT_EQ(listed(), 1) << "c stays listed for later sweeps";
  EXPECT_EQ(next->children().getNum(), 1) << "the new world keeps c";
  EXPECT_EQ(root->children().getNum(), 0) << "the old world's loop was cut";
  EXPECT_EQ(LiveCount::live, 3) << "root, next and c";
  // Cuts c's link to itself, without which it would outlive next and fail the count in TearDown.
  scene->onWorker([&] { loops->clear(); });
  next->unref();
}

TEST_F(LoopTimerTest, StoppingOnTheTransactionThreadIsRefusedWithoutHanging) {
  timetest::LogLines log;
  buildLoop();
  detach();
  // Sweeps run on this very thread, so waiting for one here could never end; the call logs and
  // returns, yet still ends later sweeps.
  scene->onWorker([&] { loops->stop(); });
  EXPECT_EQ(log.count("Loop timer stopped on the transaction thread"), 1);
  scene->advance(kSweep + 0.001);
  EXPECT_EQ(LiveCount::live, 3) << "no sweep once stopped";
  // The loop is broken when the world is dropped.
  scene->onWorker([&] { loops->clear(); });
  EXPECT_EQ(LiveCount::live, 1);
}

TEST_F(LoopTimerTest, StopWaitsForASweepInProgressWithoutDeadlock) {
  buildLoop();
  detach();
  ZpTransactionManager* transactions = scene->getTransactionManager();
  ZptGateLock entered;
  ZptGateLock release;
  // Occupies the worker: entered reports that it is inside, and release keeps it there, so the
  // sweep has to queue.
  HeldTransaction hold(work([&] {
    entered.open();
    release.wait(ZPT_WAIT_FOREVER);
    return ZP_SUCCESS;
  }));
  ASSERT_FALSE(zpFailed(transactions->submitTransaction(hold.get(), 0, ZpTransactionManager::kRender)));
  entered.wait(ZPT_WAIT_FOREVER);

  // The timer thread fires and waits for the sweep it queued behind the held worker.
  scene->source().advance(kSweep + 0.001);
  // Polls the queue, since anything that waits for the worker would hang until release opens.
  ASSERT_TRUE(timetest::waitUntil([&] { return transactions->getQueueSize() >= 1; }));

  std::atomic<bool> stopped{false};
  // Stop runs on its own thread so that a deadlock shows as a timeout here instead of hanging the
  // test.
  std::thread host([&] {
    loops->stop();
    stopped = true;
  });
  release.open();
  bool const finished = timetest::waitUntil([&] { return stopped.load(); });
  // A failed assertion leaves the function, and destroying a thread that is still joinable would
  // terminate the whole program.
  if (!finished) host.detach();
  ASSERT_TRUE(finished) << "stop and the sweep waited for each other";
  host.join();
  scene->settle();
  EXPECT_EQ(LiveCount::live, 1) << "the sweep that was waiting still ran";
  EXPECT_FALSE(loops->isArmed());
}

}  // namespace
