/*
 * Builds nodes from small prototypes, gives some of their fields a value and compares the text
 * written for them with an exact string, indentation and commas included. The fixture's make turns
 * a placeholder into a built node, give and addChild fill it, written answers the text, and the
 * test then drops the reference it got from make. The local classes supply a field default and an
 * event field, to show what stays out of the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/FieldTestSupport.h"
#include "support/NodeTestSupport.h"

using namespace nodetest;

namespace {

// The standard Box interface.
class Box : public ZpNodeClass<Box, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570003, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"size", ZpField::SFVec3f, ZpField::Field, "2 2 2"},
  };
  using ZpNodeClass::ZpNodeClass;

  ZptVec3f size() const { return get<"size">().getLocalValue(); }
};

class Holder : public ZpNodeClass<Holder, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570003, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 2};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"count", ZpField::SFInt32, ZpField::Field, "0"},
      {"child", ZpField::SFNode, ZpField::ExposedField},
      {"set_count", ZpField::SFInt32, ZpField::EventIn},
  };
  using ZpNodeClass::ZpNodeClass;
};

// Gives back one reference instead of deleting, because nodes made from the prototype hold it as
// well.
struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

class NodeWrite : public ::testing::Test {
protected:
  // A built node of proto, held by the caller.
  ZpNode* make(ZpVProto* proto) {
    ZpNode* parsed = placeholder(proto);
    parsed->ref();
    ZpNode* node = parsed->buildTraverse(nullptr, nullptr);
    // The result is referenced before the placeholder is let go: a refused build answers the
    // placeholder itself, and the other order would free it here.
    node->ref();
    parsed->unref();
    return node;
  }

  // Declared ahead of the prototypes, so it is set up before them and destroyed after them.
  TypeManagerScope types;
  // The interface states no default for size, so the 2 2 2 in EmptyBox has to come from the class
  // table.
  ProtoPtr box{makeProto("Box", {{"size", ZpField::SFVec3f, ZpField::Field}}, &Box::create)};
  ProtoPtr transform{makeProto("Transform", transformInterface(), &Transform::create)};
};

TEST_F(NodeWrite, EmptyBox) {
  ZpNode* node = make(box.get());
  EXPECT_EQ(static_cast<Box*>(node)->size(), ZptVec3f(2, 2, 2)) << "the class default, not written";
  EXPECT_EQ(written(node), "Box { }");
  node->unref();
}

TEST_F(NodeWrite, SpecifiedFieldsOnly) {
  ZpNode* node = make(box.get());
  give(node, "size", "1 2.5 3");
  EXPECT_EQ(written(node), "Box {\n    size 1 2.5 3\n}");
  node->unref();
}

TEST_F(NodeWrite, TransformWithOneChild) {
  ZpNode* t = make(transform.get());
  ZpNode* child = make(box.get());
  give(child, "size", "1 1 1");
  give(t, "translation", "0 1 0");
  addChild(t, "children", child);
  child->unref();
  // children is written ahead of translation although translation was given first. In this
  // interface they have the indices 3 and 7.
  EXPECT_EQ(written(t),
            "Transform {\n"
            "    children Box {\n"
            "        size 1 1 1\n"
            "    }\n"
            "    translation 0 1 0\n"
            "}");
  t->unref();
}

// A single child is written bare, as above. From two on the list gets brackets, and a comma
// follows each entry, the last one too.
TEST_F(NodeWrite, TwoChildrenAreBracketed) {
  ZpNode* t = make(transform.get());
  for (int i = 0; i < 2; ++i) {
    ZpNode* child = make(box.get());
    addChild(t, "children", child);
    child->unref();
  }
  EXPECT_EQ(written(t),
            "Transform {\n"
            "    children [\n"
            "        Box { },\n"
            "        Box { },\n"
            "    ]\n"
            "}");
  t->unref();
}

TEST_F(NodeWrite, ASharedNodeIsWrittenAtEachReferenceWithoutDefOrUse) {
  ZpNode* t = make(transform.get());
  ZpNode* shared = make(box.get());
  give(shared, "size", "3 3 3");
  addChild(t, "children", shared);
  addChild(t, "children", shared);
  shared->unref();
  std::string const text = written(t);
  EXPECT_EQ(text,
            "Transform {\n"
            "    children [\n"
            "        Box {\n"
            "            size 3 3 3\n"
            "        },\n"
            "        Box {\n"
            "            size 3 3 3\n"
            "        },\n"
            "    ]\n"
            "}");
  EXPECT_EQ(text.find("DEF"), std::string::npos);
  EXPECT_EQ(text.find("USE"), std::string::npos);
  t->unref();
}

// The interface order differs from the class order here, so the values also have to survive the
// move to the class layout. The unset child is left out like the event.
TEST_F(NodeWrite, EventFieldsAreNotWritten) {
  ProtoPtr holder(makeProto("Holder",
                            {{"set_count", ZpField::SFInt32, ZpField::EventIn},
                             {"count", ZpField::SFInt32, ZpField::Field},
                             {"child", ZpField::SFNode, ZpField::ExposedField}},
                            &Holder::create));
  ZpNode* node = make(holder.get());
  give(node, "set_count", "4");
  give(node, "count", "5");
  EXPECT_EQ(written(node), "Holder {\n    count 5\n}");
  node->unref();
}

TEST_F(NodeWrite, ANodeInsideItselfIsWrittenAsNull) {
  fieldtest::LogCapture log;
  ProtoPtr holder(makeProto("Holder",
                            {{"count", ZpField::SFInt32, ZpField::Field},
                             {"child", ZpField::SFNode, ZpField::ExposedField},
                             {"set_count", ZpField::SFInt32, ZpField::EventIn}},
                            &Holder::create));
  ZpNode* t = make(transform.get());
  ZpNode* h = make(holder.get());
  addChild(t, "children", h);
  addChild(h, "child", t);
  EXPECT_EQ(written(t),
            "Transform {\n"
            "    children Holder {\n"
            "        child NULL\n"
            "    }\n"
            "}");
  EXPECT_TRUE(log.contains("refers to itself"));
  // The two nodes hold each other. Taking t off the holders of h opens the loop before both
  // references from make are dropped, and the live count then shows that neither node is left.
  h->deleteAuditorRef(t);
  h->unref();
  t->unref();
  EXPECT_EQ(LiveCount::live, 0);
}

}  // namespace
