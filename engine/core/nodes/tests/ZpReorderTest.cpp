/*
 * Builds nodes from interfaces that list a class's fields in the same order, in another order or
 * wrongly, and checks where the values end up. A parsed placeholder is filled in interface order;
 * build then binds the prototype to the class layout, moves the fields if the orders differ and
 * answers the finished node. Tests read each value both through the class accessors and through
 * the node data, which have to agree, and count references and holders of child nodes to show that
 * a move neither adds nor loses one. Interfaces that do not fit leave the placeholder as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpNodeData.h"
#include "ZpUnbuiltNode.h"
#include "support/FieldTestSupport.h"
#include "support/NodeTestSupport.h"

using namespace nodetest;

namespace {

// A class whose field block passes 256 bytes: twelve strings and two node fields.
class Wide : public ZpNodeClass<Wide, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570002, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 1};
  // The first and the last string have defaults, while the ten between them are filled by the
  // test. A block moved by the wrong amount would show at one end or the other.
  static constexpr ZpFieldDecl fieldTable[] = {
      {"f0", ZpField::SFString, ZpField::ExposedField, "\"zero\""},
      {"f1", ZpField::SFString, ZpField::Field},
      {"f2", ZpField::SFString, ZpField::Field},
      {"f3", ZpField::SFString, ZpField::Field},
      {"f4", ZpField::SFString, ZpField::Field},
      {"f5", ZpField::SFString, ZpField::Field},
      {"f6", ZpField::SFString, ZpField::Field},
      {"f7", ZpField::SFString, ZpField::Field},
      {"f8", ZpField::SFString, ZpField::Field},
      {"f9", ZpField::SFString, ZpField::Field},
      {"f10", ZpField::SFString, ZpField::Field},
      {"f11", ZpField::SFString, ZpField::Field, "\"eleven\""},
      {"child", ZpField::SFNode, ZpField::ExposedField},
      {"kids", ZpField::MFNode, ZpField::ExposedField},
  };
  using ZpNodeClass::ZpNodeClass;

  // The accessors go by the class layout and do not look at the interface, so they find the right
  // value only if the fields really lie where the class expects them.
  std::string first() const { return get<"f0">().getLocalValue().str(); }
  std::string last() const { return get<"f11">().getLocalValue().str(); }
  ZpNode* child() const { return get<"child">().getLocalValue(); }
  MFNode const& kids() const { return get<"kids">(); }
};

// A field of the node class and its node: each kept by one reference, one holder.
class Holder : public ZpNodeClass<Holder, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570002, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 2};
  // The class has count first. The test below declares child first, so both fields have to change
  // places.
  static constexpr ZpFieldDecl fieldTable[] = {
      {"count", ZpField::SFInt32, ZpField::Field, "7"},
      {"child", ZpField::SFNode, ZpField::ExposedField},
  };
  using ZpNodeClass::ZpNodeClass;

  int32_t count() const { return get<"count">().getLocalValue(); }
  ZpNode* child() const { return get<"child">().getLocalValue(); }
};

struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

// Builds a parsed placeholder as the build walk does and answers the node, held.
ZpNode* build(ZpNode* parsed) {
  parsed->ref();
  ZpNode* result = parsed->buildTraverse(nullptr, nullptr);
  result->ref();
  parsed->unref();
  return result;
}

// The leaf comes without a reference, so the field it is added to becomes its only holder and no
// unref is needed here.
ZpNode* newLeaf() { return new Leaf(nullptr, nullptr, nullptr, 0); }

class Reorder : public ::testing::Test {
protected:
  // Runs after the test's local prototypes are gone and before the type manager is, so a node that
  // is still counted here was left unreleased by the test.
  void TearDown() override { EXPECT_EQ(LiveCount::live, 0) << "every node was released"; }
  TypeManagerScope types;
};

TEST_F(Reorder, DeclaredInClassOrderNeedsNoReordering) {
  ProtoPtr proto(makeProto("Group", groupInterface(), &Group::create));
  ZpNode* parsed = placeholder(proto.get());
  give(parsed, "bboxSize", "1 2 3");
  addChild(parsed, "children", newLeaf());
  auto* group = static_cast<Group*>(build(parsed));
  ASSERT_EQ(group->getTypeId(), &Group::typeGUID);
  EXPECT_EQ(proto->getFlags() & ZpVProto::NeedsReorder, 0u);
  EXPECT_FALSE(group->isReordered());
  EXPECT_EQ(group->bboxSize().getLocalValue(), ZptVec3f(1, 2, 3));
  ASSERT_EQ(group->children().getNum(), 1);
  // Here the index in the interface and the place in the class agree. The Transform test below
  // shows them apart.
  EXPECT_EQ(group->childrenID(), 2);
  ZpNodeData* data = group->getNodeData();
  // The offsets used while parsing are already those of the class, which is why nothing had to be
  // moved.
  for (int i = 0; i < data->getNumFields(); ++i)
    EXPECT_EQ(data->getFieldOffset(i), proto->getFieldDescriptor(i)->classOffset) << i;
  group->unref();
}

TEST_F(Reorder, OutOfOrderDeclarationIsMovedToTheClassLayout) {
  ProtoPtr proto(makeProto("Transform", transformInterface(), &Transform::create));
  ZpNode* parsed = placeholder(proto.get());
  // The values are written while the block still has the interface order. The build has to carry
  // them to the class order, and fields that were not given take the class default.
  give(parsed, "translation", "1 2 3");
  give(parsed, "scale", "2 2 2");
  ZpNode* a = newLeaf();
  ZpNode* b = newLeaf();
  addChild(parsed, "children", a);
  addChild(parsed, "children", b);
  auto* t = static_cast<Transform*>(build(parsed));

  EXPECT_NE(proto->getFlags() & ZpVProto::NeedsReorder, 0u);
  EXPECT_TRUE(t->isReordered());
  EXPECT_EQ(t->translation().getLocalValue(), ZptVec3f(1, 2, 3));
  EXPECT_EQ(t->scale().getLocalValue(), ZptVec3f(2, 2, 2));
  EXPECT_EQ(t->bboxSize().getLocalValue(), ZptVec3f(-1, -1, -1)) << "the class default";
  EXPECT_EQ(t->translationID(), 7) << "the index in the interface, not the class";
  EXPECT_EQ(t->childrenID(), 3);

  // The node data and the class accessors reach the same objects.
  ZpNodeData* data = t->getNodeData();
  // Compares addresses, not values: a copy left at the old place would hold the same numbers but
  // miss later changes.
  EXPECT_EQ(data->getField(VbString("translation")), &t->translation());
  EXPECT_EQ(data->getField(3), &t->children());
  // The node data is still asked by interface index. What the move changes is the offset and the
  // route slot found under that index.
  EXPECT_EQ(data->getFieldOffset(7), proto->getFieldDescriptor(7)->classOffset);
  EXPECT_EQ(data->getRouteInSlot(3), proto->getFieldDescriptor(3)->classRouteIn);

  MFNode& children = t->children();
  ASSERT_EQ(children.getNum(), 2);
  EXPECT_EQ(children.get1LocalValue(0), a);
  EXPECT_EQ(children.get1LocalValue(1), b);
  for (ZpNode* child : {a, b}) {
    // Moving the list must not count as storing the child again, so one reference remains. The
    // holder has to be the new node, as the placeholder is released by the build.
    EXPECT_EQ(child->getRefCount(), 1);
    ASSERT_EQ(child->getNumAuditors(), 1);
    EXPECT_EQ(child->getAuditor(0), t);
  }
  t->unref();
}

TEST_F(Reorder, FieldBlocksPastTheStackBufferGiveTheSameResult) {
  std::vector<Decl> inOrder;
  // The interface is taken from the class table itself, so it matches by construction and the
  // reversed copy differs in order alone.
  for (ZpClassField const& f : Wide::classFields()) inOrder.push_back({f.name, f.type, f.cls});
  std::vector<Decl> reversed(inOrder.rbegin(), inOrder.rend());
  for (std::vector<Decl> const* interface : {&inOrder, &reversed}) {
    bool const moved = interface == &reversed;
    ProtoPtr proto(makeProto("Wide", *interface, &Wide::create));
    // Makes sure that the block is larger than 256 bytes. A smaller one would let the test pass
    // without trying the case it is meant for.
    ASSERT_GT(proto->getDataSize(), 256);
    ZpNode* parsed = placeholder(proto.get());
    // Fills f1 to f10 with s1 to s10, quoted as strings are in a file. f0 and f11 stay unset, so
    // they show the class defaults after the move.
    for (int i = 1; i <= 10; ++i) give(parsed, ("f" + std::to_string(i)).c_str(), ("\"s" + std::to_string(i) + "\"").c_str());
    ZpNode* child = newLeaf();
    ZpNode* kid = newLeaf();
    addChild(parsed, "child", child);
    addChild(parsed, "kids", kid);
    addChild(parsed, "kids", kid);
    auto* wide = static_cast<Wide*>(build(parsed));

    EXPECT_EQ(wide->isReordered(), moved);
    EXPECT_EQ(wide->first(), "zero");
    EXPECT_EQ(wide->last(), "eleven");
    ZpNodeData* data = wide->getNodeData();
    for (int i = 1; i <= 10; ++i) {
      // Looked up by name, since f1 has a different index in the two interfaces.
      auto* field = static_cast<SField<VbString>*>(data->getField(VbString("f" + std::to_string(i))));
      EXPECT_EQ(field->getLocalValue().str(), "s" + std::to_string(i)) << moved;
    }
    EXPECT_EQ(wide->child(), child);
    EXPECT_EQ(child->getRefCount(), 1);
    EXPECT_EQ(child->getNumAuditors(), 1);
    ASSERT_EQ(wide->kids().getNum(), 2);
    EXPECT_EQ(kid->getRefCount(), 2) << "stored twice, referenced twice";
    EXPECT_EQ(kid->getNumAuditors(), 2);
    wide->unref();
  }
}

TEST_F(Reorder, AMovedNodeFieldKeepsOneReferenceAndOneHolder) {
  ProtoPtr proto(makeProto("Holder",
                           {{"child", ZpField::SFNode, ZpField::ExposedField}, {"count", ZpField::SFInt32, ZpField::Field}},
                           &Holder::create));
  ZpNode* parsed = placeholder(proto.get());
  ZpNode* child = newLeaf();
  addChild(parsed, "child", child);
  auto* holder = static_cast<Holder*>(build(parsed));
  ASSERT_TRUE(holder->isReordered());
  EXPECT_EQ(holder->child(), child);
  // count was not given, so its class default of 7 has to be in place after child has moved out of
  // the way.
  EXPECT_EQ(holder->count(), 7);
  EXPECT_EQ(child->getRefCount(), 1);
  ASSERT_EQ(child->getNumAuditors(), 1);
  EXPECT_EQ(child->getAuditor(0), holder);
  holder->unref();
}

TEST_F(Reorder, ClassDefaultsBecomeThePrototypeDefaults) {
  ProtoPtr proto(makeProto("Transform", transformInterface(), &Transform::create));
  // The build comes first because it binds the prototype to the class, and the class defaults
  // reach the prototype's fields only with that.
  ZpNode* t = build(placeholder(proto.get()));
  auto* scale = static_cast<SField<ZptVec3f>*>(proto->getField(proto->getFieldIndex("scale", 1, 0, 0)));
  EXPECT_EQ(scale->getLocalValue(), ZptVec3f(1, 1, 1));
  auto* rotation = static_cast<SField<ZptRotation>*>(proto->getField(proto->getFieldIndex("rotation", 1, 0, 0)));
  EXPECT_EQ(rotation->getLocalValue()[2], 1.0f);
  EXPECT_EQ(static_cast<Transform*>(t)->scale().getLocalValue(), ZptVec3f(1, 1, 1));
  t->unref();
}

TEST_F(Reorder, TheFactoryGivesThePrototypeItsType) {
  ProtoPtr proto(makeProto("Transform", transformInterface(), &Transform::create));
  ZpNode* t = build(placeholder(proto.get()));
  EXPECT_EQ(t->maybeType(&Transform::typeGUID), 1u);
  // Transform derives from Group, so the type test says yes for the whole line of base classes and
  // no for an unrelated class. The cast to a base answers the same pointer.
  EXPECT_EQ(t->maybeType(&Group::typeGUID), 1u);
  EXPECT_EQ(t->maybeType(&ZpNode::typeGUID), 1u);
  EXPECT_EQ(t->maybeType(&Leaf::typeGUID), 0u);
  EXPECT_EQ(t->dynamicCast(&Group::typeGUID), t);
  EXPECT_EQ(t->dynamicCast(&Leaf::typeGUID), nullptr);
  t->unref();
}

// Interfaces a world could declare for the Transform class, each wrong in one way.
struct Mismatch {
  char const* what;
  std::vector<Decl> interface;
  // A part of the expected message, looked for anywhere in the log, so a row may leave out the
  // end.
  char const* logged;
};

// Answers the proper interface with the type and class of one field replaced. An unknown name
// changes nothing and would give an interface that matches.
std::vector<Decl> transformWith(char const* name, ZpField::Type type, ZpField::Class cls) {
  std::vector<Decl> decls = transformInterface();
  for (Decl& d : decls) {
    if (std::string(d.name) == name) {
      d.type = type;
      d.cls = cls;
    }
  }
  return decls;
}

std::vector<Mismatch> mismatches() {
  std::vector<Decl> missing = transformInterface();
  std::erase_if(missing, [](Decl const& d) { return std::string(d.name) == "translation"; });
  std::vector<Decl> extra = transformInterface();
  extra.push_back({"extra", ZpField::MFString, ZpField::Field});
  // The second row has a type that takes up as much room as the right one, so comparing sizes
  // would not catch it. The third keeps the type and changes the access alone.
  return {
      {"another type", transformWith("translation", ZpField::MFFloat, ZpField::ExposedField),
       "field 'translation' is declared exposedField MFFloat but the node class has exposedField SFVec3f"},
      {"a type of the same size", transformWith("translation", ZpField::SFColor, ZpField::ExposedField),
       "field 'translation' is declared exposedField SFColor"},
      {"another class", transformWith("children", ZpField::MFNode, ZpField::Field),
       "field 'children' is declared field MFNode but the node class has exposedField MFNode"},
      {"a missing field", missing, "field 'translation' of the node class is not in the interface"},
      {"an extra field", extra, "interface field 'extra' is not a field of the node class"},
  };
}

TEST_F(Reorder, AnInterfaceThatDoesNotMatchTheClassIsRefused) {
  for (Mismatch const& m : mismatches()) {
    fieldtest::LogCapture log;
    ProtoPtr proto(makeProto("Transform", m.interface, &Transform::create));
    ZpNode* parsed = placeholder(proto.get());
    // Given before the build, so that the checks further down can tell whether the refused build
    // disturbed the parsed values.
    give(parsed, "scale", "2 3 4");
    addChild(parsed, "children", newLeaf());
    ZpNode* result = build(parsed);
    EXPECT_EQ(result, parsed) << m.what << ": the placeholder stays";
    EXPECT_TRUE(result->isPending()) << m.what;
    EXPECT_FALSE(proto->isLaidOut()) << m.what;
    EXPECT_TRUE(log.contains(m.logged)) << m.what;
    EXPECT_TRUE(log.contains("nodes of this type are not built")) << m.what;
    // The two questions have different answers for a placeholder. It is declared as a Transform,
    // but no such object exists, so code must go by dynamicCast before it uses the class
    // accessors.
    EXPECT_TRUE(result->maybeType(Transform::getNodeTypeId())) << m.what << ": of the declared type";
    EXPECT_EQ(result->dynamicCast(Transform::getNodeTypeId()), nullptr) << m.what << ": yet no Transform object";

    // The parsed values are untouched where the parser put them.
    ZpNodeData* data = result->getNodeData();
    auto* scale = static_cast<SField<ZptVec3f>*>(data->getField(VbString("scale")));
    EXPECT_EQ(scale->getLocalValue(), ZptVec3f(2, 3, 4)) << m.what;
    EXPECT_EQ(static_cast<MFNode*>(data->getField(VbString("children")))->getNum(), 1) << m.what;

    // A second node of the type is refused as well, without a second report.
    size_t const lines = log.lines().size();
    ZpNode* again = build(placeholder(proto.get()));
    EXPECT_TRUE(again->isPending()) << m.what;
    EXPECT_EQ(log.lines().size(), lines) << m.what;
    again->unref();
    result->unref();
  }
}

TEST_F(Reorder, ALaidOutTypeKeepsItsLayout) {
  fieldtest::LogCapture log;
  ProtoPtr proto(makeProto("Group", groupInterface(), &Group::create));
  ZpNode* g = build(placeholder(proto.get()));
  ASSERT_TRUE(proto->isLaidOut());
  // Nodes already built have a block of the size worked out from the present fields, and one more
  // field would not have a place in them. The refusal is answered with -1.
  EXPECT_EQ(proto->addField("late", ZpField::SFFloat, ZpField::Field), -1);
  EXPECT_TRUE(log.contains("field 'late' refused: the type already has nodes"));
  // The first class to be bound keeps the prototype. Accepting a second layout would move the
  // fields away from where the existing nodes have them.
  EXPECT_FALSE(proto->bindClassLayout(Transform::classFields()));
  EXPECT_TRUE(log.contains("already laid out by another node class"));
  EXPECT_TRUE(proto->isLaidOut());
  // Built after both refusals, to show that they left the layout and the factory as they were.
  ZpNode* second = build(placeholder(proto.get()));
  EXPECT_EQ(second->getTypeId(), &Group::typeGUID) << "the first class still builds";
  second->unref();
  g->unref();
}

TEST_F(Reorder, RawBindingsOutsideTheBlockAreRefused) {
  fieldtest::LogCapture log;
  ProtoPtr proto(makeProto("Thing", {{"x", ZpField::SFFloat, ZpField::ExposedField}}, nullptr));
  uint16_t const header = ZpNodeData::headerSize();
  // Four bindings that do not fit: an offset far past the block, one four bytes into the place of
  // the only field so that its end sticks out, one inside the header, and a route slot of 9 where
  // the field uses 0 and 1.
  EXPECT_EQ(proto->setReorderInfo("x", ZpField::SFFloat, ZpField::ExposedField, 4000, 0, 1), nullptr);
  EXPECT_EQ(proto->setReorderInfo("x", ZpField::SFFloat, ZpField::ExposedField, header + 4, 0, 1), nullptr);
  EXPECT_EQ(proto->setReorderInfo("x", ZpField::SFFloat, ZpField::ExposedField, 0, 0, 1), nullptr);
  EXPECT_EQ(proto->setReorderInfo("x", ZpField::SFFloat, ZpField::ExposedField, header, 0, 9), nullptr);
  EXPECT_TRUE(log.contains("does not fit the node's field block"));
  // The offset is the declared one and both slots are in range, so this is accepted. The slots are
  // swapped, though, and that alone is enough to call for reordering.
  EXPECT_NE(proto->setReorderInfo("x", ZpField::SFFloat, ZpField::ExposedField, header, 1, 0), nullptr);
  EXPECT_NE(proto->getFlags() & ZpVProto::NeedsReorder, 0u) << "route slots differ from the declared ones";
}

TEST_F(Reorder, ABuiltInNodeIsMadeByTypeName) {
  ProtoPtr proto(makeProto("Transform", transformInterface(), &Transform::create));
  std::vector<std::string> initialized;
  // Here the prototype makes and builds the node in one call, without a placeholder from the test.
  // The node arrives without a reference for the caller, so one is taken before it is used.
  ZpNode* node = proto->instantiate(nullptr, nullptr, nullptr);
  ASSERT_NE(node, nullptr);
  node->ref();
  EXPECT_FALSE(node->isPending());
  EXPECT_EQ(node->getTypeId(), &Transform::typeGUID);
  EXPECT_TRUE(node->isInitializing()) << "initialised once built";
  EXPECT_EQ(static_cast<Transform*>(node)->scale().getLocalValue(), ZptVec3f(1, 1, 1));
  node->unref();
}

}  // namespace
