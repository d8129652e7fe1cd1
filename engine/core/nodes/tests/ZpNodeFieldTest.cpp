/*
 * Checks that single and list node fields keep a node's reference count and its holder list in
 * step as nodes are stored, replaced, copied, cut and released. Each place that holds a node takes
 * one reference, and one holder entry if it has a holder. Plain SFNode and MFNode are told their
 * holder on each call and are emptied here with destroy and that same holder; the audited kinds
 * act as their own holder and release in their destructors. A new TestNode starts without
 * references, so the last field to let go frees it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AuditedMFNode.h"
#include "AuditedSFNode.h"
#include "support/FieldTestSupport.h"
#include "MFNode.h"
#include "SFNode.h"

using fieldtest::TestNode;
using fieldtest::valueText;

namespace {

// A holder that records what it hears.
class RecordingHolder : public ZpNodeAuditor {
public:
  // The holder offers no fields and ignores cuts, so recording changes is all it does.
  uint32_t isPending() const override { return 0; }
  uint32_t isProtoNode() const override { return 0; }
  uint32_t isNode() const override { return 0; }
  void nodeChanged(uint32_t change, ZpNode* node) override { heard.push_back({change, node}); }
  int getNumFields() const override { return 0; }
  ZpField* getField(unsigned short) override { return nullptr; }
  void deleteAuditorRef(ZpNode*) override {}

  struct Change {
    uint32_t change;
    ZpNode* node;
  };
  // In the order heard. The node pointers take no reference, so recording does not disturb the
  // counts under test.
  std::vector<Change> heard;
};

// A node with one node field of its own, holding its child with itself as holder.
class ParentNode : public TestNode {
public:
  explicit ParentNode(ZpNode* child) : TestNode("Parent") { child_.setLocalValue(child, this); }
  // Must name the same holder the child was stored with, or the child would keep an entry for a
  // parent that is gone.
  ~ParentNode() override { child_.destroy(this); }

private:
  SFNode child_;
};

class NodeFields : public ::testing::Test {
protected:
  // Runs after the test body's locals are destroyed, so nodes held by audited fields on the stack
  // are already released.
  void TearDown() override { EXPECT_EQ(TestNode::liveCount, 0) << "every node was released"; }
};

TEST_F(NodeFields, HolderListKeepsDuplicatesAndClearsWhenEmpty) {
  TestNode node;
  RecordingHolder a, b;
  // Entries are counted, not merged: two adds need two removals.
  node.addAuditor(&a);
  node.addAuditor(&a);
  node.removeAuditor(&a);
  EXPECT_EQ(node.getNumAuditors(), 1);
  EXPECT_EQ(node.getAuditor(0), &a);
  node.removeAuditor(&a);
  EXPECT_EQ(node.getNumAuditors(), 0);

  node.addAuditor(&a);
  node.addAuditor(&b);
  node.removeAuditor(&b);
  node.removeAuditor(&b);  // not listed any more: nothing happens
  EXPECT_EQ(node.getNumAuditors(), 1);
  node.removeAuditor(&b);
  node.removeAuditor(&a);
  EXPECT_EQ(node.getNumAuditors(), 0);

  node.addAuditor(&b);
  node.removeAuditor(&a);  // a single holder goes only when it is the one named
  EXPECT_EQ(node.getAuditor(0), &b);
  node.removeAuditor(&b);
}

TEST_F(NodeFields, ChangesTravelToEveryHolder) {
  auto* node = new TestNode;
  RecordingHolder a, b;
  SFNode first, second;
  first.setLocalValue(node, &a);
  second.setLocalValue(node, &b);
  // The null argument is replaced on the way: both holders hear of the node itself.
  node->nodeChanged(64, nullptr);
  ASSERT_EQ(a.heard.size(), 1u);
  ASSERT_EQ(b.heard.size(), 1u);
  EXPECT_EQ(a.heard[0].change, 64u);
  EXPECT_EQ(a.heard[0].node, node) << "passed on as a change of the node itself";
  first.destroy(&a);
  second.destroy(&b);
}

TEST_F(NodeFields, StoreWithBookkeeping) {
  auto* first = new TestNode;
  auto* second = new TestNode;
  second->ref();  // the test's own reference, to look at it afterwards
  RecordingHolder holder;
  SFNode field;
  field.setLocalValue(first, &holder);
  EXPECT_EQ(first->getRefCount(), 1);
  EXPECT_EQ(first->getAuditor(0), &holder);
  field.setLocalValue(first, &holder);
  EXPECT_EQ(first->getRefCount(), 1) << "storing the node already held changes nothing";
  EXPECT_EQ(first->getNumAuditors(), 1);

  // The first node drops from 1 reference to 0 and is freed, so it must not be touched below. The
  // second has the test's reference and the field's.
  field.setLocalValue(second, &holder);
  EXPECT_EQ(TestNode::liveCount, 1) << "the first node lost its last reference";
  EXPECT_EQ(second->getRefCount(), 2);
  EXPECT_EQ(field.getLocalValue(), second);
  EXPECT_EQ(valueText(field), "Test { }");

  field.destroy(&holder);
  EXPECT_EQ(field.getLocalValue(), nullptr);
  EXPECT_EQ(valueText(field), "NULL");
  EXPECT_EQ(second->getNumAuditors(), 0);
  second->unref();
}

TEST_F(NodeFields, ReplacingANodeByItsOnlyChildKeepsTheChild) {
  auto* child = new TestNode("Child");
  AuditedSFNode slot(new ParentNode(child));
  ASSERT_EQ(child->getRefCount(), 1);
  // The slot must take the child before it lets the parent go. The parent's destructor gives up
  // the child's only other reference, so the count has to run 1, 2, 1; the other order would free
  // the child while it is being stored.
  slot.setLocalValue(child);
  EXPECT_EQ(TestNode::liveCount, 1) << "the parent went, the child stayed";
  EXPECT_EQ(child->getRefCount(), 1);
  ASSERT_EQ(child->getNumAuditors(), 1);
  EXPECT_EQ(child->getAuditor(0), static_cast<ZpNodeAuditor*>(&slot));
}

TEST_F(NodeFields, ListHoldingANodeTwiceTruncatedKeepsOneReferenceAndOneHolder) {
  auto* node = new TestNode;
  node->ref();
  RecordingHolder holder;
  MFNode list;
  list.set1LocalValue(0, node, &holder);
  list.set1LocalValue(1, node, &holder);
  EXPECT_EQ(node->getRefCount(), 3);
  EXPECT_EQ(node->getNumAuditors(), 2);

  // Both entries name the same holder, so cutting one element must remove just one of them:
  // references go from 3 to 2, entries from 2 to 1.
  list.setLocalNum(1, &holder);
  EXPECT_EQ(node->getRefCount(), 2);
  ASSERT_EQ(node->getNumAuditors(), 1);
  EXPECT_EQ(node->getAuditor(0), &holder);

  list.destroy(&holder);
  EXPECT_EQ(node->getRefCount(), 1);
  EXPECT_EQ(node->getNumAuditors(), 0);
  node->unref();
}

TEST_F(NodeFields, CopiedListsShareTheirNodes) {
  auto* a = new TestNode;
  auto* b = new TestNode;
  RecordingHolder first, second;
  MFNode source;
  ZpNode* const nodes[] = {a, b, a};
  source.setLocalValues(0, 3, nodes, &first);
  MFNode copy;
  // The list a, b, a holds a twice, so source and copy together give it 2 + 2 references and as
  // many entries.
  copy.copyValue(&source, &second);
  EXPECT_TRUE(copy.isEqual(&source));
  EXPECT_EQ(a->getRefCount(), 4);
  EXPECT_EQ(a->getNumAuditors(), 4);

  // Growing onto its own elements keeps every count right.
  copy.setLocalValues(2, 3, copy.getLocalValues(), &second);
  // Written from index 2, the list a, b, a becomes a, b, a, b, a. Slot 2 gets the node it already
  // held, so only slot 4 adds a reference to a: 4 becomes 5.
  EXPECT_EQ(copy.getNum(), 5);
  EXPECT_EQ(copy.get1LocalValue(4), a);
  EXPECT_EQ(a->getRefCount(), 5);
  source.destroy(&first);
  copy.destroy(&second);
}

TEST_F(NodeFields, DestroyedAuditedFieldsReleaseTheirHolderEntries) {
  auto* kept = new TestNode;
  kept->ref();
  auto* list = new AuditedMFNode;
  list->append(kept);
  list->append(new TestNode);
  list->append(kept);
  auto* single = new AuditedSFNode(kept);
  EXPECT_EQ(kept->getNumAuditors(), 3);

  // No destroy call comes first: the destructors alone must drop three references and three
  // entries. The unnamed node had only the list's reference and goes with it.
  delete list;
  delete single;
  EXPECT_EQ(kept->getRefCount(), 1);
  EXPECT_EQ(kept->getNumAuditors(), 0);
  EXPECT_EQ(TestNode::liveCount, 1);
  // A holder entry left behind would now point at freed memory.
  kept->nodeChanged(64, kept);
  kept->unref();
}

TEST_F(NodeFields, AuditedListCutRemovesOnlyTheFirstOccurrence) {
  auto* cut = new TestNode("Cut");
  auto* other = new TestNode("Other");
  AuditedMFNode list;
  list.append(cut);
  list.append(other);
  list.append(cut);
  // The later elements move down, so the list cut, other, cut becomes other, cut, and one
  // reference and one entry remain for the node.
  list.deleteAuditorRef(cut);
  ASSERT_EQ(list.getNum(), 2);
  EXPECT_EQ(list.get1LocalValue(0), other);
  EXPECT_EQ(list.get1LocalValue(1), cut);
  EXPECT_EQ(cut->getRefCount(), 1);
  EXPECT_EQ(cut->getNumAuditors(), 1);

  auto* stranger = new TestNode("Stranger");
  stranger->ref();
  list.deleteAuditorRef(stranger);  // not held: nothing changes
  EXPECT_EQ(list.getNum(), 2);
  stranger->unref();
}

TEST_F(NodeFields, AuditedSingleCutHoldsNull) {
  auto* node = new TestNode;
  AuditedSFNode slot(node);
  EXPECT_EQ(slot.getField(0), &slot);
  EXPECT_EQ(slot.getNumFields(), 1);
  // This drops the node's last reference, so the node is freed here and its pointer is dead
  // afterwards.
  slot.deleteAuditorRef(node);
  EXPECT_EQ(slot.getLocalValue(), nullptr);
  EXPECT_EQ(TestNode::liveCount, 0);
}

TEST_F(NodeFields, AuditedHoldersRegisterThemselvesWhateverHolderIsPassed) {
  auto* node = new TestNode;
  RecordingHolder stranger;
  AuditedMFNode list;
  list.set1LocalValue(0, node, &stranger);
  MFNode plain;
  // A null holder takes a reference but adds no entry, which is why three fields hold the node and
  // only two holders are listed.
  plain.set1LocalValue(0, node, nullptr);
  AuditedMFNode copy;
  copy.copyValue(&plain, &stranger);
  ASSERT_EQ(node->getNumAuditors(), 2);
  EXPECT_EQ(node->getAuditor(0), static_cast<ZpNodeAuditor*>(&list));
  EXPECT_EQ(node->getAuditor(1), static_cast<ZpNodeAuditor*>(&copy));
  plain.destroy(nullptr);
}

TEST_F(NodeFields, FieldBuiltInPlaceTakesItsOwnReferences) {
  auto* node = new TestNode;
  RecordingHolder owner;
  MFNode model;
  model.set1LocalValue(0, node, nullptr);
  alignas(std::max_align_t) unsigned char block[sizeof(MFNode)];
  // The copy is constructed in the caller's storage and registers owner, not the model's null
  // holder. It must end with destroyAt and the same owner, which releases the node but leaves the
  // storage to the caller.
  ZpField* placed = model.copyConstructAt(block, &owner);
  EXPECT_EQ(node->getRefCount(), 2);
  EXPECT_EQ(node->getAuditor(0), &owner);
  ZpField::destroyAt(placed, &owner);
  EXPECT_EQ(node->getRefCount(), 1);
  EXPECT_EQ(node->getNumAuditors(), 0);
  model.destroy(nullptr);
}

}  // namespace
