// One whole frame through the render view into a headless window: a lit sphere with a
// colour per vertex under a directional and a point light, compared with a golden PNG.
#include <cmath>
#include <numbers>

#include "GoldenFrame.h"
#include "KelFloatArray.h"
#include "KelPipelineTestObjects.h"
#include "KelViewFixture.h"
#include "ZsTestDriver.h"

using namespace d3dtest;

namespace {

using KelD3DViewFrameTest = KelViewFixture;

// A unit sphere of rings and segments, outward faces counter-clockwise, coloured by
// position, with normals left to the face set.
StubFaceSet* makeSphere(int rings, int segments) {
    // Vertex 0 is the top pole, followed by rings - 1 circles of segments vertices and the bottom
    // pole. For 12 rings and 20 segments that is 1 + 11 * 20 + 1 = 222 vertices, with the bottom
    // at index 221.
    const float pi = std::numbers::pi_v<float>;
    std::vector<float> xyz{0.0f, 1.0f, 0.0f};
    for (int i = 1; i < rings; ++i) {
        const float theta = pi * float(i) / float(rings);
        for (int j = 0; j < segments; ++j) {
            const float phi = 2.0f * pi * float(j) / float(segments);
            xyz.insert(xyz.end(), {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    }
    xyz.insert(xyz.end(), {0.0f, -1.0f, 0.0f});
    const int bottom = int(xyz.size() / 3) - 1;
    // The remainder closes each circle: with 20 segments at(1, 20) is at(1, 0), so the last face
    // shares the first vertices instead of running into the next ring.
    auto at = [&](int ring, int j) { return 1 + (ring - 1) * segments + (j % segments); };
    std::vector<int> index;
    // A fan of triangles around the top pole; -1 ends a face. The bands below are quads, and the
    // bottom fan runs the other way round so that its faces also point outwards.
    for (int j = 0; j < segments; ++j) index.insert(index.end(), {0, at(1, j + 1), at(1, j), -1});
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < segments; ++j) index.insert(index.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), -1});
    for (int j = 0; j < segments; ++j) index.insert(index.end(), {bottom, at(rings - 1, j), at(rings - 1, j + 1), -1});

    StubFaceSet* sphere = makeFaceSet(
        xyz, index,
        KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kSolid | KelFaceSet::kColorPerVertex |
            KelFaceSet::kNormalPerVertex);
    std::vector<float> rgb;
    // Maps a coordinate from -1..1 to a colour channel of 0.1..1.0, so x, y and z become red,
    // green and blue and no channel falls outside the range.
    for (size_t k = 0; k < xyz.size(); ++k) rgb.push_back(0.55f + 0.45f * xyz[k]);
    auto* colors = new KelColorArray();
    colors->setData(rgb.data(), int(rgb.size() / 3));
    sphere->setColors(colors);
    colors->release();
    // No two face normals can be more than pi apart, so no edge counts as a crease and the
    // generated normals are smooth.
    sphere->setCreaseAngle(pi);
    return sphere;
}

TEST_F(KelD3DViewFrameTest, LitVertexColouredSphere) {
    ASSERT_EQ(startView(160, 120), 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Scales by 1.3 and moves the sphere to z = -5, with the translation in the last row. It
    // reaches from -3.7 to -6.3, well inside the near and far distances of 0.5 and 50.
    const float placed[16] = {1.3f, 0, 0, 0, 0, 1.3f, 0, 0, 0, 0, 1.3f, 0, 0, 0, -5, 1};

    StubMaterial material;
    for (int i = 0; i < 3; ++i) {
        material.block.ambient[i] = 0.25f;
        material.block.specular[i] = 0.7f;
    }
    material.block.shininess = 0.2f * 128.0f;

    // A white light from the upper left, a warm point light low on the right.
    StubLight sun, lamp;
    // The direction already has unit length: 0.2304 + 0.36 + 0.4096 = 1.
    sun.terms() = directional(-0.48f, 0.6f, 0.64f);
    for (int i = 0; i < 3; ++i) {
        sun.terms().ambientTerm[i] = 0.4f;
        sun.terms().diffuseTerm[i] = 0.75f;
    }
    lamp.terms() = point(2.0f, -1.2f, -2.5f, 20.0f, 1.0f, 0.0f, 0.05f);
    const float warm[3] = {1.0f, 0.7f, 0.35f};
    for (int i = 0; i < 3; ++i) lamp.terms().diffuseTerm[i] = warm[i];

    StubFaceSet* sphere = makeSphere(12, 20);
    view->setNearDistance(0.5f);
    view->setFarDistance(50.0f);
    view->setViewMatrix(identity);
    view->startRender();
    view->addLight(&sun);
    view->addLight(&lamp);
    view->setMatrix(placed);
    view->setMaterial(&material);
    sphere->render(view);
    EXPECT_TRUE(view->finishRender());
    // The directional light does not count as positional, so of the two just the lamp is left.
    EXPECT_EQ(view->getPositionalLightCount(), 1);

    int width = 0, height = 0;
    std::vector<uint32_t> pixels = ZsTestDriver::readClient(window, width, height);
    ASSERT_EQ(width, 160);
    ASSERT_EQ(height, 120);
    // The last argument is the row length in bytes, four for each of the 160 pixels.
    PngImage frame = PngImage::fromPixels(pixels.data(), 160, 120, 160 * 4);
    EXPECT_TRUE(GoldenFrame::matches(KEL_D3D_GOLDEN_FOLDER, "view_lit_sphere", frame));
    // The lights and the material are locals, so the view must let go of them before the test
    // returns. The ids are 0 and 1 because the lights were added in that order.
    view->removeLight(0);
    view->removeLight(1);
    view->setMaterial(nullptr);
    sphere->release();
}

}  // namespace
