// The lights of a frame: how many shine, which values reach the back-end, and the
// snapshots that deferred shapes are lit by.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/FakeNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace viewtest;

// Covers the limit of eight and how removal treats records, back-end lights and node references. A
// refused light is reported by a null record.
TEST(LightManager, EightLightsShineAndTheNinthIsRefused)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  std::vector<std::unique_ptr<Held<FakeLight>>> lights;
  for (int i = 0; i < 9; ++i) lights.push_back(std::make_unique<Held<FakeLight>>());
  std::vector<ZpRendererLight*> added;
  for (auto& light : lights) added.push_back(renderer.addDirectionalLight(light->get()));
  for (int i = 0; i < 8; ++i) EXPECT_NE(added[i], nullptr) << i;
  EXPECT_EQ(added[8], nullptr);
  EXPECT_EQ(fixture.backEnd.live["light"], 8);
  EXPECT_EQ(renderer.getLightManager()->getCount(), 8);
  // Each record holds its node.
  EXPECT_EQ(lights[0]->get()->getRefCount(), 2);

  renderer.removeLight(added[3]);
  renderer.removeLight(added[3]);  // no longer active: nothing happens
  renderer.removeLight(nullptr);
  EXPECT_EQ(renderer.getLightManager()->getCount(), 7);
  // The back-end log calls the first light "light" and numbers the later ones from 2, so added[3]
  // is light4. A single entry shows that the second removal sent nothing.
  EXPECT_EQ(fixture.backEnd.entries("light4.disable").size(), 1u);
  // Removal closes the gap, so later lights move down one index. An index is therefore no lasting
  // handle to a light; the record pointer is.
  EXPECT_EQ(renderer.getLightManager()->getLight(3), added[4]);
  renderer.getLightManager()->removeAll();
  EXPECT_EQ(fixture.backEnd.live["light"], 0);
  EXPECT_EQ(lights[0]->get()->getRefCount(), 1);
}

TEST(LightManager, KindsSendTheirValuesWorldOrLocal)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  ZpLightManager& manager = *renderer.getLightManager();
  Held<FakeLight> spot;
  spot->location = ZptVec3f(1, 2, 3);
  spot->direction = ZptVec3f(0, 0, -1);
  ZptMatrix shift;
  shift.setTranslate(ZptVec3f(10, 0, 0));
  ZptMatrix turn;
  turn.setRotate(ZptRotation(0, 1, 0, 3.14159265f / 2));
  // With row vectors the left factor applies first: (1, 2, 3) turns about y to (3, 2, -1) and then
  // shifts to (13, 2, -1).
  renderer.pushMatrixNoLoad(turn * shift);
  ASSERT_NE(renderer.addSpotLight(spot.get()), nullptr);
  // The matrix is popped before the lights are enabled, so the record has to work from the matrix
  // that was current when the light was added.
  renderer.popMatrixNoLoad();
  EXPECT_EQ(fixture.backEnd.log.front(), "light.setType(2)");

  fixture.backEnd.log.clear();
  // The type went out when the light was added; enabling sends the remaining values in this fixed
  // order and switches the light on last. The tiny z of the direction is what rounding leaves of a
  // quarter turn.
  manager.enableAll();
  // World values: the location turned then moved, the direction turned only.
  EXPECT_EQ(fixture.backEnd.log, (std::vector<std::string>{
                                     "light.setColor(1 1 1)", "light.setIntensity(1)", "light.setAmbientIntensity(0)",
                                     "light.setDirection(-1 0 4.37114e-08)", "light.setLocation(13 2 -1)",
                                     "light.setBeamWidth(1.5708)", "light.setCutOffAngle(0.785398)",
                                     "light.setAttenuation(1 0 0)", "light.setRadius(100)", "light.enable(view)"}));
  manager.removeAll();

  // A directional light met while drawing shines with its node's values under its own matrix.
  Held<FakeLight> directional;
  directional->direction = ZptVec3f(0, -1, 0);
  // While the frame is active, adding a light also enables it at once, so no enableAll() is needed
  // below. The log name is light2 although the spot light is gone, because names count the lights
  // created.
  manager.setFrameActive(true);
  fixture.backEnd.log.clear();
  renderer.pushMatrixNoLoad(turn);
  ASSERT_NE(renderer.addDirectionalLight(directional.get()), nullptr);
  renderer.popMatrixNoLoad();
  EXPECT_EQ(fixture.backEnd.entries("light2.setDirection"), (std::vector<std::string>{"light2.setDirection(0 -1 0)"}));
  EXPECT_EQ(fixture.backEnd.entries("light2.enable").size(), 1u);
  manager.setFrameActive(false);
}

TEST(LightManager, NegativeOrUnsetIntensityIsClampedFirst)
{
  for (float intensity : {-0.5f, std::nanf(""), 0.5f}) {
    RendererFixture fixture;
    Held<FakeLight> light;
    light->intensity = intensity;
    light->color[0] = 2.0f;
    ZpRendererLight* record = fixture.renderer->addPointLight(light.get());
    ASSERT_NE(record, nullptr);
    fixture.backEnd.log.clear();
    record->enable(1, fixture.renderer->getView());
    // Written as a negated comparison so that NaN counts as clamped too: each comparison with NaN
    // is false, and intensity < 0 would miss it.
    const bool clamped = !(intensity >= 0.0f);
    // Clamping changes the node itself and covers its colour as well: red goes from 2 to 1
    // together with the intensity going to 0. It has to come before the first value is sent, or
    // the old colour would reach the back-end.
    EXPECT_EQ(light->clamps, clamped ? 1 : 0) << intensity;
    EXPECT_EQ(fixture.backEnd.log[0], clamped ? "light.setColor(1 1 1)" : "light.setColor(2 1 1)") << intensity;
    EXPECT_EQ(fixture.backEnd.log[1], clamped ? "light.setIntensity(0)" : "light.setIntensity(0.5)") << intensity;
  }
}

// Follows one snapshot through being filled, overwritten by a smaller set, left alone by an empty
// set, restored and cleared. The back-end's count of live lights shows who still holds them at
// each stage.
TEST(LightManager, SnapshotsKeepLightsAfterTheyLeaveAndRestoreThem)
{
  RendererFixture fixture;
  ZpRenderer& renderer = *fixture.renderer;
  ZpLightManager& manager = *renderer.getLightManager();
  Held<FakeLight> a, b;
  ZptMatrix turn;
  turn.setRotate(ZptRotation(1, 0, 0, 3.14159265f / 2));
  renderer.pushMatrixNoLoad(turn);
  ZpRendererLight* first = renderer.addDirectionalLight(a.get());
  renderer.popMatrixNoLoad();
  renderer.addDirectionalLight(b.get());

  ZpLightManager::Snapshot kept;
  EXPECT_EQ(manager.snapshot(kept), 2);
  ASSERT_EQ(kept.size(), 2u);
  // The snapshot computed the world direction of the turned light.
  EXPECT_TRUE(first->getWorldVector().equals(ZptVec3f(0, 1, 0), 1e-6f));
  manager.removeAll();
  EXPECT_EQ(fixture.backEnd.live["light"], 2);  // the snapshot keeps them

  // A smaller set replaces the snapshot's surplus.
  Held<FakeLight> c;
  renderer.addDirectionalLight(c.get());
  // Taking the snapshot again lets go of the lights of a and b, so only the light of c stays
  // alive.
  EXPECT_EQ(manager.snapshot(kept), 1);
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_EQ(fixture.backEnd.live["light"], 1);
  manager.removeAll();
  // An empty set leaves the snapshot alone.
  EXPECT_EQ(manager.snapshot(kept), 0);
  EXPECT_EQ(kept.size(), 1u);

  manager.setFrameActive(true);
  fixture.backEnd.log.clear();
  // Restoring during an active frame enables the light at once. It is light3, the same back-end
  // light that was made for c, not a new one.
  manager.restore(kept);
  EXPECT_EQ(manager.getCount(), 1);
  EXPECT_EQ(fixture.backEnd.entries("light3.enable").size(), 1u);
  manager.removeAll();
  // removeAll() drops the manager's hold only; the light goes away once the snapshot is cleared as
  // well.
  ZpLightManager::clear(kept);
  EXPECT_EQ(fixture.backEnd.live["light"], 0);
}

}  // namespace
