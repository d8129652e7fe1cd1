/*
 * Tests node graphs of placeholders and real nodes: who holds whom, the build walk that replaces
 * placeholders, the initialise and activate walks, and reference loops. A typical case wires
 * placeholders by hand with addChild, passes the root through the fixture's build(), then compares
 * fields, reference counts and auditors. Nodes are reference counted, so a loop keeps itself alive
 * and a test must cut it before dropping its own references. TearDown checks through LiveCount
 * that the test's real nodes are gone; the last two tests follow placeholders through the
 * reference counts of their prototypes instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AuditedSFNode.h"
#include "VbDict.h"
#include "ZpBox3f.h"
#include "ZpGenericNode.h"
#include "ZpLoopFinder.h"
#include "ZpNodeData.h"
#include "ZpProtoNode.h"
#include "ZpUnbuiltNode.h"
#include "support/NodeTestSupport.h"

using namespace nodetest;

namespace {

// A node with one single-node field and one list, so that tests can reach both kinds of node field
// on the same object. The loop cases below use it in the place of a Script.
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
  // Ties the node's lifetime to LiveCount::live, the number TearDown compares with zero.
  LiveCount count_;
};

// Prototypes are shared by reference count, so the smart pointer gives up one reference and does
// not delete the object itself.
struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

// Must agree with Holder::fieldTable in names, types and access, because the prototype made from
// it describes nodes that Holder::create makes.
std::vector<Decl> holderInterface() {
  return {{"child", ZpField::SFNode, ZpField::ExposedField}, {"kids", ZpField::MFNode, ZpField::ExposedField}};
}

class NodeGraph : public ::testing::Test {
protected:
  // Runs after the test body, so prototypes and holders local to the test are already gone, while
  // the fixture's own members still exist. A loop left uncut in a test shows up here.
  void TearDown() override { EXPECT_EQ(LiveCount::live, 0) << "every node was released"; }

  // Runs the build walk from a parsed root and answers the result, held.
  static ZpNode* build(ZpNode* parsed) {
    // The caller's placeholder comes without a reference of its own, so one is taken for the
    // length of the walk.
    parsed->ref();
    ZpNode* result = parsed->buildTraverse(nullptr, nullptr);
    // The result is held before the parsed root is let go, since both can be the same node when
    // the type cannot be made. The caller owns this one reference and must unref it.
    result->ref();
    parsed->unref();
    return result;
  }
  ZpNode* make(ZpVProto* proto) { return build(placeholder(proto)); }

  // Walks mark nodes to notice that they have come round a loop. A mark left behind would make a
  // later walk stop early, so tests check that both are clear afterwards.
  static bool noWalkFlags(ZpNode* node) { return !node->isLoopChasing() && !node->isBuilding(); }

  // Declared before the prototypes so that it is constructed first and destroyed last, which keeps
  // the type manager in place for as long as they live.
  TypeManagerScope types;
  ProtoPtr group{makeProto("Group", groupInterface(), &Group::create)};
  ProtoPtr leaf{makeProto("Leaf", {}, &Leaf::create)};
  ProtoPtr holder{makeProto("Holder", holderInterface(), &Holder::create)};
};

// Here a and b hold each other but nothing ties them to root, so the search upwards through the
// holders has to end at the loop and answer 0.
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

  // Takes a out of b's child field. Without this the two nodes would keep each other alive after
  // the unrefs below.
  b->deleteAuditorRef(a);
  for (ZpNode* n : {root, a, b}) n->unref();
}

// Both calls travel through the graph and would not return if they followed the loop without end.
// The search result is ignored because coming back at all is the check.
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

// The list starts as cut, other, cut. Removing one occurrence must leave other, cut, with one
// reference and one auditor entry gone and those of the last position untouched.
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
  // At this point cut stands in child and once in kids. The call clears child and leaves the list
  // at two entries, so one call gives up one position even across fields.
  h->deleteAuditorRef(cut);
  EXPECT_EQ(static_cast<Holder*>(h)->child(), nullptr);
  EXPECT_EQ(kids.getNum(), 2);
  for (ZpNode* n : {h, cut, other}) n->unref();
}

// The shared leaf has three positions in the graph, one in first and two in second, plus a holder
// outside it. They must end up with the same real node, not a copy per position.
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
  // This holder is not reachable from root, so the build walk cannot come to it through fields. It
  // has to be updated by way of the placeholder's auditors.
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
  // One reference from g's children, two from h's kids and one from defHolder make four, and there
  // are as many auditor entries because a holder is listed once per position.
  EXPECT_EQ(real->getRefCount(), 4);
  ASSERT_EQ(real->getNumAuditors(), 4);
  for (int i = 0; i < 4; ++i) {
    ZpNodeAuditor* holderOfReal = real->getAuditor(i);
    EXPECT_TRUE(holderOfReal == g || holderOfReal == h || holderOfReal == &defHolder)
        << "no placeholder is left as holder";
  }
  EXPECT_EQ(g->getNumAuditors(), 1);
  EXPECT_EQ(g->getAuditor(0), built);
  // The leaf outlives the graph by the reference in defHolder, which the next line gives up.
  built->unref();
  defHolder.setLocalValue(nullptr);
}

// The walk comes back to a while a is still being built. The inner reference must then lead to the
// real node that a becomes, and the walk must not start over.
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
  // Cuts the way back from h to the root, so that the unref below can free both nodes.
  h->deleteAuditorRef(built);
  built->unref();
}

// The leaf is reached twice, through inner and directly from root. Children come first, so the
// order is the leaf, then inner, then root; the second path adds no entry.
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
  // A repeated walk from the root must add nothing to order, because the nodes stay marked as
  // initialised.
  root->initializeTraverse(nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"Leaf", "Group", "Group"}));
  for (ZpNode* n : {root, inner, shared}) EXPECT_TRUE(n->isInitializing());
  for (ZpNode* n : {root, inner, shared}) n->unref();
}

// The prototype has no create function, so the build walk keeps the placeholder and puts the very
// same object into the real parent.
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
  // Activation is counted, not switched: two activations and one deactivation leave 1, so the node
  // still counts as active.
  kept->activateTraverse(1);
  kept->activateTraverse(1);
  kept->activateTraverse(0);
  EXPECT_EQ(kept->isInActiveSceneGraph(), 1u);
  EXPECT_EQ(kept->maybeType(&ZpNode::typeGUID), 0u);
  // Compared by address: the placeholder hands out the shared empty box.
  EXPECT_EQ(&kept->getBBox(), &ZpBox3f::emptyBox());
  built->unref();
}

// The generic node itself is real, yet its child stays a placeholder, and it can still be written
// out under the name of its prototype, with the empty child field left out.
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

// Once the test's own references are dropped, the two dictionary entries alone keep the leaves
// alive. Deleting the entries must therefore free both nodes, which TearDown confirms.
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

// Every node reachable from root through node fields and PROTO implementation lists.
std::set<ZpNode*> reachable(ZpNode* root) {
  // The root is entered as seen from the start, so a loop that leads back to it does not queue it
  // again.
  std::set<ZpNode*> seen{root};
  std::vector<ZpNode*> todo{root};
  auto visit = [&](ZpNode* node) {
    // A node is queued only when its insertion into seen is new. That is what ends the search in a
    // graph with loops; empty fields are skipped.
    if (node != nullptr && seen.insert(node).second) todo.push_back(node);
  };
  while (!todo.empty()) {
    ZpNode* const node = todo.back();
    todo.pop_back();
    if (ZpNodeData* data = node->getNodeData()) {
      for (int i = 0; i < data->getNumFields(); ++i) {
        ZpField* field = data->getField(i);
        if (field->getType() == ZpField::SFNode) visit(static_cast<SFNode*>(field)->getLocalValue());
        if (field->getType() != ZpField::MFNode) continue;
        auto* list = static_cast<MFNode*>(field);
        for (int j = 0; j < list->getNum(); ++j) visit(list->get1LocalValue(j));
      }
    }
    // The nodes of an instance's body are not in its fields, so they are collected separately.
    if (node->getTypeId() == &ZpProtoNode::typeGUID) {
      auto* instance = static_cast<ZpProtoNode*>(node);
      for (int i = 0; i < instance->getNumImplementationNodes(); ++i) visit(instance->getImplementationNode(i));
    }
  }
  return seen;
}

// Empties every node field below root, so that its loops fall apart, and drops root.
void releaseGraph(ZpNode* root) {
  std::set<ZpNode*> const nodes = reachable(root);
  // Holds the whole set first. Otherwise emptying one node's field could free another that the
  // loop below has yet to visit.
  for (ZpNode* node : nodes) node->ref();
  root->unref();
  for (ZpNode* node : nodes) {
    ZpNodeData* data = node->getNodeData();
    for (int i = 0; data != nullptr && i < data->getNumFields(); ++i) {
      ZpField* field = data->getField(i);
      // The node is passed as the holder so that its auditor entry goes together with the
      // reference.
      if (field->getType() == ZpField::SFNode) static_cast<SFNode*>(field)->setLocalValue(nullptr, node);
      if (field->getType() == ZpField::MFNode) static_cast<MFNode*>(field)->setLocalNum(0, node);
    }
  }
  for (ZpNode* node : nodes) node->unref();
}

// Parsed graphs in which a node holds one of its ancestors, as a Script's field or a
// PROTO instance's node field does. Each answers the parsed root.
struct LoopCase {
  char const* what;
  // The prototypes come in as arguments because the table is built at namespace scope, before a
  // fixture exists to supply them. A case ignores those it has no use for.
  std::function<ZpNode*(ZpVProto* group, ZpVProto* holder, ZpVProto* instanced)> parse;
};

std::vector<LoopCase> const loopCases = {
    {"a Script field holding a group that holds the Script",
     [](ZpVProto* group, ZpVProto* holder, ZpVProto*) {
       ZpNode* s = placeholder(holder);
       ZpNode* g = placeholder(group);
       addChild(s, "child", g);
       addChild(g, "children", s);
       return s;
     }},
    {"a Script list holding the Script and a group that holds it",
     [](ZpVProto* group, ZpVProto* holder, ZpVProto*) {
       ZpNode* s = placeholder(holder);
       ZpNode* g = placeholder(group);
       addChild(s, "kids", g);
       addChild(s, "kids", s);
       addChild(g, "children", s);
       return s;
     }},
    {"groups three deep holding the outermost",
     [](ZpVProto* group, ZpVProto*, ZpVProto*) {
       ZpNode* a = placeholder(group);
       ZpNode* b = placeholder(group);
       ZpNode* c = placeholder(group);
       addChild(a, "children", b);
       addChild(b, "children", c);
       addChild(c, "children", a);
       return a;
     }},
    {"a Script field holding nested groups that hold the Script",
     [](ZpVProto* group, ZpVProto* holder, ZpVProto*) {
       ZpNode* s = placeholder(holder);
       ZpNode* t = placeholder(group);
       ZpNode* u = placeholder(group);
       addChild(s, "child", t);
       addChild(t, "children", u);
       addChild(u, "children", s);
       return s;
     }},
    {"a PROTO instance whose node field holds a group that holds the instance",
     [](ZpVProto* group, ZpVProto*, ZpVProto* instanced) {
       ZpNode* x = placeholder(instanced);
       ZpNode* g = placeholder(group);
       addChild(x, "node", g);
       addChild(g, "children", x);
       return x;
     }},
    {"a PROTO instance inside another's node field holding the outer one",
     [](ZpVProto* group, ZpVProto*, ZpVProto* instanced) {
       ZpNode* x = placeholder(instanced);
       ZpNode* y = placeholder(instanced);
       ZpNode* g = placeholder(group);
       addChild(x, "node", y);
       addChild(y, "node", g);
       addChild(g, "children", x);
       return x;
     }},
    {"a PROTO instance whose children, passed to its body, hold the instance",
     [](ZpVProto* group, ZpVProto*, ZpVProto* instanced) {
       ZpNode* x = placeholder(instanced);
       ZpNode* g = placeholder(group);
       addChild(x, "kids", g);
       addChild(g, "children", x);
       return x;
     }},
};

// Runs the seven loop shapes twice, with groups that build their children and with generic ones. A
// loop must still be closed afterwards, and no auditor may be left pointing at a placeholder that
// the build replaced.
TEST_F(NodeGraph, ReferenceLoopsBuildIntoRealNodesOnly) {
  // PROTO Holding [ field SFNode node NULL  exposedField MFNode kids [ ] ]
  // { Group { children IS kids } }
  ProtoPtr instanced(new ZpVProto(VbName("Holding"), 0));
  // The reference that ProtoPtr's deleter gives up at the end of the test.
  instanced->ref();
  instanced->addField(VbString("node"), ZpField::SFNode, ZpField::Field);
  instanced->addField(VbString("kids"), ZpField::MFNode, ZpField::ExposedField);
  ZpNode* body = placeholder(group.get());
  instanced->addBodyNode(body);
  // Connects the body group's children to the instance's kids field, so nodes given to an instance
  // also appear inside its body. The node field has no such connection.
  instanced->addIS(body, body->getNodeData()->getFieldIndex(VbString("children"), 0, 0),
                   instanced->getFieldIndex(VbString("kids"), 1, 0, 0));
  // Grouping nodes of a class that builds its children, and generic ones that do not.
  ProtoPtr generic(makeProto("Group", groupInterface(), &createZpGenericNode));

  for (ZpVProto* groups : {group.get(), generic.get()}) {
    for (LoopCase const& loop : loopCases) {
      SCOPED_TRACE(std::string(loop.what) + (groups == generic.get() ? ", generic groups" : ""));
      ZpNode* root = build(loop.parse(groups, holder.get(), instanced.get()));
      EXPECT_FALSE(root->isPending());
      std::set<ZpNode*> const nodes = reachable(root);
      bool closed = false;
      // One auditor of the root that is itself reachable from the root proves that the loop
      // survived the build.
      for (int i = 0; i < root->getNumAuditors(); ++i) closed |= nodes.contains(static_cast<ZpNode*>(root->getAuditor(i)));
      EXPECT_TRUE(closed) << "a node below the root holds it";
      for (ZpNode* node : nodes) {
        EXPECT_TRUE(noWalkFlags(node));
        // Compared, never called: a holder that was freed must not be listed.
        for (int i = 0; i < node->getNumAuditors(); ++i)
          EXPECT_TRUE(nodes.contains(static_cast<ZpNode*>(node->getAuditor(i)))) << "a holder outside the graph";
      }
      releaseGraph(root);
    }
  }
}

// The loops are reported as pairs of the holder and the node it leads back to, in the order of a
// depth-first walk: s comes before g, and its child field before its kids. Two list positions
// holding s give two pairs, while the leaf gives none.
TEST_F(NodeGraph, LoopsAmongUnbuiltNodesAreFoundAndCut) {
  // DEF A Group { children [ DEF S Holder { child USE A }  Group { children USE A } ] }
  // with a Holder that holds itself twice.
  ZpNode* a = placeholder(group.get());
  ZpNode* s = placeholder(holder.get());
  ZpNode* g = placeholder(group.get());
  ZpNode* leafNode = placeholder(leaf.get());
  addChild(a, "children", s);
  addChild(a, "children", g);
  addChild(s, "child", a);
  addChild(s, "kids", leafNode);
  addChild(s, "kids", s);
  addChild(s, "kids", s);
  addChild(g, "children", a);
  ZpNode* const roots[] = {a};
  auto const loops = ZpLoopFinder::find(roots);
  std::vector<std::pair<ZpNode*, ZpNode*>> found;
  for (auto const& loop : loops) found.emplace_back(loop.holder, loop.node);
  EXPECT_EQ(found, (std::vector<std::pair<ZpNode*, ZpNode*>>{{s, a}, {s, s}, {s, s}, {g, a}}));

  // A built node that a build walk is inside closes a loop too; one that is not does not.
  ZpNode* built = make(leaf.get());
  ZpNode* p = placeholder(holder.get());
  addChild(p, "child", built);
  ZpNode* const holderRoot[] = {p};
  EXPECT_TRUE(ZpLoopFinder::find(holderRoot).empty());
  // Marked by hand, as if a build walk were inside the node. The same graph that had no loop a
  // moment ago now has one, through p's child field.
  built->setBuilding(1);
  ASSERT_EQ(ZpLoopFinder::find(holderRoot).size(), 1u);
  EXPECT_EQ(ZpLoopFinder::find(holderRoot)[0].node, built);
  built->setBuilding(0);

  // A node read after A, which holds itself and uses A's group: with A's graph kept, only
  // its own loop is found, and cutting it leaves A's loops as they were.
  ZpNode* later = placeholder(group.get());
  addChild(later, "children", later);
  addChild(later, "children", g);
  ZpNode* const laterRoots[] = {later};
  ZpNode* const kept[] = {a};
  found.clear();
  for (auto const& loop : ZpLoopFinder::find(laterRoots, kept)) found.emplace_back(loop.holder, loop.node);
  EXPECT_EQ(found, (std::vector<std::pair<ZpNode*, ZpNode*>>{{later, later}}));
  // Nothing but later itself holds later, so cutting its loop without this reference would free it
  // during the call.
  later->ref();
  ZpLoopFinder::cut(laterRoots, kept);
  later->unref();
  // The two loops of s with itself and the two back to a are still there, although later reached
  // them through g.
  EXPECT_EQ(ZpLoopFinder::find(roots).size(), 4u);

  // Cutting leaves nothing holding the graph but the walk's roots.
  int const typeRefs = holder->getRefCount();
  a->ref();
  ZpLoopFinder::cut(roots);
  EXPECT_TRUE(ZpLoopFinder::find(roots).empty());
  a->unref();
  EXPECT_EQ(holder->getRefCount(), typeRefs - 1) << "the Holder placeholder is gone";
  // Nothing has held p so far; taking and dropping a reference is what frees it, and with it p's
  // reference to built.
  p->ref();
  p->unref();
  built->unref();
}

// The prototype holds two loops, one in the default value of a field and one in its body. Dropping
// its last reference must free both, although their nodes also hold one another.
TEST_F(NodeGraph, APrototypeFreesTheLoopsOfItsBodyAndDefaults) {
  // PROTO Gadget [ field SFNode extra DEF L Group { children USE L } ]
  // { DEF B Group { children DEF S Holder { child USE B } } }
  int const typeRefs = holder->getRefCount();
  auto* gadget = new ZpVProto(VbName("Gadget"), 0);
  gadget->ref();
  gadget->addField(VbString("extra"), ZpField::SFNode, ZpField::Field);
  ZpNode* l = placeholder(group.get());
  addChild(l, "children", l);
  // The prototype is named as the holder of the default value, just as a node is for its own
  // fields.
  static_cast<SFNode*>(gadget->getField(0))->setLocalValue(l, gadget);
  ZpNode* b = placeholder(group.get());
  ZpNode* s = placeholder(holder.get());
  gadget->addBodyNode(b);
  addChild(b, "children", s);
  addChild(s, "child", b);
  EXPECT_EQ(holder->getRefCount(), typeRefs + 1);
  // Read while l and b exist, so both group placeholders are counted and the expected drop is two.
  int const groupRefs = group->getRefCount();
  gadget->unref();
  EXPECT_EQ(holder->getRefCount(), typeRefs) << "the body's Holder is gone";
  EXPECT_EQ(group->getRefCount(), groupRefs - 2) << "so are the body's and the default's groups";
}

}  // namespace
