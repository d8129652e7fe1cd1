/*
 * Instantiates prototypes whose bodies are made of Relay, Boxed or other prototypes, and checks
 * what each instance copies, connects and answers. The fixture first declares a prototype with its
 * interface, body placeholders, IS mappings and routes; make then builds an instance, and part
 * reaches the copies inside it. Events are sent from either side of the instance boundary and read
 * on the other, with the scene time fixed at 1.0. Further tests cover faulty mappings, empty
 * bodies, shared nodes, build cost, the nesting limit and the release of long chains.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VbName.h"
#include "VbString.h"
#include "ZpBox3f.h"
#include "ZpNodeData.h"
#include "ZpProtoNode.h"
#include "ZpRouteList.h"
#include "ZpSearchSteps.h"
#include "support/RouteTestSupport.h"

using namespace routetest;

namespace {

// A node with a box of its own, to see what an instance answers for its first node.
class Boxed : public ZpNodeClass<Boxed, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e571000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 8, 3};
  using ZpNodeClass::ZpNodeClass;
  // Differs from an empty box, so a test can tell an answer passed on from this node from one the
  // instance made up itself.
  ZpBox3f const& getBBox() override { return box_; }

private:
  ZpBox3f box_{ZptVec3f(-1, -2, -3), ZptVec3f(1, 2, 3)};
  nodetest::LiveCount count_;
};

// Records the changes its children report.
class Watcher : public ZpNodeClass<Watcher, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e571000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 8, 4};
  static constexpr ZpFieldDecl fieldTable[] = {{"child", ZpField::SFNode, ZpField::ExposedField}};
  using ZpNodeClass::ZpNodeClass;
  // Notes the pair before passing it on, so heard keeps the order in which the reports came in.
  void nodeChanged(uint32_t change, ZpNode* node) override {
    heard.emplace_back(change, node);
    ZpNode::nodeChanged(change, node);
  }
  std::vector<std::pair<uint32_t, ZpNode*>> heard;

private:
  nodetest::LiveCount count_;
};

// PROTO Pair [
//   eventIn SFFloat set_value  exposedField SFFloat value 2.5
//   eventOut SFFloat value_out  field SFFloat size 1 ]
// { DEF R1 Relay { value IS value  set_in IS set_value  size IS size }
//   DEF R2 Relay { out IS value_out }
//   ROUTE R1.value TO R2.value }
class Protos : public RouteFixture {
protected:
  // The time does not move during a test, so two sends in a row fall into the same event time. The
  // tests of the once-per-time rule for routes depend on this.
  void SetUp() override { scene.setTime(1.0); }

  // The reference taken here belongs to the entry in protos, so callers use the pointer without
  // releasing it. Clearing protos ends the fixture's hold, while instances still in use keep their
  // prototype.
  ZpVProto* declare(char const* name) {
    auto* proto = new ZpVProto(VbName(name), 0);
    protos.emplace_back(proto);
    proto->ref();
    return proto;
  }
  static unsigned short field(ZpVProto* proto, char const* name) {
    return proto->getFieldIndex(VbString(name), 1, 0, 0);
  }
  // A body node: a placeholder, as the parser leaves it.
  ZpNode* bodyNode(ZpVProto* proto, ZpVProto* type) {
    ZpNode* node = nodetest::placeholder(type);
    proto->addBodyNode(node);
    return node;
  }

  ZpVProto* pair() {
    ZpVProto* proto = declare("Pair");
    proto->addField(VbString("set_value"), ZpField::SFFloat, ZpField::EventIn);
    proto->addField(VbString("value"), ZpField::SFFloat, ZpField::ExposedField);
    proto->addField(VbString("value_out"), ZpField::SFFloat, ZpField::EventOut);
    proto->addField(VbString("size"), ZpField::SFFloat, ZpField::Field);
    // Defaults are set on the interface's own field objects, 2.5 for value and 1 for size. An
    // instance that is given nothing passes these on to R1.
    static_cast<SField<float>*>(proto->getField(field(proto, "value")))->setLocalValue(2.5f);
    static_cast<SField<float>*>(proto->getField(field(proto, "size")))->setLocalValue(1.0f);
    ZpNode* r1 = bodyNode(proto, relayProto.get());
    ZpNode* r2 = bodyNode(proto, relayProto.get());
    // The arguments are the body node, the index of its field and the index of the interface
    // field. The two indices count in different tables, hence indexOf for one and field for the
    // other.
    proto->addIS(r1, indexOf(r1, "value"), field(proto, "value"));
    proto->addIS(r1, indexOf(r1, "set_in"), field(proto, "set_value"));
    proto->addIS(r1, indexOf(r1, "size"), field(proto, "size"));
    proto->addIS(r2, indexOf(r2, "out"), field(proto, "value_out"));
    // The route joins the placeholders, so it is part of the body and each instance gets one
    // between its own two copies.
    EXPECT_EQ(route(r1, "value", r2, "value", 7), 1u);
    return proto;
  }

  // PROTO P0 [ exposedField SFFloat value 0 ] { Relay { value IS value } }
  // PROTO Pi [ exposedField SFFloat value 0 ] { P(i-1) { value IS value } }
  // An instance of the last is `length` instances deep.
  ZpVProto* chain(int length) {
    ZpVProto* inner = relayProto.get();
    ZpVProto* proto = nullptr;
    for (int i = 0; i < length; ++i) {
      proto = declare(("P" + std::to_string(i)).c_str());
      proto->addField(VbString("value"), ZpField::SFFloat, ZpField::ExposedField);
      ZpNode* body = bodyNode(proto, inner);
      // The body node is a Relay in the first round and an instance of the previous prototype
      // afterwards, so the index of its value field is looked up. The interface has one field,
      // whose index is 0.
      proto->addIS(body, body->getNodeData()->getFieldIndex(VbString("value"), 0, 0), 0);
      inner = proto;
    }
    return proto;
  }

  // Neither this cast nor the one in part is checked. The node has to be a prototype instance, and
  // the body node asked for has to be a built Relay rather than a placeholder.
  static ZpProtoNode* instance(ZpNode* node) { return static_cast<ZpProtoNode*>(node); }
  static Relay* part(ZpNode* node, int i) { return static_cast<Relay*>(instance(node)->getImplementationNode(i)); }

  std::vector<ProtoPtr> protos;
};

TEST_F(Protos, AnInstanceOwnsBuiltCopiesOfTheBody) {
  ZpNode* node = make(pair());
  ASSERT_EQ(node->getTypeId(), &ZpProtoNode::typeGUID);
  ASSERT_EQ(instance(node)->getNumImplementationNodes(), 2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(part(node, i)->isPending());
    EXPECT_EQ(part(node, i)->getTypeId(), &Relay::typeGUID);
    EXPECT_EQ(part(node, i)->getNumAuditors(), 1) << "held by the instance";
  }
  EXPECT_EQ(read(part(node, 0), "value"), 2.5f) << "the interface default reaches the body";
  EXPECT_EQ(part(node, 0)->size().getLocalValue(), 1.0f);
  EXPECT_EQ(read(part(node, 1), "value"), 0.0f) << "routes carry events, and none was sent yet";
  // Asked for a type, the instance answers for its first body node, and the cast hands out that
  // body node itself, not the instance.
  EXPECT_EQ(node->maybeType(&Relay::typeGUID), 1u);
  EXPECT_EQ(node->dynamicCast(&Relay::typeGUID), part(node, 0));
}

TEST_F(Protos, TwoInstancesWithAnInternalRouteAreIndependent) {
  ZpVProto* proto = pair();
  ZpNode* first = make(proto);
  ZpNode* second = make(proto);
  ASSERT_NE(part(first, 1), part(second, 1));
  // The 4 goes from the interface to R1.value by the IS mapping and on to R2.value by the copied
  // route. The second instance has copies of both nodes and of the route, so its R2 stays at 0.
  send(first, "value", 4);
  EXPECT_EQ(read(part(first, 1), "value"), 4.0f);
  EXPECT_EQ(read(part(second, 1), "value"), 0.0f);
  EXPECT_TRUE(part(second, 1)->changed.empty());
  // This event starts inside the second body, past the interface. It takes that body's route to
  // its own R2 and leaves the 4 in the first instance alone.
  send(part(second, 0), "value", 5);
  EXPECT_EQ(read(part(second, 1), "value"), 5.0f);
  EXPECT_EQ(read(part(first, 1), "value"), 4.0f);
  EXPECT_EQ(read(first, "value"), 4.0f);
}

TEST_F(Protos, AnExposedFieldMappingWorksBothWays) {
  ZpNode* node = make(pair());
  Relay* r1 = part(node, 0);
  send(node, "value", 6);
  EXPECT_EQ(read(r1, "value"), 6.0f);
  EXPECT_EQ(r1->getValueFrom(static_cast<short>(indexOf(r1, "value"))), ZpRouteList::kSet);
  // A change inside the body shows on the instance, at the same event time too.
  send(r1, "value", 7);
  EXPECT_EQ(read(node, "value"), 7.0f);
  // The third change within one event time still goes through, so the mapping is not held to one
  // event per time as an ordinary route can be.
  send(node, "value", 8);
  EXPECT_EQ(read(r1, "value"), 8.0f);
}

TEST_F(Protos, EventsCrossTheInstanceBoundaryBothWays) {
  ZpNode* node = make(pair());
  Relay* outside = relay();
  Relay* listener = relay();
  ASSERT_EQ(route(outside, "value", node, "set_value"), 1u);
  ASSERT_EQ(route(node, "value_out", listener, "set_in"), 1u);
  // On the way in, the outer route ends at set_value and the mapping carries the 3 on to set_in of
  // R1. On the way out, out of R2 shows as value_out and the route from there reaches the
  // listener.
  send(outside, "value", 3);
  EXPECT_EQ(read(part(node, 0), "set_in"), 3.0f);
  send(part(node, 1), "out", 9);
  EXPECT_EQ(listener->changed.size(), 1u);
  EXPECT_EQ(read(listener, "set_in"), 9.0f);
  EXPECT_EQ(read(node, "value_out"), 9.0f);
}

TEST_F(Protos, AGivenFieldValueReachesTheBody) {
  ZpVProto* proto = pair();
  ZpNode* parsed = nodetest::placeholder(proto);
  // Values have to be given between parsing and building, which is why this test does not use
  // make. They replace the interface defaults, 3 in place of 1 for size and 1.5 in place of 2.5
  // for value.
  nodetest::give(parsed, "size", "3");
  nodetest::give(parsed, "value", "1.5");
  parsed->ref();
  ZpNode* node = parsed->buildTraverse(nullptr, nullptr);
  node->ref();
  // Hands the reference just taken to the fixture, so the test does not release the node itself.
  held.push_back(node);
  parsed->unref();
  EXPECT_EQ(part(node, 0)->size().getLocalValue(), 3.0f);
  EXPECT_EQ(read(part(node, 0), "value"), 1.5f);
}

TEST_F(Protos, BadISMappingsAreLoggedAndLeftUnconnected) {
  struct Case {
    char const* interfaceName;
    ZpField::Class cls;
    char const* bodyField;
    uint32_t code;
    std::string text;
  };
  // Each row pairs an interface class with a body field of a class it cannot be mapped to: set_in
  // takes events, size is a plain field and out sends events. The code and the text depend on the
  // interface class.
  std::vector<Case> const cases = {
      {"k", ZpField::ExposedField, "set_in", 0xc00005d1u, "'k' exposedField in PROTO interface not matched in IS field"},
      {"k", ZpField::EventIn, "size", 0xc00005d2u, "'k' eventIn in PROTO interface unmatched to IS field"},
      {"k", ZpField::EventOut, "set_in", 0xc00005d3u, "'k' eventOut in PROTO interface unmatched to IS field"},
      {"k", ZpField::Field, "out", 0xc00005d4u, "'k' field in PROTO interface unmatched to IS field"},
  };
  for (Case const& c : cases) {
    ZpVProto* proto = declare("Bad");
    proto->addField(VbString(c.interfaceName), ZpField::SFFloat, c.cls);
    ZpNode* body = bodyNode(proto, relayProto.get());
    proto->addIS(body, indexOf(body, c.bodyField), 0);
    // Set up after addIS, so the message looked for has to come from making the instance.
    CodeLog log;
    ZpNode* node = make(proto);
    EXPECT_TRUE(log.has(c.code, c.text)) << c.text;
    Relay* copy = part(node, 0);
    ZpRouteList* list = copy->getNodeData()->getRouteList();
    EXPECT_EQ(list, nullptr) << "nothing wired";
    EXPECT_EQ(copy->getNodeData()->isUnspecified(indexOf(copy, c.bodyField)), 1u);
  }

  // A mapping whose body node is not in the body (the parser dropped it after reading its
  // IS, and said so): instances are made without it, and nothing more is said.
  ZpVProto* proto = declare("Lost");
  proto->addField(VbString("k"), ZpField::SFFloat, ZpField::ExposedField);
  bodyNode(proto, relayProto.get());
  ZpNode* stray = nodetest::placeholder(relayProto.get());
  // No body holds this node, so the test needs a reference of its own to keep it alive while the
  // mapping names it.
  stray->ref();
  proto->addIS(stray, indexOf(stray, "value"), 0);
  CodeLog log;
  ZpNode* const lost = make(proto);
  EXPECT_NE(lost, nullptr);
  EXPECT_FALSE(log.has(0xc00005d0u, "Invalid IS mapping: value IS k"));
  // The mapping still points at stray, so it is taken off before the last reference goes.
  // Otherwise the prototype would be left with a pointer to a freed node.
  proto->replaceISNode(stray, nullptr);
  stray->unref();
}

TEST_F(Protos, AnInstanceWithoutBodyIsAnEmptyNodeOfNoType) {
  ZpVProto* proto = declare("Empty");
  proto->addField(VbString("value"), ZpField::SFFloat, ZpField::ExposedField);
  CodeLog log;
  ZpNode* node = make(proto);
  EXPECT_TRUE(log.has(0x800006bcu, "PROTO node 'Empty' has no implementation nodes or EXTERNPROTO could not be loaded"));
  EXPECT_EQ(instance(node)->getNumImplementationNodes(), 0);
  // Even the base class and the instance's own class are denied, since type questions go to the
  // first body node and there is none.
  for (ZptGUID const* guid : {&ZpNode::typeGUID, &ZpProtoNode::typeGUID, &Relay::typeGUID}) {
    EXPECT_EQ(node->maybeType(guid), 0u);
    EXPECT_EQ(node->dynamicCast(guid), nullptr);
  }
  EXPECT_TRUE(node->getBBox().isEmpty());
  EXPECT_EQ(node->getKidType(), 0u);
  EXPECT_EQ(node->isPendingCheckChild(), 0u);
  // Of no type means no input-device sensor either: its routes fire once per event time.
  Relay* listener = relay();
  ASSERT_EQ(route(node, "value", listener, "set_in"), 1u);
  // The instance still keeps values and sends events without a body. The 1 uses up the route for
  // this event time, so the 2 is stored in the field but does not reach the listener.
  send(node, "value", 1);
  send(node, "value", 2);
  EXPECT_EQ(listener->changed.size(), 1u);
  EXPECT_EQ(read(node, "value"), 2.0f);
}

TEST_F(Protos, AnInstanceActsForItsFirstNodeOnly) {
  ProtoPtr boxed{nodetest::makeProtoOf("Boxed", Boxed::classFields(), &Boxed::create)};
  ZpVProto* proto = declare("TwoBoxes");
  bodyNode(proto, boxed.get());
  // The Relay comes second on purpose. As the first node it would decide the answers for type and
  // box, and Boxed would not be seen.
  bodyNode(proto, relayProto.get());
  ZpNode* node = make(proto);
  EXPECT_EQ(node->getBBox(), ZpBox3f(ZptVec3f(-1, -2, -3), ZptVec3f(1, 2, 3)));
  EXPECT_EQ(node->getColBox(), node->getBBox());
  EXPECT_EQ(node->maybeType(&Relay::typeGUID), 0u) << "the second node is not stood for";
  EXPECT_EQ(node->eventInChanged(0), 1u);
}

TEST_F(Protos, ChangesOfTheFirstNodeAreChangesOfTheInstance) {
  ProtoPtr watcherProto{nodetest::makeProtoOf("Watcher", Watcher::classFields(), &Watcher::create)};
  auto* watcher = static_cast<Watcher*>(make(watcherProto.get()));
  ZpNode* node = make(pair());
  nodetest::addChild(watcher, "child", node);
  // Three reports are tried: one from the first body node, one made on the instance itself and one
  // from the second body node. The first arrives under the instance's name, not the body node's,
  // and the third does not arrive.
  part(node, 0)->eventInChanged(0);
  node->nodeChanged(7, node);
  part(node, 1)->eventInChanged(0);
  using Heard = std::vector<std::pair<uint32_t, ZpNode*>>;
  EXPECT_EQ(watcher->heard, (Heard{{ZpNode::eventChange, node}, {7u, node}})) << "the second node is not heard";
}

TEST_F(Protos, ANodeUsedTwiceInTheBodyIsCopiedOnce) {
  ZpVProto* proto = declare("Shared");
  ZpNode* group = bodyNode(proto, relayProto.get());
  ZpNode* shared = nodetest::placeholder(relayProto.get());
  // The placeholder is reached three times, twice in kids and once in child. One copy has to serve
  // all three places, which gives it three holders. A copy for each place would turn one node into
  // three.
  nodetest::addChild(group, "kids", shared);
  nodetest::addChild(group, "kids", shared);
  nodetest::addChild(group, "child", shared);
  ZpNode* node = make(proto);
  Relay* copy = part(node, 0);
  ASSERT_EQ(copy->kids().getNum(), 2);
  ZpNode* kid = copy->kids().get1LocalValue(0);
  EXPECT_NE(kid, shared);
  EXPECT_EQ(copy->kids().get1LocalValue(1), kid);
  EXPECT_EQ(copy->child().getLocalValue(), kid);
  EXPECT_FALSE(kid->isPending()) << "built with the instance";
  EXPECT_EQ(kid->getNumAuditors(), 3);
}

// Each built copy of a top-level body node takes its own place in the instance, found
// without searching the instance's list: ten times the body costs ten times the steps.
TEST_F(Protos, AWideBodyBuildsAtTheSameCostPerNode) {
  auto stepsPerNode = [&](int count) {
    ZpVProto* proto = declare(("Wide" + std::to_string(count)).c_str());
    for (int i = 0; i < count; ++i) bodyNode(proto, relayProto.get());
    // The counter runs on for the whole program, so the difference is taken around make alone and
    // the cost of declaring the body stays out of it.
    uint64_t const before = ZpSearchSteps::total();
    ZpNode* node = make(proto);
    uint64_t const steps = ZpSearchSteps::total() - before;
    EXPECT_EQ(instance(node)->getNumImplementationNodes(), count);
    bool built = true;
    for (int i = 0; i < count && built; ++i)
      built = part(node, i)->getTypeId() == &Relay::typeGUID && part(node, i)->getNumAuditors() == 1;
    EXPECT_TRUE(built) << "every copy was built in its own place";
    return static_cast<double>(steps) / count;
  };
  double const small = stepsPerNode(10000);
  double const large = stepsPerNode(100000);
  // Without this the limit below would also pass if nothing were counted, as 0 is not more than
  // twice 0.
  EXPECT_GT(small, 0.0) << "the build counts its searches";
  // A search through the instance's list would make each node about ten times dearer when the body
  // grows from 10,000 to 100,000 nodes. A factor of two leaves room for noise but not for that.
  EXPECT_LE(large, 2.0 * small) << "per node: " << small << " steps for 10,000 body nodes, " << large
                                << " for 100,000";
}

TEST_F(Protos, ARouteLeavingTheBodyIsNotCopied) {
  ZpVProto* proto = declare("Leaky");
  ZpNode* inside = bodyNode(proto, relayProto.get());
  ZpNode* outside = nodetest::placeholder(relayProto.get());
  outside->ref();
  // The far end is not in the body, so an instance has no copy to connect to. The route is dropped
  // with a message, and the copy of the inner node is still made.
  ASSERT_EQ(route(inside, "value", outside, "value", 3), 1u);
  CodeLog log;
  ZpNode* node = make(proto);
  EXPECT_TRUE(log.has(0x80000546u, "Error building node of type Relay"));
  EXPECT_EQ(part(node, 0)->getNodeData()->getRouteList(), nullptr);
  outside->unref();
}

TEST_F(Protos, InstancesNestedTooDeeplyAreLeftEmptyWithOneError) {
  int const limit = ZpProtoNode::maxInstancingDepth;
  {
    // At the limit the whole chain is built, and the interface reaches the bottom.
    CodeLog log;
    // The outermost instance is level 0, so with a limit of 1000 the instances fill levels 0 to
    // 999 and the Relay sits at level 1000.
    ZpNode* node = make(chain(limit));
    ZpNode* level = node;
    for (int i = 0; i < limit; ++i) {
      ASSERT_EQ(level->getTypeId(), &ZpProtoNode::typeGUID);
      ASSERT_EQ(instance(level)->getNumImplementationNodes(), 1);
      level = instance(level)->getImplementationNode(0);
    }
    ASSERT_EQ(level->getTypeId(), &Relay::typeGUID);
    send(node, "value", 5);
    EXPECT_EQ(read(level, "value"), 5.0f);
    EXPECT_TRUE(log.lines().empty());
  }

  // One deeper than that: the innermost instance stays empty, and says which.
  protos.clear();
  CodeLog log;
  // This chain runs from P1099 at level 0 down to P0, so level k is an instance of P(1099 - k).
  // Level 1000 is the first past the limit, which makes it P99, the name in the message.
  ZpNode* node = make(chain(limit + 100));
  ZpNode* level = node;
  for (int i = 0; i < limit; ++i) {
    ASSERT_EQ(instance(level)->getNumImplementationNodes(), 1);
    level = instance(level)->getImplementationNode(0);
  }
  EXPECT_EQ(level->getTypeId(), &ZpProtoNode::typeGUID);
  EXPECT_EQ(instance(level)->getNumImplementationNodes(), 0);
  // One line in total: the 99 prototypes below P99 are not instantiated, so they have nothing to
  // report.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.has(0xc0000768u, "PROTO instances nested more than 1000 deep: an instance of 'P99' is left empty"));
}

TEST_F(Protos, AChainOfThousandsOfPrototypesIsReleasedWithoutNesting) {
  // Each prototype's body node holds the previous prototype, so the last reference to
  // the top one holds them all.
  int const relayRefs = relayProto->getRefCount();
  ZpVProto* top = nullptr;
  for (int i = 0; i < 50000; ++i) {
    // Made without declare, because protos would keep a reference to each link and the last unref
    // would then release one link instead of the chain.
    auto* proto = new ZpVProto(VbName("Link"), 0);
    proto->ref();
    proto->addBodyNode(nodetest::placeholder(top != nullptr ? top : relayProto.get()));
    // The old top is let go only after the new body node holds it. Done earlier, its count would
    // reach zero and the chain would be lost.
    if (top != nullptr) top->unref();
    top = proto;
  }
  // Just the innermost link has a Relay in its body, so 50000 links add a single reference.
  // Getting it back after the unref below proves that the release went down to the bottom.
  EXPECT_EQ(relayProto->getRefCount(), relayRefs + 1);
  // Releasing each link from inside the release of the one above would nest 50000 levels deep and
  // could use up the stack.
  top->unref();
  EXPECT_EQ(relayProto->getRefCount(), relayRefs);
}

}  // namespace
