#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "MFNode.h"
#include "SFNode.h"
#include "VbArray.h"
#include "ZpApp.h"
#include "ZpBindingStackMgr.h"
#include "ZpCallDeadline.h"
#include "ZpFetchVrml.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpProtoNode.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZpUnbuiltNode.h"
#include "support/WorldLoadScene.h"

using namespace worldtest;

namespace {

std::string goodWorld(char const* name) { return readFile(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/" + name); }

bool isBuilt(ZpNode* node) { return node != nullptr && node->getTypeId() != &ZpUnbuiltNode::typeGUID; }

// The first node in node's SFNode or MFNode field name, or null.
ZpNode* childIn(ZpNode* node, char const* name) {
  ZpNodeData* const data = node->getNodeData();
  if (data == nullptr) return nullptr;
  unsigned short const index = data->getFieldIndex(VbString(name), 0, 0);
  ZpField* const field = index < data->getNumFields() ? data->getField(index) : nullptr;
  if (field == nullptr) return nullptr;
  if (field->getType() == ZpField::SFNode) return static_cast<SFNode*>(field)->getLocalValue();
  if (field->getType() == ZpField::MFNode && static_cast<MFNode*>(field)->getNum() > 0)
    return static_cast<MFNode*>(field)->get1LocalValue(0);
  return nullptr;
}

// Waits for what another thread does; the bound only keeps a broken run from hanging.
template <class Done>
bool eventually(Done done) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string const spinnerLibrary = world(R"(
PROTO Spinner [ exposedField SFVec3f translation 0 0 0 exposedField MFNode children [ ] ]
{ Transform { translation IS translation children IS children } }
)");

using WorldLoadTest = WorldScene;

TEST_F(WorldLoadTest, OneByteChunksAndLargeChunksGiveTheSameTree) {
  std::string const bytes = goodWorld("geometry.wrl");
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(streamWorld("http://example.test/geometry.wrl", bytes, 256000));
  ASSERT_TRUE(waitForWorld());
  std::string const whole = writtenWorld();
  EXPECT_NE(whole.find("IndexedFaceSet"), std::string::npos);

  // A second scene takes the same bytes one at a time.
  auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp));
  ZpScene* const first = scene;
  scene = app->newScene(&host, 0);
  manager = scene->getSceneManager();
  ASSERT_TRUE(streamWorld("http://example.test/geometry.wrl", bytes, 1));
  ASSERT_TRUE(waitForWorld());
  EXPECT_EQ(writtenWorld(), whole);
  first->shutdown();
  app->deleteScene(first);
}

TEST_F(WorldLoadTest, DefNamesAreKnownToTheSceneAsBuiltNodes) {
  urntest::LogCapture log;
  ASSERT_TRUE(streamWorld("http://example.test/w.wrl", world(R"(
DEF Top Transform { children [ DEF Ball Shape { geometry Sphere { } } ] }
DEF Light DirectionalLight { }
)")));
  ASSERT_TRUE(waitForWorld());
  for (char const* name : {"Top", "Light"}) {
    ZpNode* node = nullptr;
    onWorker([&] { node = manager->getNode(VbString(name)); });
    EXPECT_TRUE(isBuilt(node)) << name;
  }
  // A node inside a node of a type without a class of its own stays a placeholder, but its
  // name is known all the same.
  ZpNode* ball = nullptr;
  onWorker([&] { ball = manager->getNode(VbString("Ball")); });
  EXPECT_NE(ball, nullptr);
  ZpNode* missing = nullptr;
  onWorker([&] { missing = manager->getNode(VbString("Nobody")); });
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(rootChildCount(), 2);
  EXPECT_EQ(manager->getWorldURL(), VbString("http://example.test/w.wrl"));
  EXPECT_EQ(log.text().find("[error"), std::string::npos);
}

// A script's call that replaces the world with nodes whose gathering outlasts its budget
// replaces nothing: the world it had stays whole.
TEST_F(WorldLoadTest, AReplaceWorldPastTheCallersDeadlineLeavesTheWorldAsItWas) {
  ASSERT_TRUE(streamWorld("http://example.test/w.wrl", world("Group { } Group { }\n")));
  ASSERT_TRUE(waitForWorld());
  ASSERT_EQ(rootChildCount(), 2);
  for (bool const late : {true, false}) {
    onWorker([&] {
      VbArray<ZpNode*>* const made = manager->createVrmlFromString(VbString("Transform { }"));
      ASSERT_NE(made, nullptr);
      ZpNode* nodes[] = {(*made)[0]};
      {
        ZpCallDeadline const budget(late ? ZpCallDeadline::Clock::now() - std::chrono::seconds(1)
                                         : ZpCallDeadline::Clock::now() + std::chrono::hours(1));
        manager->replaceWorld(nodes, 1);
      }
      for (ZpNode* node : *made) node->unref();
      delete made;
    });
    // The replacement, when there is one, is queued on the scene's thread.
    onWorker([] {});
    EXPECT_EQ(rootChildCount(), late ? 2 : 1) << (late ? "late" : "in time");
  }
}

// The world's URL reaches the install with its "#" part, which names the Viewpoint to bind:
// a Viewpoint is asked to bind without a word, any other node or none is reported.
TEST_F(WorldLoadTest, TheURLFragmentNamesTheViewpointToBind) {
  struct Case {
    char const* url;
    char const* complaint;
  } const cases[] = {
      {"http://example.test/world.wrl#vp", nullptr},
      {"http://example.test/world.wrl#box", "Anchor tried to jump to non-Viewpoint node named box"},
      {"http://example.test/world.wrl#nowhere", "Viewpoint node named 'nowhere' not found"},
  };
  for (Case const& c : cases) {
    replaceScene();
    urntest::LogCapture log;
    ASSERT_TRUE(streamWorld(c.url, world(R"(
DEF first Viewpoint { description "first" }
DEF vp Viewpoint { description "named" }
DEF box Group { }
)")));
    ASSERT_TRUE(waitForWorld());
    ZpNode* named = nullptr;
    onWorker([&] { named = manager->getNode(VbString("vp")); });
    EXPECT_NE(ZpBindingStackMgr::asKind(named, ZpBindingStackMgr::kViewpoint), nullptr);
    std::string const lines = log.text();
    if (c.complaint != nullptr) {
      EXPECT_NE(lines.find(c.complaint), std::string::npos) << c.url;
    } else {
      EXPECT_EQ(lines.find("Viewpoint node named"), std::string::npos) << lines;
      EXPECT_EQ(lines.find("non-Viewpoint"), std::string::npos) << lines;
    }
  }
}

TEST_F(WorldLoadTest, AParseErrorMidFileIsLoggedAndTheWorldOpensEmpty) {
  urntest::LogCapture log;
  std::string const text = world(R"(
Transform { }
Transform {
  translation 1 2 oops
}
Group { }
)");
  // Small chunks: the error is met while the rest is still on its way.
  ASSERT_TRUE(streamWorld("http://example.test/bad.wrl", text, 8));
  ASSERT_TRUE(waitForWorld());
  std::string const lines = log.text();
  EXPECT_NE(lines.find("[error"), std::string::npos) << lines;
  EXPECT_NE(lines.find("line 5"), std::string::npos) << lines;
  EXPECT_EQ(rootChildCount(), 0);
  EXPECT_TRUE(manager->isWorldGateOpen());
}

TEST_F(WorldLoadTest, AnErrorAtTheEndKeepsTheNodesBeforeIt) {
  urntest::LogCapture log;
  ASSERT_TRUE(streamWorld("http://example.test/brace.wrl", world(R"(
DEF Kept Group { }
Transform {
  children [ Shape { geometry Sphere { } } ]
)")));
  ASSERT_TRUE(waitForWorld());
  EXPECT_NE(log.text().find("} expected"), std::string::npos);
  EXPECT_EQ(rootChildCount(), 1);
}

TEST_F(WorldLoadTest, AFailedDownloadGivesAnEmptyWorld) {
  ASSERT_TRUE(streamWorld("http://example.test/lost.wrl", world("Group { }\n"), 4, 2));
  ASSERT_TRUE(waitForWorld());
  EXPECT_EQ(rootChildCount(), 0);
}

TEST_F(WorldLoadTest, AGzipWorldLoadsEndToEnd) {
  urntest::LogCapture log;
  std::string const bytes = goodWorld("compressed.wrl.gz");
  ASSERT_GT(bytes.size(), 2u);
  ASSERT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
  ASSERT_TRUE(streamWorld("http://example.test/compressed.wrl.gz", bytes, 100));
  ASSERT_TRUE(waitForWorld());
  EXPECT_GT(rootChildCount(), 0);
  EXPECT_EQ(log.text().find("[error"), std::string::npos);
}

TEST_F(WorldLoadTest, NodesOfAFetchedExternProtoAreBuiltWhenItsDefinitionArrives) {
  ASSERT_TRUE(streamWorld("http://example.test/dir/world.wrl", world(R"(
EXTERNPROTO Spinner [ exposedField SFVec3f translation exposedField MFNode children ] "lib.wrl#Spinner"
DEF S Spinner { translation 1 2 3 }
DEF Plain Group { }
)")));
  // The world waits for the definition: its gate stays shut meanwhile.
  ASSERT_TRUE(eventually([&] { return !host.urls().empty(); }));
  EXPECT_EQ(host.urls().front(), "http://example.test/dir/lib.wrl#Spinner");
  EXPECT_FALSE(manager->isWorldGateOpen());

  serve("http://example.test/dir/lib.wrl#Spinner", spinnerLibrary);
  ASSERT_TRUE(waitForWorld());
  ZpNode* spinner = nullptr;
  onWorker([&] { spinner = manager->getNode(VbString("S")); });
  ASSERT_TRUE(isBuilt(spinner));
  EXPECT_TRUE(spinner->isProtoNode());
  EXPECT_EQ(rootChildCount(), 2);
}

TEST_F(WorldLoadTest, CreateVrmlFromStringReturnsOnlyAfterTheDefinitionArrived) {
  ASSERT_TRUE(streamWorld("http://example.test/w.wrl", world("Group { }\n")));
  ASSERT_TRUE(waitForWorld());

  std::atomic<bool> returned{false};
  VbArray<ZpNode*>* nodes = nullptr;
  class CreateTransaction : public ZpTransaction {
  public:
    CreateTransaction(ZpSceneManager* manager, VbArray<ZpNode*>*& nodes, std::atomic<bool>& returned)
        : manager_(manager), nodes_(nodes), returned_(returned) {}
    uint32_t execute() override {
      nodes_ = manager_->createVrmlFromString(VbString(
          "EXTERNPROTO Spinner [ exposedField SFVec3f translation ] \"http://example.test/lib.wrl#Spinner\"\n"
          "Spinner { translation 0 1 0 }\n"));
      returned_.store(true);
      return ZP_SUCCESS;
    }

  private:
    ZpSceneManager* manager_;
    VbArray<ZpNode*>*& nodes_;
    std::atomic<bool>& returned_;
  };
  auto* create = new CreateTransaction(manager, nodes, returned);
  create->ref();
  manager->getTransactionManager()->submitTransaction(create, 0, ZpTransactionManager::kRender);

  ASSERT_TRUE(eventually([&] { return !host.urls().empty(); }));
  EXPECT_FALSE(returned.load());
  serve("http://example.test/lib.wrl#Spinner", spinnerLibrary);
  ASSERT_TRUE(eventually([&] { return returned.load(); }));
  create->unref();

  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->getLength(), 1);
  ZpNode* const node = (*nodes)[0];
  EXPECT_TRUE(isBuilt(node));
  EXPECT_TRUE(node->isProtoNode());
  onWorker([&] {
    for (ZpNode* made : *nodes) made->unref();
  });
  delete nodes;
}

TEST_F(WorldLoadTest, CreateVrmlFromURLSendsTheBuiltNodesToTheEventIn) {
  ASSERT_TRUE(streamWorld("http://example.test/w.wrl", world("DEF Holder Group { }\n")));
  ASSERT_TRUE(waitForWorld());
  ZpNode* holder = nullptr;
  onWorker([&] { holder = manager->getNode(VbString("Holder")); });
  ASSERT_NE(holder, nullptr);
  VbString const url("parts.wrl");
  onWorker([&] { manager->createVrmlFromURL(&url, 1, holder, VbString("set_children")); });
  serve("http://example.test/parts.wrl", world("Group { } Transform { }\n"));
  ASSERT_TRUE(eventually([&] {
    int32_t count = 0;
    onWorker([&] {
      ZpNodeData* const data = holder->getNodeData();
      int const index = data->getFieldIndex(VbString("children"), 0, 0);
      count = static_cast<MFNode*>(data->getField(index))->getNum();
    });
    return count == 2;
  }));
  EXPECT_EQ(manager->getCompletionCount(), 0);
}

TEST_F(WorldLoadTest, ASceneShutDownWhileItsWorldWaitsLeavesNothingRunning) {
  ASSERT_TRUE(streamWorld("http://example.test/w.wrl", world(R"(
EXTERNPROTO Far [ ] "far.wrl"
Far { }
)")));
  ASSERT_TRUE(eventually([&] { return !host.urls().empty(); }));
  EXPECT_TRUE(manager->hasWorldLoad());
  // TearDown shuts the scene down with the definition still on its way.
}

TEST_F(WorldLoadTest, AScriptInAReferenceLoopWaitingForItsSourceGoesWithTheScene) {
  // The Script holds itself, so it outlives the world's load, which waits for its source.
  ASSERT_TRUE(streamWorld("http://example.test/w.wrl", world(R"(
DEF S Script { url "s.js" field SFNode self USE S }
)")));
  ASSERT_TRUE(eventually([&] { return !host.urls().empty(); }));
  EXPECT_EQ(host.urls().front(), "http://example.test/s.js");
  EXPECT_TRUE(manager->hasWorldLoad());
  scene->shutdown();
  EXPECT_FALSE(manager->hasWorldLoad());
  EXPECT_FALSE(manager->isWorldGateOpen());
}

// Bad worlds whose nodes hold their ancestors, in chunks small and whole, so that the error
// falls inside a download or at its end. A failed load frees what it read and never built
// (LeakSanitizer holds the run to that at exit); the loops of the nodes it built stay theirs.
TEST_F(WorldLoadTest, AFailedLoadFreesTheLoopsItNeverBuilt) {
  for (char const* name :
       {"loops_before_error.wrl", "loops_in_open_script.wrl", "loops_in_open_group.wrl", "loops_open_at_end.wrl"}) {
    std::string const text = readFile(std::string(HALVORN_TEST_WORLDS_DIR) + "/bad/" + name);
    ASSERT_FALSE(text.empty()) << name;
    for (size_t const chunk : {size_t{7}, text.size()}) {
      SCOPED_TRACE(std::string(name) + " in chunks of " + std::to_string(chunk));
      replaceScene();
      urntest::LogCapture log;
      ASSERT_TRUE(streamWorld(std::string("http://example.test/") + name, text, chunk));
      ASSERT_TRUE(waitForWorld());
      EXPECT_NE(log.text().find("[error"), std::string::npos) << log.text();
      if (std::string_view(name) == "loops_open_at_end.wrl") {
        // Keeper was complete before the end: it is built, still holding the group that holds it.
        EXPECT_EQ(rootChildCount(), 1);
        ZpNode* keeper = nullptr;
        ZpNode* held = nullptr;
        onWorker([&] {
          keeper = manager->getNode(VbString("Keeper"));
          ZpNode* const group = keeper != nullptr ? childIn(keeper, "group") : nullptr;
          held = group != nullptr ? childIn(group, "children") : nullptr;
        });
        EXPECT_TRUE(isBuilt(keeper));
        EXPECT_EQ(held, keeper);
      } else {
        EXPECT_EQ(rootChildCount(), 0);
      }
    }
  }
  // Text that fails is dropped before anything of it is built.
  VbArray<ZpNode*>* nodes = nullptr;
  onWorker([&] {
    nodes = manager->createVrmlFromString(
        VbString("DEF K Script { field SFNode g Group { children USE K } }\n"
                 "DEF T Transform { children [ Group { children USE T } Shape { geometry Box { sise 1 } } ] }\n"));
  });
  EXPECT_EQ(nodes, nullptr);
}

}  // namespace
