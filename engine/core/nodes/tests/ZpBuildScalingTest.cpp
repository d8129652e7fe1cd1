// The build walk's cost per node must not grow with the number of siblings. Wall time is
// no measure in a test, so the walk's searches through holder lists and node lists are
// counted instead, for a graph of 10,000 and one of 100,000 siblings shaped as parsers
// leave exported scenes: a long children list, each sibling named (a DEF record holds it)
// and around a child of its own, and one node shared by every sibling.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "AuditedSFNode.h"
#include "ZpSearchSteps.h"
#include "ZpNodeData.h"
#include "ZpUnbuiltNode.h"
#include "support/NodeTestSupport.h"

using namespace nodetest;

namespace {

struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

class BuildScaling : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(LiveCount::live, 0) << "every node was released"; }

  // Parses (as the parser would) and builds a group of `count` siblings; answers the
  // search steps of the build per node built, after checking what was built.
  double stepsPerNode(int count) {
    ZpNode* const root = placeholder(group.get());
    ZpNode* const shared = placeholder(leaf.get());
    std::vector<std::unique_ptr<AuditedSFNode>> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      ZpNode* const sibling = placeholder(group.get());
      addChild(root, "children", sibling);
      addChild(sibling, "children", placeholder(leaf.get()));
      addChild(sibling, "children", shared);
      names.push_back(std::make_unique<AuditedSFNode>(sibling));
    }
    int const nodes = 2 * count + 2;

    root->ref();
    uint64_t const before = ZpSearchSteps::total();
    ZpNode* const built = root->buildTraverse(nullptr, nullptr);
    uint64_t const steps = ZpSearchSteps::total() - before;
    built->ref();
    root->unref();

    auto* top = static_cast<Group*>(built);
    EXPECT_FALSE(top->isPending());
    EXPECT_EQ(top->children().getNum(), count);
    ZpNode* const sharedBuilt = static_cast<Group*>(top->children().get1LocalValue(0))->children().get1LocalValue(1);
    EXPECT_FALSE(sharedBuilt->isPending());
    EXPECT_EQ(sharedBuilt->getNumAuditors(), count);
    std::unordered_set<ZpNodeAuditor*> sharers;
    for (int i = 0; i < sharedBuilt->getNumAuditors(); ++i) sharers.insert(sharedBuilt->getAuditor(i));
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) {
      auto* sibling = static_cast<Group*>(top->children().get1LocalValue(i));
      whole = !sibling->isPending() && names[static_cast<size_t>(i)]->getLocalValue() == sibling &&
              sibling->getNumAuditors() == 2 && (sibling->getAuditor(0) == top || sibling->getAuditor(1) == top) &&
              !sibling->children().get1LocalValue(0)->isPending() &&
              sibling->children().get1LocalValue(1) == sharedBuilt &&
              sharers.contains(sibling);
    }
    EXPECT_TRUE(whole) << "every sibling, its names and its children were built in place";

    names.clear();
    built->unref();
    return static_cast<double>(steps) / nodes;
  }

  TypeManagerScope types;
  ProtoPtr group{makeProto("Group", groupInterface(), &Group::create)};
  ProtoPtr leaf{makeProto("Leaf", {}, &Leaf::create)};
};

TEST_F(BuildScaling, TenTimesTheSiblingsCostAtMostTwiceAsMuchPerNode) {
  double const small = stepsPerNode(10000);
  double const large = stepsPerNode(100000);
  EXPECT_GT(small, 0.0) << "the build counts its searches";
  EXPECT_LE(large, 2.0 * small) << "per node: " << small << " steps for 10,000 siblings, " << large
                                << " for 100,000";
}

}  // namespace
