// Child changes of a Group in a running scene: gathered during the cascade, applied by the
// post-cascade run, with activation, the pointer grab, children_changed and redraws; and
// which field events of the other grouping nodes ask for a redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MFNode.h"
#include "SceneTestSupport.h"
#include "ZpEventHandler.h"
#include "ZpGroup.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "support/BehaviourTestNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;
using Nodes = std::vector<ZpNode*>;
using Log = std::vector<std::string>;

// Three relays each feed one eventIn of the group, namely addChildren, removeChildren and
// children, and a fourth records what children sends out. The tests can so drive the group by
// routed events alone and see the result from outside.
class GroupEvents : public scenetest::SceneFixture {
protected:
  // The group sits in an active parent from the start, so children it gains later are due for
  // activation, and a change of its box has someone above to be told.
  void SetUp() override {
    SceneFixture::SetUp();
    onWorker([&] {
      group = manager->createNode("Group");
      group->ref();
      parent = manager->createNode("Group");
      parent->ref();
      static_cast<ZpGroup*>(parent)->addChild(group);
      parent->activateTraverse(1);
      for (char const* name : {"A", "B", "C", "D"}) kids.push_back(probes->make(name));
    });
    adder = relay();
    remover = relay();
    setter = relay();
    recorder = relay();
    route(adder, "kids", group, "addChildren");
    route(remover, "kids", group, "removeChildren");
    route(setter, "kids", group, "children");
    route(group, "children", recorder, "kids");
  }
  // The nodes are released on the worker thread and before the base fixture is torn down, while
  // the scene manager they belong to is still there. The probes are held by a unique_ptr so that
  // they can go in the same job.
  void TearDown() override {
    onWorker([&] {
      for (ZpNode* node : made) node->unref();
      group->unref();
      parent->unref();
      probes.reset();
    });
    SceneFixture::TearDown();
  }

  void route(ZpNode* from, char const* out, ZpNode* to, char const* in) {
    from->getNodeData()->addRoute(fieldIndex(from, out), to->getNodeData(), fieldIndex(to, in), -1, 0, 0);
  }
  // The reference taken here is given back in TearDown through the made list, so a test must not
  // release the node itself.
  ZpNode* make(char const* type) {
    ZpNode* node = nullptr;
    onWorker([&] { node = manager->createNode(type); });
    node->ref();
    made.push_back(node);
    return node;
  }
  // One cascade at a new event time: each relay sends its list, in the given order; then
  // the run.
  void cascade(std::vector<std::pair<routetest::Relay*, Nodes>> const& events) {
    clock.advance(1.0);
    // All the sends share one worker job, which puts them in one cascade. A job for each would let
    // the post-cascade run come in between, and the changes would no longer be gathered.
    onWorker([&] {
      for (auto const& [relay, nodes] : events)
        relay->kids().setAllValues(relay->getNodeData(), static_cast<short>(fieldIndex(relay, "kids")),
                                   static_cast<int>(nodes.size()), nodes.data());
    });
    onWorker([] {});
  }
  // Adds the children directly and not by an event, so that no change is gathered. They are
  // activated by hand for the same reason, and the log is cleared last so that it holds just the
  // activations caused by the test.
  void start(Nodes const& children) {
    onWorker([&] {
      for (ZpNode* child : children) static_cast<ZpGroup*>(group)->addChild(child);
      for (ZpNode* child : children) child->activateTraverse(1);
      log.clear();
    });
  }
  Nodes children() {
    Nodes values;
    onWorker([&] { values = childrenOf(group); });
    return values;
  }
  // Counts how often the recorder was told of a change, which can be fewer times than its list
  // changed: a value passed on lazily is not announced again.
  int pushes() {
    auto const& changed = recorder->changed;
    return static_cast<int>(std::count(changed.begin(), changed.end(), fieldIndex(recorder, "kids")));
  }
  // Rendering first uses up any redraw asked for earlier, so a pending one at the end comes from
  // the work or from the post-cascade run after it. The empty job waits for that run.
  bool redrawAfter(std::function<void()> const& work) {
    onWorker([&] { manager->render(nullptr); });
    onWorker(work);
    onWorker([] {});
    return manager->isRedrawPending();
  }

  Log log;
  std::unique_ptr<Probes> probes = std::make_unique<Probes>(&log);
  ZpNode* group = nullptr;
  ZpNode* parent = nullptr;
  std::vector<Probe*> kids;
  std::vector<ZpNode*> made;
  routetest::Relay* adder = nullptr;
  routetest::Relay* remover = nullptr;
  routetest::Relay* setter = nullptr;
  routetest::Relay* recorder = nullptr;
};

TEST_F(GroupEvents, AddingAChildAlreadyThereStillRunsTheStore) {
  Probe* a = kids[0];
  start({a});
  ZpBox3f before;
  // Asking for the box here lets the parent work it out while the child's is still empty. The 3
  // found later then shows that the run made the parent work it out anew.
  onWorker([&] { before = parent->getBBox(); });
  // A box change the parent has not heard of: the run's notice makes it count.
  a->box.setBounds({0, 0, 0}, {3, 3, 3});
  EXPECT_TRUE(redrawAfter([&] {
    ZpNode* const added = a;
    adder->kids().setAllValues(adder->getNodeData(), static_cast<short>(fieldIndex(adder, "kids")), 1, &added);
  }));
  EXPECT_EQ(children(), (Nodes{a}));
  EXPECT_EQ(pushes(), 1);
  EXPECT_TRUE(before.isEmpty());
  ZpBox3f after;
  onWorker([&] { after = parent->getBBox(); });
  EXPECT_FLOAT_EQ(after.getMax()[0], 3.0f);
  EXPECT_TRUE(log.empty()) << "no activation changes";
}

// Each case gives the children before, the events of one cascade, and the list, activations and
// pushes expected after it. Changes that cancel out, or that remove a node which is not there,
// still push once.
TEST_F(GroupEvents, ChangesOfOneCascadeApplyTogetherAfterIt) {
  Probe *a = kids[0], *b = kids[1], *c = kids[2], *d = kids[3];
  struct Case {
    char const* name;
    Nodes before;
    std::vector<std::pair<routetest::Relay*, Nodes>> events;
    Nodes after;
    Log activations;
    int pushes;
  };
  // Removal takes one occurrence, the first: a, b, a without a leaves b, a. In "set over", b is in
  // both lists and so is neither switched on nor off. Newcomers are activated before the leavers
  // are deactivated.
  std::vector<Case> const cases = {
      {"add then remove", {b}, {{adder, {a}}, {remover, {a}}}, {b}, {}, 1},
      {"remove one of two", {a, b, a}, {{remover, {a}}}, {b, a}, {}, 1},
      {"remove an absent node", {b}, {{remover, {c}}}, {b}, {}, 1},
      // The list set_children sent went out at once: the run stores it quietly.
      {"set over", {a, b}, {{setter, {b, c}}}, {b, c}, {"C.on", "A.off"}, 1},
      // The run's list differs from what set_children sent: it goes out too, at the event
      // time of the cascade, so the route passes it on lazily rather than firing twice.
      {"set then add", {a}, {{setter, {b}}, {adder, {d}}}, {b, d}, {"B.on", "D.on", "A.off"}, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // The children of the last case are deactivated before the list is emptied, since emptying it
    // by setLocalNum would leave them active and spoil the activations of the next case.
    onWorker([&] {
      MFNode& field = *static_cast<MFNode*>(group->getNodeData()->getField(fieldIndex(group, "children")));
      for (ZpNode* old : childrenOf(group)) old->activateTraverse(0);
      field.setLocalNum(0, group);
    });
    recorder->changed.clear();
    start(c.before);
    cascade(c.events);
    EXPECT_EQ(children(), c.after);
    EXPECT_EQ(log, c.activations);
    EXPECT_EQ(pushes(), c.pushes);
    MFNode& received = recorder->kids();
    Nodes got;
    onWorker([&] {
      int32_t count = 0;
      // Reading through getValues brings in a list that was passed on lazily, so "set then add"
      // finds b, d here although the recorder was told once.
      ZpNode* const* values =
          received.getValues(recorder->getNodeData(), static_cast<short>(fieldIndex(recorder, "kids")), 0, &count);
      // A null result leaves the list empty, and the comparison below then reports it.
      if (values != nullptr) got.assign(values, values + count);
    });
    EXPECT_EQ(got, c.after);
  }
}

// The group keeps the grab as a position in its list, so each change of the list must move it. The
// holder is at 2 in a, b, holder, then at 0 in holder, a, and once it is gone the grab is dropped.
TEST_F(GroupEvents, AGrabFollowsItsChildToItsNewPlace) {
  Probe *a = kids[0], *b = kids[1], *grabber = kids[2];
  grabber->grabs = true;
  // The sensor one level down, so that the grab passes through a child position.
  ZpNode* holder = make("Group");
  onWorker([&] { static_cast<ZpGroup*>(holder)->addChild(grabber); });
  start({a, b, holder});
  viewtest::RendererFixture view;
  ZpEventHandler handler;
  onWorker([&] { handler.handle(ZpEventHandler::kButtonDown, 5, 5, view.renderer.get(), nullptr, parent); });
  EXPECT_EQ(static_cast<ZpGroup*>(group)->getGrabbingChild(), 2);
  cascade({{setter, {holder, a}}});
  EXPECT_EQ(static_cast<ZpGroup*>(group)->getGrabbingChild(), 0);
  log.clear();
  // The move must still arrive at C through the new position. A position left at 2 would point
  // past the end of the two-child list.
  onWorker([&] { handler.handle(ZpEventHandler::kMove, 5, 5, view.renderer.get(), nullptr, parent); });
  EXPECT_EQ(log, (Log{"C.event"}));
  cascade({{setter, {a}}});
  EXPECT_EQ(static_cast<ZpGroup*>(group)->getGrabbingChild(), ZpChildrenNode::kNoGrab);
}

TEST_F(GroupEvents, LayerFieldsAreStoredAndRoutedWithoutARedraw) {
  ZpNode* layer = make("Layer2D");
  ZpNode* transform = make("Transform");
  ZpNode* ordered = make("OrderedGroup");
  route(setter, "child", layer, "viewport");
  route(layer, "viewport", recorder, "child");
  Probe* viewport = kids[0];
  // Storing the viewport asks for no redraw, and the value must still travel on to the recorder,
  // which is read afterwards to show that the event was not simply lost.
  EXPECT_FALSE(redrawAfter([&] {
    setter->child().setValue(setter->getNodeData(), static_cast<short>(fieldIndex(setter, "child")), viewport);
  }));
  ZpNode* received = nullptr;
  onWorker([&] {
    received = recorder->child().getValue(recorder->getNodeData(), static_cast<short>(fieldIndex(recorder, "child")));
  });
  EXPECT_EQ(received, viewport);

  struct Case {
    ZpNode* node;
    char const* field;
    char const* value;
  };
  // The counterpart: a translation or an order sent to these nodes does ask for a redraw, so the
  // quiet result above belongs to the layer's field and not to the way the test measures.
  for (Case const& c : {Case{transform, "translation", "1 2 3"}, Case{ordered, "order", "[1 2]"}}) {
    SCOPED_TRACE(c.field);
    EXPECT_TRUE(redrawAfter([&] { sendEvent(c.node, c.field, c.value); }));
  }
}

}  // namespace
