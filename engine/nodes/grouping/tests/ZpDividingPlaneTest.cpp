// DividingPlane: the list on the viewer's side of the plane drawn first, a list outside the
// view skipped, lights scoped by one list, and boxes that follow changes below.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "ZpDirectionalLight.h"
#include "ZpDividingPlane.h"
#include "ZpLightManager.h"
#include "ZptMatrix.h"
#include "support/BehaviourTestNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;
using Log = std::vector<std::string>;

class DividingPlane : public ::testing::Test {
protected:
  NodeRef plane(std::initializer_list<ZpNode*> front, std::initializer_list<ZpNode*> back) {
    NodeRef node(build(proto.get()));
    for (ZpNode* child : front) nodetest::addChild(node.get(), "inFront", child);
    for (ZpNode* child : back) nodetest::addChild(node.get(), "inBack", child);
    node.get()->initialize(nullptr);
    return node;
  }
  Probe* probe(char const* name, ZptVec3f const& at) {
    Probe* made = probes.make(name);
    made->box.setBounds(at - ZptVec3f(1, 1, 1), at + ZptVec3f(1, 1, 1));
    return made;
  }
  // The viewer at z looking at the origin along the z axis.
  Log drawnFrom(ZpNode* root, float z) {
    ZpCamera* camera = fixture.renderer->getCamera();
    camera->setPosition(ZptVec3f(0, 0, z));
    camera->setOrientation(z < 0 ? ZptRotation(0, 1, 0, std::numbers::pi_v<float>) : ZptRotation());
    log.clear();
    fixture.renderer->preRenderScene(root, 0xAF);
    fixture.renderer->renderScene(root, nullptr, nullptr, nullptr);
    fixture.renderer->endFrame();
    Log names;
    for (std::string const& entry : log)
      if (entry.ends_with(".render")) names.push_back(entry.substr(0, entry.find('.')));
    return names;
  }

  Log log;
  Probes probes{&log};
  ProtoPtr proto = protoOf<ZpDividingPlane>("DividingPlane");
  viewtest::RendererFixture fixture;
};

TEST_F(DividingPlane, TheListOnTheViewersSideIsDrawnFirst) {
  // Both lists stand at z = -3, in front of every viewer below.
  NodeRef node = plane({probe("front", {0, 0, -3})}, {probe("back", {0, 0, -3})});
  struct Case {
    float z;
    Log drawn;
  };
  Case const cases[] = {
      {5, {"front", "back"}},
      {-8, {"back", "front"}},
      {0, {"back", "front"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.z);
    EXPECT_EQ(drawnFrom(node.get(), c.z), c.drawn);
  }
}

TEST_F(DividingPlane, AListOutsideTheViewIsSkipped) {
  NodeRef node = plane({probe("front", {0, 0, -3})}, {probe("back", {100, 0, -3})});
  EXPECT_EQ(drawnFrom(node.get(), 5), (Log{"front"}));
}

TEST_F(DividingPlane, ALightOfOneListIsOutOfScopeBeforeTheOther) {
  ProtoPtr lightProto = protoOf<ZpDirectionalLight>("DirectionalLight");
  NodeRef light(build(lightProto.get()));
  std::vector<int32_t> lit;
  Probe* front = probe("front", {0, 0, -3});
  Probe* back = probe("back", {0, 0, -3});
  for (Probe* p : {front, back})
    p->onRender = [&](ZpRenderer* renderer) { lit.push_back(renderer->getLightManager()->getCount()); };
  // The light comes last in its list and still lights the list's other child.
  NodeRef node = plane({front, light.get()}, {back});
  EXPECT_EQ(drawnFrom(node.get(), 5), (Log{"front", "back"}));
  EXPECT_EQ(lit, (std::vector<int32_t>{1, 0}));
}

TEST_F(DividingPlane, ChangesBelowMakeTheBoxesStaleNotTheOrder) {
  Probe* front = probe("front", {0, 0, -3});
  Probe* back = probe("back", {0, 0, -3});
  NodeRef node = plane({front}, {back});
  EXPECT_EQ(drawnFrom(node.get(), 5), (Log{"front", "back"}));
  EXPECT_FLOAT_EQ(node.get()->getBBox().getMax()[0], 1.0f);
  back->box.setBounds({3, 0, -4}, {4, 1, -2});
  back->nodeChanged(0, back);
  EXPECT_FLOAT_EQ(node.get()->getBBox().getMax()[0], 4.0f);
  EXPECT_EQ(drawnFrom(node.get(), 5), (Log{"front", "back"}));
}

}  // namespace
