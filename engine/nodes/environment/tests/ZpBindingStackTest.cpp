/*
 * Drives the binding stacks of a live scene through routed set_bind events and direct manager
 * calls, then compares the recorded events and the stack, spelled in letters, with the expected
 * ones. A shared sender is routed into both Viewpoints and a recorder listens to isBound of A, B
 * and the default. A test activates its nodes, clears the recorder, runs one cascade and then
 * reads both results. The later tests turn to the manager itself: kind indices, default nodes,
 * queue priorities, registration on two threads at once, and a node that outlives its scene.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FunctionTransaction.h"
#include "ZpApp.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpHeadApp.h"
#include "ZpNavController.h"
#include "ZpScene.h"
#include "ZpStatus.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"
#include "ZpViewpoint.h"
#include "support/BindingScene.h"

// The binding stacks through two Viewpoints A and B over the kind's default D: what each
// request sends inside its cascade and after it, and how the stack ends.
namespace {

using bindtest::BindingScene;
using Events = std::vector<std::string>;

// Kept apart from the gtest fixture so that the table test can build a fresh scene for every row,
// while BindingStackTest inherits the same members for its own tests.
struct Stacks {
  // Returns void because the ASSERT macros need it. The routes have to exist before a test sends
  // its first event, or nothing would reach the nodes or the recorder.
  void init() {
    a = static_cast<ZpBindableNode*>(scene.make("Viewpoint"));
    b = static_cast<ZpBindableNode*>(scene.make("Viewpoint"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The stack lists its bottom first, and neither A nor B has been bound yet, so the front is
    // the kind's default node.
    d = scene.stacks()->getStack(ZpBindingStackMgr::kViewpoint).front();
    send = scene.sender();
    seen = scene.recorder();
    for (auto [from, to] : {std::pair{"bindA", a}, std::pair{"bindB", b}})
      ASSERT_EQ(routetest::route(send, from, to, "set_bind"), 1u);
    // The default is recorded as "c" although the stack text shows it as D: "after: c TRUE" and a
    // stack of "D" speak of the same node.
    for (auto [node, to] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{d, "c"}})
      ASSERT_EQ(routetest::route(node, "isBound", seen, to), 1u);
  }

  // Goes straight to the manager instead of through a routed set_bind, in a cascade of its own, so
  // a setup can order the stack without using the request under test.
  void bind(ZpBindableNode* node) {
    scene.cascade([&] { scene.stacks()->bindNode(node, 0); });
  }

  // The stack bottom first, as the letters of its nodes.
  std::string stack() {
    // A node that is none of the three shows as '?', so an unexpected entry fails the comparison
    // visibly instead of being dropped.
    std::string text;
    for (ZpBindableNode* node : scene.stacks()->getStack(ZpBindingStackMgr::kViewpoint))
      text += node == a ? 'A' : node == b ? 'B' : node == d ? 'D' : '?';
    return text;
  }

  BindingScene scene;
  ZpBindableNode* a = nullptr;
  ZpBindableNode* b = nullptr;
  ZpBindableNode* d = nullptr;
  bindtest::Sender* send = nullptr;
  bindtest::Recorder* seen = nullptr;
};

class BindingStackTest : public ::testing::Test, public Stacks {
protected:
  void SetUp() override { init(); }
};

// The events are those of act alone, as the recorder is cleared after setUp. The stack is written
// bottom first, so its last letter is the bound node.
struct Row {
  char const* name;
  std::function<void(Stacks&)> setUp;
  std::function<void(Stacks&)> act;
  Events events;
  char const* stack;
};

TEST(BindingStackTable, RequestsSendIsBoundInsideTheCascadeOnlyToTheNodeAsked) {
  auto activeAB = [](Stacks& t) {
    t.scene.activate(t.a);
    t.scene.activate(t.b);
  };
  // Leaves the stack as "DBA": A is bound and B waits below it. TRUE to B then lifts it to the
  // top, giving "DAB", while FALSE to B takes it out silently, giving "DA".
  auto boundBThenA = [activeAB](Stacks& t) {
    activeAB(t);
    t.bind(t.b);
    t.bind(t.a);
  };
  // The node addressed answers during the cascade, and the other node affected follows after it.
  // With "DA", for example, FALSE to A records "in: a FALSE" and then "after: c TRUE", because D
  // is the bound node again.
  std::vector<Row> const rows = {
      {"TRUE to the bound node",
       [activeAB](Stacks& t) {
         activeAB(t);
         t.bind(t.a);
       },
       [](Stacks& t) { t.send->send("bindA", true); }, {}, "DA"},
      {"TRUE to a lower node", boundBThenA, [](Stacks& t) { t.send->send("bindB", true); },
       {"in: b TRUE", "after: a FALSE"}, "DAB"},
      {"FALSE to a node below the top", boundBThenA, [](Stacks& t) { t.send->send("bindB", false); }, {},
       "DA"},
      {"FALSE to the bound node over the default",
       [activeAB](Stacks& t) {
         activeAB(t);
         t.bind(t.a);
       },
       [](Stacks& t) { t.send->send("bindA", false); }, {"in: a FALSE", "after: c TRUE"}, "D"},
      {"FALSE with only the default", activeAB, [](Stacks& t) { t.send->send("bindA", false); }, {}, "D"},
      {"TRUE outside the active graph", [](Stacks&) {},
       [](Stacks& t) { t.send->send("bindA", true); }, {}, "D"},
  };
  for (Row const& row : rows) {
    Stacks t;
    t.init();
    row.setUp(t);
    // Activating and binding in setUp may send isBound too, and those events must not be counted
    // as the row's.
    t.seen->events.clear();
    t.scene.cascade([&] { row.act(t); });
    EXPECT_EQ(t.seen->events, row.events) << row.name;
    EXPECT_EQ(t.stack(), row.stack) << row.name;
  }
}

TEST_F(BindingStackTest, SetBindFalseWithOnlyTheDefaultClearsTheBoundBitAlone) {
  // A bound, then out of the graph and back: off its stack, yet still bound in its own eyes.
  scene.activate(a);
  bind(a);
  scene.activate(a, false);
  scene.activate(a);
  ASSERT_EQ(stack(), "D");
  ASSERT_TRUE(a->isBoundBit());
  seen->events.clear();
  scene.cascade([&] { send->send("bindA", false); });
  EXPECT_FALSE(a->isBoundBit());
  EXPECT_EQ(seen->events, Events{});
  EXPECT_EQ(stack(), "D");
}

// The route stores the value in the set_bind field whether or not the node can bind, so the field
// reads TRUE while the bound bit stays clear.
TEST_F(BindingStackTest, OutsideTheGraphSetBindLeavesTheBoundBit) {
  scene.cascade([&] { send->send("bindA", true); });
  EXPECT_FALSE(a->isBoundBit());
  EXPECT_EQ(scene.read<bool>(a, "set_bind"), true) << "the value is still stored";
}

TEST_F(BindingStackTest, ReleasingTheBoundNodeBindsTheNextFromAPrioritySevenCallback) {
  scene.activate(a);
  scene.activate(b);
  bind(b);
  bind(a);
  seen->events.clear();
  // The scene gives up its hold on A here, so that the unref inside the cascade is the release
  // that matters.
  scene.disown(a);
  int32_t atSeven = -1;
  int32_t atThree = -1;
  scene.cascade([&] {
    ZpTransactionManager* const queue = scene.manager()->getTransactionManager();
    // The difference of two neighbouring sizes leaves the entries of one priority. It is taken
    // before the release as well, because the cascade may already have entries waiting there.
    int32_t const beforeSeven = queue->getQueueSize(7) - queue->getQueueSize(6);
    int32_t const beforeThree = queue->getQueueSize(3) - queue->getQueueSize(2);
    // The stack is "DBA" at this point. Releasing A queues one callback at priority 7 and none at
    // 3, and B hears that it is bound once the cascade is over.
    a->unref();
    atSeven = queue->getQueueSize(7) - queue->getQueueSize(6) - beforeSeven;
    atThree = queue->getQueueSize(3) - queue->getQueueSize(2) - beforeThree;
  });
  EXPECT_EQ(atSeven, 1);
  EXPECT_EQ(atThree, 0);
  EXPECT_EQ(seen->events, (Events{"after: b TRUE"}));
  // The node is gone, so the pointer is cleared before stack() compares addresses with it.
  a = nullptr;
  EXPECT_EQ(stack(), "DB");
}

TEST_F(BindingStackTest, TheFirstViewpointMetInAWorldIsBound) {
  scene.activate(a);
  scene.activate(b);
  seen->events.clear();
  // Both nodes are active but unbound, so the order of this list decides. Both events carry
  // "after:", the default losing its place before A gains it.
  scene.bindInitially({a, b});
  EXPECT_EQ(seen->events, (Events{"after: c FALSE", "after: a TRUE"}));
  EXPECT_EQ(stack(), "DA");
  EXPECT_EQ(a->getReason(), 0) << "the callback is done with it";
}

TEST(BindingKinds, EveryKindGetsItsConstantIndexAndADefaultBoundAtPriorityEleven) {
  BindingScene scene;
  struct Kind {
    int index;
    char const* type;
  };
  // Every kind has a default node.
  std::vector<Kind> const kinds = {{ZpBindingStackMgr::kBackground, "Background"},
                                   {ZpBindingStackMgr::kFog, "Fog"},
                                   {ZpBindingStackMgr::kViewpoint, "Viewpoint"},
                                   {ZpBindingStackMgr::kCameraLocus, "CameraLocus"},
                                   {ZpBindingStackMgr::kAvatarLocus, "AvatarLocus"},
                                   {ZpBindingStackMgr::kNavigationInfo, "NavigationInfo"},
                                   {ZpBindingStackMgr::kFrontToBackGroup, "FrontToBackGroup"}};
  // These two pin the ends of the index range to numbers; the loop below ties each kind's constant
  // to the node type on its stack.
  EXPECT_EQ(ZpBindingStackMgr::kBackground, 0);
  EXPECT_EQ(ZpBindingStackMgr::kFrontToBackGroup, 6);
  for (Kind const& kind : kinds) {
    std::vector<ZpBindableNode*> const stack = scene.stacks()->getStack(kind.index);
    ASSERT_EQ(stack.size(), 1u) << kind.type;
    EXPECT_EQ(stack[0]->getKindIndex(), kind.index);
    EXPECT_STREQ(stack[0]->getProto()->getName().getString(), kind.type);
    EXPECT_TRUE(scene.read<bool>(stack[0], "isBound")) << kind.type;
  }

  // A second manager of the same scene shows when the defaults' isBound goes out.
  ZpBindingStackMgr* second = nullptr;
  int32_t atEleven = -1;
  bool boundInside = true;
  // Callbacks queued in here run after this function has left the worker, so the queue can be
  // counted and isBound seen still FALSE before the defaults are told.
  scene.onWorker([&] {
    ZpTransactionManager* const queue = scene.manager()->getTransactionManager();
    int32_t const before = queue->getQueueSize(11) - queue->getQueueSize(10);
    second = new ZpBindingStackMgr(scene.manager());
    second->registerAllKinds();
    atEleven = queue->getQueueSize(11) - queue->getQueueSize(10) - before;
    boundInside = static_cast<ZpBindableNode*>(second->getTop(ZpBindingStackMgr::kViewpoint))->getIsBound();
  });
  // One callback for each kind's default node, seven in total.
  EXPECT_EQ(atEleven, static_cast<int32_t>(kinds.size()));
  EXPECT_FALSE(boundInside);
  EXPECT_TRUE(scene.read<bool>(second->getTop(ZpBindingStackMgr::kViewpoint), "isBound"));
  EXPECT_EQ(second->getTop(ZpBindingStackMgr::kViewpoint)->getReason(), 0);
  // The second manager is made inactive and cleared before it is deleted, on the worker where it
  // was built.
  scene.onWorker([&] {
    second->setActive(0);
    second->clear();
    delete second;
  });
}

TEST(BindingKinds, TwoScenesRegisteringAtOnceAgree) {
  BindingScene one;
  viewtest::HostContainer host;
  ZpScene* const other = static_cast<ZpHeadApp*>(static_cast<ZpApp*>(getZpApp(ZpAppTypeApp)))->newScene(&host, 0);
  ASSERT_NE(other, nullptr);
  // Both transaction threads register their kinds at the same time.
  std::vector<int> kinds[2];
  // Each thread fills its own vector and builds its own manager, so what the two runs have in
  // common is the registration of the kinds.
  auto registerOn = [](ZpSceneManager* manager, std::vector<int>* out) {
    HeldTransaction work(new FunctionTransaction([manager, out] {
      ZpBindingStackMgr stacks(manager);
      stacks.registerAllKinds();
      for (int kind = 0; kind < ZpBindingStackMgr::kNumKinds; ++kind) {
        ZpBindableNode* const top = stacks.getTop(kind);
        // A kind without a top node adds -1 instead of being skipped, which keeps the later
        // entries in their places.
        out->push_back(top != nullptr ? top->getKindIndex() : -1);
      }
      stacks.setActive(0);
      stacks.clear();
      return ZP_SUCCESS;
    }));
    manager->getTransactionManager()->submitTransaction(work.get(), 1, 200);
  };
  std::thread first(registerOn, one.manager(), &kinds[0]);
  std::thread second(registerOn, other->getSceneManager(), &kinds[1]);
  first.join();
  second.join();
  EXPECT_EQ(kinds[0], kinds[1]);
  // Agreement alone would also hold if both scenes were wrong in the same way, so the indices are
  // compared with fixed numbers too.
  EXPECT_EQ(kinds[0], (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  other->shutdown();
  other->deleteView(nullptr);
}

TEST(BindingKinds, ABindableOutlivingItsSceneLetsGoQuietly) {
  ZpNode* kept = nullptr;
  {
    BindingScene scene;
    kept = scene.make("Viewpoint");
    scene.activate(kept);
    scene.onWorker([&] {
      // This reference keeps the node alive when the scene closes at the end of the block. The
      // node is bound then, so the manager still has it on a stack when it goes.
      kept->ref();
      scene.manager()->getBindingStackMgr()->bindNode(static_cast<ZpBindableNode*>(kept), 0);
    });
  }
  // The scene and its manager are gone: the node must not reach them.
  EXPECT_EQ(static_cast<ZpBindableNode*>(kept)->getManager(), nullptr);
  // Gives back the reference taken inside the block, with no scene or manager left for the node to
  // report to.
  kept->unref();
}

}  // namespace

