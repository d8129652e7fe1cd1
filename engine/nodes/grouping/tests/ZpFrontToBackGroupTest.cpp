// FrontToBackGroup: drawn by the renderer before the scene, scoped lights first; its
// children join the active scene graph while it is bound and leave it when it is not.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RouteTestSupport.h"
#include "ZpBindingStackMgr.h"
#include "RecordingCollisionManager.h"
#include "ZpCollisionManager.h"
#include "ZpDirectionalLight.h"
#include "ZpFrontToBackGroup.h"
#include "ZpGroup.h"
#include "ZpPointLight.h"
#include "ZpSceneManager.h"
#include "support/BehaviourTestNodes.h"
#include "support/BindingScene.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;
using Log = std::vector<std::string>;

// A child that counts the collision passes reaching it.
class Collider : public Probe {
public:
  using Probe::Probe;
  // Counts the visit without a log entry, so the light and draw story stays free of collision
  // passes.
  void collide(ZpCollisionManager*) override { ++collisions; }
  int collisions = 0;
};

class FrontToBack : public ::testing::Test {
protected:
  // With the default orientation the camera looks down -Z from z = 10: shapes about the origin are
  // in view, and those at z = 40 are behind it.
  FrontToBack() { fixture.renderer->getCamera()->setPosition(ZptVec3f(0, 0, 10)); }

  NodeRef group(ProtoPtr const& proto, std::initializer_list<ZpNode*> children) {
    NodeRef node(build(proto.get()));
    giveChildren(node.get(), children);
    return node;
  }
  Probe* shape(std::string const& name, ZptVec3f centre = ZptVec3f(0, 0, 0)) {
    Probe* probe = probes.make(name);
    probe->box.setBounds(centre - ZptVec3f(1, 1, 1), centre + ZptVec3f(1, 1, 1));
    return probe;
  }
  // The group is not below the root. It reaches the renderer as a separate argument, while the
  // root holds the "scene" shape, so the story shows which of the two was drawn first. Clearing
  // the log at the start keeps each frame's story apart.
  void frame(ZpNode* frontToBack) {
    fixture.backEnd.log.clear();
    fixture.renderer->preRenderScene(root.get(), 0xBF);
    fixture.renderer->renderScene(root.get(), nullptr, nullptr, dynamic_cast<ZpFrontToBackSetUp*>(frontToBack));
    fixture.renderer->endFrame();
  }
  Log story() const { return lightStory(fixture.backEnd.log); }

  viewtest::RendererFixture fixture;
  // The probes write to the back end's own log, so draws and light changes stand in one sequence
  // and their order can be compared.
  Probes probes{&fixture.backEnd.log};
  ProtoPtr proto = protoOf<ZpFrontToBackGroup>("FrontToBackGroup");
  ProtoPtr groupProto = protoOf<ZpGroup>("Group");
  ProtoPtr directionalProto = protoOf<ZpDirectionalLight>("DirectionalLight");
  ProtoPtr pointProto = protoOf<ZpPointLight>("PointLight");
  // Its initializer uses the probes and the Group proto, so it must stay declared after them.
  NodeRef root = group(groupProto, {shape("scene")});
};

TEST_F(FrontToBack, ScopedLightsComeFirstAndGoOutOfScopeBeforeTheScene) {
  // The directional light is the last child and is still switched on before S. The point light,
  // which comes first, adds no "on 0.25" to the story and is not in the count of 1 taken while S
  // is drawn.
  NodeRef directional(build(directionalProto.get()));
  give(directional.get(), "intensity", "0.5");
  NodeRef point(build(pointProto.get()));
  give(point.get(), "intensity", "0.25");
  Probe* drawn = shape("S");
  NodeRef node = group(proto, {point.get(), drawn, directional.get()});
  // Starts at -1, a count no light manager would give, so a shape that was never drawn cannot
  // pass.
  int32_t lightsAtShape = -1;
  drawn->onRender = [&](ZpRenderer* r) { lightsAtShape = r->getLightManager()->getCount(); };
  frame(node.get());
  Log const events = story();
  Log const expected{"on 0.5", "S", "off 0.5", "scene"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(lightsAtShape, 1) << "the scoped light shines on its sibling";
}

TEST_F(FrontToBack, ABoxOutsideTheViewDrawsNothingAndTheBoxIsTheChildrensUnion) {
  // The boxes span x -1 to 1 and x 3 to 5, both with z 39 to 41, so their union runs from (-1, -1,
  // 39) to (5, 1, 41).
  NodeRef behind = group(proto, {shape("behind", ZptVec3f(0, 0, 40)), shape("beside", ZptVec3f(4, 0, 40))});
  frame(behind.get());
  EXPECT_EQ(story(), (Log{"scene"}));
  ZpBox3f const& box = behind.get()->getBBox();
  EXPECT_EQ(box.getMin(), ZptVec3f(-1, -1, 39));
  EXPECT_EQ(box.getMax(), ZptVec3f(5, 1, 41));

  // The same kind of group about the origin is drawn, so the empty result above is due to the
  // place of the box.
  NodeRef before = group(proto, {shape("before")});
  frame(before.get());
  EXPECT_EQ(story(), (Log{"before", "scene"}));
}

// The pick, event and pre-render calls are made on a group that was never bound, and none may
// reach the child. Collision is the exception: it depends on the avatar and not on the binding.
TEST_F(FrontToBack, UnboundItGetsNoPicksOrEventsYetItsChildrenCollide) {
  auto* child = new Collider("child", &fixture.backEnd.log);
  child->ref();
  NodeRef holder(child);
  child->box.setBounds(ZptVec3f(-1, -1, -1), ZptVec3f(1, 1, 1));
  NodeRef node = group(proto, {child});
  fixture.backEnd.log.clear();
  node.get()->pick(fixture.renderer->getPickManager());
  node.get()->handleEvent(nullptr);
  node.get()->preRenderTraverse(fixture.renderer.get(), 0xBF);
  EXPECT_EQ(fixture.backEnd.log, Log{});

  // The box is put to the manager once whatever the answer, and the child is visited just when the
  // answer is a hit.
  for (bool hits : {true, false}) {
    nodetest::RecordingCollisionManager collisions;
    int asked = 0;
    collisions.avatarHits = [&](ZpBox3f const&) {
      ++asked;
      return hits ? 1u : 0u;
    };
    child->collisions = 0;
    node.get()->collide(&collisions);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(child->collisions, hits ? 1 : 0) << hits;
  }
}

class FrontToBackScene : public ::testing::Test {
protected:
  // The world is emptied and settled before the group is made, so no other node of its kind takes
  // part in the binding. The routes then let a test bind through "bindA" as a scene would, and
  // hear isBound under the name "a".
  void SetUp() override {
    scene.manager()->replaceWorld(nullptr, 0);
    scene.settle();
    node = static_cast<ZpFrontToBackGroup*>(scene.make("FrontToBackGroup"));
    scene.onWorker([&] { giveChildren(node, {child}); });
    send = scene.sender();
    recorder = scene.recorder();
    ASSERT_EQ(routetest::route(send, "bindA", node, "set_bind"), 1u);
    ASSERT_EQ(routetest::route(node, "isBound", recorder, "a"), 1u);
  }
  // Read on the worker thread, so the answer comes after the jobs already queued there, the
  // post-cascade run included.
  bool childActive() {
    bool active = false;
    scene.onWorker([&] { active = child->isInActiveSceneGraph() != 0; });
    return active;
  }

  // Outlive the scene, whose nodes still tell the child as they go.
  Log log;
  Probes probes{&log};
  Probe* child = probes.make("child");
  bindtest::BindingScene scene;
  ZpFrontToBackGroup* node = nullptr;
  bindtest::Sender* send = nullptr;
  bindtest::Recorder* recorder = nullptr;
};

TEST_F(FrontToBackScene, BindingBringsTheChildrenInAfterTheCascadeAndUnbindingTakesThemOut) {
  scene.activate(node);
  // Starts as true, so the check below fails if the cascade never ran the lambda.
  bool activeInCascade = true;
  scene.cascade([&] {
    send->send("bindA", true);
    // Read straight after the event is sent, still inside the cascade: the group is told to bind
    // here, but its child must not join until the cascade is over.
    activeInCascade = child->isInActiveSceneGraph() != 0;
  });
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"in: a TRUE"}));
  EXPECT_FALSE(activeInCascade);
  EXPECT_TRUE(childActive());
  EXPECT_EQ(scene.stacks()->getTop(ZpBindingStackMgr::kFrontToBackGroup), node);

  scene.cascade([&] { send->send("bindA", false); });
  EXPECT_FALSE(childActive());
  EXPECT_FALSE(scene.read<bool>(node, "isBound"));
}

TEST_F(FrontToBackScene, RemovedWhileBoundThenPutBackAndBoundAgainItsChildrenAreActive) {
  scene.activate(node);
  scene.cascade([&] { send->send("bindA", true); });
  ASSERT_TRUE(childActive());
  // Takes the group out directly, without an unbind event. The child must leave the active graph
  // all the same, and the kid type must fall back to 0, or a later bind would start from stale
  // state.
  scene.onWorker([&] { node->activateTraverse(0); });
  scene.settle();
  EXPECT_FALSE(childActive()) << "taken out at once";
  EXPECT_EQ(node->getKidType(), 0u);

  scene.activate(node);
  // A second bind event must work like the first, which shows that the removal left nothing behind
  // that would make the group take itself for bound.
  scene.cascade([&] { send->send("bindA", true); });
  EXPECT_TRUE(childActive());
  EXPECT_EQ(node->getKidType(), ZpFrontToBackGroup::kBoundKid);
}

}  // namespace
