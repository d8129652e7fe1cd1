// Fog: the fog type as parsed, what the bound Fog hands the renderer each frame, its range
// under scaling parents, and redraws on changes in a running scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RouteTestSupport.h"
#include "ZpBindingStackMgr.h"
#include "ZpFog.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpValueText.h"
#include "ZpWin32View.h"
#include "support/BehaviourTestNodes.h"
#include "support/BindingScene.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;

// The type is VRML text, so its quotes belong to the value. An empty call list means that the
// frame gets no fog at all.
struct FogCase {
  char const* type;
  char const* range;
  std::vector<std::string> calls;  // fog calls of the frame
  bool invalid;
};

// Range 0 switches fog off even with a valid type. Type names are matched with their case, so
// "linear" is refused like an unknown word, and a refused type gives no fog although its range is
// 50.
TEST(Fog, TheTypeAndRangeDecideWhatTheRendererIsGiven) {
  FogCase const cases[] = {
      {"\"LINEAR\"", "0", {}, false},
      {"\"LINEAR\"", "50",
       {"fog.attach(view)", "fog.setColor(0.5 0.5 0.5)", "fog.setVisibilityRange(50)", "fog.setType(0)"}, false},
      {"\"EXPONENTIAL\"", "20",
       {"fog.attach(view)", "fog.setColor(0.5 0.5 0.5)", "fog.setVisibilityRange(20)", "fog.setType(1)"}, false},
      {"\"linear\"", "50", {}, true},
      {"\"EXP\"", "50", {}, true},
  };
  ProtoPtr proto = protoOf<ZpFog>("Fog");
  for (FogCase const& c : cases) {
    viewtest::RendererFixture fixture;
    NodeRef node(build(proto.get()));
    give(node.get(), "fogType", c.type);
    give(node.get(), "visibilityRange", c.range);
    give(node.get(), "color", "0.5 0.5 0.5");
    // Has to exist before initialize, which is where the type is parsed and the warning given.
    routetest::CodeLog log;
    node.get()->initialize(nullptr);
    EXPECT_EQ(log.hasCode(ZpFog::kInvalidFogType), c.invalid) << c.type;
    if (c.invalid) {
      std::string type(c.type);
      // The warning names the type without its quotes: the five characters of "EXP" with quotes
      // become the three between them.
      type = type.substr(1, type.size() - 2);
      EXPECT_TRUE(log.has(ZpFog::kInvalidFogType, type + " is not a valid fog type")) << c.type;
    }
    // Drops what the back end heard before this point, so that the calls compared are those of
    // set() alone.
    fixture.backEnd.log.clear();
    node.as<ZpFog>()->set(fixture.renderer.get());
    EXPECT_EQ(fixture.backEnd.entries("fog."), c.calls) << c.type << " " << c.range;
    EXPECT_EQ(fixture.renderer->isFogAttached(), !c.calls.empty()) << c.type << " " << c.range;
  }
}

TEST(Fog, TheRangeGrowsWithTheScaleAboveTheBoundFog) {
  viewtest::RendererFixture fixture;
  ProtoPtr proto = protoOf<ZpFog>("Fog");
  NodeRef node(build(proto.get()));
  auto* fog = node.as<ZpFog>();
  give(fog, "visibilityRange", "50");
  fog->initialize(nullptr);
  // A uniform scale of 2 with a shift of 4 along x. The shift must not affect the range, which
  // goes from 50 to 50 * 2 = 100.
  float const scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 4, 0, 0, 1};
  fixture.renderer->pushMatrix(ZptMatrix(scaled));
  // The fog is not bound yet, so this pass leaves its range alone and the set() below still hands
  // over 50 with the scaling matrix pushed.
  fog->preRenderTraverse(fixture.renderer.get(), 0xBF);
  fog->set(fixture.renderer.get());
  EXPECT_TRUE(std::ranges::count(fixture.backEnd.log, "fog.setVisibilityRange(50)") == 1) << "not bound: not placed";

  fog->activateTraverse(1);
  {
    routetest::CodeLog quiet;
    ASSERT_EQ(fog->bind(1), 1);
  }
  EXPECT_EQ(fog->getKidType(), ZpFog::kBoundKid);
  fog->preRenderTraverse(fixture.renderer.get(), 0xBF);
  // The matrix is popped before set(), so the 100 expected below must come from the scale that the
  // bound fog noted during its pre-render pass.
  fixture.renderer->popMatrix();
  fixture.backEnd.log.clear();
  fog->set(fixture.renderer.get());
  EXPECT_EQ(fixture.backEnd.entries("fog.setVisibilityRange"), (std::vector<std::string>{"fog.setVisibilityRange(100)"}));
  fog->unbind(2);
  EXPECT_EQ(fog->getKidType(), 0u);
  fog->activateTraverse(0);
}

class FogScene : public ::testing::Test {
protected:
  // An empty world leaves the default Fog as the bound one, so a test decides for itself when its
  // own Fog joins the graph and binds.
  void SetUp() override {
    scene.manager()->replaceWorld(nullptr, 0);
    scene.settle();
    fog = static_cast<ZpFog*>(scene.make("Fog"));
    send = scene.sender();
    ASSERT_EQ(routetest::route(send, "bindA", fog, "set_bind"), 1u);
    ASSERT_EQ(routetest::route(send, "limit", fog, "set_visibilityRange"), 1u);
  }
  // Writes the field in place and then reports the change by hand, since no route carries the
  // value here. Both happen inside a cascade, as they would for a routed event.
  void setType(char const* text) {
    scene.cascade([&] {
      unsigned short const index = fieldIndex(fog, "fogType");
      ZpValueText::assign(*fog->getNodeData()->getField(index), text);
      fog->eventInChanged(static_cast<short>(index));
    });
  }
  ZpRenderer* renderer() { return scene.view()->getRenderer(); }

  bindtest::BindingScene scene;
  ZpFog* fog = nullptr;
  bindtest::Sender* send = nullptr;
};

TEST_F(FogScene, OutsideTheActiveGraphAFogNeverBinds) {
  scene.cascade([&] { send->send("bindA", true); });
  EXPECT_NE(scene.stacks()->getTop(ZpBindingStackMgr::kFog), fog);
  EXPECT_EQ(fog->getKidType(), 0u);
  EXPECT_FALSE(scene.read<bool>(fog, "isBound"));
}

TEST_F(FogScene, ARangeChangeOfTheBoundFogRedrawsAndTheSameTypeAgainDoesNot) {
  scene.activate(fog);
  scene.cascade([&] { send->send("bindA", true); });
  ASSERT_EQ(scene.stacks()->getTop(ZpBindingStackMgr::kFog), fog);
  // Uses up the redraw that binding asked for. The ASSERT below makes sure none is left, so a
  // pending redraw after the next cascade must come from the range.
  scene.frame();
  EXPECT_FALSE(renderer()->isFogAttached()) << "range 0: no fog";
  ASSERT_FALSE(scene.manager()->isRedrawPending());

  scene.cascade([&] { send->send("limit", 50.0f); });
  EXPECT_TRUE(scene.manager()->isRedrawPending());
  scene.frame();
  EXPECT_TRUE(renderer()->isFogAttached());
  // The renderer counts its fog types from 1, with LINEAR as 1 and EXPONENTIAL as 2, while the
  // back end in the table above is given 0 and 1.
  EXPECT_EQ(renderer()->getFogType(), 1);

  ASSERT_FALSE(scene.manager()->isRedrawPending());
  // The fog is LINEAR already, so writing the same value again must not cost a frame.
  setType("\"LINEAR\"");
  EXPECT_FALSE(scene.manager()->isRedrawPending());
  setType("\"EXPONENTIAL\"");
  EXPECT_TRUE(scene.manager()->isRedrawPending());
  scene.frame();
  EXPECT_EQ(renderer()->getFogType(), 2);

  // Unbinding brings the default Fog back to the top of the stack, and the next frame takes the
  // fog away.
  scene.cascade([&] { send->send("bindA", false); });
  scene.frame();
  EXPECT_FALSE(renderer()->isFogAttached()) << "the default Fog has range 0";
}

}  // namespace
