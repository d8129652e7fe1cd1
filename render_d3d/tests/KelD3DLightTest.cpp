/*
 * Checks how a light turns its settings into the terms that vertex lighting reads. Settings go in
 * through the setters, computeTerms combines them with the pipeline's model-view matrix, and
 * getTerms hands back the result. The terms reflect the settings at the time of computing, so the
 * termsOf helper runs the setup first and computes afterwards. One test carries the terms on into
 * KelVertexLighting to see the fall-off on a lit vertex, and the last one listens for warnings
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KelD3DLight.h"
#include "KelD3DTrace.h"
#include "KelSpecularTable.h"
#include "KelTestObjects.h"
#include "KelVertexLighting.h"
#include "KelVertexPipeline.h"

namespace {

using keltest::Ref;

// Terms of a light of this type after the setup under an identity model-view.
template <class Setup>
KelLightTerms termsOf(int type, Setup setup, KelD3DLight** keep = nullptr) {
    // A static in a template exists once per instantiation, so each setup lambda has its own
    // pipeline. Its matrices are not touched here, which keeps results independent of call order.
    static KelVertexPipeline pipeline;
    auto* light = new KelD3DLight();
    light->setType(type);
    setup(*light);
    light->computeTerms(pipeline);
    // Copied out before the release below, which may end the light's life.
    KelLightTerms terms = light->getTerms();
    // With keep, the reference passes to the caller, who has to release it. The spot test uses
    // this to ask the light itself for its exponent and cut-off.
    if (keep)
        *keep = light;
    else
        light->release();
    return terms;
}

TEST(KelD3DLight, SpotExponentAndCutOffFollowTheAngles) {
    struct Case {
        float beamWidth;
        float exponent;
        float tolerance;
    };
    // The expected figures fit ln 0.5 / (2 ln cos w) for beam width w. At 0.7854 the cosine is
    // about 0.7071, which gives 1. At 1.570796 it is only about 3e-7, so the exponent is small but
    // not 0. From 1.6 on the cosine is negative and the exponent must be exactly 0.
    const Case cases[] = {
        {0.7854f, 1.0f, 1e-3f},
        {1.570796f, 0.0231f, 2e-4f},
        {1.6f, 0.0f, 0.0f},
        {3.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        KelD3DLight* light = nullptr;
        KelLightTerms t = termsOf(KelD3DLight::kSpot, [&](KelD3DLight& l) { l.setBeamWidth(c.beamWidth); }, &light);
        EXPECT_NEAR(light->getSpotExponent(), c.exponent, c.tolerance) << c.beamWidth;
        ASSERT_NE(t.spotTable, nullptr);
        EXPECT_EQ(t.spotTable->getExponent(), light->getSpotExponent());
        EXPECT_TRUE(t.isSpot);
        light->release();
    }

    KelD3DLight* light = nullptr;
    // The angle is given in radians and held between 0 and 90 degrees: 2.0 is about 114.6 degrees
    // and becomes 90, while -1.0 becomes 0. The cosine follows the limited angle, so it runs from
    // 0 to 1.
    KelLightTerms t = termsOf(KelD3DLight::kSpot, [](KelD3DLight& l) { l.setCutOffAngle(2.0f); }, &light);
    EXPECT_FLOAT_EQ(light->getCutOffDegrees(), 90.0f);
    EXPECT_NEAR(t.cosCutOff, 0.0f, 1e-6f);
    light->release();
    t = termsOf(KelD3DLight::kSpot, [](KelD3DLight& l) { l.setCutOffAngle(-1.0f); }, &light);
    EXPECT_FLOAT_EQ(light->getCutOffDegrees(), 0.0f);
    EXPECT_FLOAT_EQ(t.cosCutOff, 1.0f);
    light->release();
}

TEST(KelD3DLight, AttenuationFallsOffAsTheWorldStates) {
    struct Case {
        float given[3];
        float stored[3];
    };
    // A triple that is all zero, or has a negative or NaN part, is replaced as a whole by (1, 0,
    // 0); in the second row the valid linear 1 goes too. A zero constant is kept as long as
    // another factor is positive.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{-1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.5f, 0.0f, 2.0f}, {0.5f, 0.0f, 2.0f}},
        {{std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Ref<KelD3DLight> light(new KelD3DLight());
        light->setAttenuation(c.given);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(light->getAttenuation()[i], c.stored[i]) << c.given[0];
    }

    // 1 / max(d, 1) for (0, 1, 0): a point light at the origin over a vertex facing it.
    KelLightTerms t = termsOf(KelD3DLight::kPoint, [](KelD3DLight& l) {
        const float a[3] = {0.0f, 1.0f, 0.0f};
        l.setAttenuation(a);
    });
    EXPECT_FLOAT_EQ(t.constantAttenuation, 0.0f);
    EXPECT_FLOAT_EQ(t.linearAttenuation, 1.0f);
    KelMaterialBlock material;
    // White diffuse and a normal pointing straight at the light leave the fall-off as the only
    // factor in the result.
    material.diffuse[0] = material.diffuse[1] = material.diffuse[2] = 1.0f;
    const KelLightTerms* lights[] = {&t};
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    // At 0.5 the result stays at 1 instead of rising to 2; at 2 and 4 it is 0.5 and 0.25.
    for (float d : {0.5f, 2.0f, 4.0f}) {
        const float position[3] = {0.0f, 0.0f, -d};
        float diffuse[4], specular[3];
        KelVertexLighting::lightVertex(false, position, normal, material, lights, 1, diffuse, specular);
        EXPECT_NEAR(diffuse[0], 1.0f / std::max(d, 1.0f), 1e-3f) << d;
    }

    // Directional lights never fall off.
    t = termsOf(KelD3DLight::kDirectional, [](KelD3DLight& l) {
        // These factors are valid for a point light, so the 1, 0, 0 in the terms comes from the
        // light's type and not from the setter.
        const float a[3] = {2.0f, 1.0f, 1.0f};
        l.setAttenuation(a);
    });
    EXPECT_EQ(t.constantAttenuation, 1.0f);
    EXPECT_EQ(t.linearAttenuation, 0.0f);
    EXPECT_EQ(t.quadraticAttenuation, 0.0f);
}

TEST(KelD3DLight, IntensitiesAndColourTerms) {
    Ref<KelD3DLight> light(new KelD3DLight());
    light->setAmbientIntensity(1.5f);
    EXPECT_EQ(light->getAmbientIntensity(), 1.0f);
    light->setAmbientIntensity(-0.2f);
    EXPECT_EQ(light->getAmbientIntensity(), 0.0f);
    light->setAmbientIntensity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(light->getAmbientIntensity(), 0.0f);
    // Unlike the ambient intensity, this one is not held to 1.
    light->setIntensity(2.0f);
    EXPECT_EQ(light->getIntensity(), 2.0f);

    // Diffuse and specular are colour times intensity: red 1 * 2 = 2, green 0.5 * 2 = 1. Ambient
    // is colour times ambient intensity alone, 0.5 and 0.25; with the intensity it would be
    // doubled.
    KelLightTerms t = termsOf(KelD3DLight::kPoint, [](KelD3DLight& l) {
        const float color[3] = {1.0f, 0.5f, 0.0f};
        l.setColor(color);
        l.setIntensity(2.0f);
        l.setAmbientIntensity(0.5f);
        l.setRadius(7.0f);
    });
    EXPECT_FLOAT_EQ(t.diffuseTerm[0], 2.0f);
    EXPECT_FLOAT_EQ(t.specularTerm[1], 1.0f);
    EXPECT_FLOAT_EQ(t.ambientTerm[0], 0.5f);
    EXPECT_FLOAT_EQ(t.ambientTerm[1], 0.25f);
    EXPECT_FLOAT_EQ(t.radius, 7.0f);
}

TEST(KelD3DLight, EyeSpacePlacementUnderTheModelView) {
    KelLightTerms t = termsOf(KelD3DLight::kDirectional, [](KelD3DLight&) {});
    // An untouched light shines down -z, so the way to it is +z, and w = 0 marks a direction. The
    // eye lies along +z as well, which makes the half vector the same.
    const float position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t.position[i], position[i]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(t.directionToLight[i], position[i]);
        EXPECT_FLOAT_EQ(t.halfVector[i], position[i]);
    }
    EXPECT_FALSE(t.isSpot);
    // A cosine of -1 is a cone of 180 degrees, which excludes no vertex.
    EXPECT_FLOAT_EQ(t.cosCutOff, -1.0f);

    // Under a translation and a scale of 2 a point light moves and a directional light
    // keeps its unnormalised direction in the position but a unit direction to the light.
    KelVertexPipeline pipeline;
    const float model[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    pipeline.setModelMatrix(model);
    Ref<KelD3DLight> point(new KelD3DLight());
    point->setType(KelD3DLight::kPoint);
    const float at[3] = {1.0f, 0.0f, 0.0f};
    point->setLocation(at);
    point->computeTerms(pipeline);
    // The location is scaled and then moved: x = 2 * 1 + 1 = 3, y = 2 * 0 + 2 = 2.
    EXPECT_FLOAT_EQ(point->getTerms().position[0], 3.0f);
    EXPECT_FLOAT_EQ(point->getTerms().position[1], 2.0f);
    EXPECT_FLOAT_EQ(point->getTerms().position[3], 1.0f);

    Ref<KelD3DLight> sun(new KelD3DLight());
    const float down[3] = {0.0f, -1.0f, 0.0f};
    sun->setDirection(down);
    sun->computeTerms(pipeline);
    // With w = 0 only the scale applies, so y is 2; the translation would have made it 4. The half
    // vector lies midway between unit +y and +z, hence the two square roots.
    EXPECT_FLOAT_EQ(sun->getTerms().position[1], 2.0f);
    EXPECT_FLOAT_EQ(sun->getTerms().directionToLight[1], 1.0f);
    EXPECT_NEAR(sun->getTerms().halfVector[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(sun->getTerms().halfVector[2], std::sqrt(0.5f), 1e-6f);

    Ref<KelD3DLight> spot(new KelD3DLight());
    spot->setType(KelD3DLight::kSpot);
    spot->setDirection(down);
    spot->computeTerms(pipeline);
    // The spot direction points along the beam, not back to the light, and is unit length: -1, not
    // -2.
    EXPECT_FLOAT_EQ(spot->getTerms().spotDirection[1], -1.0f);
}

TEST(KelD3DLight, InvalidTypeWarnsAndKeepsTheType) {
    std::vector<std::string> warnings;
    setD3DWarningCapture([&](const std::string& text) { warnings.push_back(text); });
    Ref<KelD3DLight> light(new KelD3DLight());
    // A new light is directional, so setting kSpot first tells a kept type from a fall back to the
    // default.
    light->setType(KelD3DLight::kSpot);
    light->setType(3);
    light->setType(-1);
    // The capture refers to the local vector, so it is removed before an ASSERT can leave the test
    // early.
    setD3DWarningCapture(nullptr);
    EXPECT_EQ(light->getType(), KelD3DLight::kSpot);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "KelD3DLight::setType : Invalid light type");
}

}  // namespace
