/*
 * Checks the registry of node types: how many types it counts, how its table grows, and whether
 * GUID lookups and isA answers stay right as it does. Synthetic GUIDs go into a local manager
 * through createType or findOrCreate, while the tests on real node classes call initNodeType on
 * the manager of a TypeManagerScope. A type is created from its parent's type, so ancestors come
 * first, and badType serves as the parent of a root. Lookup goes by a GUID's address and isA by
 * its value, so the GUID objects must stay in place while a manager uses them.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ZpNode.h"
#include "ZpTypeManager.h"
#include "ZptGUID.h"
#include "support/NodeTestSupport.h"

namespace {

// Only the last byte varies, so numbers from 256 up would repeat earlier GUIDs; the tests here
// stay below 120.
ZptGUID guidNumber(uint32_t n) { return ZptGUID(0x7e57c0de, 0x1234, 0x5678, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(n)); }

TEST(TypeManager, TypeValues) {
  ZpType const fresh;
  EXPECT_FALSE(fresh.isInitialized());
  EXPECT_FALSE(fresh.isBad());
  EXPECT_TRUE(ZpType::badType().isBad());
  EXPECT_TRUE(ZpType::badType().isInitialized());
  EXPECT_EQ(ZpType(7), ZpType(7));
  EXPECT_NE(ZpType(7), ZpType(8));
}

TEST(TypeManager, HundredRegistrationsSurviveGrowth) {
  ZpTypeManager manager;
  EXPECT_EQ(manager.getCapacity(), 82u);
  std::vector<ZptGUID> guids;
  // All GUIDs are in the vector before the first address is handed out, because a later push_back
  // could move them and break the address lookup.
  for (uint32_t i = 0; i < 100; ++i) guids.push_back(guidNumber(i));
  std::vector<ZpType> types;
  // A tree: each class derives from the one registered at half its number.
  for (uint32_t i = 0; i < 100; ++i) {
    ZpType const parent = i == 0 ? ZpType::badType() : types[i / 2];
    types.push_back(manager.createType(parent, &guids[i]));
  }
  // The 100 classes come on top of the two entries a new manager already counts.
  EXPECT_EQ(manager.getNumTypes(), 102u);
  EXPECT_EQ(manager.getCapacity(), 164u) << "the table doubled once";
  for (uint32_t i = 0; i < 100; ++i) {
    auto const found = manager.lookup(&guids[i]);
    ASSERT_TRUE(found.has_value()) << i;
    EXPECT_EQ(*found, types[i]);
    // Every ancestor on the chain answers, a sibling branch does not.
    for (uint32_t a = i; ; a /= 2) {
      EXPECT_EQ(manager.isA(types[i], &guids[a]), 1u) << i << " isA " << a;
      // Half of 0 is 0 again, so the walk has to stop here; from 7 it visits 7, 3, 1 and 0.
      if (a == 0) break;
    }
  }
  // Classes 2 and 3 are both children of 1, and 99 and 98 are both children of 49, so neither pair
  // is related by descent.
  EXPECT_EQ(manager.isA(types[2], &guids[3]), 0u);
  EXPECT_EQ(manager.isA(types[99], &guids[98]), 0u);
}

TEST(TypeManager, IsATableOverASmallHierarchy) {
  nodetest::TypeManagerScope scope;
  ZpTypeManager* m = &scope.manager();
  ZpType const node = ZpNode::initNodeType(m);
  ZpType const group = nodetest::Group::initNodeType(m);
  ZpType const transform = nodetest::Transform::initNodeType(m);
  ZpType const leaf = nodetest::Leaf::initNodeType(m);
  struct Case {
    ZpType type;
    ZptGUID const* guid;
    uint32_t expected;
  } const cases[] = {
      {transform, &nodetest::Transform::typeGUID, 1}, {transform, &nodetest::Group::typeGUID, 1},
      {transform, &ZpNode::typeGUID, 1},              {group, &nodetest::Transform::typeGUID, 0},
      {group, &nodetest::Group::typeGUID, 1},         {leaf, &nodetest::Group::typeGUID, 0},
      {leaf, &ZpNode::typeGUID, 1},                   {node, &nodetest::Leaf::typeGUID, 0},
      {ZpType::badType(), &ZpNode::typeGUID, 0},      {ZpType(), &ZpNode::typeGUID, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(m->isA(cases[i].type, cases[i].guid), cases[i].expected) << i;
}

TEST(TypeManager, GUIDsCompareByValue) {
  ZpTypeManager manager;
  ZptGUID const original = guidNumber(1);
  ZptGUID const sameValue = guidNumber(1);
  ZpType const type = manager.createType(ZpType::badType(), &original);
  EXPECT_EQ(manager.isA(type, &sameValue), 1u);
  EXPECT_FALSE(manager.lookup(&sameValue).has_value()) << "the dictionary is keyed by address";
}

TEST(TypeManager, InitNodeTypeRegistersOnce) {
  nodetest::TypeManagerScope scope;
  ZpType const first = nodetest::Transform::initNodeType(&scope.manager());
  uint32_t const count = scope.manager().getNumTypes();
  EXPECT_EQ(count, 5u) << "ZpNode, Group and Transform";
  ZpType const second = nodetest::Transform::initNodeType(&scope.manager());
  EXPECT_EQ(first, second);
  EXPECT_EQ(scope.manager().getNumTypes(), count);
}

TEST(TypeManager, ConcurrentRegistrationGivesOneTypePerClass) {
  ZpTypeManager manager;
  constexpr uint32_t classes = 120;
  std::vector<ZptGUID> guids;
  for (uint32_t i = 0; i < classes; ++i) guids.push_back(guidNumber(i));
  // Each class's parent is the one before it; every thread registers the whole
  // chain from its own end, as two scenes would meet the same classes.
  auto registerChain = [&](bool forward) {
    for (uint32_t k = 0; k < classes; ++k) {
      uint32_t const i = forward ? k : classes - 1 - k;
      ZpType parent = ZpType::badType();
      // Each round starts again at the root, so the parent passed in is registered by then. A
      // backward thread creates the whole chain in its first round and meets existing types
      // afterwards.
      for (uint32_t p = 0; p <= i; ++p) parent = manager.findOrCreate(parent, &guids[p]);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(registerChain, t % 2 == 0);
  for (auto& thread : threads) thread.join();

  // A class registered twice by racing threads would push the count above 122.
  EXPECT_EQ(manager.getNumTypes(), 2 + classes);
  auto const last = manager.lookup(&guids[classes - 1]);
  ASSERT_TRUE(last.has_value());
  // The last class descends from all the others, so one wrong parent link anywhere in the chain
  // shows up here.
  for (uint32_t i = 0; i < classes; ++i) EXPECT_EQ(manager.isA(*last, &guids[i]), 1u) << i;
}

}  // namespace
