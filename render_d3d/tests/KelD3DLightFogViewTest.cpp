// Lights and fog of the back-end enabled and attached on a view on the fake machine.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KelD3DFog.h"
#include "KelD3DLight.h"
#include "KelTestObjects.h"
#include "KelViewFixture.h"

namespace {

using keltest::Ref;
using KelD3DLightFogViewTest = KelViewFixture;

// Each enable adds another entry without looking for one the lamp already holds, and the lamp
// remembers only its newest index. After the second call the lamp knows index 1 and no longer
// knows index 0.
TEST_F(KelD3DLightFogViewTest, EnablingTakesASlotEachTime) {
    ASSERT_EQ(startView(), 0);
    Ref<KelD3DLight> lamp(new KelD3DLight());
    lamp->setType(KelD3DLight::kPoint);
    lamp->enable(view);
    EXPECT_EQ(lamp->getViewIndex(), 0);
    lamp->enable(view);
    EXPECT_EQ(lamp->getViewIndex(), 1);
    EXPECT_EQ(view->getActiveLightCount(), 2);
    EXPECT_EQ(view->getPositionalLightCount(), 2);
    // Each disable lets go of the slot it last took.
    lamp->disable(view);
    EXPECT_EQ(lamp->getViewIndex(), -1);
    EXPECT_EQ(view->getActiveLightCount(), 1);
    // The index is already -1 here, so this call removes nothing. The entry left at 0 can then
    // only go through the view, by its index.
    lamp->disable(view);
    EXPECT_EQ(view->getActiveLightCount(), 1);
    view->removeLight(0);
    EXPECT_EQ(view->getActiveLightCount(), 0);
}

TEST_F(KelD3DLightFogViewTest, AFullListLeavesTheLightOut) {
    ASSERT_EQ(startView(), 0);
    std::vector<Ref<KelD3DLight>> lights;
    for (int i = 0; i < 100; ++i) {
        lights.emplace_back(new KelD3DLight());
        lights.back()->enable(view);
        ASSERT_EQ(lights.back()->getViewIndex(), i);
    }
    Ref<KelD3DLight> extra(new KelD3DLight());
    const float blue[3] = {0.0f, 0.0f, 1.0f};
    // Blue makes the third diffuse channel non-zero once terms are computed, so a 0 there shows
    // that the refused enable stopped before that step.
    extra->setColor(blue);
    extra->enable(view);
    EXPECT_EQ(extra->getViewIndex(), -1);
    // Its terms were never computed.
    EXPECT_EQ(extra->getTerms().diffuseTerm[2], 0.0f);
    // A light with index -1 must not take out somebody else's entry, hence the count stays at 100.
    extra->disable(view);
    EXPECT_EQ(view->getActiveLightCount(), 100);
    // Removal starts with the oldest light, so the count reaches 0 only if later lights still find
    // their entries after earlier ones have gone.
    for (auto& light : lights) light->disable(view);
    EXPECT_EQ(view->getActiveLightCount(), 0);
}

TEST_F(KelD3DLightFogViewTest, EnableUsesTheModelMatrixOfThatMoment) {
    ASSERT_EQ(startView(), 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Elements 12 to 14 hold the translation, so a lamp at the origin lands at z = -5.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    view->setViewMatrix(identity);
    view->startRender();
    view->setMatrix(moved);
    Ref<KelD3DLight> lamp(new KelD3DLight());
    lamp->setType(KelD3DLight::kPoint);
    lamp->enable(view);
    // The matrix is replaced before the terms are read. Terms worked out on reading would give z =
    // 0.
    view->setMatrix(identity);
    EXPECT_FLOAT_EQ(lamp->getTerms().position[2], -5.0f);
    lamp->disable(view);
    view->finishRender();
}

TEST_F(KelD3DLightFogViewTest, FogWithoutRangeLeavesDeviceFogOff) {
    ASSERT_EQ(startView(), 0);
    Ref<KelD3DFog> fog(new KelD3DFog());
    fog->setVisibilityRange(-5.0f);
    fog->attach(view);
    view->startRender();
    // Asked while the frame is open, because the end of a frame switches device fog off in any
    // case.
    EXPECT_FALSE(view->getDevice()->getStates().getFogEnable());
    view->finishRender();
    EXPECT_FALSE(view->getDevice()->getStates().getFogEnable());

    // With a range the frame fogs, and its end takes the active flag.
    fog->setVisibilityRange(20.0f);
    fog->attach(view);
    view->startRender();
    EXPECT_TRUE(view->getDevice()->getStates().getFogEnable());
    view->finishRender();
    EXPECT_FALSE(fog->isActive());
    EXPECT_FALSE(view->getDevice()->getStates().getFogEnable());
    fog->detach(view);
    EXPECT_EQ(view->getFog(), nullptr);
}

}  // namespace
