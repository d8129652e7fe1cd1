/*
 * Tests how routes are made, ordered and removed, and how they follow a node whose fields are
 * renumbered. A route has a record among the source's outgoing routes and one among the
 * destination's incoming routes, linked to each other, so both ends are inspected. The first
 * incoming route is the one a field reads from, and a destination that loses its route keeps the
 * value it had. Route lists are made when needed, so the helpers take a missing list to mean no
 * routes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpNodeData.h"
#include "ZpRouteIn.h"
#include "ZpRouteList.h"
#include "ZpRouteOut.h"
#include "support/RouteTestSupport.h"

using namespace routetest;

namespace {

class Routes : public RouteFixture {
protected:
  // The sources of field name's incoming routes, first (last delivered) first.
  static std::vector<ZpNode*> sourcesInto(ZpNode* node, char const* name) {
    std::vector<ZpNode*> sources;
    ZpRouteList* list = node->getNodeData()->getRouteList();
    if (list == nullptr) return sources;
    for (ZpRouteIn* r = list->getRouteIns(indexOf(node, name)); r != nullptr; r = r->getNextIn())
      sources.push_back(r->getPeer()->getNode());
    return sources;
  }
  static int routesOutOf(ZpNode* node, char const* name) {
    ZpRouteList* list = node->getNodeData()->getRouteList();
    int n = 0;
    if (list == nullptr) return 0;
    for (ZpRouteOut* r = list->getRouteOuts(indexOf(node, name)); r != nullptr; r = r->getNextOut()) ++n;
    return n;
  }
};

TEST_F(Routes, AddRouteAcceptsMatchingEventFieldsAndRefusesTheRest) {
  Relay* a = relay();
  Relay* b = relay();
  struct Case {
    char const* from;
    char const* to;
    int32_t line;
    uint32_t answer;
    // 0 means that the log has to stay empty, even when the route is refused.
    uint32_t code;
    std::string text;
  };
  // The order matters: all cases use the same two nodes, and the last two are duplicates only
  // because the first case made that route. size has no route slot and is refused at either end
  // without a message. The line picks the wording of a duplicate: 12 is reported as a line, -1 as
  // a runtime error.
  std::vector<Case> const cases = {
      {"value", "set_in", 3, 1, 0, ""},
      {"out", "value", -1, 1, 0, ""},
      {"value", "count", 4, 0, 0x80000541u, "Invalid Route: unmatched source and destination field type"},
      {"size", "value", 5, 0, 0, ""},
      {"value", "size", 6, 0, 0, ""},
      {"value", "set_in", 12, 0, 0x800005ceu, "Duplicate route at line 12"},
      {"value", "set_in", -1, 0, 0x800005cfu,
       "Runtime error: tried to add a duplicate route between 'value' eventOut and 'set_in' eventIn"},
  };
  for (Case const& c : cases) {
    CodeLog log;
    EXPECT_EQ(route(a, c.from, b, c.to, c.line), c.answer) << c.from << " -> " << c.to;
    if (c.code != 0) {
      EXPECT_TRUE(log.has(c.code, c.text)) << c.text;
    } else {
      EXPECT_TRUE(log.lines().empty()) << c.from << " -> " << c.to;
    }
  }
  // Of the five cases that start at value only the first may leave a record.
  EXPECT_EQ(routesOutOf(a, "value"), 1);
  EXPECT_EQ(routesOutOf(a, "out"), 1);
}

TEST_F(Routes, ANewRouteInGoesSecondUnlessAskedForTheFront) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* c = relay();
  Relay* d = relay();
  ASSERT_EQ(route(a, "value", d, "set_in"), 1u);
  ASSERT_EQ(route(b, "value", d, "set_in"), 1u);
  EXPECT_EQ(sourcesInto(d, "set_in"), (std::vector<ZpNode*>{a, b})) << "the first stays the one that is read";
  // The fifth argument asks for the front. Without it c would go second and the order would be a,
  // c, b.
  ASSERT_EQ(c->getNodeData()->addRoute(indexOf(c, "value"), d->getNodeData(), indexOf(d, "set_in"), -1, 1, 0), 1u);
  EXPECT_EQ(sourcesInto(d, "set_in"), (std::vector<ZpNode*>{c, a, b}));

  ZpRouteList* list = d->getNodeData()->getRouteList();
  ASSERT_NE(list, nullptr);
  for (ZpRouteIn* r = list->getRouteIns(indexOf(d, "set_in")); r != nullptr; r = r->getNextIn())
    EXPECT_TRUE(r->isFired()) << "a new route counts as fired";
  ZpRouteOut* out = a->getNodeData()->getRouteList()->getRouteOuts(indexOf(a, "value"));
  ASSERT_NE(out, nullptr);
  // With no stamp yet, the first push cannot be taken for a repeat at the same event time.
  EXPECT_FALSE(out->hasFireStamp());
  EXPECT_FALSE(out->isExempt());
  EXPECT_EQ(out->getRouteIn()->getRouteOut(), out);
}

TEST_F(Routes, ANewRouteListStartsWithTheFieldsDefaultStates) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  ZpRouteList* list = a->getNodeData()->getRouteList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getEvaluateFrom(indexOf(a, "set_in")), ZpRouteList::kLocal);
  for (char const* name : {"value", "out", "count", "size"})
    EXPECT_EQ(list->getEvaluateFrom(indexOf(a, name)), ZpRouteList::kSet) << name;
  EXPECT_EQ(list->getFieldClass(indexOf(a, "out")), ZpField::EventOut);
  EXPECT_EQ(list->getRouteInSlot(indexOf(a, "size")), -1);
  EXPECT_EQ(a->getValueFrom(static_cast<short>(indexOf(a, "set_in"))), ZpRouteList::kLocal);
  // Without a route list the class of the field plays no part: set_in answers kSet here and kLocal
  // once a list exists.
  Relay* lonely = relay();
  EXPECT_EQ(lonely->getValueFrom(static_cast<short>(indexOf(lonely, "set_in"))), ZpRouteList::kSet)
      << "3 without a route list";
  EXPECT_EQ(lonely->isNotifying(0), 0u);
}

TEST_F(Routes, DeleteRouteLeavesTheDestinationHoldingTheLastRoutedValue) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "value", b, "set_in"), 1u);
  send(a, "value", 5);
  EXPECT_EQ(b->getValueFrom(static_cast<short>(indexOf(b, "set_in"))), ZpRouteList::kFromRoute);
  // Before the route goes, b fetches its value a last time. The 5 becomes b's own, so the later 6
  // does not reach it.
  EXPECT_EQ(unroute(a, "value", b, "set_in"), 1u);
  EXPECT_EQ(b->getValueFrom(static_cast<short>(indexOf(b, "set_in"))), ZpRouteList::kSet);
  send(a, "value", 6);
  EXPECT_EQ(read(b, "set_in"), 5.0f);
  EXPECT_EQ(unroute(a, "value", b, "set_in"), 0u) << "gone already";
  EXPECT_EQ(unroute(b, "value", a, "set_in"), 0u) << "never made";
  EXPECT_TRUE(sourcesInto(b, "set_in").empty());
  EXPECT_EQ(routesOutOf(a, "value"), 0);
}

TEST_F(Routes, ReleasingANodeRemovesEveryRouteIntoAndOutOfIt) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* c = relay();
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  ASSERT_EQ(route(b, "value", c, "value"), 1u);
  // This route stands in both the outgoing and the incoming routes of b, so the removal meets it
  // from two sides.
  ASSERT_EQ(route(b, "value", b, "set_in"), 1u) << "into itself";
  send(a, "value", 2);
  // Observed fields hear that they go away.
  ZpField* observed = &b->value();
  b->value().setJavaFlag(b->getNodeData(), static_cast<short>(indexOf(b, "value")), 1);

  held.erase(std::find(held.begin(), held.end(), b));
  // Routes do not hold their nodes, so this was the last reference and b is destroyed here.
  b->unref();
  EXPECT_EQ(scene.notified, std::vector<ZpField*>{observed});
  EXPECT_EQ(routesOutOf(a, "value"), 0);
  EXPECT_TRUE(sourcesInto(c, "value").empty());
  EXPECT_EQ(read(c, "value"), 2.0f) << "c keeps the value it had through the route";
  send(a, "value", 3);  // nothing left to reach
  EXPECT_EQ(read(c, "value"), 2.0f);
}

TEST_F(Routes, RemoveAllRoutesClearsTheNodesList) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  ASSERT_EQ(route(b, "out", a, "set_in"), 1u);
  b->getNodeData()->removeAllRoutes();
  // The list itself is gone, not just emptied. The records at a's end have to go as well, or a
  // would push into a route that no longer exists.
  EXPECT_EQ(b->getNodeData()->getRouteList(), nullptr);
  EXPECT_EQ(routesOutOf(a, "value"), 0);
  EXPECT_TRUE(sourcesInto(a, "set_in").empty());
  EXPECT_EQ(route(a, "value", b, "value"), 1u) << "routes can be made again";
}

// Routes made on parsed placeholders use the declared numbering; when the real node
// moves its fields to the class layout, the routes follow.
TEST_F(Routes, RoutesMadeBeforeReorderingFollowTheirFields) {
  // Reversing the class layout makes the declared indexes differ from the class indexes, so the
  // move really has something to renumber.
  std::vector<nodetest::Decl> reversed;
  for (auto it = Relay::classFields().rbegin(); it != Relay::classFields().rend(); ++it)
    reversed.push_back({it->name, it->type, it->cls});
  ProtoPtr proto{nodetest::makeProto("Relay", reversed, &Relay::create)};
  ZpNode* parsedA = nodetest::placeholder(proto.get());
  ZpNode* parsedB = nodetest::placeholder(proto.get());
  ASSERT_EQ(route(parsedA, "value", parsedB, "set_in"), 1u);
  ASSERT_EQ(route(parsedA, "list", parsedB, "list"), 1u);
  ASSERT_EQ(route(parsedB, "out", parsedA, "value"), 1u);
  // Keeps the placeholders alive until the built nodes have references of their own.
  parsedA->ref();
  parsedB->ref();
  ZpNode* a = parsedA->buildTraverse(nullptr, nullptr);
  // The nodes are built one after the other, so for a while the routes join a built node to a
  // placeholder.
  ZpNode* b = parsedB->buildTraverse(nullptr, nullptr);
  a->ref();
  b->ref();
  held.push_back(a);
  held.push_back(b);
  parsedA->unref();
  parsedB->unref();
  ASSERT_TRUE(a->isReordered());

  ZpNodeData* data = a->getNodeData();
  ZpRouteList* list = data->getRouteList();
  // The route list keeps slot numbers of its own beside those of the node data. If only one side
  // were renumbered, a push could go out through another field's routes.
  for (int i = 0; i < data->getNumFields(); ++i) {
    EXPECT_EQ(list->getRouteInSlot(i), data->getRouteInSlot(i)) << i;
    EXPECT_EQ(list->getRouteOutSlot(i), data->getRouteOutSlot(i)) << i;
  }
  send(a, "value", 4);
  EXPECT_EQ(read(b, "set_in"), 4.0f);
  EXPECT_EQ(sourcesInto(a, "value"), std::vector<ZpNode*>{b});
  float const values[] = {1, 2};
  static_cast<Relay*>(a)->list().setAllValues(data, static_cast<short>(indexOf(a, "list")), 2, values);
  int32_t count = 0;
  // The count of two is enough to show that the list route followed its fields too.
  static_cast<Relay*>(b)->list().getValues(b->getNodeData(), static_cast<short>(indexOf(b, "list")), 0, &count);
  EXPECT_EQ(count, 2);
}

}  // namespace
