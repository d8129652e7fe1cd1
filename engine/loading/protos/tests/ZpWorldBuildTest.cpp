#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MFNode.h"
#include "ZpNativeProcTable.h"
#include "ZpGroup.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpUnbuiltNode.h"
#include "support/WorldLoadScene.h"

// Worlds whose build meets nodes holding their own ancestors or PROTOs instancing each
// other thousands deep, built as the player builds them: with the engine's grouping
// nodes, which build their children, and with generic ones that do not.
namespace {

using worldtest::world;

constexpr char const* groupFactory = "createZpGroup";

class WorldBuild : public worldtest::WorldScene, public ::testing::WithParamInterface<bool> {
protected:
  bool realGroups() const { return GetParam(); }

  void SetUp() override {
    // Types resolve their classes as the application starts, so the table is set first.
    if (!realGroups()) ZpNativeProcTable::engineTable().remove(groupFactory);
    WorldScene::SetUp();
  }
  void TearDown() override {
    WorldScene::TearDown();
    if (!realGroups()) {
      ASSERT_TRUE(ZpNativeProcTable::engineTable().addNodeFactory(groupFactory, &ZpGroup::create));
    }
  }

  ZpNode* named(char const* name) {
    ZpNode* node = nullptr;
    onWorker([&] { node = manager->getNode(VbString(name)); });
    return node;
  }
};

struct LoopWorld {
  char const* what;
  char const* text;
  char const* root;  // a DEF name that must be a built node
};

std::vector<LoopWorld> const loopWorlds = {
    {"a Script holding a group that holds the Script", "DEF S Script { field SFNode g Group { children USE S } }",
     "S"},
    {"a Script list holding the Script itself and nested groups",
     "DEF S Script { field MFNode m [ Group { children Group { children USE S } } USE S ] }", "S"},
    {"a PROTO field holding a group that holds the instance",
     "PROTO P [ field SFNode n NULL ] { Group { } }\nDEF X P { n Group { children USE X } }", "X"},
    {"an instance in an instance's field holding the outer one",
     "PROTO P [ field SFNode n NULL ] { Group { } }\nDEF X P { n P { n Group { children USE X } } }", "X"},
    {"children passed into the body holding the instance",
     "PROTO P [ exposedField MFNode k [ ] ] { Group { children IS k } }\nDEF X P { k Group { children USE X } }",
     "X"},
    {"groups three deep holding the outermost", "DEF A Group { children Group { children Group { children USE A } } }",
     "A"},
    {"Scripts holding their group and an outer one",
     "DEF A Group { children [ DEF S1 Script { field SFNode a USE A }\n"
     "  DEF B Group { children DEF S2 Script { field SFNode b USE B field SFNode a USE A } } ] }",
     "A"},
    {"a Script in a PROTO body holding its own group, instanced twice",
     "PROTO R [ ] { DEF T Group { children DEF S Script { field SFNode t USE T } } }\nDEF R1 R { } DEF R2 R { }",
     "R2"},
    {"a Script in a PROTO body given its instance's ancestor",
     "PROTO P [ field SFNode n NULL ] { Script { field SFNode n IS n } }\n"
     "DEF X Group { children [ P { n USE X } DEF Y Group { children P { n USE Y } } ] }",
     "X"},
    {"a PROTO default that contains itself",
     "PROTO D [ field SFNode n DEF L Group { children USE L } ] { Group { } }\nDEF D1 D { } DEF D2 D { }", "D2"},
};

TEST_P(WorldBuild, ReferenceLoopsBuildAndGoWithTheWorld) {
  for (LoopWorld const& loop : loopWorlds) {
    SCOPED_TRACE(loop.what);
    // Each world in a scene of its own: the scene's close frees what the world held.
    if (scene == nullptr) scene = openScene(&host);
    ASSERT_NE(scene, nullptr);
    manager = scene->getSceneManager();
    urntest::LogCapture log;
    ASSERT_TRUE(streamWorld("http://example.test/loops.wrl", world(loop.text)));
    ASSERT_TRUE(waitForWorld());
    ZpNode* const root = named(loop.root);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->getTypeId(), &ZpUnbuiltNode::typeGUID);
    if (realGroups() && std::string(loop.root) == "A") {
      EXPECT_EQ(root->getTypeId(), &ZpGroup::typeGUID);
    }
    EXPECT_EQ(log.text().find("[error"), std::string::npos);
    closeScene(scene);
  }
}

TEST_P(WorldBuild, AChainOfThousandsOfPrototypesStopsAtTheInstancingLimit) {
  // Each PROTO instances the previous one: the build nests one step deeper per PROTO.
  std::string text = "PROTO P0 [ ] { Group { } }\n";
  for (int i = 1; i < 15000; ++i) text += "PROTO P" + std::to_string(i) + " [ ] { P" + std::to_string(i - 1) + " { } }\n";
  text += "DEF Top P14999 { }\n";
  urntest::LogCapture log;
  ASSERT_TRUE(streamWorld("http://example.test/chain.wrl", world(text)));
  ASSERT_TRUE(waitForWorld());
  EXPECT_NE(named("Top"), nullptr);
  closeScene(scene);
  std::string const lines = log.text();
  EXPECT_EQ(urntest::countOf(lines, "[error"), 1u) << lines.substr(0, 2000);
  EXPECT_EQ(urntest::countOf(lines, "PROTO instances nested more than 1000 deep: an instance of 'P13999' is left empty"),
            1u);
}

// Each PROTO instances the one before twice, in its body or in the default of a field its
// body uses: the world asks for 2 to the power of its PROTO count nodes. Beyond the bound
// it is refused, at the instance that would cross it and before any of it is made, with
// one error, and opens empty.
TEST_P(WorldBuild, PrototypesDoublingPastTheNodeLimitRefuseTheWorld) {
  struct Case {
    int prototypes;
    bool inDefaults;
    char const* error;  // null: the world is built
  };
  urntest::EnvSetting const limit{"HALVORN_NODE_LIMIT", "1000"};
  Case const cases[] = {
      {7, false, nullptr},
      {40, false,
       "The world would hold more than 1000 nodes (HALVORN_NODE_LIMIT): an instance of 'P39' is refused, and its "
       "file with it, at line 42 of 'http://example.test/doubling.wrl'"},
      {7, true, nullptr},
      {40, true,
       "The world would hold more than 1000 nodes (HALVORN_NODE_LIMIT): an instance of 'P39' is refused, and its "
       "file with it, at line 42 of 'http://example.test/doubling.wrl'"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.prototypes) + (c.inDefaults ? " in defaults" : " in bodies"));
    std::string text = "PROTO P0 [ ] { Group { } }\n";
    for (int i = 1; i < c.prototypes; ++i) {
      std::string const inner = "P" + std::to_string(i - 1) + " { }";
      text += "PROTO P" + std::to_string(i) +
              (c.inDefaults ? " [ field MFNode c [ " + inner + " " + inner + " ] ] { Group { children IS c } }\n"
                            : " [ ] { " + inner + " " + inner + " }\n");
    }
    text += "DEF Top P" + std::to_string(c.prototypes - 1) + " { }\n";
    if (scene == nullptr) scene = openScene(&host);
    ASSERT_NE(scene, nullptr);
    manager = scene->getSceneManager();
    urntest::LogCapture log;
    ASSERT_TRUE(streamWorld("http://example.test/doubling.wrl", world(text)));
    ASSERT_TRUE(waitForWorld());
    ZpNode* const top = named("Top");
    std::string const lines = log.text();
    if (c.error == nullptr) {
      EXPECT_NE(top, nullptr);
      EXPECT_EQ(lines.find("[error"), std::string::npos) << lines;
    } else {
      EXPECT_EQ(top, nullptr);
      EXPECT_EQ(urntest::countOf(lines, "[error"), 1u) << lines;
      EXPECT_EQ(urntest::countOf(lines, c.error), 1u) << lines;
    }
    closeScene(scene);
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, WorldBuild, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& info) {
                           return info.param ? "BuildingChildren" : "Generic";
                         });

}  // namespace
