#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KelPipelineTestObjects.h"
#include "KelSpecularTable.h"
#include "KelVertexLighting.h"

using namespace d3dtest;

namespace {

constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};

struct Result {
    float diffuse[4];
    float specular[3];
};

// A grey material: diffuse 0.5, ambient 0.25, specular 1, emissive 0.1, alpha 0.75.
KelMaterialBlock grey(const KelSpecularTable* table = nullptr) {
    KelMaterialBlock m;
    for (int i = 0; i < 3; ++i) {
        m.diffuse[i] = 0.5f;
        m.ambient[i] = 0.25f;
        m.specular[i] = 1.0f;
        m.emissive[i] = 0.1f;
    }
    m.alpha = 0.75f;
    m.specularTable = table;
    return m;
}

Result run(const std::vector<KelLightTerms>& terms, const KelMaterialBlock& m, const float* p = kOrigin,
           const float* n = kUp, bool flip = false) {
    std::vector<const KelLightTerms*> slots;
    slots.push_back(nullptr);  // empty slots are passed over
    for (const KelLightTerms& t : terms) slots.push_back(&t);
    Result r{};
    KelVertexLighting::lightVertex(flip, p, n, m, slots.data(), int(slots.size()), r.diffuse, r.specular);
    return r;
}

TEST(KelVertexLighting, ReciprocalSquareRootIsCloseEverywhere) {
    double worst = 0.0;
    for (float q = 1e-6f; q < 1e6f; q *= 1.0137f) {
        double exact = 1.0 / std::sqrt(double(q));
        worst = std::max(worst, std::fabs(KelVertexLighting::reciprocalSqrt(q) - exact) / exact);
    }
    // Two Newton steps from this guess leave at most about 4.7e-6.
    EXPECT_LT(worst, 5e-6);

    float zero[3] = {0.0f, 0.0f, 0.0f};
    KelVertexLighting::normalize(zero);
    EXPECT_EQ(zero[2], 0.0f);
    float v[3] = {3.0f, 0.0f, 4.0f};
    KelVertexLighting::normalize(v);
    EXPECT_NEAR(v[0], 0.6f, 5e-6f);
    EXPECT_NEAR(v[2], 0.8f, 5e-6f);
}

TEST(KelVertexLighting, NoLightsGiveTheEmissiveColour) {
    Result r = run({}, grey());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.diffuse[i], 0.0f);
        EXPECT_FLOAT_EQ(r.specular[i], 0.1f);
    }
    EXPECT_EQ(r.diffuse[3], 0.75f);
}

TEST(KelVertexLighting, DirectionalLightFacingAndBehind) {
    KelLightTerms front = directional(0.0f, 0.0f, 1.0f);
    for (float& a : front.ambientTerm) a = 0.4f;
    KelSpecularTable table(64.0f);
    // Facing the normal: ambient + diffuse, and N.H = 1 gives the full highlight.
    Result r = run({front}, grey(&table));
    EXPECT_FLOAT_EQ(r.diffuse[0], 0.4f * 0.25f + 0.5f);
    EXPECT_FLOAT_EQ(r.specular[0], 1.0f);
    // Behind the surface it adds its ambient term only.
    KelLightTerms behind = directional(0.0f, 0.0f, -1.0f);
    for (float& a : behind.ambientTerm) a = 0.4f;
    r = run({behind}, grey(&table));
    EXPECT_FLOAT_EQ(r.diffuse[1], 0.1f);
    EXPECT_FLOAT_EQ(r.specular[1], 0.1f);
    // A flipped normal turns the front light into one from behind.
    r = run({front}, grey(&table), kOrigin, kUp, true);
    EXPECT_FLOAT_EQ(r.diffuse[2], 0.1f);
}

TEST(KelVertexLighting, PointLightRadiusDistanceAndAmbient) {
    KelMaterialBlock m = grey();
    struct Case {
        float z, radius;
        float diffuse;
    } cases[] = {
        {2.0f, 2.0f, 0.5f},          // exactly at the radius: counts
        {2.0f, 1.999f, 0.0f},        // just beyond
        {0.0f, 5.0f, 0.0f},          // at the vertex: no direction, nothing added
        {-2.0f, 5.0f, 0.0f},         // behind the surface
    };
    for (const Case& c : cases) {
        KelLightTerms light = point(0.0f, 0.0f, c.z, c.radius);
        for (float& a : light.ambientTerm) a = 1.0f;  // never used by a point light
        Result r = run({light}, m);
        EXPECT_NEAR(r.diffuse[0], c.diffuse, 1e-5f) << "z " << c.z << " radius " << c.radius;
        EXPECT_FLOAT_EQ(r.specular[0], 0.1f);
    }
}

TEST(KelVertexLighting, AttenuationNeverBrightens) {
    KelMaterialBlock m = grey();
    for (float& d : m.diffuse) d = 1.0f;
    struct Case {
        float distance, a0, a1, a2, expected;
    } cases[] = {
        {2.0f, 0.5f, 0.0f, 0.0f, 1.0f},   {2.0f, 2.0f, 0.0f, 0.0f, 0.5f},  {0.5f, 0.0f, 1.0f, 0.0f, 1.0f},
        {2.0f, 0.0f, 1.0f, 0.0f, 0.5f},   {4.0f, 0.0f, 1.0f, 0.0f, 0.25f}, {2.0f, 1.0f, 0.0f, 1.0f, 0.2f},
    };
    for (const Case& c : cases) {
        Result r = run({point(0.0f, 0.0f, c.distance, 100.0f, c.a0, c.a1, c.a2)}, m);
        EXPECT_NEAR(r.diffuse[0], c.expected, 1e-5f) << c.distance << " " << c.a0 << " " << c.a1 << " " << c.a2;
    }
}

TEST(KelVertexLighting, SpotLightAtItsCutOff) {
    KelSpecularTable flat(0.0f);
    KelMaterialBlock m = grey();
    // Light at (0, 0, 2) pointing down; the vertex is straight below.
    KelLightTerms spot = point(0.0f, 0.0f, 2.0f);
    spot.isSpot = true;
    spot.spotDirection[2] = -1.0f;
    spot.spotTable = &flat;
    // The cosine straight below, as the lighting computes it, is the cut-off itself.
    float below[3] = {0.0f, 0.0f, 2.0f};
    KelVertexLighting::normalize(below);
    spot.cosCutOff = below[2];
    EXPECT_NEAR(run({spot}, m).diffuse[0], 0.5f, 1e-5f);
    spot.cosCutOff = std::nextafter(below[2], 2.0f);
    EXPECT_EQ(run({spot}, m).diffuse[0], 0.0f);
    spot.cosCutOff = 1.0f;
    // Off the axis the cosine is below the cut-off.
    const float aside[3] = {0.5f, 0.0f, 0.0f};
    EXPECT_EQ(run({spot}, m, aside).diffuse[0], 0.0f);
    spot.cosCutOff = 0.5f;
    EXPECT_GT(run({spot}, m, aside).diffuse[0], 0.0f);
    // A steep fall-off table scales the light within the cone.
    KelSpecularTable steep(8.0f);
    spot.spotTable = &steep;
    float c = 2.0f / std::sqrt(4.25f);
    EXPECT_NEAR(run({spot}, m, aside).diffuse[0], 0.5f * c * steep.getSample(steep.indexOf(c)), 1e-4f);
}

TEST(KelVertexLighting, SumsClampAndNaNBecomesZero) {
    KelMaterialBlock m = grey();
    for (float& d : m.diffuse) d = 0.8f;
    Result r = run({directional(0, 0, 1), directional(0, 0, 1)}, m);
    EXPECT_EQ(r.diffuse[0], 1.0f);
    m.diffuse[1] = std::numeric_limits<float>::quiet_NaN();
    m.emissive[2] = -3.0f;
    r = run({directional(0, 0, 1)}, m);
    EXPECT_EQ(r.diffuse[1], 0.0f);
    EXPECT_EQ(r.specular[2], 0.0f);
}

}  // namespace
