#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "KelFrustum.h"
#include "KelPackedNormal.h"
#include "KelPipelineTestObjects.h"
#include "KelStipplePatterns.h"
#include "KelVertexPipeline.h"

using namespace d3dtest;

namespace {

class Pipeline : public ::testing::Test {
protected:
    Pipeline() : pipe(&sink) { pipe.refreshMatrices(); }

    // A face set in front of the eye (z = -5), counter-clockwise seen from it.
    KelTriangleMesh front() { return triangles({0, 0, -5, 1, 0, -5, 0, 1, -5}); }

    int drawnVertices() const {
        int n = 0;
        for (const DrawCall& d : sink.draws) n += d.count;
        return n;
    }

    RecordingSink sink;
    KelVertexPipeline pipe;
};

TEST(KelVertexPipelineColor, PackRoundsTiesToEvenAndHoldsTheRange) {
    struct Case {
        float r, g, b, a;
        uint32_t packed;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, 0xffffffffu},
        {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
        {0.5f, 0.25f, 1.0f, 1.0f, 0xff8040ffu},  // 127.5 -> 128, 63.75 -> 64
        {2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0x80ff0000u},
    };
    for (const Case& c : cases) EXPECT_EQ(KelVertexPipeline::packColor(c.r, c.g, c.b, c.a), c.packed);
}

TEST_F(Pipeline, OneSidedKeepsFrontAndEdgeOnFacesOnly) {
    // In front, behind the eye (so seen from its back), and edge-on in the plane y = 0.
    KelTriangleMesh mesh = triangles({0, 0, -5, 1, 0, -5, 0, 1, -5,  //
                                      0, 0, 5, 1, 0, 5, 0, 1, 5,     //
                                      0, 0, -5, 1, 0, -5, 0, 0, -6});
    pipe.drawFaceSet(0, mesh);
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(sink.draws[0].kind, KelVertexPipeline::kTriangleList);
    ASSERT_EQ(sink.draws[0].count, 6);
    EXPECT_TRUE(pipe.isTriangleFlagged(0));
    EXPECT_FALSE(pipe.isTriangleFlagged(1));
    EXPECT_TRUE(pipe.isTriangleFlagged(2));
    // Counter-clockwise: corners 0, 2, 1.
    const std::vector<KelLitVertex>& v = sink.draws[0].vertices;
    EXPECT_EQ(v[1].y, 1.0f);
    EXPECT_EQ(v[2].x, 1.0f);
    EXPECT_EQ(v[5].z, -5.0f);
    EXPECT_EQ(v[3].tu, 0.0f);

    // Seen wholly from behind: nothing reaches the device.
    sink.draws.clear();
    pipe.drawFaceSet(0, triangles({0, 0, 5, 1, 0, 5, 0, 1, 5}));
    EXPECT_TRUE(sink.draws.empty());
    // Clockwise order turns the same triangle to face the eye.
    pipe.setCounterClockwise(false);
    pipe.drawFaceSet(0, triangles({0, 0, 5, 1, 0, 5, 0, 1, 5}));
    EXPECT_EQ(drawnVertices(), 3);
}

TEST_F(Pipeline, BackFacesAreJudgedFromTheEyeInObjectSpace) {
    // The same triangle at the object's origin, moved in front of the eye and behind it.
    const float ahead[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    const float behind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    KelTriangleMesh mesh = triangles({0, 0, 0, 1, 0, 0, 0, 1, 0});
    pipe.setModelMatrix(ahead);
    pipe.refreshMatrices();
    EXPECT_EQ(pipe.getEyeInObject()[2], 5.0f);
    pipe.drawFaceSet(0, mesh);
    ASSERT_EQ(drawnVertices(), 3);
    EXPECT_EQ(sink.draws[0].vertices[0].z, -5.0f);  // eye space
    pipe.setModelMatrix(behind);
    pipe.refreshMatrices();
    sink.draws.clear();
    pipe.drawFaceSet(0, mesh);
    EXPECT_TRUE(sink.draws.empty());
}

TEST_F(Pipeline, TwoSidedKeepsEveryFaceAndFlagsBackFaces) {
    pipe.setTwoSided(true);
    pipe.drawFaceSet(0, triangles({0, 0, 5, 1, 0, 5, 0, 1, 5,  //
                                   0, 0, 7, 1, 0, 7, 0, 1, 7,  //
                                   0, 0, -5, 1, 0, -5, 0, 0, -6}));
    EXPECT_EQ(drawnVertices(), 9);
    EXPECT_TRUE(pipe.isTriangleFlagged(0));
    EXPECT_TRUE(pipe.isTriangleFlagged(1));
    EXPECT_FALSE(pipe.isTriangleFlagged(2));
}

TEST_F(Pipeline, BackgroundPassDropsWhatLiesBeyondOnePlane) {
    pipe.setDrawingBackground(true);
    // Identity camera and projection: the clip volume is -1..1 on each axis.
    KelTriangleMesh mesh = triangles({2, 0, 0, 3, 0, 0, 2, 1, 0,       // beyond x = 1
                                      -2, 0, 0, 2, 0, 0, 0, 0.5f, 0,   // straddles
                                      2, 0, 0, 0, 2, 0, -2, -2, 0,     // beyond different planes
                                      0, 0, 0.5f, 0, 1, 0.5f, 1, 0, 0.5f});  // facing away, inside
    pipe.drawFaceSet(0, mesh);
    EXPECT_EQ(drawnVertices(), 9);
    EXPECT_FALSE(pipe.isTriangleFlagged(0));
    EXPECT_TRUE(pipe.isTriangleFlagged(1));
    EXPECT_TRUE(pipe.isTriangleFlagged(2));
    EXPECT_TRUE(pipe.isTriangleFlagged(3));
    // The model matrix takes part: moved far to the side, the straddling one goes too.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    pipe.setModelMatrix(moved);
    pipe.refreshMatrices();
    sink.draws.clear();
    pipe.drawFaceSet(0, triangles({-2, 0, 0, 2, 0, 0, 0, 0.5f, 0}));
    EXPECT_TRUE(sink.draws.empty());
}

TEST_F(Pipeline, TrianglesGoOutInChunksOfWholeTriangles) {
    sink.keepVertices = false;
    struct Case {
        int triangles;
        std::vector<int> counts;
    } cases[] = {{30000, {65535, 24465}}, {21846, {65535, 3}}, {21845, {65535}}, {1, {3}}};
    for (const Case& c : cases) {
        sink.draws.clear();
        pipe.drawFaceSet(0, manyTriangles(c.triangles));
        std::vector<int> counts;
        for (const DrawCall& d : sink.draws) counts.push_back(d.count);
        EXPECT_EQ(counts, c.counts) << c.triangles << " triangles";
    }
    sink.draws.clear();
    pipe.drawFaceSet(0, manyTriangles(0));
    EXPECT_TRUE(sink.draws.empty());
}

TEST_F(Pipeline, LongStripsShareAVertexBetweenChunks) {
    std::vector<float> coordinates;
    for (int i = 0; i < 70000; ++i) coordinates.insert(coordinates.end(), {float(i), 0.0f, 0.0f});
    auto strip = [](int m) {
        std::vector<int> list{m};
        for (int i = 0; i < m; ++i) list.push_back(i);
        return list;
    };
    sink.keepVertices = false;
    pipe.drawLineSet(0, strip(65536), {}, coordinates.data(), nullptr);
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(sink.draws[0].count, 65536);

    sink.keepVertices = true;
    sink.draws.clear();
    pipe.drawLineSet(0, strip(65537), {}, coordinates.data(), nullptr);
    ASSERT_EQ(sink.draws.size(), 2u);
    EXPECT_EQ(sink.draws[0].kind, KelVertexPipeline::kLineStrip);
    EXPECT_EQ(sink.draws[1].count, 2);
    EXPECT_EQ(sink.draws[1].vertices[0].x, sink.draws[0].vertices.back().x);
    EXPECT_EQ(sink.draws[1].vertices[1].x, 65536.0f);

    // Every one of the 69999 segments of a 70000-vertex polyline is drawn.
    sink.draws.clear();
    pipe.drawLineSet(0, strip(70000), {}, coordinates.data(), nullptr);
    int segments = 0;
    for (const DrawCall& d : sink.draws) segments += d.count - 1;
    EXPECT_EQ(segments, 69999);
}

TEST_F(Pipeline, LineColoursPerVertexAndPerPolyline) {
    const float coordinates[] = {0, 0, -1, 1, 0, -1, 2, 0, -1};
    const float colors[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    pipe.getMaterialBlock().unlitColor[3] = 0.5f;
    // Two polylines of 2 and 1 vertices; an empty one in between is passed over.
    std::vector<int> polylines{2, 0, 1, 0, 1, 2};
    pipe.drawLineSet(0x8, polylines, {-1, 2, 1, -1, -1, 0}, coordinates, colors);
    ASSERT_EQ(sink.draws.size(), 2u);
    EXPECT_EQ(sink.draws[0].vertices[0].color, 0x800000ffu);
    EXPECT_EQ(sink.draws[0].vertices[1].color, 0x8000ff00u);
    EXPECT_EQ(sink.draws[1].vertices[0].color, 0x80ff0000u);
    EXPECT_EQ(sink.draws[1].vertices[0].x, 2.0f);
    sink.draws.clear();
    pipe.drawLineSet(0, polylines, {1, 2, 0}, coordinates, colors);
    // Polyline numbers count the empty one too.
    EXPECT_EQ(sink.draws[0].vertices[1].color, 0x8000ff00u);
    EXPECT_EQ(sink.draws[1].vertices[0].color, 0x80ff0000u);
    sink.draws.clear();
    pipe.drawLineSet(0, polylines, {}, coordinates, nullptr);
    EXPECT_EQ(sink.draws[0].vertices[0].color, 0x80ffffffu);
    EXPECT_EQ(sink.draws[0].vertices[0].specular, 0u);
}

TEST_F(Pipeline, PointsGoOutInChunksWithTheirColours) {
    const int n = 2 * 65536 + 5;
    std::vector<float> coordinates(size_t(n) * 3, 0.0f);
    std::vector<float> colors(size_t(n) * 3, 1.0f);
    colors[0] = 0.0f;
    pipe.drawPointSet(coordinates.data(), n, colors.data());
    ASSERT_EQ(sink.draws.size(), 3u);
    EXPECT_EQ(sink.draws[0].kind, KelVertexPipeline::kPointList);
    EXPECT_EQ(sink.draws[0].count, 65536);
    EXPECT_EQ(sink.draws[2].count, 5);
    EXPECT_EQ(sink.draws[0].vertices[0].color, 0xff00ffffu);
    sink.draws.clear();
    pipe.drawPointSet(coordinates.data(), 0, nullptr);
    EXPECT_TRUE(sink.draws.empty());
}

TEST_F(Pipeline, TextureCoordinatesThroughTheirIndexAndTransform) {
    KelTriangleMesh mesh = front();
    mesh.texCoords = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    mesh.texCoordIndex = {2, 1, 0, -1};
    // Flag 0x01 clear: no coordinates.
    pipe.drawFaceSet(0, mesh);
    EXPECT_EQ(sink.draws[0].vertices[0].tu, 0.0f);
    EXPECT_EQ(sink.draws[0].vertices[2].tv, 0.0f);

    // Identity: copied, corners 0, 2, 1 of the texture-coordinate index group.
    pipe.drawFaceSet(0x1, mesh);
    const std::vector<KelLitVertex>& v = sink.draws[1].vertices;
    EXPECT_EQ(v[0].tu, 0.5f);
    EXPECT_EQ(v[0].tv, 0.6f);
    EXPECT_EQ(v[1].tu, 0.1f);
    EXPECT_EQ(v[2].tv, 0.4f);

    // Stride 3: through the coordinate index list.
    KelTriangleMesh three = front();
    three.stride = 3;
    three.coordIndex = {0, 1, 2};
    three.texCoords = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    const float transform[6] = {2.0f, 0.0f, 0.5f, 0.0f, 1.0f, -1.0f};
    pipe.setTextureTransform(transform);
    pipe.drawFaceSet(0x21, three);
    const std::vector<KelLitVertex>& w = sink.draws[2].vertices;
    EXPECT_FLOAT_EQ(w[0].tu, 0.7f);
    EXPECT_FLOAT_EQ(w[0].tv, -0.8f);
    EXPECT_FLOAT_EQ(w[1].tu, 1.5f);
    EXPECT_FLOAT_EQ(w[2].tv, -0.6f);
}

TEST_F(Pipeline, TextureTransformIdentityFlag) {
    EXPECT_TRUE(pipe.isTextureTransformIdentity());
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    pipe.setTextureTransform(identity);
    EXPECT_FALSE(pipe.isTextureTransformIdentity());
    pipe.setTextureTransform(nullptr);
    EXPECT_TRUE(pipe.isTextureTransformIdentity());
}

TEST_F(Pipeline, VertexFogFactorInTheSpecularAlpha) {
    struct Case {
        int type;
        float range;
        bool vertexFog;
        int factor;
    } cases[] = {
        {0, 0.0f, true, 0},     // no range: nothing written
        {0, 5.0f, true, 0},     // linear at |Z| = R
        {0, 2.0f, true, 0},     // linear beyond R
        {0, 10.0f, true, 128},  // linear halfway: 127.5 -> 128
        {1, 5.0f, true, 0},     // exponential at |Z| = R: fully fogged
        {1, 5.0f, false, 0},    // not a vertex-fog device
        {2, 5.0f, true, 0},     // unknown type
    };
    for (const Case& c : cases) {
        sink.draws.clear();
        pipe.setFog(c.type, c.range);
        pipe.setVertexFog(c.vertexFog);
        pipe.drawFaceSet(0, front());
        for (const KelLitVertex& v : sink.draws[0].vertices)
            EXPECT_EQ(alphaOf(v.specular), c.factor) << c.type << " " << c.range;
    }
}

// Fog factors over a visibility range of 30 at the distances a world's author checks:
// linear (R - d) / R, exponential exp(-d / (R - d)) as VRML97 gives them.
TEST_F(Pipeline, FogFactorsFollowTheWorldsVisibilityRange) {
    struct Case {
        int type;
        float distance;
        double factor;
    } cases[] = {
        {0, 0.0f, 1.0},   {0, 4.0f, 0.8667},  {0, 15.0f, 0.5},   {0, 29.0f, 0.0333},
        {1, 0.0f, 1.0},   {1, 4.0f, 0.8574},  {1, 15.0f, 0.3679}, {1, 29.0f, 0.0},
        {1, 30.0f, 0.0},  {1, 45.0f, 0.0},  // at and past the range: the fog colour
    };
    pipe.setVertexFog(true);
    for (const Case& c : cases) {
        sink.draws.clear();
        pipe.setFog(c.type, 30.0f);
        const float z = -c.distance;
        pipe.drawFaceSet(0, triangles({0, 0, z, 1, 0, z, 0, 1, z}));
        ASSERT_EQ(sink.draws.size(), 1u) << c.distance;
        for (const KelLitVertex& v : sink.draws[0].vertices)
            EXPECT_NEAR(alphaOf(v.specular) / 255.0, c.factor, 0.01) << c.type << " at " << c.distance;
    }
}

TEST_F(Pipeline, ScreenDoorLevelsAndPatterns) {
    const float alphas[] = {1.0f, 1.0f, 0.5f, 0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
    const int levels[] = {0, 0, 32, 64, 32, 32};
    for (int i = 0; i < 6; ++i) {
        pipe.setStippleAlpha(alphas[i]);
        EXPECT_EQ(pipe.getStippleLevel(), levels[i]);
    }
    // Sent once per change.
    ASSERT_EQ(sink.patterns.size(), 4u);
    const KelStipplePatterns& table = pipe.getStipplePatterns();
    EXPECT_EQ(sink.patterns[1], std::vector<uint8_t>(table.getPattern(32), table.getPattern(32) + 128));
    EXPECT_EQ(sink.patterns[0], std::vector<uint8_t>(128, 0xff));
    EXPECT_EQ(sink.patterns[2], std::vector<uint8_t>(128, 0x00));
    // Level 1 removes the single pixel whose threshold is 0; each level removes one more
    // of the 64 in every 8x8 cell, and rows repeat with a period of 8, bytes four per row.
    const uint8_t* one = table.getPattern(1);
    EXPECT_EQ(one[0], 0x7f);
    EXPECT_EQ(one[4], 0xff);
    for (int level = 0; level <= 64; ++level) {
        const uint8_t* p = table.getPattern(level);
        int set = 0;
        for (int row = 0; row < 8; ++row) set += __builtin_popcount(p[row * 4]);
        EXPECT_EQ(set, 64 - level);
        for (int byte = 0; byte < 128; ++byte) EXPECT_EQ(p[byte], p[(byte / 4 % 8) * 4]);
    }
    // Against the 8x8 ordered-dither thresholds: pixel (row, c) is drawn while its threshold
    // is at least the level.
    static const int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    for (int level : {1, 17, 32, 33, 63})
        for (int row = 0; row < 32; ++row)
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ((table.getPattern(level)[row * 4] >> (7 - c)) & 1, kBayer[row % 8][c] >= level ? 1 : 0)
                    << "level " << level << " row " << row << " column " << c;
    // The patterns nest: a pixel off at one level stays off above it.
    for (int level = 1; level <= 64; ++level)
        for (int byte = 0; byte < 32; ++byte)
            EXPECT_EQ(table.getPattern(level)[byte] & ~table.getPattern(level - 1)[byte], 0);
    pipe.forgetStipple();
    pipe.setStippleAlpha(0.5f);
    EXPECT_EQ(sink.patterns.size(), 5u);
}

TEST_F(Pipeline, ProjectionAndCullingVolume) {
    KelFrustum frustum;
    frustum.setNear(1.0f);
    frustum.setFar(11.0f);
    frustum.setFieldOfView(2.0f);
    frustum.setViewport(200, 100);
    frustum.update();
    float m[16];
    KelVertexPipeline::makeProjection(frustum, m);
    const float expected[16] = {0.5f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, -1.2f, -1.0f, 0, 0, -2.2f, 0};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;

    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    pipe.setModelMatrix(moved);
    const float* box = pipe.getCullingVolume()->getBox();
    EXPECT_FLOAT_EQ(box[0], -10.5f);
    EXPECT_FLOAT_EQ(box[3], -9.5f);
    EXPECT_FLOAT_EQ(box[4], 0.5f);
    // Rebuilt only after the model matrix changes.
    pipe.getCullingBox().reset();
    EXPECT_FLOAT_EQ(pipe.getCullingVolume()->getBox()[0], -0.5f);
    pipe.setModelMatrix(moved);
    EXPECT_FLOAT_EQ(pipe.getCullingVolume()->getBox()[0], -10.5f);
}

TEST_F(Pipeline, LightListCounts) {
    std::vector<StubLight> lights(101);
    lights[0].terms() = point(0, 0, 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(pipe.addLight(&lights[size_t(i)]), i);
    EXPECT_EQ(pipe.addLight(&lights[100]), -1);
    EXPECT_EQ(pipe.getActiveLightCount(), 100);
    EXPECT_EQ(pipe.getPositionalLightCount(), 1);
    EXPECT_FALSE(pipe.removeLight(100));
    EXPECT_FALSE(pipe.removeLight(-1));
    EXPECT_EQ(pipe.getActiveLightCount(), 100);
    EXPECT_TRUE(pipe.removeLight(0));
    EXPECT_TRUE(pipe.removeLight(0));  // already empty: counts stay true to the list
    EXPECT_EQ(pipe.getActiveLightCount(), 99);
    EXPECT_EQ(pipe.getPositionalLightCount(), 0);
    EXPECT_TRUE(pipe.replaceLight(0, &lights[0]));
    EXPECT_EQ(pipe.getActiveLightCount(), 100);
    EXPECT_EQ(pipe.getPositionalLightCount(), 1);
    EXPECT_TRUE(pipe.replaceLight(0, &lights[1]));
    EXPECT_EQ(pipe.getActiveLightCount(), 100);
    EXPECT_EQ(pipe.getPositionalLightCount(), 0);
    EXPECT_TRUE(pipe.replaceLight(5, nullptr));
    EXPECT_EQ(pipe.getActiveLightCount(), 99);
    EXPECT_FALSE(pipe.replaceLight(100, &lights[0]));
    EXPECT_EQ(pipe.addLight(&lights[100]), 5);
}

class Shading : public Pipeline {
protected:
    Shading() {
        KelMaterialBlock& m = pipe.getMaterialBlock();
        for (int i = 0; i < 3; ++i) {
            m.diffuse[i] = 1.0f;
            m.ambient[i] = 1.0f;
        }
        m.alpha = 0.5f;
        pipe.setLit(true);
    }

    void addLight(const KelLightTerms& terms) {
        lights.emplace_back(new StubLight);
        lights.back()->terms() = terms;
        pipe.addLight(lights.back().get());
    }

    std::vector<std::unique_ptr<StubLight>> lights;
};

TEST_F(Shading, MaterialColourOnceWithDirectionalLightsPerCornerWithAPointLight) {
    for (float& d : pipe.getMaterialBlock().diffuse) d = 0.4f;
    addLight(directional(0.6f, 0.0f, 0.8f));
    pipe.drawFaceSet(0, front());
    const std::vector<KelLitVertex>& v = sink.draws[0].vertices;
    EXPECT_EQ(redOf(v[0].color), 82);  // 0.4 * 0.8 * 255
    EXPECT_EQ(alphaOf(v[0].color), 128);
    EXPECT_EQ(v[1].color, v[0].color);
    EXPECT_EQ(v[2].color, v[0].color);

    // A point light just in front of corner 0 lights the corners differently.
    addLight(point(0.0f, 0.0f, -4.0f));
    sink.draws.clear();
    pipe.drawFaceSet(0, front());
    const std::vector<KelLitVertex>& w = sink.draws[0].vertices;
    EXPECT_EQ(redOf(w[0].color), 184);  // + 0.4 straight on
    EXPECT_EQ(redOf(w[1].color), 154);  // + 0.4 cos 45
    EXPECT_EQ(w[2].color, w[1].color);
}

TEST_F(Shading, EveryDrawFlagValueUsesTheBindingsOfItsVariant) {
    addLight(directional(0.0f, 0.0f, 1.0f));
    // Green colours and normals at 60 degrees from the light: a white material facing it
    // shows red 0 where colours count and green 128 where normals do.
    const float s60 = std::sqrt(0.75f);
    KelTriangleMesh four = front();
    four.normals = {0, s60, 0.5f, 0, s60, 0.5f, 0, s60, 0.5f};
    four.normalIndex = {0, 1, 2, -1};
    four.colors = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    four.colorIndex = {0, 1, 2, -1};
    KelTriangleMesh three = four;
    three.stride = 3;
    three.coordIndex = {0, 1, 2};
    three.normalIndex.clear();
    three.colorIndex.clear();
    for (uint32_t flags = 0; flags < 64; ++flags) {
        const uint32_t bindings = flags & 0x3e;
        bool colors, normals;
        if (flags & 0x20) {
            // Only the per-corner pairs have variants of their own.
            colors = bindings == 0x2c || bindings == 0x3e;
            normals = bindings == 0x32 || bindings == 0x3e;
        } else {
            colors = (flags & 0x4) != 0;
            normals = (flags & 0x2) != 0;
        }
        sink.draws.clear();
        pipe.drawFaceSet(flags, (flags & 0x20) ? three : four);
        ASSERT_EQ(sink.draws.size(), 1u);
        for (const KelLitVertex& v : sink.draws[0].vertices) {
            EXPECT_EQ(redOf(v.color), colors ? 0 : (normals ? 128 : 255)) << "flags " << flags;
            EXPECT_EQ(greenOf(v.color), normals ? 128 : 255) << "flags " << flags;
        }
    }
}

TEST_F(Shading, GivenNormalsGoThroughTheNormalMatrix) {
    for (float& d : pipe.getMaterialBlock().diffuse) d = 0.4f;
    addLight(directional(0.0f, 1.0f, 0.0f));
    // Stretched along x: the normal (1, 1, 0) of the object leans towards y in the eye.
    const float stretched[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    pipe.setModelMatrix(stretched);
    pipe.refreshMatrices();
    KelTriangleMesh mesh = front();
    const float r = std::sqrt(0.5f);
    mesh.normals = {r, r, 0};
    mesh.normalIndex = {0};
    pipe.drawFaceSet(0x2, mesh);
    EXPECT_EQ(redOf(sink.draws[0].vertices[0].color), 91);  // 0.4 * 255 * 2 / sqrt(5)
    EXPECT_EQ(sink.draws[0].vertices[2].color, sink.draws[0].vertices[0].color);
    // With a point light the triangle's one normal is lit at each corner.
    addLight(point(0.0f, 2.0f, -5.0f));
    sink.draws.clear();
    pipe.drawFaceSet(0x2, mesh);
    EXPECT_GT(redOf(sink.draws[0].vertices[0].color), 91);
    EXPECT_NE(sink.draws[0].vertices[0].color, sink.draws[0].vertices[2].color);
}

TEST_F(Shading, TwoSidedMaterialColourFollowsTheFirstTriangle) {
    addLight(directional(0.0f, 0.0f, 1.0f));
    pipe.setTwoSided(true);
    // Triangle 0 faces the eye, triangle 1 turns its back: both take triangle 0's colour.
    pipe.drawFaceSet(0, triangles({0, 0, -5, 1, 0, -5, 0, 1, -5, 0, 0, 5, 1, 0, 5, 0, 1, 5}));
    const std::vector<KelLitVertex>& v = sink.draws[0].vertices;
    EXPECT_FALSE(pipe.isTriangleFlagged(0));
    EXPECT_TRUE(pipe.isTriangleFlagged(1));
    EXPECT_EQ(redOf(v[0].color), 255);
    EXPECT_EQ(v[5].color, v[0].color);
}

TEST_F(Shading, TwoSidedBackFaceWithoutNormalsFacesAway) {
    KelLightTerms light = directional(0.0f, 0.0f, 1.0f);
    for (float& a : light.ambientTerm) a = 0.2f;
    addLight(light);
    pipe.setTwoSided(true);
    pipe.drawFaceSet(0, triangles({0, 0, 5, 1, 0, 5, 0, 1, 5}));
    EXPECT_EQ(redOf(sink.draws[0].vertices[0].color), 51);  // ambient only
}

TEST_F(Shading, ColoursLitAndUnlit) {
    addLight(directional(0.0f, 0.0f, 1.0f));
    KelTriangleMesh mesh = triangles({0, 0, -5, 1, 0, -5, 0, 1, -5, 0, 0, -6, 1, 0, -6, 0, 1, -6});
    mesh.colors = {1, 0, 0, 0, 0.5f, 0};
    mesh.colorIndex = {1, 0};
    pipe.getMaterialBlock().emissive[2] = 0.2f;
    pipe.drawFaceSet(0x4, mesh);
    const std::vector<KelLitVertex>& v = sink.draws[0].vertices;
    EXPECT_EQ(v[0].color, 0x80008000u);
    EXPECT_EQ(v[3].color, 0x80ff0000u);
    EXPECT_EQ(v[3].specular, 0x00000033u);
    // The last colour used stays as the unlit colour, with the material's alpha.
    const float* unlit = pipe.getMaterialBlock().unlitColor;
    EXPECT_EQ(unlit[0], 1.0f);
    EXPECT_EQ(unlit[3], 0.5f);

    pipe.setLit(false);
    sink.draws.clear();
    pipe.drawFaceSet(0x4, mesh);
    EXPECT_EQ(sink.draws[0].vertices[2].color, 0x80008000u);
    EXPECT_EQ(sink.draws[0].vertices[2].specular, 0u);
    // Without colours the unlit colour goes to every vertex.
    sink.draws.clear();
    pipe.drawFaceSet(0, mesh);
    EXPECT_EQ(sink.draws[0].vertices[4].color, 0x80ff0000u);
    // The unlit mode overrides the primitive state's lighting.
    pipe.setLit(true);
    pipe.setUnlitMode(true);
    sink.draws.clear();
    pipe.drawFaceSet(0x4, mesh);
    EXPECT_EQ(sink.draws[0].vertices[0].color, 0x80008000u);
    EXPECT_EQ(sink.draws[0].vertices[0].specular, 0u);
}

TEST_F(Shading, ALargeFaceSetShadesAcrossItsDrawCallsAsEachTriangleAlone) {
    // A strip of 30000 triangles in front of the eye, tilted to and fro, every seventh one
    // turned away, over more than one draw call; colours per face, normals per corner.
    addLight(directional(0.0f, 0.6f, 0.8f));
    addLight(point(0.5f, 0.5f, -2.0f));
    pipe.setTwoSided(true);
    const int n = 30000;
    KelTriangleMesh mesh;
    mesh.triangleCount = n;
    for (int i = 0; i < n + 2; ++i) {
        const float x = 0.001f * float(i);
        mesh.coordinates.insert(mesh.coordinates.end(), {x, float(i % 2), -5.0f - 0.5f * float(i % 3)});
    }
    mesh.normals = {0, 0, 1, 0, 0.6f, 0.8f, 0.6f, 0, 0.8f};
    mesh.colors = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0};
    for (int t = 0; t < n; ++t) {
        const bool away = t % 7 == 0;
        mesh.coordIndex.insert(mesh.coordIndex.end(), {t, away ? t + 2 : t + 1, away ? t + 1 : t + 2, -1});
        mesh.normalIndex.insert(mesh.normalIndex.end(), {t % 3, (t + 1) % 3, (t + 2) % 3, -1});
        mesh.colorIndex.push_back(t % 4);
    }
    const uint32_t flags = 0x2 | 0x10 | 0x4;
    pipe.drawFaceSet(flags, mesh);
    std::vector<KelLitVertex> all;
    for (const DrawCall& d : sink.draws) all.insert(all.end(), d.vertices.begin(), d.vertices.end());
    ASSERT_EQ(all.size(), size_t(3 * n));
    ASSERT_GT(sink.draws.size(), 1u);
    // The last colour drawn stays as the unlit colour: yellow.
    EXPECT_EQ(pipe.getMaterialBlock().unlitColor[2], 0.0f);
    EXPECT_EQ(pipe.getMaterialBlock().unlitColor[1], 1.0f);

    // Around the first draw call's end and through the rest, each triangle drawn alone.
    for (int t : {0, 1, 7, 21843, 21844, 21845, 21846, 21847, 25000, 29999}) {
        KelTriangleMesh one = mesh;
        one.triangleCount = 1;
        one.coordIndex.assign(mesh.coordIndex.begin() + 4 * t, mesh.coordIndex.begin() + 4 * t + 4);
        one.normalIndex.assign(mesh.normalIndex.begin() + 4 * t, mesh.normalIndex.begin() + 4 * t + 4);
        one.colorIndex = {mesh.colorIndex[size_t(t)]};
        sink.draws.clear();
        pipe.drawFaceSet(flags, one);
        ASSERT_EQ(sink.draws.size(), 1u);
        for (int j = 0; j < 3; ++j) {
            const KelLitVertex& a = sink.draws[0].vertices[size_t(j)];
            const KelLitVertex& b = all[size_t(3 * t + j)];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << t << "/" << j;
            EXPECT_EQ(a.color, b.color) << t << "/" << j;
            EXPECT_EQ(a.specular, b.specular) << t << "/" << j;
        }
    }
}

TEST_F(Shading, ColoursPerCornerWithStrideThree) {
    KelTriangleMesh mesh = front();
    mesh.stride = 3;
    mesh.coordIndex = {0, 1, 2};
    mesh.colors = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    pipe.setLit(false);
    pipe.drawFaceSet(0x2c, mesh);
    const std::vector<KelLitVertex>& v = sink.draws[0].vertices;
    EXPECT_EQ(v[0].color, 0x80ff0000u);
    EXPECT_EQ(v[1].color, 0x800000ffu);  // corner B = position 2
    EXPECT_EQ(v[2].color, 0x8000ff00u);
}

TEST_F(Shading, SharedVerticesAreLitOncePerSideNormalAndColour) {
    addLight(directional(0.0f, 0.0f, 1.0f));
    const float s60 = std::sqrt(0.75f);
    // Two triangles over the same three coordinates; what tells their corners apart differs.
    struct Case {
        const char* name;
        bool twoSided;
        uint32_t flags;
        std::vector<int> coordIndex, normalIndex, colorIndex;
        int reds[2];  // red of the first and of the second triangle's corners
    } cases[] = {
        {"back face of a two-sided set", true, 0x12, {0, 1, 2, -1, 0, 2, 1, -1}, {0, 0, 0, -1, 0, 0, 0, -1}, {}, {255, 0}},
        {"another normal at one coordinate", false, 0x12, {0, 1, 2, -1, 0, 1, 2, -1}, {0, 0, 0, -1, 1, 1, 1, -1}, {},
         {255, 128}},
        {"another colour at one coordinate", false, 0x1e, {0, 1, 2, -1, 0, 1, 2, -1}, {0, 0, 0, -1, 0, 0, 0, -1},
         {0, 0, 0, -1, 1, 1, 1, -1}, {255, 0}},
    };
    for (const Case& c : cases) {
        KelTriangleMesh mesh = front();
        mesh.triangleCount = 2;
        mesh.coordIndex = c.coordIndex;
        mesh.normals = {0, 0, 1, 0, s60, 0.5f, 0, 0, 1};
        mesh.normalIndex = c.normalIndex;
        mesh.colors = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        mesh.colorIndex = c.colorIndex;
        pipe.setTwoSided(c.twoSided);
        sink.draws.clear();
        pipe.drawFaceSet(c.flags, mesh);
        ASSERT_EQ(sink.draws.size(), 1u) << c.name;
        const std::vector<KelLitVertex>& v = sink.draws[0].vertices;
        ASSERT_EQ(v.size(), 6u) << c.name;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(redOf(v[size_t(i)].color), c.reds[i / 3]) << c.name << ", vertex " << i;
    }

    // The last colour used stays the unlit colour even when its vertex was lit before.
    KelTriangleMesh mesh = front();
    mesh.triangleCount = 2;
    mesh.stride = 3;
    mesh.coordIndex = {0, 1, 2, 1, 2, 0};
    mesh.colors = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    pipe.setTwoSided(false);
    pipe.drawFaceSet(0x2c, mesh);
    const float* unlit = pipe.getMaterialBlock().unlitColor;
    // The second triangle's last corner is coordinate 2 (blue); the last one lit is 1 (green).
    EXPECT_EQ(unlit[1], 0.0f);
    EXPECT_EQ(unlit[2], 1.0f);

    // A later draw is lit afresh.
    for (float& d : lights[0]->terms().diffuseTerm) d = 0.4f;
    sink.draws.clear();
    pipe.drawFaceSet(0x2c, mesh);
    EXPECT_EQ(redOf(sink.draws[0].vertices[0].color), 102);
}

// A large mesh's generated normals come packed, one a corner: each corner is lit by its own,
// at either stride, and a coordinate lit with one normal is lit afresh with another.
TEST_F(Shading, PackedNormalsACornerLightEachCorner) {
    addLight(directional(0.0f, 0.0f, 1.0f));
    const float up[3] = {0, 0, 1}, tilted[3] = {0, std::sqrt(0.75f), 0.5f};
    for (int stride : {4, 3}) {
        KelTriangleMesh mesh = front();
        mesh.triangleCount = 2;
        mesh.stride = stride;
        mesh.coordIndex = stride == 4 ? std::vector<int>{0, 1, 2, -1, 0, 1, 2, -1} : std::vector<int>{0, 1, 2, 0, 1, 2};
        for (const float* n : {up, tilted, tilted, tilted, up, up}) mesh.cornerNormals.push_back(KelPackedNormal::pack(n));
        sink.draws.clear();
        pipe.drawFaceSet(stride == 3 ? 0x32 : 0x12, mesh);
        ASSERT_EQ(sink.draws.size(), 1u) << stride;
        const std::vector<KelLitVertex>& v = sink.draws[0].vertices;
        ASSERT_EQ(v.size(), 6u) << stride;
        const int reds[6] = {255, 128, 128, 128, 255, 255};
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(redOf(v[i].color), reds[i]) << "stride " << stride << ", vertex " << i;
    }
    // Too few of them for the triangles: drawn unlit by normals, as without any.
    KelTriangleMesh short_ = front();
    short_.cornerNormals = {KelPackedNormal::pack(tilted)};
    sink.draws.clear();
    pipe.drawFaceSet(0x12, short_);
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(redOf(sink.draws[0].vertices[0].color), 255);
}

// Packed normals come back within 1e-4 of the unit normal they were packed from, on every
// side of the octahedron and on its edges, and none packs to the word kept for "none".
TEST(KelPackedNormal, UnpacksCloseToTheNormalPacked) {
    for (float x : {-1.0f, -0.7f, -0.1f, 0.0f, 0.3f, 1.0f})
        for (float y : {-1.0f, -0.5f, 0.0f, 0.2f, 1.0f})
            for (float z : {-1.0f, -0.01f, 0.0f, 0.6f, 1.0f}) {
                const float length = std::sqrt(x * x + y * y + z * z);
                if (length == 0.0f) continue;
                const float n[3] = {x / length, y / length, z / length};
                const uint32_t word = KelPackedNormal::pack(n);
                EXPECT_NE(word, ~0u);
                float back[3];
                KelPackedNormal::unpack(word, back);
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], n[i], 1e-4f) << x << " " << y << " " << z;
            }
}

TEST_F(Shading, MissingPartsAreLeftOut) {
    addLight(directional(0.0f, 0.0f, 1.0f));
    // Flags promise normals, colours and coordinates the mesh does not carry.
    pipe.drawFaceSet(0x1f, front());
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(redOf(sink.draws[0].vertices[0].color), 255);
    EXPECT_EQ(sink.draws[0].vertices[0].tu, 0.0f);
    KelTriangleMesh broken = front();
    broken.coordIndex.resize(2);
    sink.draws.clear();
    pipe.drawFaceSet(0, broken);
    EXPECT_TRUE(sink.draws.empty());
}

}  // namespace
