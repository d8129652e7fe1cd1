// Collision: what the collision walk visits below it and with which flags, its collision
// box with a proxy, collision picks, and collideTime sent once per new time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PickTestSupport.h"
#include "SceneTestSupport.h"
#include "ZpCollision.h"
#include "RecordingCollisionManager.h"
#include "ZpCollisionManager.h"
#include "ZpNodeData.h"
#include "ZpPickManager.h"
#include "ZpSceneManager.h"
#include "support/BehaviourTestNodes.h"

namespace {

using namespace behaviourtest;
using Log = std::vector<std::string>;

// A probe that notes each collision walk with the manager's switch and probe flags.
class CollideProbe : public Probe {
public:
  // The log goes to the base and is kept here too, so the base's own entries, such as
  // "child.pick", and the collide entries land in one list in the order they happen.
  CollideProbe(std::string name, Log* log) : Probe(std::move(name), log), log_(log) {}
  // The flags are read at the moment of the visit, so the entry shows what the Collision node set
  // for this node and not what the manager held before or after the walk. "child.collide s0 p1"
  // means the switch was off and the probe on.
  void collide(ZpCollisionManager* manager) override {
    log_->push_back(name() + ".collide s" + std::to_string(manager->collisionSwitch) + " p" +
                    std::to_string(manager->probe));
  }
  // Both box calls answer with the plain box, so the bounds a test sets are exactly what the
  // Collision node unites and holds against the avatar.
  void extendColBox(ZpBox3f& box) override { box.extend(this->box); }
  ZpBox3f const& getColBox() override { return box; }

private:
  Log* log_;
};

class Collision : public ::testing::Test {
protected:
  // The probe is kept in held until the test ends, so the raw pointer stays good after the
  // Collision node of a case has gone.
  CollideProbe* probe(char const* name, ZptVec3f const& min, ZptVec3f const& max) {
    auto* made = new CollideProbe(name, &log);
    made->ref();
    made->box.setBounds(min, max);
    held.emplace_back(made);
    return made;
  }
  // The collide value, the proxy and the children are all in place before initialize runs. A null
  // proxy leaves the proxy field untouched, which is the case without a proxy.
  NodeRef collision(bool collide, ZpNode* proxy, std::initializer_list<ZpNode*> children) {
    NodeRef node(build(proto.get()));
    give(node.get(), "collide", collide ? "TRUE" : "FALSE");
    if (proxy != nullptr) nodetest::addChild(node.get(), "proxy", proxy);
    giveChildren(node.get(), children);
    node.get()->initialize(nullptr);
    return node;
  }

  Log log;
  // Declared after the log, so it is destroyed first: the probes write through a pointer to that
  // log.
  std::vector<NodeRef> held;
  ProtoPtr proto = protoOf<ZpCollision>("Collision");
};

TEST_F(Collision, DecidesWhatTheCollisionWalkMeetsAndProbes) {
  struct Case {
    char const* name;
    bool collide;
    bool withProxy;
    uint32_t kidType;      // of the child
    ZptVec3f avatar;       // the avatar box is a unit cube about it
    int32_t probe;
    Log log;
  };
  // The child spans x -1 to 1 and the proxy x 9 to 11. An avatar at x 10 spans 9.5 to 10.5: it
  // touches the proxy alone, yet the child is still probed, with the switch off. At the origin it
  // touches the child alone, and with a proxy the node is not entered unless the child has the
  // 0x20 kid type. At x 30 it misses both, so not even a push is logged.
  Case const cases[] = {
      {"children do everything", true, false, 0, {0, 0, 0}, 1, {"push", "child.collide s1 p1", "pop"}},
      {"collide FALSE probes the children only", false, false, 0, {0, 0, 0}, 1, {"child.collide s0 p1"}},
      {"collide FALSE without a probe", false, false, 0, {0, 0, 0}, 0, {}},
      {"the proxy is met, the children probed", true, true, 0, {10, 0, 0}, 1,
       {"push", "proxy.collide s1 p0", "pop", "child.collide s0 p1"}},
      {"a box away from the avatar is not entered", true, false, 0, {30, 0, 0}, 1, {}},
      {"with a proxy the children lie outside the box", true, true, 0, {0, 0, 0}, 1, {}},
      {"unless a ProximitySensor is among them", true, true, 0x20, {0, 0, 0}, 1,
       {"push", "proxy.collide s1 p0", "pop", "child.collide s0 p1"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by all the cases, so the entries of the case before must go first.
    log.clear();
    CollideProbe* child = probe("child", {-1, -1, -1}, {1, 1, 1});
    child->kidType = c.kidType;
    CollideProbe* proxy = c.withProxy ? probe("proxy", {9, -1, -1}, {11, 1, 1}) : nullptr;
    NodeRef node = collision(c.collide, proxy, {child});
    nodetest::RecordingCollisionManager manager;
    ZpBox3f avatar;
    avatar.setBounds(c.avatar - ZptVec3f(0.5f, 0.5f, 0.5f), c.avatar + ZptVec3f(0.5f, 0.5f, 0.5f));
    manager.setAvatarBox(avatar);
    manager.probe = c.probe;
    // Push and pop go into the same log as the visits, so the comparison also checks that the met
    // nodes lie between them and that the children which are only probed come after the pop.
    manager.collisionNodeMoved = [&](ZpNode* moved, bool pushed) {
      EXPECT_EQ(moved, node.get());
      log.push_back(pushed ? "push" : "pop");
    };
    node.get()->collide(&manager);
    EXPECT_EQ(log, c.log);
    // The walk must hand the manager back as it found it. Some cases turn the switch or the probe
    // to 0 for the nodes below, and a change left behind would reach whatever is walked next.
    EXPECT_EQ(manager.collisionSwitch, 1u);
    EXPECT_EQ(manager.probe, c.probe);
  }
}

TEST_F(Collision, CollisionPicksFindTheProxyAndNothingWhenCollideIsOff) {
  struct Case {
    char const* name;
    bool collide;
    bool withProxy;
    bool collisionPick;
    Log picked;
  };
  // The collide value and the proxy count for collision picks alone: in the last case collide is
  // FALSE and a proxy is there, yet the pointer pick goes to the child.
  Case const cases[] = {
      {"the proxy stands for the children", true, true, true, {"proxy.pick"}},
      {"nothing with collide FALSE", false, false, true, {}},
      {"the children without a proxy", true, false, true, {"child.pick"}},
      {"a pointer pick sees the children", false, true, false, {"child.pick"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    CollideProbe* child = probe("child", {-1, -1, -1}, {1, 1, 1});
    // The proxy's box encloses the child's, and the ray down the z axis crosses both, so a missing
    // entry comes from the node's choice and not from a ray that went by.
    CollideProbe* proxy = c.withProxy ? probe("proxy", {-2, -2, -2}, {2, 2, 2}) : nullptr;
    NodeRef node = collision(c.collide, proxy, {child});
    picktest::FakeCamera camera;
    camera.position = ZptVec3f(0, 0, 10);
    ZpPickManager manager;
    manager.setCamera(&camera);
    if (c.collisionPick) manager.initializeCollisionPick({0, 0, 10}, {0, 0, -10}, nullptr);
    else manager.initializePick({0, 0, 10}, {0, 0, -10}, nullptr);
    node.get()->pick(&manager);
    manager.finalizePick();
    EXPECT_EQ(log, c.picked);
  }
}

// collideTime goes out along its routes only when the time is new.
class CollideTime : public scenetest::SceneFixture {};

class TimeCatcher : public ZpNodeClass<TimeCatcher, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e571000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 8, 0x43};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_time", ZpField::SFTime, ZpField::EventIn},
  };
  using ZpNodeClass::ZpNodeClass;
  // Counts deliveries and ignores the value, so a second event with the same time would still be
  // seen.
  uint32_t eventInChanged(short) override {
    ++received;
    return 1;
  }
  int received = 0;
};

TEST_F(CollideTime, TwoHitsAtOneTimeSendOneEvent) {
  ProtoPtr catcherProto = protoOf<TimeCatcher>("TimeCatcher");
  auto* catcher = static_cast<TimeCatcher*>(make(catcherProto.get()));
  ZpNode* node = nullptr;
  onWorker([&] {
    node = manager->createNode("Collision");
    node->ref();
    node->getNodeData()->addRoute(fieldIndex(node, "collideTime"), catcher->getNodeData(),
                                  fieldIndex(catcher, "set_time"), -1, 0, 0);
  });
  VbTime const first(12.5);
  VbTime const second(13.0);
  // The times are 12.5, 12.5 and 13.0, so two events are due. The clock moves before each call, so
  // the repeat is dropped for its equal value and not because the clock stood still.
  for (VbTime const& time : {first, first, second}) {
    clock.advance(1.0);
    onWorker([&] { static_cast<ZpCollision*>(node)->setCollideTime(time); });
  }
  // An empty job makes the test wait until the worker is past the earlier ones before the count is
  // read.
  onWorker([] {});
  EXPECT_EQ(catcher->received, 2);
  onWorker([&] { node->unref(); });
}

}  // namespace
