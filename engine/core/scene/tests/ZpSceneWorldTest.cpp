/*
 * Exercises the life cycle of a world in the scene manager: replacing, installing and resetting
 * it, plus creating nodes and finding them by DEF name. Tests build nodes with the fixture, hand
 * them over through replaceWorld or installWorld, then read the scene root, base URLs, names and
 * bound viewpoint back from the manager. After replaceWorld a test has to wait for the world gate
 * before it looks at the new root.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AuditedSFNode.h"
#include "MFNode.h"
#include "VbDict.h"
#include "VbNameEntry.h"
#include "ZpBindingStackMgr.h"
#include "ZpNavController.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "ZpVProto.h"
#include "support/SceneTestSupport.h"

namespace {

using routetest::CodeLog;
using scenetest::SceneFixture;
using scenetest::TestViewpoint;

// Copies the child pointers without taking references, so the result is good only while something
// else keeps those nodes alive. Field order is kept, which lets tests compare against an exact
// vector.
std::vector<ZpNode*> childrenOf(ZpNode* group) {
  auto& children = routetest::fieldOf<MFNode>(group, "children");
  return std::vector<ZpNode*>(children.getLocalValues(), children.getLocalValues() + children.getNum());
}

class SceneWorld : public SceneFixture {
protected:
  ZpNode* boundViewpoint() { return manager->getBindingStackMgr()->getTop(ZpBindingStackMgr::kViewpoint); }
  // The front entry of the viewpoint stack, which is what ends up bound when a jump fails. front()
  // needs a stack that is not empty.
  ZpNode* defaultViewpoint() { return manager->getBindingStackMgr()->getStack(ZpBindingStackMgr::kViewpoint).front(); }
};

TEST_F(SceneWorld, ReplaceWorldWithNoNodesInstallsAnEmptyGroupAndOpensTheGate) {
  EXPECT_FALSE(manager->isWorldGateOpen());
  manager->replaceWorld(nullptr, 0);
  EXPECT_TRUE(manager->isWorldExpected());
  EXPECT_EQ(manager->waitForWorld(ZpSceneManager::kWaitForever, 0), ZP_SUCCESS);
  ZpNode* root = manager->getSceneRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->getProto()->getName().getString(), "Group");
  EXPECT_TRUE(childrenOf(root).empty());
}

TEST_F(SceneWorld, ReplaceWorldTakesTheNodesAndTheCallerMayLetGo) {
  routetest::Relay* a = relay();
  routetest::Relay* b = relay();
  ZpNode* nodes[] = {a, b};
  // These references stand for the caller's. They are dropped before the wait, when the install
  // may still be pending, so replaceWorld must hold references of its own by the time it returns.
  a->ref();
  b->ref();
  manager->replaceWorld(nodes, 2);
  a->unref();
  b->unref();
  ASSERT_EQ(manager->waitForWorld(ZpSceneManager::kWaitForever, 0), ZP_SUCCESS);
  EXPECT_EQ(childrenOf(manager->getSceneRoot()), (std::vector<ZpNode*>{a, b}));
  // The world's nodes are initialised even though the root Group was made initialised.
  EXPECT_TRUE(a->isInitializing());
  EXPECT_TRUE(b->isInitializing());
}

TEST_F(SceneWorld, ReplaceWorldDropsTheOldWorldFirst) {
  VbDict defs;
  TestViewpoint* old = viewpoint("Old", &defs);
  installWorld("first/w.wrl", {old}, &defs);
  manager->addBaseURL(VbString("first/inline.wrl"));
  // Adding a known URL makes its entry current again, so w.wrl and not inline.wrl is the current
  // URL when the replacement starts. Afterwards the list holds the first entry plus w.wrl, hence
  // the count of 2 below.
  manager->addBaseURL(VbString("first/w.wrl"));
  ASSERT_EQ(manager->getNode(VbString("Old")), old);
  manager->addObserver(0, nullptr, old, 0, nullptr, nullptr, 0, 0);
  ZpNode* oldRoot = manager->getSceneRoot();

  manager->replaceWorld(nullptr, 0);
  ASSERT_EQ(manager->waitForWorld(ZpSceneManager::kWaitForever, 0), ZP_SUCCESS);
  onWorker([] {});  // the gate opens inside the install; let it finish
  EXPECT_NE(manager->getSceneRoot(), oldRoot);
  EXPECT_EQ(manager->getNode(VbString("Old")), nullptr);
  EXPECT_EQ(manager->getObserverCount(), 0);
  // Every base URL but the first went with the old world; the new world came back under
  // the URL that was current.
  EXPECT_EQ(manager->getBaseURLCount(), 2);
  EXPECT_EQ(manager->getWorldURL().str(), "first/w.wrl");
  EXPECT_EQ(old->isInActiveSceneGraph(), 0u);
}

TEST_F(SceneWorld, ReplaceWorldWithoutACurrentBaseTakesTheEmptyURL) {
  manager->addBaseURL(VbString("a/w.wrl"));
  // Index 9 is out of range: the call returns 0 and leaves no entry current. The new world then
  // takes the empty URL, which is already entry 0, so the list ends with 1 entry and index 0.
  EXPECT_EQ(manager->setBaseURLIndex(9), 0u);
  manager->replaceWorld(nullptr, 0);
  ASSERT_EQ(manager->waitForWorld(ZpSceneManager::kWaitForever, 0), ZP_SUCCESS);
  onWorker([] {});
  EXPECT_EQ(manager->getBaseURLCount(), 1);
  EXPECT_EQ(manager->getBaseURLIndex(), 0);
}

TEST_F(SceneWorld, FirstWorldTakesItsNodesAndDefNames) {
  VbDict defs;
  TestViewpoint* vp = viewpoint("Entry", &defs);
  routetest::Relay* r = relay();
  installWorld("w.wrl", {vp, r}, &defs);
  EXPECT_EQ(defs.getNumEntries(), 0) << "the names moved to the scene";
  EXPECT_TRUE(manager->isWorldGateOpen());
  EXPECT_TRUE(manager->isWorldExpected());
  EXPECT_TRUE(manager->getNavController()->isSceneLoaded());
  EXPECT_TRUE(manager->getNavController()->isInputEnabled());
  EXPECT_EQ(childrenOf(manager->getSceneRoot()), (std::vector<ZpNode*>{vp, r}));
  EXPECT_EQ(manager->getNode(VbString("Entry")), vp);
  EXPECT_EQ(manager->getNode(VbString("Missing")), nullptr);
  // No '#': the first Viewpoint met is bound.
  EXPECT_EQ(boundViewpoint(), vp);
}

// Splitting x.wrl#A#B at the first '#' gives the name A#B. Viewpoint A is listed first, so it
// would be bound if the fragment were ignored or cut at the second '#'.
TEST_F(SceneWorld, WorldURLFragmentBindsTheViewpointNamedByEverythingAfterTheFirstHash) {
  VbDict defs;
  TestViewpoint* a = viewpoint("A", &defs);
  TestViewpoint* ab = viewpoint("A#B", &defs);
  // The parser's placeholders are in the world; the real Group activates them.
  a->activateTraverse(1);
  ab->activateTraverse(1);
  installWorld("x.wrl#A#B", {a, ab}, &defs);
  EXPECT_EQ(boundViewpoint(), ab);
}

struct JumpCase {
  char const* url;
  uint32_t code;
  char const* message;
};

class SceneWorldJump : public SceneWorld, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(SceneWorldJump, AWrongNameIsWarned) {
  VbDict defs;
  routetest::Relay* notViewpoint = relay();
  // Box is a known DEF name for a node that is no Viewpoint, so #Box gets as far as the type
  // check, while the other two fragments fail at the name lookup.
  defs.enter(VbNameEntry::insert("Box"), new AuditedSFNode(notViewpoint));
  CodeLog log;
  installWorld(GetParam().url, {notViewpoint}, &defs);
  EXPECT_TRUE(log.has(GetParam().code, GetParam().message));
  EXPECT_EQ(boundViewpoint(), defaultViewpoint());
  EXPECT_TRUE(manager->isWorldGateOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneWorldJump,
                         ::testing::Values(JumpCase{"x.wrl#A#B", 0x80000584u, "Viewpoint node named 'A#B' not found"},
                                           JumpCase{"x.wrl#", 0x80000584u, "Viewpoint node named '' not found"},
                                           JumpCase{"x.wrl#Box", 0x80000583u,
                                                    "Anchor tried to jump to non-Viewpoint node named Box"}));

TEST_F(SceneWorld, ResetDropsTheWorldAndClosesTheGate) {
  VbDict defs;
  TestViewpoint* vp = viewpoint("Entry", &defs);
  installWorld("w.wrl", {vp}, &defs);
  manager->addObserver(0, nullptr, vp, 0, nullptr, nullptr, 0, 0);
  // Non-zero limits, so the zero checks after the reset prove that it cleared them.
  manager->setClipLimits(0.5f, 100.0f);
  onWorker([this] { manager->reset(); });
  EXPECT_EQ(manager->getSceneRoot(), nullptr);
  EXPECT_FALSE(manager->isWorldGateOpen());
  EXPECT_FALSE(manager->isRedrawPending());
  EXPECT_EQ(manager->getNode(VbString("Entry")), nullptr);
  EXPECT_EQ(manager->getObserverCount(), 0);
  EXPECT_EQ(manager->getNearLimit(), 0.0f);
  EXPECT_EQ(manager->getFarLimit(), 0.0f);
  EXPECT_FALSE(manager->getNavController()->isSceneLoaded());
  EXPECT_EQ(vp->isInActiveSceneGraph(), 0u);
}

TEST_F(SceneWorld, CreateNodeMakesBuiltInTypesOnly) {
  ZpNode* group = manager->createNode("Group");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getRefCount(), 0) << "the caller takes the first reference";
  group->ref();
  EXPECT_STREQ(group->getProto()->getName().getString(), "Group");
  // Drops the only reference, from 1 back to 0.
  group->unref();
  EXPECT_EQ(manager->createNode("NoSuchType"), nullptr);
  EXPECT_EQ(manager->createNode(nullptr), nullptr);
}

TEST_F(SceneWorld, FindNodeByDefNameSearchesTheSceneGraph) {
  EXPECT_EQ(manager->findNodeByDefName(VbString("Entry")), nullptr) << "no world yet";
  // No dictionary is passed, so the name Entry is on the node alone: the graph search finds it and
  // getNode does not.
  TestViewpoint* vp = viewpoint("Entry");
  installWorld("w.wrl", {vp});
  EXPECT_EQ(manager->findNodeByDefName(VbString("Entry")), vp);
  EXPECT_EQ(manager->findNodeByDefName(VbString("Other")), nullptr);
  // The graph search does not read the DEF dictionary, and getNode does not search.
  EXPECT_EQ(manager->getNode(VbString("Entry")), nullptr);
}

}  // namespace
