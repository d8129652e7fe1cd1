// The three lights on the recording back-end: scoped lights around their siblings, global
// lights from the pre-render pass, the eight-light limit, clamped values and the headlight.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "SField.h"
#include "TimeTestSupport.h"
#include "ZpDirectionalLight.h"
#include "ZpGroup.h"
#include "ZpNodeData.h"
#include "ZpPointLight.h"
#include "ZpSpotLight.h"
#include "support/BehaviourTestNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;
using Log = std::vector<std::string>;

// Drawn shapes and light calls end up in the one log of the recording back-end, so the order of
// its entries is the order of drawing that the tests compare.
class Lights : public ::testing::Test {
protected:
  // Ten units back along z, so that the shapes, whose boxes reach from -1 to 1 around the origin,
  // lie in front of the camera.
  Lights() { fixture.renderer->getCamera()->setPosition(ZptVec3f(0, 0, 10)); }

  // The intensity doubles as the light's name in story(), so a test that must tell lights apart
  // gives each its own.
  NodeRef directional(char const* intensity, bool on = true) {
    NodeRef light(build(directionalProto.get()));
    give(light.get(), "intensity", intensity);
    if (!on) give(light.get(), "on", "FALSE");
    return light;
  }
  NodeRef group(std::initializer_list<ZpNode*> children) {
    NodeRef node(build(groupProto.get()));
    giveChildren(node.get(), children);
    node.get()->initialize(nullptr);
    return node;
  }
  Probe* shape(std::string const& name) {
    Probe* probe = probes.make(name);
    probe->box.setBounds({-1, -1, -1}, {1, 1, 1});
    return probe;
  }
  // The log is emptied first, so that story() tells this frame alone and nothing of the setup.
  void frame(ZpNode* root) {
    fixture.backEnd.log.clear();
    drawFrame(fixture.renderer.get(), root);
  }
  // The frame as lights switched on and off (named by their intensity) and shapes drawn.
  Log story() const { return lightStory(fixture.backEnd.log); }

  viewtest::RendererFixture fixture;
  // Takes the address of the log inside fixture, so fixture must stay declared before it.
  Probes probes{&fixture.backEnd.log};
  ProtoPtr groupProto = protoOf<ZpGroup>("Group");
  ProtoPtr directionalProto = protoOf<ZpDirectionalLight>("DirectionalLight");
  ProtoPtr pointProto = protoOf<ZpPointLight>("PointLight");
  ProtoPtr spotProto = protoOf<ZpSpotLight>("SpotLight");
};

// Both lights go on before S is drawn, the last in the list first, although 0.5 stands after S.
// They go off the other way round: 0.25, then 0.5.
TEST_F(Lights, ScopedLightsShineBeforeTheirSiblingsAndLeaveInReverse) {
  NodeRef first = directional("0.25");
  NodeRef second = directional("0.5");
  NodeRef root = group({first.get(), shape("S"), second.get()});
  frame(root.get());
  EXPECT_EQ(story(), (Log{"on 0.5", "on 0.25", "S", "off 0.25", "off 0.5"}));
}

TEST_F(Lights, ADirectionalLightLightsItsSiblingsNotASiblingGroup) {
  NodeRef light = directional("0.5");
  Probe* lit = shape("lit");
  Probe* apart = shape("apart");
  // No light count is -1, so a probe that is never drawn fails the test instead of passing for one
  // that saw no lights.
  int32_t litCount = -1, apartCount = -1;
  lit->onRender = [&](ZpRenderer* r) { litCount = r->getLightManager()->getCount(); };
  apart->onRender = [&](ZpRenderer* r) { apartCount = r->getLightManager()->getCount(); };
  NodeRef scoped = group({light.get(), lit});
  NodeRef other = group({apart});
  NodeRef root = group({scoped.get(), other.get()});
  frame(root.get());
  EXPECT_EQ(litCount, 1);
  EXPECT_EQ(apartCount, 0);
}

TEST_F(Lights, ALightThatIsOffAddsAndRemovesNothing) {
  NodeRef off = directional("0.5", false);
  NodeRef root = group({off.get(), shape("S")});
  frame(root.get());
  EXPECT_EQ(story(), (Log{"S"}));
  // A light that was not added must not have opened a scope either, or leaving the group would
  // have something to close.
  EXPECT_EQ(off.as<ZpDirectionalLight>()->getOpenScopes(), 0u);
}

TEST_F(Lights, TheNinthLightOfAGroupGetsNoHandle) {
  std::vector<NodeRef> lights;
  NodeRef root(build(groupProto.get()));
  // Intensities run from 0.1 to 0.9 in list order. Setting up backwards gives the eight places to
  // 0.9 down to 0.2, and 0.1 finds none left.
  for (int i = 1; i <= 9; ++i) {
    lights.push_back(directional(("0." + std::to_string(i)).c_str()));
    giveChildren(root.get(), {lights.back().get()});
  }
  Probe* s = shape("S");
  int32_t shining = 0;
  s->onRender = [&](ZpRenderer* r) { shining = r->getLightManager()->getCount(); };
  giveChildren(root.get(), {s});
  frame(root.get());
  EXPECT_EQ(shining, 8);
  Log const events = story();
  // The last in the file is set up first: the first one is the one left out.
  EXPECT_EQ(std::count(events.begin(), events.end(), "on 0.9"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "on 0.2"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "on 0.1"), 0);
}

// One light node stands in both outer and inner, so it is added twice and the shape inside counts
// 2. Each group takes back its own addition, which leaves 0 for the shape after them and no open
// scope on the node.
TEST_F(Lights, ALightUsedInANestedGroupIsGoneOnceTheOuterGroupIsDrawn) {
  NodeRef light = directional("0.5");
  Probe* inside = shape("inside");
  Probe* after = shape("after");
  int32_t insideCount = -1, afterCount = -1;
  inside->onRender = [&](ZpRenderer* r) { insideCount = r->getLightManager()->getCount(); };
  after->onRender = [&](ZpRenderer* r) { afterCount = r->getLightManager()->getCount(); };
  NodeRef inner = group({light.get(), inside});
  NodeRef outer = group({light.get(), inner.get()});
  NodeRef root = group({outer.get(), after});
  frame(root.get());
  EXPECT_EQ(insideCount, 2);
  EXPECT_EQ(afterCount, 0);
  EXPECT_EQ(light.as<ZpDirectionalLight>()->getOpenScopes(), 0u);
}

// S stands ahead of both lights in the list and still counts 2: they are added by setUpLight
// before the drawing, while their renderTraverse does nothing.
TEST_F(Lights, GlobalLightsShineOnShapesDrawnBeforeThemWithTheirValuesUnchecked) {
  NodeRef spot(build(spotProto.get()));
  give(spot.get(), "beamWidth", "1.2");
  give(spot.get(), "cutOffAngle", "0.3");
  NodeRef point(build(pointProto.get()));
  give(point.get(), "location", "1 2 3");
  Probe* s = shape("S");
  int32_t shining = 0;
  s->onRender = [&](ZpRenderer* r) { shining = r->getLightManager()->getCount(); };
  NodeRef root = group({s, point.get(), spot.get()});
  frame(root.get());
  EXPECT_EQ(shining, 2);
  Log const& log = fixture.backEnd.log;
  // Searches for a part of an entry, so the test does not depend on what the log writes in front
  // of the call.
  auto has = [&](std::string const& call) {
    return std::any_of(log.begin(), log.end(), [&](std::string const& e) { return e.find(call) != std::string::npos; });
  };
  EXPECT_TRUE(has(".setBeamWidth(1.2)"));
  EXPECT_TRUE(has(".setCutOffAngle(0.3)"));
  EXPECT_TRUE(has(".setLocation(1 2 3)"));
}

TEST_F(Lights, BadValuesAreClampedForTheRendererAndWarnedOncePerField) {
  timetest::LogLines lines;
  NodeRef light = directional("1");
  auto* values = light.as<ZpDirectionalLight>();
  // The first 2 is clamped to 1 and warned about. The second is clamped again, but the field has
  // had its warning, so the count stays 1.
  sendEvent(light.get(), "intensity", "2");
  sendEvent(light.get(), "intensity", "2");
  EXPECT_EQ(lines.count(ZpLight::kBadValues), 1);
  EXPECT_FLOAT_EQ(values->getIntensity(), 1.0f);
  // Clamping must not write back: the field still holds the 2 it was sent while getIntensity
  // answers 1.
  auto* field = static_cast<SField<float>*>(light.get()->getNodeData()->getField(fieldIndex(light.get(), "intensity")));
  EXPECT_FLOAT_EQ(field->getLocalValue(), 2.0f);
  sendEvent(light.get(), "on", "FALSE");
  // Clamping goes on while the light is off: 0.5 -1 3 becomes 0.5 0 1, and colour, a field not
  // warned about before, brings the count to 2.
  sendEvent(light.get(), "color", "0.5 -1 3");
  EXPECT_EQ(lines.count(ZpLight::kBadValues), 2) << "another field";
  float rgb[3] = {};
  values->getColor(rgb);
  EXPECT_EQ((std::vector<float>{rgb[0], rgb[1], rgb[2]}), (std::vector<float>{0.5f, 0.0f, 1.0f}));

  NodeRef root = group({light.get(), shape("S")});
  // Nothing warns again from here, as both bad fields have had their warning. The frame then shows
  // "on 1", the clamped copy, not the 2 in the field.
  sendEvent(light.get(), "on", "TRUE");
  EXPECT_EQ(lines.count(ZpLight::kBadValues), 2);
  frame(root.get());
  EXPECT_EQ(story(), (Log{"on 1", "S", "off 1"}));
}

TEST_F(Lights, ADirectionalLightServesAsTheHeadlight) {
  NodeRef headlight(build(directionalProto.get()));
  auto* light = headlight.as<ZpDirectionalLight>();
  fixture.renderer->setHeadlightNode(light);
  // A quarter turn about y takes the forward direction 0 0 -1 to -1 0 0, which the light must have
  // taken over by the end of the frame. The angle is a rounded float, hence the tolerance in the
  // comparison.
  fixture.renderer->getCamera()->setOrientation(ZptRotation(0, 1, 0, 3.14159265f / 2));
  NodeRef root = group({shape("S")});
  fixture.renderer->preRenderScene(root.get(), 0xAF);
  fixture.renderer->headlightOn = 1;
  fixture.renderer->renderScene(root.get(), nullptr, nullptr, nullptr);
  fixture.renderer->endFrame();
  EXPECT_TRUE(light->getDirection().equals(ZptVec3f(-1, 0, 0), 1e-5f));
  // The renderer belongs to the fixture and outlives the local headlight, so it has to let go of
  // the node before the test body ends.
  fixture.renderer->setHeadlightNode(nullptr);
}

}  // namespace
