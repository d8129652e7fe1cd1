#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KelDrawFlag.h"
#include "KelTestObjects.h"

using namespace keltest;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Unit cube around the origin, faces counter-clockwise seen from outside.
const std::vector<float> kCube = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
const std::vector<int> kCubeFaces = {0, 3, 2, 1, -1, 4, 5, 6, 7, -1, 0, 1, 5, 4, -1,
                                     2, 3, 7, 6, -1, 0, 4, 7, 3, -1, 1, 2, 6, 5, -1};

ZptVec3f normalAt(const KelTriangleMesh& mesh, int t, int k) {
    int stride = mesh.stride;
    int index = (mesh.drawFlags & KelDrawFlag::normalsPerCorner)
                    ? (stride == 3 ? mesh.coordIndex[size_t(t * 3 + k)] : mesh.normalIndex[size_t(t * 4 + k)])
                    : mesh.normalIndex[size_t(t)];
    return ZptVec3f(&mesh.normals[size_t(index) * 3]);
}

// The normal of the triangle's plane, pointing out of the solid around the origin.
ZptVec3f outward(const KelTriangleMesh& mesh, int t) {
    ZptVec3f n = triangleCross(mesh, t);
    n.normalize();
    if (n.dot(corner(mesh, t, 0)) < 0) n.negate();
    return n;
}

// Every corner takes in its own face alone, so the faces' normals serve, one a face, with no
// normal kept a corner.
TEST(KelNormals, CubeAtCreaseZeroGetsFaceNormalsAtEveryCorner) {
    auto faceSet = makeFaceSet(kCube, kCubeFaces, KelFaceSet::kConvex | KelFaceSet::kCounterClockwise |
                                                      KelFaceSet::kNormalPerVertex);
    faceSet->setCreaseAngle(0.0f);
    faceSet->rebuild(KelDrawFlag::normals);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    ASSERT_EQ(checkMesh(mesh), "");
    ASSERT_EQ(mesh.triangleCount, 12);
    EXPECT_EQ(mesh.drawFlags, KelDrawFlag::normals);
    EXPECT_EQ(mesh.normals.size(), 6u * 3u);
    EXPECT_EQ(mesh.normalIndex.size(), 12u);
    for (int t = 0; t < mesh.triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(normalAt(mesh, t, k).equals(outward(mesh, t), 1e-6f)) << t << "/" << k;
    }
}

TEST(KelNormals, SphereAtCreaseNearRightAngleGetsRadialNormals) {
    const int slices = 32, stacks = 16;
    // One point at each pole, the rings in between.
    std::vector<float> points = {0, 1, 0};
    for (int i = 1; i < stacks; ++i) {
        float phi = kPi * float(i) / float(stacks);
        for (int j = 0; j < slices; ++j) {
            float theta = 2 * kPi * float(j) / float(slices);
            points.insert(points.end(), {std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta)});
        }
    }
    points.insert(points.end(), {0, -1, 0});
    const int bottom = 1 + (stacks - 1) * slices;
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + j % slices; };
    std::vector<int> faces;
    for (int j = 0; j < slices; ++j) {
        faces.insert(faces.end(), {0, ring(1, j), ring(1, j + 1), -1});
        for (int i = 1; i + 1 < stacks; ++i) faces.insert(faces.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1), -1});
        faces.insert(faces.end(), {ring(stacks - 1, j), bottom, ring(stacks - 1, j + 1), -1});
    }
    auto faceSet = makeFaceSet(points, faces, KelFaceSet::kConvex | KelFaceSet::kCounterClockwise |
                                                  KelFaceSet::kNormalPerVertex);
    faceSet->setCreaseAngle(1.57f);
    faceSet->rebuild(KelDrawFlag::normals);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    ASSERT_EQ(checkMesh(mesh), "");
    ASSERT_EQ(mesh.triangleCount, 2 * slices * (stacks - 1));
    for (int t = 0; t < mesh.triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            ZptVec3f radial = corner(mesh, t, k);
            radial.normalize();
            EXPECT_TRUE(normalAt(mesh, t, k).equals(radial, 0.01f)) << t << "/" << k;
        }
    }
}

TEST(KelNormals, CornersTakingInEveryFaceAroundTheirCoordinateShareOneNormal) {
    // A strip of three unit quads in y = 0 whose last one rises 60 degrees: x = 0..3, z = 0..1.
    const float rise = std::sqrt(3.0f);
    std::vector<float> strip;
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 4; ++x) strip.insert(strip.end(), {float(x), x == 3 ? rise : 0.0f, float(z)});
    }
    const std::vector<int> quads = {0, 4, 5, 1, -1, 1, 5, 6, 2, -1, 2, 6, 7, 3, -1};
    const int flags = KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kNormalPerVertex;
    auto build = [&](float crease, bool faceColours) {
        auto faceSet = makeFaceSet(strip, quads, flags);
        give<KelColorArray>(*faceSet, &KelFaceSetBase::setColors, {1, 0, 0, 0, 1, 0, 0, 0, 1});
        faceSet->setCreaseAngle(crease);
        faceSet->rebuild(KelDrawFlag::normals | (faceColours ? KelDrawFlag::colors : 0u));
        return faceSet;
    };

    // Below the fold's angle: the fold's corners keep their own faces' normals, the others
    // share their coordinate's, flat up.
    auto creased = build(0.5f, false);
    const KelTriangleMesh& mesh = creased->getMesh();
    ASSERT_EQ(checkMesh(mesh), "");
    ASSERT_EQ(mesh.triangleCount, 6);
    EXPECT_EQ(mesh.stride, 4);
    const ZptVec3f up(0, 1, 0), tilted(-std::sqrt(3.0f) / 2, 0.5f, 0);
    std::vector<int> indexOfCoordinate(8, -1);
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const bool risen = t >= 4;
        for (int k = 0; k < 3; ++k) {
            const int c = mesh.coordIndex[size_t(t * 4 + k)];
            const bool fold = c == 2 || c == 6;
            EXPECT_TRUE(normalAt(mesh, t, k).equals(risen ? tilted : up, 1e-6f)) << t << "/" << k;
            if (fold || risen) continue;
            int& index = indexOfCoordinate[size_t(c)];
            if (index < 0) index = mesh.normalIndex[size_t(t * 4 + k)];
            EXPECT_EQ(mesh.normalIndex[size_t(t * 4 + k)], index) << t << "/" << k;
        }
    }

    // Above it every corner takes in every face: one normal per coordinate through the
    // coordinate list, the very values the corners get when colours per face need a list.
    auto smooth = build(1.2f, false);
    auto listed = build(1.2f, true);
    const KelTriangleMesh& byCoordinate = smooth->getMesh();
    const KelTriangleMesh& byList = listed->getMesh();
    ASSERT_EQ(checkMesh(byCoordinate), "");
    ASSERT_EQ(checkMesh(byList), "");
    EXPECT_EQ(byCoordinate.stride, 3);
    EXPECT_TRUE(byCoordinate.normalIndex.empty());
    EXPECT_EQ(byCoordinate.normals.size(), 8u * 3u);
    EXPECT_EQ(byList.stride, 4);
    EXPECT_EQ(byList.normals.size(), 8u * 3u);
    ASSERT_EQ(byList.triangleCount, byCoordinate.triangleCount);
    for (int t = 0; t < byCoordinate.triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            const ZptVec3f a = normalAt(byCoordinate, t, k), b = normalAt(byList, t, k);
            EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << t << "/" << k;
        }
    }
}

TEST(KelNormals, NormalPerVertexOffGivesOneNormalPerFace) {
    auto faceSet = makeFaceSet(kCube, kCubeFaces, KelFaceSet::kConvex | KelFaceSet::kCounterClockwise);
    faceSet->setCreaseAngle(3.0f);
    faceSet->rebuild(KelDrawFlag::normals);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    ASSERT_EQ(checkMesh(mesh), "");
    EXPECT_EQ(mesh.drawFlags, KelDrawFlag::normals);
    EXPECT_EQ(mesh.normals.size(), 6u * 3u);
    ASSERT_EQ(mesh.normalIndex.size(), 12u);
    for (int t = 0; t < mesh.triangleCount; ++t) {
        // Both triangles of a face share its normal.
        EXPECT_EQ(mesh.normalIndex[size_t(t)], t / 2);
        EXPECT_TRUE(normalAt(mesh, t, 0).equals(outward(mesh, t), 1e-6f));
    }
}

TEST(KelNormals, CcwOffTurnsGeneratedNormalsAround) {
    for (int perVertex : {0, KelFaceSet::kNormalPerVertex}) {
        SCOPED_TRACE(perVertex ? "per vertex" : "per face");
        auto faceSet = makeFaceSet(kCube, kCubeFaces, KelFaceSet::kConvex | perVertex);
        faceSet->rebuild(KelDrawFlag::normals);
        const KelTriangleMesh& mesh = faceSet->getMesh();
        for (int t = 0; t < mesh.triangleCount; ++t) {
            ZptVec3f inward = outward(mesh, t);
            inward.negate();
            EXPECT_TRUE(normalAt(mesh, t, 0).equals(inward, 1e-6f));
        }
    }
}

TEST(KelNormals, GivenNormalsAreUsedAsBoundAndMadeUnitLength) {
    auto faceSet = makeFaceSet({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3}, KelFaceSet::kConvex);
    give<KelNormalArray>(*faceSet, &KelFaceSetBase::setNormals, {0, 0, 2, 0, 3, 0});
    const int normalIndex[] = {1};
    faceSet->setNormalIndex(normalIndex, 1);
    faceSet->rebuild(KelDrawFlag::normals);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    ASSERT_EQ(checkMesh(mesh), "");
    ASSERT_EQ(mesh.triangleCount, 2);
    for (int t = 0; t < 2; ++t) EXPECT_TRUE(normalAt(mesh, t, 0).equals(ZptVec3f(0, 1, 0), 0.0f));
}

}  // namespace
