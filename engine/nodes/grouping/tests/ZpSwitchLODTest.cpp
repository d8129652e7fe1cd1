// Switch and LOD: which one child takes part in the scene, how the choice moves the
// activation, the distance bands of LOD with their hysteresis, and new child lists taken
// after the event cascade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MFNode.h"
#include "SceneTestSupport.h"
#include "RecordingCollisionManager.h"
#include "ZpCollisionManager.h"
#include "ZpLOD.h"
#include "ZpNodeData.h"
#include "ZpPickCamera.h"
#include "ZpSceneManager.h"
#include "ZpSwitch.h"
#include "support/BehaviourTestNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;
using Log = std::vector<std::string>;

// A viewer standing somewhere, for the level choice.
class StandingCamera : public ZpPickCamera {
public:
  explicit StandingCamera(ZptVec3f position) : position_(position) {}
  // Hands out a reference to the member, so the camera has to outlive any use of the result.
  ZptVec3f const& getPosition() const override { return position_; }
  float getHorizontalHalfAngle() const override { return 0.4f; }
  float getVerticalHalfAngle() const override { return 0.4f; }
  void screenToWorld(float, float, ZptVec3f&, ZptVec3f&) override {}

private:
  ZptVec3f position_;
};

// A probe that also notes collision walks.
class CollideProbe : public Probe {
public:
  using Probe::Probe;
  // The list is static and so shared by all instances and kept between tests; clear it before a
  // walk that is to be checked.
  void collide(ZpCollisionManager*) override { collided.push_back(name()); }
  static inline std::vector<std::string> collided;
};

// Runs Switch and LOD without a scene: nodes are built by hand, and the probes write their
// activation and drawing into one log. Tests compare that log with the index the node reports as
// current.
class SwitchLOD : public ::testing::Test {
protected:
  // Probes around the origin are then 10 away, a distance the LOD drawing test relies on.
  SwitchLOD() { fixture.renderer->getCamera()->setPosition(ZptVec3f(0, 0, 10)); }

  // Fields and children go in before initialize, so the node makes its first choice from complete
  // values.
  NodeRef node(ZpVProto* proto, char const* list, std::initializer_list<ZpNode*> children,
               std::initializer_list<std::pair<char const*, char const*>> fields = {}) {
    NodeRef made(build(proto));
    for (auto const& [field, text] : fields) give(made.get(), field, text);
    for (ZpNode* child : children) nodetest::addChild(made.get(), list, child);
    made.get()->initialize(nullptr);
    return made;
  }
  // The names drawn by one frame.
  Log drawn(ZpNode* root) {
    // Emptying the log also discards activation entries, so check those before calling this. Probe
    // names must not contain a dot, since a name is cut at the first one.
    log.clear();
    fixture.renderer->renderScene(root, nullptr, nullptr, nullptr);
    fixture.renderer->endFrame();
    Log names;
    for (std::string const& entry : log)
      if (entry.ends_with(".render")) names.push_back(entry.substr(0, entry.find('.')));
    return names;
  }
  // The camera stands on the x axis and the node keeps its default centre, so the x value is the
  // distance. The call also moves the node's current level, which the next call starts from.
  int32_t levelAt(ZpLOD* lod, float distance) {
    StandingCamera camera(ZptVec3f(distance, 0, 0));
    return lod->selectLevel(&camera, ZptMatrix());
  }

  Log log;
  Probes probes{&log};
  ProtoPtr switchProto = protoOf<ZpSwitch>("Switch");
  ProtoPtr lodProto = protoOf<ZpLOD>("LOD");
  viewtest::RendererFixture fixture;
};

TEST_F(SwitchLOD, WhichChoiceShowsAndActivatesOneChoiceOrNone) {
  Probe* a = probes.make("A");
  Probe* b = probes.make("B");
  Probe* c = probes.make("C");
  // The this-> is needed because the local variable hides the method of the same name from its own
  // initialiser.
  NodeRef node = this->node(switchProto.get(), "choice", {a, b, c}, {{"whichChoice", "2"}});
  auto* choice = node.as<ZpSwitch>();
  node.get()->activateTraverse(1);
  EXPECT_EQ(log, (Log{"C.on"}));
  struct Step {
    char const* which;
    int32_t current;
    Log drawn;
    Log activation;
  };
  // An index outside the three choices, above or below, leaves none current. In the step from 2 to
  // 0 the new child is activated before the old one is let go, so a node reachable through both
  // would not drop to zero in between.
  Step const steps[] = {
      {"5", -1, {}, {"C.off"}},
      {"2", 2, {"C"}, {"C.on"}},
      {"0", 0, {"A"}, {"A.on", "C.off"}},
      {"-3", -1, {}, {"A.off"}},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.which);
    log.clear();
    give(node.get(), "whichChoice", step.which);
    choice->eventInChanged(static_cast<short>(fieldIndex(node.get(), "whichChoice")));
    // Has to come before drawn, which clears the log.
    EXPECT_EQ(log, step.activation);
    EXPECT_EQ(choice->getCurrent(), step.current);
    EXPECT_EQ(drawn(node.get()), step.drawn);
  }
  // Boxes and kinds are the chosen child's alone.
  b->kidType = 4;
  // B is not chosen yet and sends no change notice, so its kind and box have to be picked up by
  // the change of choice itself.
  b->box.setBounds({5, 5, 5}, {6, 6, 6});
  give(node.get(), "whichChoice", "1");
  choice->eventInChanged(static_cast<short>(fieldIndex(node.get(), "whichChoice")));
  EXPECT_EQ(node.get()->getKidType(), 4u);
  EXPECT_FLOAT_EQ(node.get()->getBBox().getMin()[0], 5.0f);
  node.get()->activateTraverse(0);
  // Choosing B had activated it, so deactivating the Switch has to let go of B as well.
  EXPECT_EQ(a->activations + b->activations + c->activations, 0);
}

TEST_F(SwitchLOD, LevelsChangeOnlyPastTheHysteresisOfTheBand) {
  NodeRef node = this->node(lodProto.get(), "level", {probes.make("L0"), probes.make("L1"), probes.make("L2")},
                            {{"range", "[10 20]"}});
  auto* lod = node.as<ZpLOD>();
  struct Case {
    float from;  // a distance that settles the level first
    float to;
    int32_t level;
  };
  // Around the first range, 10, a step of 0.005 past it keeps the level and a step of 0.02 changes
  // it, in both directions. At 20 even 0.005 is enough. The last two cases jump over a level in
  // one call.
  Case const cases[] = {
      {5, 10.005f, 0}, {5, 10.02f, 1}, {15, 9.995f, 1}, {15, 9.98f, 0},
      // The last range has no hysteresis on either side.
      {15, 20.005f, 2}, {25, 19.995f, 1},
      {5, 50, 2}, {25, 1, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    // All cases share one node, so the level left by the previous case has to be replaced first.
    // The starting distances lie well inside their bands, where hysteresis plays no part.
    levelAt(lod, c.from);
    EXPECT_EQ(levelAt(lod, c.to), c.level);
  }
}

TEST_F(SwitchLOD, RangesAndLevelsOfDifferentCounts) {
  struct Case {
    char const* name;
    char const* range;
    int levels;
    float distance;
    int32_t level;
  };
  // With [10 20 30] a distance of 25 falls in the third band, but with two levels the highest
  // index is 1. With [10] and three levels, 50 gives level 1 and the third level goes unused.
  // Without levels the result is -1.
  Case const cases[] = {
      {"extra ranges are ignored", "[10 20 30]", 2, 25, 1},
      {"beyond the last range comes the level after it", "[10]", 3, 50, 1},
      {"no levels", "[10]", 0, 5, -1},
      {"no ranges draw the first level", "[]", 3, 50, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    NodeRef node(build(lodProto.get()));
    give(node.get(), "range", c.range);
    for (int i = 0; i < c.levels; ++i) nodetest::addChild(node.get(), "level", probes.make("L" + std::to_string(i)));
    node.get()->initialize(nullptr);
    EXPECT_EQ(levelAt(node.as<ZpLOD>(), c.distance), c.level);
  }
}

TEST_F(SwitchLOD, TheLevelDrawnFollowsTheCameraWhileCollisionMeetsTheFirst) {
  std::vector<CollideProbe*> levels;
  // Declared before node, so these references are released after the LOD has been destroyed.
  std::vector<NodeRef> held;
  for (char const* name : {"near", "far"}) {
    // Made by hand because the shared probes object creates plain probes, which do not record
    // collision walks.
    levels.push_back(new CollideProbe(name, &log));
    levels.back()->box.setBounds({-1, -1, -1}, {1, 1, 1});
    held.emplace_back(levels.back());
    levels.back()->ref();
  }
  NodeRef node = this->node(lodProto.get(), "level", {levels[0], levels[1]}, {{"range", "[5]"}});
  node.get()->activateTraverse(1);
  // The camera is 10 away and the range is 5, so drawing picks the second level. Drawing also
  // moves the activation, as the counts below show.
  EXPECT_EQ(drawn(node.get()), (Log{"far"}));
  EXPECT_EQ(levels[1]->activations, 1);
  EXPECT_EQ(levels[0]->activations, 0);
  fixture.renderer->getCamera()->setPosition(ZptVec3f(0, 0, 2));
  EXPECT_EQ(drawn(node.get()), (Log{"near"}));
  EXPECT_EQ(levels[0]->activations, 1);
  EXPECT_EQ(levels[1]->activations, 0);
  fixture.renderer->getCamera()->setPosition(ZptVec3f(0, 0, 10));
  // Drawn again from 10 away so that "far" is current; otherwise a collision walk that followed
  // the current level would also report "near".
  drawn(node.get());
  CollideProbe::collided.clear();
  nodetest::RecordingCollisionManager collision;
  node.get()->collide(&collision);
  EXPECT_EQ(CollideProbe::collided, (Log{"near"}));
  node.get()->activateTraverse(0);
  EXPECT_EQ(levels[0]->activations + levels[1]->activations, 0);
}

// New lists arrive through routes in a running scene and are taken after the cascade.
class SwitchLODEvents : public scenetest::SceneFixture {
protected:
  // The relay needs the running scene, so the base set-up comes first. The probes are then created
  // on the worker, where the nodes are used.
  void SetUp() override {
    SceneFixture::SetUp();
    setter = relay();
    onWorker([&] {
      for (char const* name : {"A", "B", "C"}) kids.push_back(probes->make(name));
    });
  }
  // The references taken in make and the probes are dropped on the worker while the scene still
  // exists; the base tear-down has to come last.
  void TearDown() override {
    onWorker([&] {
      for (ZpNode* node : made) node->unref();
      probes.reset();
    });
    SceneFixture::TearDown();
  }
  // Creates a node with its children and routes the relay's kids field to listIn. The node is left
  // uninitialized so that the caller can set further fields first. The reference taken here is
  // returned in TearDown.
  ZpNode* make(char const* type, char const* list, std::vector<ZpNode*> const& children, char const* listIn) {
    ZpNode* node = nullptr;
    onWorker([&] {
      node = manager->createNode(type);
      node->ref();
      made.push_back(node);
      for (ZpNode* child : children) nodetest::addChild(node, list, child);
    });
    setter->getNodeData()->addRoute(fieldIndex(setter, "kids"), node->getNodeData(), fieldIndex(node, listIn), -1,
                                    0, 0);
    return node;
  }
  void send(std::vector<ZpNode*> const& nodes) {
    // Time moves on first, so that this event does not share its time with an earlier one.
    clock.advance(1.0);
    onWorker([&] {
      setter->kids().setAllValues(setter->getNodeData(), static_cast<short>(fieldIndex(setter, "kids")),
                                  static_cast<int>(nodes.size()), nodes.data());
    });
    // The new list is taken by a run that follows the transaction; an empty turn of the worker
    // lets it finish before the caller looks.
    onWorker([] {});
  }

  Log log;
  // Held by pointer so that TearDown can destroy it on the worker. It writes to log, which is
  // declared before it and so outlives it.
  std::unique_ptr<Probes> probes = std::make_unique<Probes>(&log);
  std::vector<Probe*> kids;
  std::vector<ZpNode*> made;
  routetest::Relay* setter = nullptr;
};

TEST_F(SwitchLODEvents, ANewChoiceListIsTakenAfterTheCascadeAgainstWhichChoice) {
  Probe* a = kids[0];
  Probe* b = kids[1];
  Probe* c = kids[2];
  ZpNode* node = make("Switch", "choice", {a, b}, "choice");
  auto* choice = static_cast<ZpSwitch*>(node);
  onWorker([&] {
    give(node, "whichChoice", "1");
    node->initialize(manager);
    node->activateTraverse(1);
  });
  EXPECT_EQ(b->activations, 1);
  // During the cascade the old list, and B in it, stay: the event arrives as a cascade
  // delivers it, the run follows the transaction.
  int32_t during = 0;
  ZpNode* duringChild = nullptr;
  clock.advance(1.0);
  onWorker([&] {
    short const index = static_cast<short>(fieldIndex(node, "choice"));
    // The field is announced, rewritten and then reported, in that order. The new list holds C
    // alone, while whichChoice stays 1.
    node->eventInAboutToChange(index);
    auto* field = static_cast<MFNode*>(node->getNodeData()->getField(static_cast<unsigned short>(index)));
    field->setLocalNum(0, node);
    field->set1LocalValue(0, c, node);
    node->eventInChanged(index);
    int32_t count = 0;
    ZpNode* const* list = choice->getChildren(count);
    during = choice->getCurrent();
    // Read inside the same transaction, so it shows what the Switch still uses although its field
    // already has the new value.
    duringChild = count > 1 ? list[1] : nullptr;
  });
  onWorker([] {});
  EXPECT_EQ(during, 1);
  EXPECT_EQ(duringChild, b);
  // Index 1 does not exist in the list of one, so nothing is chosen and B has lost its activation.
  onWorker([&] { EXPECT_EQ(choice->getCurrent(), -1); });
  EXPECT_EQ(b->activations, 0);
  EXPECT_EQ(c->activations, 0);
  // A choice beyond the list shows once the list grows to it.
  onWorker([&] {
    // Index 2 is still out of range for the list of one; the list of three sent next makes it
    // valid without another whichChoice event.
    give(node, "whichChoice", "2");
    choice->eventInChanged(static_cast<short>(fieldIndex(node, "whichChoice")));
  });
  send({a, b, c});
  onWorker([&] { EXPECT_EQ(choice->getCurrent(), 2); });
  EXPECT_EQ(c->activations, 1);
  EXPECT_EQ(a->activations + b->activations, 0);
  onWorker([&] { node->activateTraverse(0); });
  EXPECT_EQ(c->activations, 0);
}

TEST_F(SwitchLODEvents, ALevelListChangedWhileTheLevelMovesKeepsActivationBalanced) {
  Probe* a = kids[0];
  Probe* b = kids[1];
  Probe* c = kids[2];
  ZpNode* node = make("LOD", "level", {a, b}, "level");
  auto* lod = static_cast<ZpLOD*>(node);
  onWorker([&] {
    give(node, "range", "[10]");
    node->initialize(manager);
    node->activateTraverse(1);
    // At 50, past the range of 10, the second level B becomes current and takes over the
    // activation.
    StandingCamera far(ZptVec3f(0, 0, 50));
    lod->selectLevel(&far, ZptMatrix());
  });
  EXPECT_EQ(b->activations, 1);
  // The level moves back to the first in the cascade of the new list.
  clock.advance(1.0);
  onWorker([&] {
    short const index = static_cast<short>(fieldIndex(node, "level"));
    node->eventInAboutToChange(index);
    auto* field = static_cast<MFNode*>(node->getNodeData()->getField(static_cast<unsigned short>(index)));
    field->setLocalNum(0, node);
    // Using the current count as the index appends, so the emptied field ends up as C, B, A.
    for (ZpNode* level : {c, b, a}) field->set1LocalValue(field->getNum(), level, node);
    node->eventInChanged(index);
    // At distance 1 the level moves to index 0 before the new list is taken. That index meant A in
    // the old list and means C in the new one, so the run has to leave C active and let go of
    // whichever old level was active.
    StandingCamera near(ZptVec3f(0, 0, 1));
    lod->selectLevel(&near, ZptMatrix());
  });
  onWorker([] {});
  onWorker([&] { EXPECT_EQ(lod->getCurrent(), 0); });
  EXPECT_EQ(c->activations, 1);
  EXPECT_EQ(a->activations, 0);
  EXPECT_EQ(b->activations, 0);
  onWorker([&] { node->activateTraverse(0); });
  // Together with the single counts above, this shows that the activation C received was the one
  // given back.
  EXPECT_EQ(a->activations + b->activations + c->activations, 0);
}

}  // namespace
