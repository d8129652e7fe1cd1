/*
 * Tests how a pushed value travels over the routes between nodes: which fields hear it, what they
 * read afterwards and where the push stops. Nodes are wired together, a value is pushed with send,
 * and the relays' lists of changed fields are compared with what read returns. A source field's
 * chain fires once for one event time, so SetUp sets the scene time and a test moves it on when a
 * chain has to fire again. Hearing and reading are separate: a push announces a change, and the
 * value is fetched through the routes when it is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ZpEventCascade.h"
#include "ZpNodeData.h"
#include "ZpRouteIn.h"
#include "ZpRouteList.h"
#include "support/RouteTestSupport.h"

using namespace routetest;

namespace {

class Cascade : public RouteFixture {
protected:
  void SetUp() override { scene.setTime(1.0); }

  static short at(ZpNode* node, char const* name) { return static_cast<short>(indexOf(node, name)); }
  // Goes from the first incoming route, which is the one read, to the last. The node must already
  // have a route list.
  static std::vector<ZpNode*> sourcesInto(ZpNode* node, char const* name) {
    std::vector<ZpNode*> sources;
    for (ZpRouteIn* r = node->getNodeData()->getRouteList()->getRouteIns(at(node, name)); r != nullptr;
         r = r->getNextIn())
      sources.push_back(r->getPeer()->getNode());
    return sources;
  }
  static size_t heard(Relay* node, char const* name) {
    return static_cast<size_t>(std::count(node->changed.begin(), node->changed.end(), at(node, name)));
  }
  // Drops the fixture's reference early. The node leaves held first so that it is not released a
  // second time later; it must be in held, because erasing the end iterator is undefined.
  void release(ZpNode* node) {
    held.erase(std::find(held.begin(), held.end(), node));
    node->unref();
  }
};

TEST_F(Cascade, ARouteLoopEndsAfterOnePass) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* c = relay();
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  ASSERT_EQ(route(b, "value", a, "value"), 1u);
  send(a, "value", 3);
  EXPECT_EQ(heard(b, "value"), 1u);
  EXPECT_EQ(heard(a, "value"), 0u) << "a was still being pushed when b pushed back";
  EXPECT_EQ(read(b, "value"), 3.0f);
  EXPECT_EQ(read(a, "value"), 3.0f);

  // Three nodes round: each hears the event once.
  b->changed.clear();
  ASSERT_EQ(unroute(b, "value", a, "value"), 1u);
  ASSERT_EQ(route(b, "value", c, "value"), 1u);
  ASSERT_EQ(route(c, "value", a, "value"), 1u);
  // a's chain to b already fired at 1.0. Moving the time on makes sure that b's zero count comes
  // from the loop stop and not from the once-per-time rule.
  scene.setTime(2.0);
  send(b, "value", 4);
  EXPECT_EQ(heard(c, "value"), 1u);
  EXPECT_EQ(heard(a, "value"), 1u);
  EXPECT_EQ(heard(b, "value"), 0u);
  EXPECT_EQ(read(a, "value"), 4.0f);
  EXPECT_EQ(b->isNotifying(at(b, "value")), 0u);
}

TEST_F(Cascade, AChainFiresOncePerEventTime) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* c = relay();
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  ASSERT_EQ(route(b, "value", c, "value"), 1u);
  send(a, "value", 1);
  EXPECT_EQ(read(b, "value"), 1.0f);
  EXPECT_EQ(read(c, "value"), 1.0f);
  // Read values are the fields' own: a push that delivers nothing leaves them.
  send(a, "value", 2);
  EXPECT_EQ(heard(b, "value"), 1u) << "the second push at the same time delivers nothing";
  EXPECT_EQ(read(b, "value"), 1.0f);
  EXPECT_EQ(read(c, "value"), 1.0f);
  // b's own chain is another source field with its own stamp.
  send(b, "value", 7);
  EXPECT_EQ(heard(c, "value"), 1u) << "b's chain already fired at this time, through a";

  // A new time lets both chains fire again. b has then heard 1 and 3 but not 2, which makes two.
  scene.setTime(1.5);
  send(a, "value", 3);
  EXPECT_EQ(heard(b, "value"), 2u);
  EXPECT_EQ(read(c, "value"), 3.0f);
}

TEST_F(Cascade, AnInputDeviceSensorFiresSeveralTimesAtOneEventTime) {
  InputSensor* s = sensor();
  Relay* b = relay();
  ASSERT_EQ(s->maybeType(&ZpInputDeviceSensor::typeGUID), 1u);
  ASSERT_EQ(route(s, "value", b, "set_in"), 1u);
  send(s, "value", 1);
  EXPECT_EQ(read(b, "set_in"), 1.0f);
  send(s, "value", 2);
  EXPECT_EQ(read(b, "set_in"), 2.0f);
  EXPECT_EQ(heard(b, "set_in"), 2u);
}

TEST_F(Cascade, AnExemptChainIgnoresTheEventTime) {
  Relay* a = relay();
  Relay* b = relay();
  // The last argument makes the route exempt from the once-per-time rule; -1 says that it has no
  // source line.
  ASSERT_EQ(a->getNodeData()->addRoute(indexOf(a, "value"), b->getNodeData(), indexOf(b, "set_in"), -1, 0, 1), 1u);
  send(a, "value", 1);
  send(a, "value", 2);
  EXPECT_EQ(heard(b, "set_in"), 2u);
  EXPECT_EQ(read(b, "set_in"), 2.0f);
}

TEST_F(Cascade, WithoutAnEventTimeEveryPushDelivers) {
  scene.clearTime();
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "value", b, "set_in"), 1u);
  send(a, "value", 1);
  send(a, "value", 2);
  EXPECT_EQ(heard(b, "set_in"), 2u);
}

TEST_F(Cascade, ARefusedEventLeavesValueStateAndOrder) {
  Relay* a = relay();
  Relay* c = relay();
  Relay* b = relay();
  Relay* d = relay();
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  ASSERT_EQ(route(c, "value", b, "value"), 1u);
  ASSERT_EQ(route(b, "value", d, "value"), 1u);
  // The routes into b were added in the order a, c. This delivery moves c's route to the front,
  // which gives c, a.
  send(c, "value", 7);
  EXPECT_EQ(read(b, "value"), 7.0f);
  ASSERT_EQ(sourcesInto(b, "value"), (std::vector<ZpNode*>{c, a}));
  ZpRouteList* list = b->getNodeData()->getRouteList();
  ZpRouteIn* fromA = list->getRouteIns(at(b, "value"))->getNextIn();
  bool const firedBefore = fromA->isFired();
  ZpRouteList::EvaluateFrom const stateBefore = b->getValueFrom(at(b, "value"));
  size_t const dBefore = heard(d, "value");

  b->accept = false;
  // The time is still 1.0, but a's chain has not fired yet, so the push does reach b and only b's
  // answer stops it.
  send(a, "value", 9);
  EXPECT_EQ(heard(b, "value"), 2u) << "b was asked";
  EXPECT_EQ(b->getValueFrom(at(b, "value")), stateBefore);
  EXPECT_EQ(sourcesInto(b, "value"), (std::vector<ZpNode*>{c, a}));
  EXPECT_EQ(fromA->isFired(), firedBefore);
  EXPECT_EQ(read(b, "value"), 7.0f);
  EXPECT_EQ(heard(d, "value"), dBefore) << "nothing went on from b";

  // Accepted, the route that delivered moves to the front and is the one read.
  b->accept = true;
  scene.setTime(2.0);
  send(a, "value", 10);
  EXPECT_EQ(sourcesInto(b, "value"), (std::vector<ZpNode*>{a, c}));
  EXPECT_EQ(read(b, "value"), 10.0f);
}

TEST_F(Cascade, TwoRoutesIntoOneEventInReadTheLastOneFired) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* x = relay();
  ASSERT_EQ(route(a, "value", x, "set_in"), 1u);
  ASSERT_EQ(route(b, "value", x, "set_in"), 1u);
  // Each source has its own chain, so both deliver at 1.0. b's route fires last and moves to the
  // front, so x reads 2.
  send(a, "value", 1);
  send(b, "value", 2);
  EXPECT_EQ(read(x, "set_in"), 2.0f);
  // The other fired source was asked to bring its value up to date.
  EXPECT_NE(std::find(a->evaluated.begin(), a->evaluated.end(), at(a, "value")), a->evaluated.end());
  scene.setTime(2.0);
  send(a, "value", 3);
  EXPECT_EQ(read(x, "set_in"), 3.0f);
}

TEST_F(Cascade, AValueComputedOnDemandIsPulledFromItsNode) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "out", b, "set_in"), 1u);
  a->computedOut = 8;
  // Only the announcement travels here: b hears that out has changed, and the 8 is fetched from
  // a's node when b is read.
  a->out().setEvaluateFromNode(a->getNodeData(), at(a, "out"));
  EXPECT_TRUE(a->pulled.empty()) << "nothing computed until read";
  EXPECT_EQ(heard(b, "set_in"), 1u);
  EXPECT_EQ(read(b, "set_in"), 8.0f);
  EXPECT_EQ(a->pulled.size(), 1u);
  EXPECT_EQ(a->getValueFrom(at(a, "out")), ZpRouteList::kFromNode) << "stays with the node";
  EXPECT_EQ(a->isNotifying(at(a, "out")), 0u);
}

TEST_F(Cascade, AnObservedFieldReportsEveryPush) {
  Relay* a = relay();
  // Reports to an observer do not depend on route chains, so the once-per-time rule does not hold
  // them back.
  a->out().setJavaFlag(a->getNodeData(), at(a, "out"), 1);
  send(a, "out", 1);
  send(a, "out", 2);
  EXPECT_EQ(scene.fired, (std::vector<ZpField*>{&a->out(), &a->out()})) << "also without routes, at one time";
  a->out().setJavaFlag(a->getNodeData(), at(a, "out"), 0);
  send(a, "out", 3);
  EXPECT_EQ(scene.fired.size(), 2u);
}

TEST_F(Cascade, RoutesDroppedDuringACascadeAreNotFollowed) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* c = relay();
  ASSERT_EQ(route(a, "value", c, "value"), 1u);
  ASSERT_EQ(route(a, "value", b, "value"), 1u);  // newest first: b hears first
  b->onEvent = [&](Relay&, short) { EXPECT_EQ(unroute(a, "value", c, "value"), 1u); };
  send(a, "value", 1);
  EXPECT_EQ(heard(b, "value"), 1u);
  EXPECT_EQ(heard(c, "value"), 0u);
}

TEST_F(Cascade, ANodeReleasedDuringACascadeLeavesTheCascadeSound) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* c = relay();
  Relay* d = relay();
  ASSERT_EQ(route(a, "value", c, "value"), 1u);
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  ASSERT_EQ(route(c, "value", d, "value"), 1u);
  // The fixture holds the only reference, so c is destroyed before its turn and its route to d
  // goes with it. c must not be touched after this.
  b->onEvent = [&](Relay&, short) { release(c); };
  send(a, "value", 5);
  EXPECT_EQ(heard(b, "value"), 1u);
  EXPECT_EQ(heard(d, "value"), 0u);
  // The source itself may go: its field block is freed once the push is over.
  Relay* e = relay();
  ASSERT_EQ(route(d, "value", e, "value"), 1u);
  e->onEvent = [&](Relay&, short) { release(d); };
  // Nothing reached d above, so its chain is still unused at 1.0 and the time need not move.
  send(d, "value", 6);
  EXPECT_EQ(heard(e, "value"), 1u);
  EXPECT_EQ(read(e, "value"), 6.0f) << "e kept the value it had through the route";
}

TEST_F(Cascade, AnOverlyDeepCascadeIsCutWithAnError) {
  std::vector<Relay*> chain;
  // Ten nodes more than the limit keep the last one out of reach, without fixing the exact step at
  // which the push is cut. chain[100] has to lie within the limit, so kMaxDepth cannot be much
  // smaller than that.
  for (int i = 0; i < ZpEventCascade::kMaxDepth + 10; ++i) chain.push_back(relay());
  for (size_t i = 0; i + 1 < chain.size(); ++i) ASSERT_EQ(route(chain[i], "value", chain[i + 1], "value"), 1u);
  CodeLog log;
  send(chain.front(), "value", 1);
  EXPECT_TRUE(log.hasCode(0xc0000740u));
  EXPECT_EQ(heard(chain.back(), "value"), 0u);
  EXPECT_EQ(heard(chain[100], "value"), 1u);
}

// Nested PROTO instances: each level's exposedField is wired to the next one's as an
// IS mapping wires it, with exempt routes both ways.
TEST_F(Cascade, AnISChainDeeperThanTheLimitIsReportedOnce) {
  std::vector<Relay*> chain;
  for (int i = 0; i < ZpEventCascade::kMaxDepth + 50; ++i) chain.push_back(relay());
  unsigned short const v = indexOf(chain.front(), "value");
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    ZpNodeData* const outer = chain[i]->getNodeData();
    ZpNodeData* const inner = chain[i + 1]->getNodeData();
    // The fifth argument puts the second route at the front of inner's incoming routes, so inner
    // reads from outer. The route back to outer goes behind the front one, so each node but the
    // first reads from the one before it.
    ASSERT_EQ(inner->addRoute(v, outer, v, -1, 0, 1), 1u);
    ASSERT_EQ(outer->addRoute(v, inner, v, -1, 1, 1), 1u);
    // No push has passed yet, so the state is set by hand to make inner read through its route
    // from the start.
    chain[i + 1]->setValueFrom(static_cast<short>(v), ZpRouteList::kFromRoute);
  }
  auto cuts = [](CodeLog& log) {
    return std::count_if(log.lines().begin(), log.lines().end(),
                         [](CodeLog::Line const& line) { return line.code == 0xc0000740u; });
  };
  {
    CodeLog log;
    send(chain.front(), "value", 3);
    EXPECT_EQ(heard(chain[100], "value"), 1u);
    EXPECT_EQ(cuts(log), 1);
  }
  {
    // The innermost go first, as when the world is dropped: each removed route lets
    // its destination pull its value once more, up the whole chain.
    CodeLog log;
    // Removing 100 nodes shrinks the chain from kMaxDepth + 50 to kMaxDepth - 50. The early
    // removals pull through more nodes than the limit allows, and their cuts together must still
    // give one report.
    for (int i = 0; i < 100; ++i) {
      release(chain.back());
      chain.pop_back();
    }
    EXPECT_EQ(cuts(log), 1);
  }

  // A cascade that ends within the limit closes the report: the next cut is new.
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  CodeLog log;
  send(a, "value", 1);
  EXPECT_EQ(read(b, "value"), 1.0f);
  std::vector<Relay*> plain;
  for (int i = 0; i < ZpEventCascade::kMaxDepth + 10; ++i) plain.push_back(relay());
  for (size_t i = 0; i + 1 < plain.size(); ++i) ASSERT_EQ(route(plain[i], "value", plain[i + 1], "value"), 1u);
  send(plain.front(), "value", 2);
  // The short push from a to b logs no cut, so the one entry comes from the plain chain. It would
  // be missing if the earlier report were still open.
  EXPECT_EQ(cuts(log), 1);
}

}  // namespace
