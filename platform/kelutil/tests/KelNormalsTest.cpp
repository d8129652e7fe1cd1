/*
 * Checks the normals a face set generates or takes over, in the forms its mesh may store them: one
 * per face, one per coordinate, an indexed list per corner, or packed per corner. The tests set
 * flags and crease angle, call rebuild() with the normals bit, validate the mesh with checkMesh
 * and only then read its lists. normalAt hides the storage form, so the same expectations serve
 * them all, and outward supplies a reference that does not depend on winding. Crease angles are in
 * radians.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "KelDrawFlag.h"
#include "KelPackedNormal.h"
#include "KelTestObjects.h"

using namespace keltest;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Unit cube around the origin, faces counter-clockwise seen from outside.
const std::vector<float> kCube = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
// Six quads, two triangles each once split, so triangles t and t + 1 with t even belong to face t
// / 2.
const std::vector<int> kCubeFaces = {0, 3, 2, 1, -1, 4, 5, 6, 7, -1, 0, 1, 5, 4, -1,
                                     2, 3, 7, 6, -1, 0, 4, 7, 3, -1, 1, 2, 6, 5, -1};

// Returns the normal of corner k of triangle t, whichever way the mesh stores it. The packed form
// has to be tested first, because such a mesh leaves its normals and index lists empty and the
// code below would read past their ends.
ZptVec3f normalAt(const KelTriangleMesh& mesh, int t, int k) {
    if (!mesh.cornerNormals.empty()) {
        float n[3];
        KelPackedNormal::unpack(mesh.cornerNormals[size_t(t * 3 + k)], n);
        return ZptVec3f(n);
    }
    // With stride 3 the coordinate list doubles as the normal index; with stride 4 the normals
    // have their own list, four entries a triangle. Corner 1 of triangle 2 is thus entry 7 in the
    // first and entry 9 in the second. Without the per-corner flag there is one index a triangle
    // and k plays no part.
    int stride = mesh.stride;
    int index = (mesh.drawFlags & KelDrawFlag::normalsPerCorner)
                    ? (stride == 3 ? mesh.coordIndices()[size_t(t * 3 + k)] : mesh.normalIndices()[size_t(t * 4 + k)])
                    : mesh.normalIndices()[size_t(t)];
    return ZptVec3f(&mesh.normals[size_t(index) * 3]);
}

// The normal of the triangle's plane, pointing out of the solid around the origin.
ZptVec3f outward(const KelTriangleMesh& mesh, int t) {
    ZptVec3f n = triangleCross(mesh, t);
    n.normalize();
    // The first corner, taken as a vector from the origin, points out of the solid, so a negative
    // dot product means the normal points in. For the cube's face z = 1, a normal of (0, 0, -1)
    // gives -1 and is flipped. This needs the origin strictly inside the solid.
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
    // Equality rules out the per-corner flag too: the per-vertex request was reduced to six
    // normals and one index for each of the 12 triangles.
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
            // The minus on z makes theta run counter-clockwise seen from above the upper pole,
            // which the vertex order of the faces below relies on to be counter-clockwise from
            // outside.
            points.insert(points.end(), {std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta)});
        }
    }
    points.insert(points.end(), {0, -1, 0});
    const int bottom = 1 + (stacks - 1) * slices;
    // Index of point j on ring i, counting rings from 1 because point 0 is the pole. The modulo
    // closes the ring: ring(1, 31) is 32 and ring(1, 32) is 1 again.
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + j % slices; };
    std::vector<int> faces;
    for (int j = 0; j < slices; ++j) {
        faces.insert(faces.end(), {0, ring(1, j), ring(1, j + 1), -1});
        // Quads join neighbouring rings, 14 bands of 32; with the 64 triangles at the poles that
        // makes 14 * 32 * 2 + 64 = 960 triangles, the count asserted below.
        for (int i = 1; i + 1 < stacks; ++i) faces.insert(faces.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1), -1});
        faces.insert(faces.end(), {ring(stacks - 1, j), bottom, ring(stacks - 1, j + 1), -1});
    }
    auto faceSet = makeFaceSet(points, faces, KelFaceSet::kConvex | KelFaceSet::kCounterClockwise |
                                                  KelFaceSet::kNormalPerVertex);
    // Just under a right angle, while neighbouring bands and slices turn by about 11 degrees, so
    // no edge counts as a crease and the faces around a point blend.
    faceSet->setCreaseAngle(1.57f);
    faceSet->rebuild(KelDrawFlag::normals);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    ASSERT_EQ(checkMesh(mesh), "");
    ASSERT_EQ(mesh.triangleCount, 2 * slices * (stacks - 1));
    for (int t = 0; t < mesh.triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            // On a sphere around the origin the direction to a point is its exact normal. The
            // tolerance leaves room for normals blended from flat facets.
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
        // Point x of row z gets index z * 4 + x, so the fold at x = 2 runs through coordinates 2
        // and 6.
        for (int x = 0; x < 4; ++x) strip.insert(strip.end(), {float(x), x == 3 ? rise : 0.0f, float(z)});
    }
    const std::vector<int> quads = {0, 4, 5, 1, -1, 1, 5, 6, 2, -1, 2, 6, 7, 3, -1};
    const int flags = KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kNormalPerVertex;
    // Builds the strip with one colour per quad. The colours are set in both variants, but they
    // affect the mesh only when the rebuild mask asks for them, so the two differ in nothing else.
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
    // The reference points into the face set, so the Ref returned by build has to be kept for as
    // long as the mesh is read.
    const KelTriangleMesh& mesh = creased->getMesh();
    ASSERT_EQ(checkMesh(mesh), "");
    ASSERT_EQ(mesh.triangleCount, 6);
    // Coordinates 2 and 6 need two normals each, so the coordinate list cannot serve as the normal
    // index.
    EXPECT_EQ(mesh.stride, 4);
    // The risen quad runs along (1, sqrt(3), 0); tilted is the unit vector at right angles to that
    // and to z, on the upper side.
    const ZptVec3f up(0, 1, 0), tilted(-std::sqrt(3.0f) / 2, 0.5f, 0);
    std::vector<int> indexOfCoordinate(8, -1);
    for (int t = 0; t < mesh.triangleCount; ++t) {
        // Triangles 4 and 5 come from the third quad.
        const bool risen = t >= 4;
        for (int k = 0; k < 3; ++k) {
            const int c = mesh.coordIndex[size_t(t * 4 + k)];
            const bool fold = c == 2 || c == 6;
            EXPECT_TRUE(normalAt(mesh, t, k).equals(risen ? tilted : up, 1e-6f)) << t << "/" << k;
            if (fold || risen) continue;
            int& index = indexOfCoordinate[size_t(c)];
            // The first corner seen at a coordinate records its normal index and later ones must
            // repeat it. Coordinates 1 and 5 lie on both flat quads, so this shows sharing across
            // faces and not just within one.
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
            // Compared without tolerance: the storage form may change how a normal is found, but
            // not a single bit of its value.
            EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << t << "/" << k;
        }
    }
}

// A sheet of columns x rows unit quads (or each as two triangles) in y = 0 whose columns from
// fold on rise 60 degrees.
Ref<TestFaceSet> foldedSheet(int columns, int rows, int fold, float crease, bool triangles) {
    const float rise = std::sqrt(3.0f);
    std::vector<float> points;
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x)
            points.insert(points.end(), {float(x), x > fold ? float(x - fold) * rise : 0.0f, float(z)});
    auto at = [&](int x, int z) { return z * (columns + 1) + x; };
    std::vector<int> quads;
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x) {
            // Both triangles share the diagonal from (x, z) to (x + 1, z + 1) and keep the quad's
            // winding, so the normals still point up.
            if (triangles)
                quads.insert(quads.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1), -1, at(x, z), at(x + 1, z + 1), at(x + 1, z), -1});
            else
                quads.insert(quads.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x + 1, z), -1});
        }
    auto faceSet = makeFaceSet(points, quads, KelFaceSet::kConvex | KelFaceSet::kCounterClockwise |
                                                  KelFaceSet::kNormalPerVertex);
    faceSet->setCreaseAngle(crease);
    faceSet->rebuild(KelDrawFlag::normals);
    return faceSet;
}

// From a million corners on a mesh keeps its generated normals packed, one a corner, with no
// list of normals or index; each corner gets the normal the small mesh's corners get: below
// the fold's angle its own side's, above it the fold's corners take in both sides.
TEST(KelNormals, LargeMeshesKeepOnePackedNormalACorner) {
    const ZptVec3f up(0, 1, 0), tilted(-std::sqrt(3.0f) / 2, 0.5f, 0);
    // Each crease angle is run with quads and with ready-made triangles, since the size limit and
    // the blending must hold for either kind of input.
    for (auto [crease, triangles] : {std::pair{0.5f, false}, {1.2f, false}, {0.5f, true}, {1.2f, true}}) {
        SCOPED_TRACE(std::to_string(crease) + (triangles ? " triangles" : " quads"));
        auto small = foldedSheet(4, 2, 2, crease, triangles);
        auto large = foldedSheet(600, 450, 300, crease, triangles);  // 1,080,000 corners of quads at least
        const KelTriangleMesh& few = small->getMesh();
        const KelTriangleMesh& many = large->getMesh();
        ASSERT_EQ(checkMesh(many), "");
        ASSERT_EQ(checkMesh(few), "");
        ASSERT_EQ(many.triangleCount, 2 * 600 * 450);
        EXPECT_TRUE(few.cornerNormals.empty());
        EXPECT_EQ(many.cornerNormals.size(), size_t(many.triangleCount) * 3);
        EXPECT_TRUE(many.normals.empty());
        EXPECT_TRUE(many.normalIndex.empty());
        // The small sheet's normal at the fold, at its inner row.
        ZptVec3f foldNormal;
        // The search does not stop at the first match, so the last corner found there wins. Below
        // the fold's angle that may be a corner of either side, hence the either-or check that
        // follows.
        for (int t = 0; t < few.triangleCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (corner(few, t, k).equals(ZptVec3f(2, 0, 1), 0.0f)) foldNormal = normalAt(few, t, k);
        if (crease < 1.0f) {
            EXPECT_TRUE(foldNormal.equals(up, 1e-6f) || foldNormal.equals(tilted, 1e-6f));
        } else {
            // up and tilted have a dot product of 0.5, so a corner that kept one side's normal
            // would fail one of these checks. An even blend gives about 0.87 with both.
            EXPECT_GT(foldNormal.dot(up), 0.6f);
            EXPECT_GT(foldNormal.dot(tilted), 0.6f);
        }
        int mismatches = 0;
        for (int t = 0; t < many.triangleCount; ++t) {
            // Flat triangles have y = 0 throughout, which makes the x component of their cross
            // product exactly zero; on the risen side it is not.
            const bool risen = triangleCross(many, t)[0] != 0.0f;
            for (int k = 0; k < 3; ++k) {
                const ZptVec3f p = corner(many, t, k);
                // Exact comparison is fine here, because the x values are whole numbers that a
                // float holds exactly.
                const bool atFold = p[0] == 300.0f;
                // Inner rows: the faces around are the small sheet's.
                const bool inner = p[2] > 0.0f && p[2] < 450.0f;
                ZptVec3f expected = risen ? tilted : up;
                if (atFold && crease > 1.0f) {
                    // On the first and last row fewer faces meet at the fold than around the small
                    // sheet's inner point, so foldNormal is no reference there.
                    if (!inner) continue;
                    expected = foldNormal;
                }
                // The count goes up for each wrong corner, but only the first five are reported,
                // so a broken build does not flood the output with over a million failures. The
                // tolerance is wider than for the small meshes to allow for the packing.
                if (!normalAt(many, t, k).equals(expected, 1e-4f) && ++mismatches <= 5)
                    ADD_FAILURE() << "triangle " << t << " corner " << k;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(KelNormals, NormalPerVertexOffGivesOneNormalPerFace) {
    auto faceSet = makeFaceSet(kCube, kCubeFaces, KelFaceSet::kConvex | KelFaceSet::kCounterClockwise);
    // Wider than the cube's right-angled edges: if the angle were applied despite the missing
    // per-vertex flag, the normals would blend and the comparison with outward would fail.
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
    // The flag is left out in both runs, so the expected direction is the opposite of outward,
    // which ignores the winding.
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
    // The face lies in z = 0, so its own normal would be along z. Index 1 selects (0, 3, 0)
    // instead, and the expected (0, 1, 0) shows both that the index was followed and that the
    // length was brought to 1.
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
