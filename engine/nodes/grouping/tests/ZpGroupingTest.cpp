// Grouping nodes without a scene: boxes, activation, pointer dispatch and grabs, the
// pre-render pass, drawing order and culling, and the gathering of child changes when no
// post-cascade run can be scheduled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MFNode.h"
#include "TimeTestSupport.h"
#include "ZpEventHandler.h"
#include "ZpGroup.h"
#include "ZpLayer3D.h"
#include "ZpNodeData.h"
#include "ZpOrderedGroup.h"
#include "ZpPointLight.h"
#include "ZpTransform.h"
#include "support/BehaviourTestNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;

class Grouping : public ::testing::Test {
protected:
  Grouping() { fixture.renderer->getCamera()->setPosition(ZptVec3f(0, 0, 10)); }

  NodeRef group(std::initializer_list<ZpNode*> children, char const* bboxSize = nullptr) {
    NodeRef node(build(groupProto.get()));
    if (bboxSize != nullptr) give(node.get(), "bboxSize", bboxSize);
    giveChildren(node.get(), children);
    node.get()->initialize(nullptr);
    return node;
  }
  NodeRef transform(std::initializer_list<ZpNode*> children, char const* translation) {
    NodeRef node(build(transformProto.get()));
    give(node.get(), "translation", translation);
    giveChildren(node.get(), children);
    node.get()->initialize(nullptr);
    return node;
  }
  Probe* probe(std::string const& name, ZptVec3f const& min = {-1, -1, -1}, ZptVec3f const& max = {1, 1, 1}) {
    Probe* p = probes.make(name);
    p->box.setBounds(min, max);
    return p;
  }
  void frame(ZpNode* root) { drawFrame(fixture.renderer.get(), root); }

  std::vector<std::string> log;
  Probes probes{&log};
  ProtoPtr groupProto = protoOf<ZpGroup>("Group");
  ProtoPtr transformProto = protoOf<ZpTransform>("Transform");
  viewtest::RendererFixture fixture;
};

TEST_F(Grouping, BoxesComeFromTheChildrenUnlessEverySizeComponentIsPositive) {
  struct Case {
    char const* bboxSize;
    bool withChildren;
    ZptVec3f min, max;
  };
  Case const cases[] = {
      {nullptr, false, {0, 0, 0}, {0, 0, 0}},  // empty
      {"2 2 2", true, {-1.00002f, -1.00002f, -1.00002f}, {1.00002f, 1.00002f, 1.00002f}},
      {"2 0 2", true, {4, 0, 0}, {6, 2, 1}},
      {"2 2 -1", true, {4, 0, 0}, {6, 2, 1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.bboxSize != nullptr ? c.bboxSize : "no size");
    Probe* child = probe("child", {4, 0, 0}, {6, 2, 1});
    NodeRef node = c.withChildren ? group({child}, c.bboxSize) : group({}, c.bboxSize);
    ZpBox3f const box = node.get()->getBBox();
    if (!c.withChildren) {
      EXPECT_TRUE(box.isEmpty());
      continue;
    }
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(box.getMin()[axis], c.min[axis], 1e-6f);
      EXPECT_NEAR(box.getMax()[axis], c.max[axis], 1e-6f);
    }
    // A child that grows reaches a computed box through the change notice; a given box
    // stays as it is.
    child->box.setBounds({4, 0, 0}, {9, 2, 1});
    child->nodeChanged(0, child);
    EXPECT_EQ(node.get()->getBBox().getMax()[0] > 8.0f, c.bboxSize == nullptr || std::string(c.bboxSize) != "2 2 2");
  }
}

TEST_F(Grouping, TransformBoxesAreInTheParentsCoordinates) {
  Probe* child = probe("child");
  NodeRef moved = transform({child}, "5 0 0");
  NodeRef root = group({moved.get()});
  EXPECT_NEAR(root.get()->getBBox().getMin()[0], 4.0f, 1e-6f);
  EXPECT_NEAR(root.get()->getBBox().getMax()[0], 6.0f, 1e-6f);
}

// A moved Transform leaves the kinds of node found under it (an animated world moves
// hundreds at every step); a child that tells of any other change has them gathered again.
TEST_F(Grouping, AMoveKeepsTheKindsFoundAndOtherChangesHaveThemGatheredAgain) {
  Probe* child = probe("child");
  NodeRef moved = transform({child}, "5 0 0");
  NodeRef root = group({moved.get()});
  ASSERT_EQ(root.get()->getKidType(), 0u);
  child->kidType = 4;  // not yet told
  sendEvent(moved.get(), "set_translation", "1 2 3");
  EXPECT_EQ(root.get()->getKidType(), 0u) << "a move says nothing of the kinds below";
  EXPECT_NEAR(root.get()->getBBox().getMin()[0], 0.0f, 1e-6f) << "but the boxes follow it";
  child->nodeChanged(ZpNode::eventChange, child);
  EXPECT_EQ(root.get()->getKidType(), 4u);
  EXPECT_EQ(moved.get()->getKidType(), 4u);
}

// Boxes above follow every move below, however moves and the walks that read the boxes
// interleave: a change may stop on its way up only where the way up was told already.
TEST_F(Grouping, BoxesAboveFollowEachMoveOfATransformBelow) {
  Probe* child = probe("child");
  NodeRef inner = transform({child}, "0 0 0");
  NodeRef outer = transform({inner.get()}, "10 0 0");
  NodeRef root = group({outer.get()});
  auto left = [&] { return root.get()->getBBox().getMin()[0]; };
  auto collisionLeft = [&] { return root.get()->getColBox().getMin()[0]; };
  EXPECT_NEAR(left(), 9.0f, 1e-5f);  // the collision boxes are not worked out yet
  sendEvent(inner.get(), "set_translation", "1 0 0");
  EXPECT_NEAR(left(), 10.0f, 1e-5f);
  sendEvent(inner.get(), "set_translation", "2 0 0");
  sendEvent(inner.get(), "set_rotation", "0 1 0 0");  // a second change before any walk
  EXPECT_NEAR(collisionLeft(), 11.0f, 1e-5f);
  EXPECT_NEAR(left(), 11.0f, 1e-5f);
  sendEvent(inner.get(), "set_translation", "3 0 0");
  EXPECT_NEAR(collisionLeft(), 12.0f, 1e-5f);
  EXPECT_NEAR(left(), 12.0f, 1e-5f);
}

TEST_F(Grouping, ANodeUnderTwoActiveParentsStaysActiveUntilBothLetGo) {
  Probe* leaf = probe("leaf");
  NodeRef shared = group({leaf});
  NodeRef first = group({shared.get()});
  NodeRef second = group({shared.get()});
  first.get()->activateTraverse(1);
  second.get()->activateTraverse(1);
  // A second activation of the same parent is counted, not passed on.
  first.get()->activateTraverse(1);
  first.get()->activateTraverse(0);
  first.get()->activateTraverse(0);
  EXPECT_EQ(first.get()->isInActiveSceneGraph(), 0u);
  EXPECT_EQ(shared.get()->isInActiveSceneGraph(), 1u);
  // More deactivations than activations change nothing.
  first.get()->activateTraverse(0);
  EXPECT_EQ(log, (std::vector<std::string>{"leaf.on"}));
  second.get()->activateTraverse(0);
  EXPECT_EQ(shared.get()->isInActiveSceneGraph(), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"leaf.on", "leaf.off"}));
}

TEST_F(Grouping, AGrabRoutesTheNextEventsToItsChildOnly) {
  std::vector<Probe*> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(probe("p" + std::to_string(i)));
  kids[3]->grabs = true;
  // The sensor sits one level down: the grab passes through position 3.
  NodeRef holder = group({kids[3]});
  NodeRef root = group({kids[0], kids[1], kids[2], holder.get(), kids[4]});
  auto* node = root.as<ZpGroup>();
  ZpEventHandler handler;
  auto send = [&](int32_t kind) {
    log.clear();
    handler.handle(kind, 10, 10, fixture.renderer.get(), nullptr, root.get());
    return log;
  };
  using Log = std::vector<std::string>;
  // The press reaches every child before the grab; after it only enabled sensors would.
  EXPECT_EQ(send(ZpEventHandler::kButtonDown), (Log{"p0.event", "p1.event", "p2.event", "p3.event"}));
  EXPECT_EQ(node->getGrabbingChild(), 3);
  EXPECT_EQ(node->isGrabbingEvents(), 1u);
  EXPECT_EQ(holder.as<ZpGroup>()->getGrabbingChild(), ZpChildrenNode::kSensorGrab);
  EXPECT_EQ(send(ZpEventHandler::kMove), (Log{"p3.event"}));
  // The release leaves the grab flag clear: the grab ends and the normal pass follows.
  EXPECT_EQ(send(ZpEventHandler::kButtonUp),
            (Log{"p3.event", "p0.event", "p1.event", "p2.event", "p3.event", "p4.event"}));
  EXPECT_EQ(node->getGrabbingChild(), ZpChildrenNode::kNoGrab);
  EXPECT_EQ(send(ZpEventHandler::kMove), (Log{"p0.event", "p1.event", "p2.event", "p3.event", "p4.event"}));
}

TEST_F(Grouping, PreRenderReachesOnlyGroupsWithChildrenOfTheAskedKinds) {
  ProtoPtr lightProto = protoOf<ZpPointLight>("PointLight");
  NodeRef light(build(lightProto.get()));
  for (bool withLight : {false, true}) {
    SCOPED_TRACE(withLight ? "with a PointLight" : "without");
    log.clear();
    Probe* a = probe("a");
    Probe* b = probe("b");
    NodeRef inner = withLight ? group({a, light.get(), b}) : group({a, b});
    NodeRef root = group({inner.get()});
    fixture.renderer->preRenderScene(root.get(), 0xAF);
    EXPECT_EQ(log, withLight ? (std::vector<std::string>{"a.prerender", "b.prerender"}) : std::vector<std::string>{});
    EXPECT_EQ(root.get()->getKidType(), withLight ? 1u : 0u);
    EXPECT_EQ(fixture.renderer->getLightManager()->getCount(), withLight ? 1 : 0);
    fixture.renderer->renderScene(root.get(), nullptr, nullptr, nullptr);
    fixture.renderer->endFrame();
  }
}

TEST_F(Grouping, ChildrenAreDrawnInListOrderWhateverTheOrderFieldHolds) {
  ProtoPtr orderedProto = protoOf<ZpOrderedGroup>("OrderedGroup");
  NodeRef ordered(build(orderedProto.get()));
  give(ordered.get(), "order", "[2 1]");
  giveChildren(ordered.get(), {probe("A"), probe("B")});
  ordered.get()->initialize(nullptr);
  frame(ordered.get());
  EXPECT_EQ(log, (std::vector<std::string>{"A.render", "B.render"}));
}

TEST_F(Grouping, GroupsOutsideTheViewAreCulledBeforeTheirMatrixIsPushed) {
  ProtoPtr layerProto = protoOf<ZpLayer3D>("Layer3D");
  struct Case {
    char const* name;
    ZpVProto* proto;
    ZptVec3f at;
    bool drawn;
  };
  Case const cases[] = {
      {"Group inside", groupProto.get(), {0, 0, 0}, true},
      {"Group outside", groupProto.get(), {100, 0, 0}, false},
      {"Layer3D inside", layerProto.get(), {0, 0, 0}, true},
      {"Layer3D outside", layerProto.get(), {0, 100, 0}, false},
      {"Transform outside", transformProto.get(), {0, 0, 0}, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Probe* child = probe("child", c.at - ZptVec3f(1, 1, 1), c.at + ZptVec3f(1, 1, 1));
    NodeRef node(build(c.proto));
    if (c.proto == transformProto.get()) give(node.get(), "translation", "0 -100 0");
    giveChildren(node.get(), {child});
    node.get()->initialize(nullptr);
    NodeRef root = group({node.get()});
    size_t const loadsBefore = fixture.view()->callsTo("setMatrix").size();
    frame(root.get());
    size_t const loads = fixture.view()->callsTo("setMatrix").size() - loadsBefore;
    EXPECT_EQ(log, c.drawn ? std::vector<std::string>{"child.render"} : std::vector<std::string>{});
    // Groups push no matrix; the others push theirs (identity for a layer) and pop it.
    bool const pushes = c.proto != groupProto.get() && c.drawn;
    frame(group({}).get());
    size_t const emptyLoads = fixture.view()->callsTo("setMatrix").size() - loadsBefore - loads;
    EXPECT_EQ(loads, emptyLoads + (pushes ? 2u : 0u));
    if (c.drawn) {
      ASSERT_EQ(child->renderMatrices.size(), 1u);
      EXPECT_TRUE(child->renderMatrices[0].isIdentity());
    }
  }
}

TEST_F(Grouping, AChangeThatCannotBeScheduledIsReportedAndStaysPending) {
  timetest::LogLines lines;
  Probe* a = probe("a");
  NodeRef node = group({});
  auto* field = static_cast<MFNode*>(node.get()->getNodeData()->getField(fieldIndex(node.get(), "addChildren")));
  field->set1LocalValue(0, a, node.get());
  field->tellContainer(node.get()->getNodeData(), static_cast<short>(fieldIndex(node.get(), "addChildren")));
  EXPECT_EQ(lines.count("Failed to schedule post-cascade callback!"), 1);
  // The event's own value is emptied; the children wait for a run.
  EXPECT_EQ(field->getNum(), 0);
  EXPECT_TRUE(childrenOf(node.get()).empty());
}

}  // namespace
