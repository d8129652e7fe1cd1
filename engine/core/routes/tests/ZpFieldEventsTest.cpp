/*
 * Tests what the field operations do besides storing a value: whether they ask the node, push
 * along the routes, copy from the source or change the record of where the value comes from. Plain
 * setters store and push without asking; tellContainer and the Java setters ask the node and push
 * only when it accepts. A list read over a route hands out the source's storage until a setter or
 * pullValues makes the elements its own, while node fields take the nodes over on the read itself.
 * The time starts at 1.0 and moves on when a chain has to fire again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ZpNodeData.h"
#include "ZpRouteList.h"
#include "support/RouteTestSupport.h"

using namespace routetest;

namespace {

class FieldEvents : public RouteFixture {
protected:
  void SetUp() override { scene.setTime(1.0); }

  static short at(ZpNode* node, char const* name) { return static_cast<short>(indexOf(node, name)); }
  static size_t heard(Relay* node, char const* name) {
    return static_cast<size_t>(std::count(node->changed.begin(), node->changed.end(), at(node, name)));
  }
  // Reads through the routes, so a routed list answers with its source's elements. Null becomes an
  // empty vector.
  static std::vector<float> listOf(Relay* node) {
    int32_t count = 0;
    float const* values = node->list().getValues(node->getNodeData(), at(node, "list"), 0, &count);
    return values != nullptr ? std::vector<float>(values, values + count) : std::vector<float>();
  }
  // Looks only at the list's own storage, which shows whether elements were copied or are still
  // read from the source.
  static std::vector<float> localListOf(Relay* node) {
    float const* values = node->list().getLocalValues();
    return values != nullptr ? std::vector<float>(values, values + node->list().getNum()) : std::vector<float>();
  }
};

TEST_F(FieldEvents, WithoutARouteListTheOperationsTouchOnlyTheValue) {
  Relay* a = relay();
  ZpNodeData* data = a->getNodeData();
  a->value().setValue(data, at(a, "value"), 2);
  EXPECT_EQ(a->value().getValue(data, at(a, "value")), 2.0f);
  EXPECT_EQ(data->getRouteList(), nullptr);
  float const values[] = {1, 2, 3};
  a->list().setAllValues(data, at(a, "list"), 3, values);
  // Index 4 skips the free place at 3, so the list grows from three to five elements and the gap
  // is filled with 0.
  a->list().set1Value(data, at(a, "list"), 4, 9);
  EXPECT_EQ(listOf(a), (std::vector<float>{1, 2, 3, 0, 9}));
  EXPECT_EQ(data->getRouteList(), nullptr);
  EXPECT_TRUE(a->changed.empty()) << "plain setters do not ask the node";
}

TEST_F(FieldEvents, TellContainerFollowsTheNodesAnswer) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "value", b, "value"), 1u);
  ZpNodeData* data = a->getNodeData();
  a->value().setLocalValue(4);
  a->accept = false;
  // An accepted call leaves kSet, so the state is first set to something else to make a change
  // visible.
  a->setValueFrom(at(a, "value"), ZpRouteList::kLocal);
  EXPECT_EQ(a->value().tellContainer(data, at(a, "value")), 0u);
  EXPECT_EQ(a->getValueFrom(at(a, "value")), ZpRouteList::kLocal) << "unchanged";
  EXPECT_EQ(heard(b, "value"), 0u);
  // The node is told of a coming change even when it then refuses it.
  EXPECT_EQ(a->aboutToChange.size(), 1u);

  a->accept = true;
  EXPECT_EQ(a->value().tellContainer(data, at(a, "value")), 1u);
  EXPECT_EQ(a->getValueFrom(at(a, "value")), ZpRouteList::kSet);
  EXPECT_EQ(read(b, "value"), 4.0f);
}

TEST_F(FieldEvents, EditingBracketsPushOnceAtTheEnd) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "list", b, "list"), 1u);
  ZpNodeData* data = a->getNodeData();
  short const list = at(a, "list");
  // beginEditing sets the same mark that stops route loops. A setter that finds it set stores its
  // value but does not push, which leaves one push for endEditing.
  a->list().beginEditing(data, list);
  EXPECT_EQ(a->isNotifying(list), 1u);
  a->list().set1Value(data, list, 0, 1);  // would push, but the field is being edited
  a->list().set1Value(data, list, 1, 2);
  EXPECT_EQ(heard(b, "list"), 0u);
  a->list().endEditing(data, list);
  EXPECT_EQ(a->isNotifying(list), 0u);
  EXPECT_EQ(heard(b, "list"), 1u);
  EXPECT_EQ(listOf(b), (std::vector<float>{1, 2}));

  // Begun while the field is already being pushed: the mark stays, nothing more goes out.
  scene.setTime(2.0);
  // Set by hand in place of a running push. The mark belongs to that push; if endEditing took it
  // off, the push would lose its protection against loops.
  a->setNotifying(list, 1);
  a->list().beginEditing(data, list);
  a->list().set1LocalValue(2, 3);
  a->list().endEditing(data, list);
  EXPECT_EQ(a->isNotifying(list), 1u);
  // The time is 2.0 by now, so the count stays at one because of the mark and not because of the
  // once-per-time rule.
  EXPECT_EQ(heard(b, "list"), 1u);
  a->setNotifying(list, 0);
}

TEST_F(FieldEvents, SetJavaFlagMakesARouteListWithDefaultStates) {
  Relay* a = relay();
  ZpNodeData* data = a->getNodeData();
  ASSERT_EQ(data->getRouteList(), nullptr);
  a->out().setJavaFlag(data, at(a, "out"), 1);
  ZpRouteList* list = data->getRouteList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isObserved(at(a, "out")));
  // The new list gives all fields a starting state, not just the observed one: set_in starts as
  // local and out as set.
  EXPECT_EQ(list->getEvaluateFrom(at(a, "set_in")), ZpRouteList::kLocal);
  EXPECT_EQ(list->getEvaluateFrom(at(a, "out")), ZpRouteList::kSet);
  EXPECT_FALSE(list->isNotifying(at(a, "out")));
}

TEST_F(FieldEvents, ListValuesAreReadFromTheSourceWithoutCopying) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "list", b, "list"), 1u);
  float const values[] = {1, 2, 3};
  a->list().setAllValues(a->getNodeData(), at(a, "list"), 3, values);
  EXPECT_EQ(listOf(b), (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(localListOf(b).empty()) << "b's own storage is untouched";
  EXPECT_EQ(b->getValueFrom(at(b, "list")), ZpRouteList::kFromRoute);
  // Starts at -1 to show that count is written even when null comes back. Index 3 is the end of a
  // list of three, so there is nothing to point at, yet count is the whole length.
  int32_t count = -1;
  EXPECT_EQ(b->list().getValues(b->getNodeData(), at(b, "list"), 3, &count), nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(b->list().get1Value(b->getNodeData(), at(b, "list"), 1), 2.0f);

  // pullValues makes the value the list's own.
  b->list().pullValues(b->getNodeData(), at(b, "list"));
  EXPECT_EQ(localListOf(b), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(b->getValueFrom(at(b, "list")), ZpRouteList::kSet);
}

TEST_F(FieldEvents, ListSettersTakeOverTheSourceFirst) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* c = relay();
  ASSERT_EQ(route(a, "list", b, "list"), 1u);
  ASSERT_EQ(route(b, "list", c, "list"), 1u);
  float const values[] = {1, 2, 3};
  a->list().setAllValues(a->getNodeData(), at(a, "list"), 3, values);

  // b's chain to c already fired at 1.0 when a's list came through, so b's own change needs a new
  // time.
  scene.setTime(2.0);
  // b still reads from a, so a's elements are copied first and then index 1 is changed. Without
  // the copy 1 and 3 would be lost.
  b->list().set1Value(b->getNodeData(), at(b, "list"), 1, 9);
  EXPECT_EQ(localListOf(b), (std::vector<float>{1, 9, 3}));
  EXPECT_EQ(b->getValueFrom(at(b, "list")), ZpRouteList::kSet);
  EXPECT_EQ(listOf(c), (std::vector<float>{1, 9, 3}));

  // setValues copies the source's elements and count, then the new ones.
  scene.setTime(3.0);
  float const more[] = {4, 5, 6, 7};
  a->list().setAllValues(a->getNodeData(), at(a, "list"), 4, more);
  float const two[] = {8, 8};
  // Elements 0 to 2 are kept, the 7 at index 3 is overwritten and the list grows from four to
  // five.
  b->list().setValues(b->getNodeData(), at(b, "list"), 3, 2, two);
  EXPECT_EQ(localListOf(b), (std::vector<float>{4, 5, 6, 8, 8}));
  // b's chain already fired at 3.0 through a, so c is not pushed again. It sees the new elements
  // because it reads b's storage directly.
  EXPECT_EQ(listOf(c), (std::vector<float>{4, 5, 6, 8, 8}));

  // setAllValues replaces, also shrinking.
  scene.setTime(4.0);
  b->list().setAllValues(b->getNodeData(), at(b, "list"), 1, two);
  EXPECT_EQ(listOf(c), (std::vector<float>{8}));
  b->list().setAllValues(b->getNodeData(), at(b, "list"), -3, nullptr);
  EXPECT_TRUE(localListOf(b).empty());
}

TEST_F(FieldEvents, AListJavaValueIsStoredButPushedOnlyWhenAccepted) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "list", b, "list"), 1u);
  a->accept = false;
  a->list().set1JavaValue(a->getNodeData(), at(a, "list"), 0, 5);
  EXPECT_EQ(localListOf(a), std::vector<float>{5});
  EXPECT_EQ(heard(a, "list"), 1u);
  EXPECT_EQ(heard(b, "list"), 0u);
  EXPECT_EQ(a->getValueFrom(at(a, "list")), ZpRouteList::kSet);

  a->accept = true;
  float const values[] = {6, 7};
  a->list().setAllJavaValues(a->getNodeData(), at(a, "list"), 2, values);
  // The refused event did not use up a's chain, so this push gets through at the same time.
  EXPECT_EQ(heard(b, "list"), 1u);
  EXPECT_EQ(listOf(b), (std::vector<float>{6, 7}));
  EXPECT_EQ(a->aboutToChange.size(), 2u);
}

TEST_F(FieldEvents, StringListsRouteLikeTheOthers) {
  Relay* a = relay();
  Relay* b = relay();
  ASSERT_EQ(route(a, "names", b, "names"), 1u);
  VbString const names[] = {VbString("x"), VbString("y")};
  a->names().setAllValues(a->getNodeData(), at(a, "names"), 2, names);
  int32_t count = 0;
  VbString const* got = b->names().getValues(b->getNodeData(), at(b, "names"), 0, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(got[1].str(), "y");
  scene.setTime(2.0);
  b->names().set1Value(b->getNodeData(), at(b, "names"), 2, VbString("z"));
  EXPECT_EQ(b->names().getNum(), 3);
  EXPECT_EQ(b->names().get1LocalValue(0).str(), "x");
  EXPECT_EQ(b->names().get1Value(b->getNodeData(), at(b, "names"), 2).str(), "z");
}

TEST_F(FieldEvents, ANodeValueTravelsByRouteAndStaysCounted) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* kid = relay();
  ASSERT_EQ(route(a, "child", b, "child"), 1u);
  a->child().setValue(a->getNodeData(), at(a, "child"), kid);
  EXPECT_EQ(kid->getRefCount(), 2) << "the fixture's and a's";
  // This read has a side effect: b stores kid with a reference of its own.
  EXPECT_EQ(b->child().getValue(b->getNodeData(), at(b, "child")), kid);
  EXPECT_EQ(kid->getRefCount(), 3) << "b took it over";
  // The fixture's reference is not an auditor, which leaves a and b.
  EXPECT_EQ(kid->getNumAuditors(), 2);
  EXPECT_EQ(b->getValueFrom(at(b, "child")), ZpRouteList::kSet);
}

TEST_F(FieldEvents, ARefusedNodeJavaValueIsNotStored) {
  Relay* a = relay();
  Relay* first = relay();
  Relay* second = relay();
  a->child().setLocalValue(first, a);
  a->accept = false;
  // Unlike the list setters, a single node field stores nothing when the node refuses.
  a->child().setJavaValue(a->getNodeData(), at(a, "child"), second);
  EXPECT_EQ(a->child().getLocalValue(), first);
  a->accept = true;
  a->child().setJavaValue(a->getNodeData(), at(a, "child"), second);
  EXPECT_EQ(a->child().getLocalValue(), second);
  EXPECT_EQ(first->getRefCount(), 1);
}

TEST_F(FieldEvents, ANodeListJavaValueIsStoredEvenWhenRefused) {
  Relay* a = relay();
  Relay* b = relay();
  Relay* kid = relay();
  ASSERT_EQ(route(a, "kids", b, "kids"), 1u);
  a->accept = false;
  a->kids().set1JavaValue(a->getNodeData(), at(a, "kids"), 0, kid);
  EXPECT_EQ(a->kids().getNum(), 1);
  EXPECT_EQ(a->kids().get1LocalValue(0), kid);
  EXPECT_EQ(heard(b, "kids"), 0u);

  // Read through the route, b takes the nodes over with their bookkeeping.
  a->accept = true;
  ZpNode* const nodes[] = {kid, kid};
  a->kids().setAllJavaValues(a->getNodeData(), at(a, "kids"), 2, nodes);
  int32_t count = 0;
  ZpNode* const* got = b->kids().getValues(b->getNodeData(), at(b, "kids"), 0, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(got[1], kid);
  EXPECT_EQ(b->kids().get1LocalValue(0), kid) << "the list's own now";
  // Each list entry counts, duplicates too: one reference from the fixture, two from a's entries
  // and two from b's. The auditors are the same without the fixture's.
  EXPECT_EQ(kid->getRefCount(), 5);
  EXPECT_EQ(kid->getNumAuditors(), 4);
  b->kids().setAllValues(b->getNodeData(), at(b, "kids"), 0, nullptr);
  EXPECT_EQ(kid->getRefCount(), 3);
}

}  // namespace
