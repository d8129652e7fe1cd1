/*
 * Checks node prototypes: how declared fields get their offsets and route slots, how names resolve
 * to field indices, and who keeps default values, body nodes and IS mappings alive. Each test
 * builds a ZpVProto through newProto and adds fields in order, since the index that addField
 * returns depends on that order. Some then create an unbuilt node from the prototype and read its
 * ZpNodeData to see the layout at work. Ownership is tested through reference counts and
 * nodetest::LiveCount, so those tests release their objects in a deliberate order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ZpFieldSlot.h"
#include "ZpNodeData.h"
#include "ZpUnbuiltNode.h"
#include "ZpVProto.h"
#include "support/FieldTestSupport.h"
#include "support/NodeTestSupport.h"

namespace {

// Prototypes are reference counted, so the smart pointer gives up its one reference instead of
// deleting the object.
struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

ProtoPtr newProto(char const* name, bool externProto = false) {
  auto* proto = new ZpVProto(VbName(name), externProto ? 1 : 0);
  // This is the reference that ProtoRelease gives back; without it the final unref would have
  // nothing to match.
  proto->ref();
  return ProtoPtr(proto);
}

TEST(VProto, SlotSizesMatchTheFieldObjects) {
  for (int32_t code = 0; code < ZpField::typeCount; ++code) {
    auto const type = static_cast<ZpField::Type>(code);
    std::unique_ptr<ZpField> field(ZpField::create(type));
    // Some type codes have no field object, and their slot size must then be 0.
    if (!field) {
      EXPECT_EQ(ZpFieldSlot::sizeOf(type), 0u) << code;
      continue;
    }
    EXPECT_EQ(ZpFieldSlot::sizeOf(type), ZpFieldSlot::roundUp(field->size())) << code;
    // Slots follow one another directly after the header, so sizes that are multiples of the
    // strictest alignment keep every field aligned.
    EXPECT_EQ(ZpFieldSlot::sizeOf(type) % alignof(std::max_align_t), 0u) << code;
  }
  EXPECT_EQ(ZpNodeData::headerSize() % alignof(std::max_align_t), 0u);
}

TEST(VProto, FieldsAreLaidOutInDeclarationOrder) {
  ProtoPtr proto = newProto("Thing");
  EXPECT_EQ(proto->getDataSize(), ZpNodeData::headerSize());
  EXPECT_EQ(proto->addField("size", ZpField::SFVec3f, ZpField::Field), 0);
  EXPECT_EQ(proto->addField("set_on", ZpField::SFBool, ZpField::EventIn), 1);
  EXPECT_EQ(proto->addField("children", ZpField::MFNode, ZpField::ExposedField), 2);

  ZpFieldDescriptor const* size = proto->getFieldDescriptor(0);
  ZpFieldDescriptor const* on = proto->getFieldDescriptor(1);
  ZpFieldDescriptor const* children = proto->getFieldDescriptor(2);
  EXPECT_EQ(size->declaredOffset, ZpNodeData::headerSize());
  // A plain field cannot be routed and takes no route slot. The eventIn then gets slots 0 and 1
  // and the exposedField slots 2 and 3, which makes four in all.
  EXPECT_EQ(size->declaredRouteIn, -1);
  EXPECT_EQ(on->declaredOffset, size->declaredOffset + ZpFieldSlot::sizeOf(ZpField::SFVec3f));
  EXPECT_EQ(on->declaredRouteIn, 0);
  EXPECT_EQ(on->declaredRouteOut, 1);
  EXPECT_EQ(children->declaredRouteIn, 2);
  EXPECT_EQ(children->declaredRouteOut, 3);
  EXPECT_EQ(children->classOffset, ZpFieldDescriptor::unbound);
  EXPECT_EQ(proto->getNumRouteSlots(), 4);
  EXPECT_EQ(proto->getDataSize(), children->declaredOffset + ZpFieldSlot::sizeOf(ZpField::MFNode));
  EXPECT_EQ(proto->getField(2)->getType(), ZpField::MFNode);
}

TEST(VProto, DuplicateAndImpossibleFieldsAreRefused) {
  fieldtest::LogCapture log;
  ProtoPtr proto = newProto("Thing");
  ASSERT_EQ(proto->addField("size", ZpField::SFVec3f, ZpField::Field), 0);
  uint16_t const dataSize = proto->getDataSize();
  EXPECT_EQ(proto->addField("size", ZpField::SFFloat, ZpField::Field), -1);
  EXPECT_TRUE(log.contains("duplicate field 'size' ignored"));
  EXPECT_EQ(proto->addField("flags", ZpField::MFBool, ZpField::Field), -1);
  EXPECT_EQ(proto->addField("pictures", ZpField::MFImage, ZpField::Field), -1);
  // The name is still free in both attempts at "odd", so the first is refused for its type and the
  // second for its class.
  EXPECT_EQ(proto->addField("odd", static_cast<ZpField::Type>(40), ZpField::Field), -1);
  EXPECT_EQ(proto->addField("odd", ZpField::SFFloat, static_cast<ZpField::Class>(5)), -1);
  EXPECT_EQ(proto->getNumFields(), 1);
  // A refused field must not move the end of the block, because the next accepted field would
  // start there.
  EXPECT_EQ(proto->getDataSize(), dataSize);
}

TEST(VProto, AFieldBlockCannotOutgrowItsOffsets) {
  fieldtest::LogCapture log;
  ProtoPtr proto = newProto("Huge");
  int accepted = 0;
  for (int i = 0; i < 5000; ++i) {
    // All the fields have the same size, so once one is refused the later ones are too, and the
    // accepted fields have the indices 0 to accepted - 1.
    if (proto->addField(VbString("f" + std::to_string(i)), ZpField::SFVec3f, ZpField::ExposedField) >= 0) ++accepted;
  }
  EXPECT_LT(accepted, 5000);
  // This is the largest value a signed 16-bit offset can hold.
  EXPECT_LE(proto->getDataSize(), 0x7fff);
  EXPECT_TRUE(log.contains("too many fields"));
  // Nodes of the type still have a sound block: the last field is in range.
  ZpNodeData* data = createUnbuiltNodeData(proto.get(), nullptr);
  ZpNode* node = data->getNode();
  node->ref();
  ZpField* last = data->getField(accepted - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->getType(), ZpField::SFVec3f);
  // One index past the last field gives null instead of memory outside the block.
  EXPECT_EQ(data->getField(accepted), nullptr);
  node->unref();
}

TEST(VProto, FindsFieldsInTheirEventForms) {
  ProtoPtr proto = newProto("Transform");
  proto->addField("translation", ZpField::SFVec3f, ZpField::ExposedField);
  proto->addField("fraction_changed", ZpField::SFFloat, ZpField::EventOut);
  // With exact set, the name must match as written. Otherwise the set_ and _changed forms also
  // lead to an exposedField, and the in and out flags ask for the event form of a plain name:
  // "fraction" finds fraction_changed at index 1 only when out is set.
  struct Case {
    char const* name;
    uint32_t exact, in, out;
    unsigned short expected;
  } const cases[] = {
      {"translation", 1, 0, 0, 0},
      {"set_translation", 0, 0, 0, 0},
      {"set_translation", 1, 0, 0, ZpVProto::notFound},
      {"translation_changed", 0, 0, 0, 0},
      {"translation", 0, 1, 0, 0},
      {"fraction", 0, 0, 1, 1},
      {"fraction", 0, 0, 0, ZpVProto::notFound},
      {"Translation", 0, 0, 0, ZpVProto::notFound},
      {"", 0, 0, 0, ZpVProto::notFound},
  };
  for (auto const& c : cases)
    EXPECT_EQ(proto->getFieldIndex(c.name, c.exact, c.in, c.out), c.expected) << c.name << " " << c.exact << c.in << c.out;

  // Index 2 now carries literally the name that had resolved to the exposedField at index 0.
  proto->addField("set_translation", ZpField::SFVec3f, ZpField::EventIn);
  EXPECT_EQ(proto->getFieldIndex("translation", 0, 1, 0), 2) << "the eventIn form wins when it exists";
  EXPECT_EQ(proto->getFieldIndex("translation", 0, 0, 0), 0);
}

TEST(VProto, SpecifiedBitsBeyondThirtyTwoFields) {
  ProtoPtr proto = newProto("Forty");
  for (int i = 0; i < 40; ++i) proto->addField(VbString("f" + std::to_string(i)), ZpField::SFInt32, ZpField::Field);
  ZpNodeData* data = createUnbuiltNodeData(proto.get(), nullptr);
  ZpNode* node = data->getNode();
  node->ref();
  EXPECT_EQ(data->isUnspecified(35), 1u);
  // The second argument is the new unspecified state, so 0 marks the field as specified and sets
  // its bit, while the 1 further down clears it again.
  data->setSpecified(35, 0);
  EXPECT_EQ(data->isUnspecified(35), 0u);
  EXPECT_EQ(data->isUnspecified(34), 1u);
  // Field 3 has the same bit position in word 0 as field 35 has in word 1, so it would change if
  // the word index were lost.
  EXPECT_EQ(data->isUnspecified(3), 1u);
  // Second word, bit 28 (31 - 35 % 32), most significant first.
  EXPECT_EQ(data->getSpecifiedWord(0), 0u);
  EXPECT_EQ(data->getSpecifiedWord(1), 1u << 28);
  data->setSpecified(35, 1);
  EXPECT_EQ(data->isUnspecified(35), 1u);
  EXPECT_EQ(data->isUnspecified(400), 1u) << "out of range counts as unspecified";
  node->unref();
}

TEST(VProto, CopySharesLayoutButNotDefaults) {
  ProtoPtr proto = newProto("Script", true);
  proto->addField("url", ZpField::MFString, ZpField::ExposedField);
  proto->addField("child", ZpField::SFNode, ZpField::Field);
  MFString urls;
  fieldtest::feed(urls, {"a.js", "b.js"});
  proto->setURL(urls);
  auto* body = new nodetest::Leaf(nullptr, nullptr, nullptr, 0);
  proto->addBodyNode(body);

  ProtoPtr copy(proto->copy());
  // The copy arrives without a reference for its holder, so one is taken here for ProtoRelease to
  // give back.
  copy->ref();
  EXPECT_EQ(copy->getName(), proto->getName());
  EXPECT_TRUE(copy->isExternProto());
  EXPECT_EQ(copy->getNumFields(), 2);
  EXPECT_EQ(copy->getDataSize(), proto->getDataSize());
  // The layout is copied but the default value objects are not, so the copy has none to return.
  EXPECT_EQ(copy->getField(0), nullptr);
  ASSERT_NE(copy->getURL(), nullptr);
  EXPECT_TRUE(copy->getURL()->isEqual(proto->getURL()));
  EXPECT_EQ(copy->getBody(), proto->getBody());

  // Completing a node of the copy falls back to the types' own defaults.
  ZpNodeData* data = createUnbuiltNodeData(copy.get(), nullptr);
  data->getNode()->ref();
  copy->reorder(data, nullptr, 0);
  EXPECT_EQ(static_cast<MFString*>(data->getField(0))->getNum(), 0);
  data->getNode()->unref();
  // The copy goes first, to show that the original holds the shared body by itself.
  copy.reset();
  EXPECT_EQ(nodetest::LiveCount::live, 1) << "the body lives while the original does";
  proto.reset();
  EXPECT_EQ(nodetest::LiveCount::live, 0);
}

TEST(VProto, DeleteAuditorRefRemovesOneOccurrenceFromDefaults) {
  ProtoPtr proto = newProto("Holder");
  proto->addField("one", ZpField::SFNode, ZpField::Field);
  proto->addField("many", ZpField::MFNode, ZpField::Field);
  auto* node = new nodetest::Leaf(nullptr, nullptr, nullptr, 0);
  static_cast<SFNode*>(proto->getField(0))->setLocalValue(node, proto.get());
  auto* list = static_cast<MFNode*>(proto->getField(1));
  list->set1LocalValue(0, node, proto.get());
  list->set1LocalValue(1, node, proto.get());
  // One reference comes from the SFNode and two from the list, which holds the node twice.
  EXPECT_EQ(node->getRefCount(), 3);
  // Fields are searched in order and one occurrence goes per call: the first call empties the
  // SFNode, the second shortens the list from two to one.
  proto->deleteAuditorRef(node);
  EXPECT_EQ(static_cast<SFNode*>(proto->getField(0))->getLocalValue(), nullptr);
  EXPECT_EQ(list->getNum(), 2);
  proto->deleteAuditorRef(node);
  EXPECT_EQ(list->getNum(), 1);
  EXPECT_EQ(node->getRefCount(), 1);
  EXPECT_EQ(node->getNumAuditors(), 1);
  proto.reset();
  EXPECT_EQ(nodetest::LiveCount::live, 0);
}

// Mappings hold their nodes: a node the parser drops after reading its IS (an eventIn's
// value, a field given twice) is still there when an instance reads the mappings.
TEST(VProto, ISMappingsHoldAndFollowReplacedPlaceholders) {
  ProtoPtr proto = newProto("P");
  proto->addField("x", ZpField::SFFloat, ZpField::ExposedField);
  int const before = nodetest::LiveCount::live;
  auto* a = new nodetest::Leaf(nullptr, nullptr, nullptr, 0);
  auto* b = new nodetest::Leaf(nullptr, nullptr, nullptr, 0);
  a->ref();
  b->ref();
  // The mappings hold node field 3 of a, 1 of b and 4 of a, in this order, so the entry at index 2
  // must still name field 4 after the replacement.
  proto->addIS(a, 3, 0);
  proto->addIS(b, 1, 0);
  proto->addIS(a, 4, 0);
  a->unref();
  EXPECT_EQ(nodetest::LiveCount::live, before + 2) << "the dropped node lives on in its mappings";
  // Both mappings of a now name b, which drops the last references to a; the pointer must not be
  // followed after this call.
  proto->replaceISNode(a, b);
  for (ZpISMapping const& m : proto->getISMappings()) EXPECT_EQ(m.bodyNode, b);
  EXPECT_EQ(proto->getISMappings()[2].nodeField, 4);
  EXPECT_EQ(nodetest::LiveCount::live, before + 1) << "a node no mapping names any more goes";
  // From here on only the mappings keep b alive, so it goes with the prototype.
  b->unref();
  proto.reset();
  EXPECT_EQ(nodetest::LiveCount::live, before);
}

}  // namespace
