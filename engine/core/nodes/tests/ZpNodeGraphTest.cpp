#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuditedSFNode.h"
#include "VbDict.h"
#include "ZpBox3f.h"
#include "ZpGenericNode.h"
#include "ZpNodeData.h"
#include "ZpUnbuiltNode.h"
#include "support/NodeTestSupport.h"

using namespace nodetest;

namespace {

class Holder : public ZpNodeClass<Holder, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570004, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"child", ZpField::SFNode, ZpField::ExposedField},
      {"kids", ZpField::MFNode, ZpField::ExposedField},
  };
  using ZpNodeClass::ZpNodeClass;
  ZpNode* child() const { return get<"child">().getLocalValue(); }
  MFNode const& kids() const { return get<"kids">(); }

private:
  LiveCount count_;
};

struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

std::vector<Decl> holderInterface() {
  return {{"child", ZpField::SFNode, ZpField::ExposedField}, {"kids", ZpField::MFNode, ZpField::ExposedField}};
}

class NodeGraph : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(LiveCount::live, 0) << "every node was released"; }

  // Runs the build walk from a parsed root and answers the result, held.
  static ZpNode* build(ZpNode* parsed) {
    parsed->ref();
    ZpNode* result = parsed->buildTraverse(nullptr, nullptr);
    result->ref();
    parsed->unref();
    return result;
  }
  ZpNode* make(ZpVProto* proto) { return build(placeholder(proto)); }

  static bool noWalkFlags(ZpNode* node) { return !node->isLoopChasing() && !node->isBuilding(); }

  TypeManagerScope types;
  ProtoPtr group{makeProto("Group", groupInterface(), &Group::create)};
  ProtoPtr leaf{makeProto("Leaf", {}, &Leaf::create)};
  ProtoPtr holder{makeProto("Holder", holderInterface(), &Holder::create)};
};

TEST_F(NodeGraph, FindRootOnADetachedCycleAnswersZeroAndLeavesNoFlag) {
  ZpNode* root = make(group.get());
  ZpNode* a = make(group.get());
  ZpNode* b = make(holder.get());
  addChild(a, "children", b);
  addChild(b, "child", a);
  EXPECT_EQ(a->findRoot(root), 0u);
  EXPECT_EQ(b->findRoot(root), 0u);
  for (ZpNode* n : {root, a, b}) EXPECT_TRUE(noWalkFlags(n));

  addChild(root, "children", a);
  EXPECT_EQ(b->findRoot(root), 1u) << "through a, now a child of the root";
  EXPECT_EQ(root->findRoot(root), 1u);
  for (ZpNode* n : {root, a, b}) EXPECT_TRUE(noWalkFlags(n));

  b->deleteAuditorRef(a);
  for (ZpNode* n : {root, a, b}) n->unref();
}

TEST_F(NodeGraph, ChangesAndSearchesGoRoundALoopOnce) {
  ZpNode* a = make(group.get());
  ZpNode* b = make(holder.get());
  addChild(a, "children", b);
  addChild(b, "child", a);
  EXPECT_EQ(b->eventInChanged(0), 1u);
  a->searchForDefName(nullptr);
  b->deleteAuditorRef(a);
  a->unref();
  b->unref();
}

TEST_F(NodeGraph, DeleteAuditorRefRemovesOnlyTheFirstOccurrence) {
  ZpNode* h = make(holder.get());
  ZpNode* cut = make(leaf.get());
  ZpNode* other = make(leaf.get());
  addChild(h, "kids", cut);
  addChild(h, "kids", other);
  addChild(h, "kids", cut);
  h->deleteAuditorRef(cut);
  MFNode const& kids = static_cast<Holder*>(h)->kids();
  ASSERT_EQ(kids.getNum(), 2);
  EXPECT_EQ(kids.get1LocalValue(0), other);
  EXPECT_EQ(kids.get1LocalValue(1), cut);
  EXPECT_EQ(cut->getRefCount(), 2) << "the test's and the remaining position's";
  EXPECT_EQ(cut->getNumAuditors(), 1);

  // An SFNode field goes first when it holds the node.
  addChild(h, "child", cut);
  h->deleteAuditorRef(cut);
  EXPECT_EQ(static_cast<Holder*>(h)->child(), nullptr);
  EXPECT_EQ(kids.getNum(), 2);
  for (ZpNode* n : {h, cut, other}) n->unref();
}

TEST_F(NodeGraph, APlaceholderWithTwoHoldersBecomesOneRealNode) {
  ZpNode* root = placeholder(group.get());
  ZpNode* first = placeholder(group.get());
  ZpNode* second = placeholder(holder.get());
  ZpNode* shared = placeholder(leaf.get());
  addChild(root, "children", first);
  addChild(root, "children", second);
  addChild(first, "children", shared);
  addChild(second, "kids", shared);
  addChild(second, "kids", shared);
  AuditedSFNode defHolder(shared);

  auto* built = static_cast<Group*>(build(root));
  ASSERT_FALSE(built->isPending());
  ASSERT_EQ(built->children().getNum(), 2);
  auto* g = static_cast<Group*>(built->children().get1LocalValue(0));
  auto* h = static_cast<Holder*>(built->children().get1LocalValue(1));
  ASSERT_FALSE(g->isPending());
  ASSERT_FALSE(h->isPending());
  ZpNode* real = g->children().get1LocalValue(0);
  EXPECT_FALSE(real->isPending());
  EXPECT_EQ(real->getTypeId(), &Leaf::typeGUID);
  ASSERT_EQ(h->kids().getNum(), 2);
  EXPECT_EQ(h->kids().get1LocalValue(0), real);
  EXPECT_EQ(h->kids().get1LocalValue(1), real);
  EXPECT_EQ(defHolder.getLocalValue(), real) << "a DEF holder follows too";
  EXPECT_EQ(real->getRefCount(), 4);
  ASSERT_EQ(real->getNumAuditors(), 4);
  for (int i = 0; i < 4; ++i) {
    ZpNodeAuditor* holderOfReal = real->getAuditor(i);
    EXPECT_TRUE(holderOfReal == g || holderOfReal == h || holderOfReal == &defHolder)
        << "no placeholder is left as holder";
  }
  EXPECT_EQ(g->getNumAuditors(), 1);
  EXPECT_EQ(g->getAuditor(0), built);
  built->unref();
  defHolder.setLocalValue(nullptr);
}

TEST_F(NodeGraph, BuildingALoopOfPlaceholdersEnds) {
  ZpNode* a = placeholder(group.get());
  ZpNode* b = placeholder(holder.get());
  addChild(a, "children", b);
  addChild(b, "child", a);
  auto* built = static_cast<Group*>(build(a));
  ASSERT_FALSE(built->isPending());
  auto* h = static_cast<Holder*>(built->children().get1LocalValue(0));
  EXPECT_FALSE(h->isPending());
  EXPECT_EQ(h->child(), built);
  EXPECT_TRUE(noWalkFlags(built));
  EXPECT_TRUE(noWalkFlags(h));
  h->deleteAuditorRef(built);
  built->unref();
}

TEST_F(NodeGraph, InitialiseWalkVisitsChildrenFirstAndEachNodeOnce) {
  std::vector<std::string> order;
  ZpNode* root = make(group.get());
  ZpNode* inner = make(group.get());
  ZpNode* shared = make(leaf.get());
  for (ZpNode* n : {root, inner}) static_cast<Group*>(n)->initialized = &order;
  static_cast<Leaf*>(shared)->initialized = &order;
  addChild(root, "children", inner);
  addChild(inner, "children", shared);
  addChild(root, "children", shared);
  root->initializeTraverse(nullptr);
  root->initializeTraverse(nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"Leaf", "Group", "Group"}));
  for (ZpNode* n : {root, inner, shared}) EXPECT_TRUE(n->isInitializing());
  for (ZpNode* n : {root, inner, shared}) n->unref();
}

TEST_F(NodeGraph, ATypeThatCannotBeMadeStaysAPlaceholder) {
  ProtoPtr waiting(makeProto("Remote", {{"x", ZpField::SFFloat, ZpField::Field}}, nullptr));
  ZpNode* root = placeholder(group.get());
  ZpNode* remote = placeholder(waiting.get());
  addChild(root, "children", remote);
  auto* built = static_cast<Group*>(build(root));
  ZpNode* kept = built->children().get1LocalValue(0);
  EXPECT_EQ(kept, remote);
  EXPECT_TRUE(kept->isPending());
  ASSERT_EQ(kept->getNumAuditors(), 1);
  EXPECT_EQ(kept->getAuditor(0), built) << "its holder entry moved to the real parent";
  EXPECT_EQ(kept->isInActiveSceneGraph(), 0u);
  kept->activateTraverse(1);
  kept->activateTraverse(1);
  kept->activateTraverse(0);
  EXPECT_EQ(kept->isInActiveSceneGraph(), 1u);
  EXPECT_EQ(kept->maybeType(&ZpNode::typeGUID), 0u);
  EXPECT_EQ(&kept->getBBox(), &ZpBox3f::emptyBox());
  built->unref();
}

TEST_F(NodeGraph, AGenericNodeKeepsItsFieldsAndDoesNotBuildItsChildren) {
  ProtoPtr unknown(makeProto("Unknown", holderInterface(), &createZpGenericNode));
  ZpNode* parsed = placeholder(unknown.get());
  ZpNode* child = placeholder(leaf.get());
  addChild(parsed, "kids", child);
  ZpNode* generic = build(parsed);
  EXPECT_EQ(generic->getTypeId(), &ZpGenericNode::typeGUID);
  EXPECT_FALSE(generic->isPending());
  EXPECT_EQ(generic->maybeType(&ZpNode::typeGUID), 0u) << "the type stays uninitialised";
  auto* kids = static_cast<MFNode*>(generic->getNodeData()->getField(VbString("kids")));
  ASSERT_EQ(kids->getNum(), 1);
  EXPECT_TRUE(kids->get1LocalValue(0)->isPending());
  EXPECT_EQ(written(generic), "Unknown {\n    kids Leaf { }\n}");
  generic->unref();
}

TEST_F(NodeGraph, DeleteDictEntriesReleasesTheHeldNodes) {
  VbDict dict;
  ZpNode* a = make(leaf.get());
  ZpNode* b = make(leaf.get());
  dict.enter(uintptr_t{1}, static_cast<ZpField*>(new AuditedSFNode(a)));
  dict.enter(uintptr_t{2}, static_cast<ZpField*>(new AuditedSFNode(b)));
  a->unref();
  b->unref();
  EXPECT_EQ(LiveCount::live, 2);
  deleteDictEntries(&dict);
  EXPECT_EQ(dict.getNumEntries(), 0);
}

}  // namespace
