#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "KelDrawFlag.h"
#include "KelTestObjects.h"

using namespace keltest;

namespace {

constexpr int kConvex = KelFaceSet::kConvex;
constexpr int kCcw = KelFaceSet::kCounterClockwise;

// Points in the plane z = 0.
std::vector<float> flat(std::initializer_list<std::pair<float, float>> points) {
    std::vector<float> out;
    for (auto [x, y] : points) out.insert(out.end(), {x, y, 0.0f});
    return out;
}

// The L: a 2 x 2 square without its upper right quarter.
bool insideL(float x, float y) { return x > 0 && y > 0 && x < 2 && y < 2 && (x < 1 || y < 1); }
// The O: a 3 x 3 square with a hole from 1 to 2.
bool insideO(float x, float y) {
    return x > 0 && y > 0 && x < 3 && y < 3 && !(x > 1 && x < 2 && y > 1 && y < 2);
}

struct PolygonCase {
    const char* name;
    std::vector<float> coordinates;
    std::vector<int> coordIndex;
    int flags;
    // -1: as many as the tessellator makes.
    int triangles;
    float area;
    int addedVertices;
    // Where the centroid of every triangle must lie (x, y); null: anywhere.
    std::function<bool(float, float)> inside;
};

std::vector<PolygonCase> polygonCases() {
    return {
        {"triangle", flat({{0, 0}, {1, 0}, {0, 1}}), {0, 1, 2, -1}, kConvex | kCcw, 1, 0.5f, 0, nullptr},
        {"convex quad", flat({{0, 0}, {2, 0}, {2, 1}, {0, 1}}), {0, 1, 2, 3}, kConvex | kCcw, 2, 2.0f, 0, nullptr},
        {"concave L", flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), {0, 1, 2, 3, 4, 5, -1}, kCcw, -1, 3.0f, 0,
         insideL},
        {"glyph O",
         flat({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {1, 2}, {2, 2}, {2, 1}}),
         {0, 1, 2, 3, -1, 4, 5, 6, 7, -1},
         KelFaceSet::kPrimitive | KelFaceSet::kGlyph,
         -1,
         8.0f,
         0,
         insideO},
        // Edges 0-1 and 2-3 cross at (1, 2/3): two lobes of areas 0.5 and 2.
        {"bow-tie", flat({{0, 0}, {3, 2}, {3, 0}, {0, 1}}), {0, 1, 2, 3, -1}, kCcw, 2, 2.5f, 1, nullptr},
    };
}

TEST(KelTriangulation, PolygonsBecomeTrianglesCoveringThemExactly) {
    for (const PolygonCase& c : polygonCases()) {
        SCOPED_TRACE(c.name);
        auto faceSet = makeFaceSet(c.coordinates, c.coordIndex, c.flags);
        faceSet->rebuild(0);
        const KelTriangleMesh& mesh = faceSet->getMesh();
        ASSERT_EQ(checkMesh(mesh), "");
        if (c.triangles >= 0) {
            EXPECT_EQ(mesh.triangleCount, c.triangles);
        }
        EXPECT_GT(mesh.triangleCount, 0);
        EXPECT_EQ(int(mesh.points().size() / 3), int(c.coordinates.size() / 3) + c.addedVertices);
        float area = 0.0f;
        for (int t = 0; t < mesh.triangleCount; ++t) {
            ZptVec3f n = triangleCross(mesh, t);
            area += 0.5f * n.length();
            if (!c.inside) continue;
            ZptVec3f centroid = (corner(mesh, t, 0) + corner(mesh, t, 1) + corner(mesh, t, 2)) / 3.0f;
            EXPECT_TRUE(c.inside(centroid[0], centroid[1])) << "triangle " << t << " outside the polygon";
        }
        EXPECT_NEAR(area, c.area, 1e-5f);
    }
}

TEST(KelTriangulation, AddedVertexLiesWhereTheEdgesCross) {
    auto faceSet = makeFaceSet(flat({{0, 0}, {3, 2}, {3, 0}, {0, 1}}), {0, 1, 2, 3}, kCcw);
    faceSet->rebuild(0);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    ASSERT_EQ(mesh.points().size(), 15u);
    EXPECT_NEAR(mesh.points()[12], 1.0f, 1e-6f);
    EXPECT_NEAR(mesh.points()[13], 2.0f / 3.0f, 1e-6f);
}

// The triangles keep the vertex order of their polygon whichever way the ccw flag says
// it runs; the view picks the corner order from the flag.
TEST(KelTriangulation, WindingFollowsThePolygonWithCcwOnAndOff) {
    struct WindingCase {
        const char* name;
        std::vector<float> coordinates;
        std::vector<int> coordIndex;
        int flags;
        float sign;
    };
    std::vector<float> l = flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    const WindingCase cases[] = {
        {"fan, counter-clockwise", flat({{0, 0}, {2, 0}, {2, 1}, {0, 1}}), {0, 1, 2, 3}, kConvex, 1.0f},
        {"fan, clockwise", flat({{0, 0}, {2, 0}, {2, 1}, {0, 1}}), {3, 2, 1, 0}, kConvex, -1.0f},
        {"tessellated, counter-clockwise", l, {0, 1, 2, 3, 4, 5}, 0, 1.0f},
        {"tessellated, clockwise", l, {5, 4, 3, 2, 1, 0}, 0, -1.0f},
        {"glyph", flat({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {1, 2}, {2, 2}, {2, 1}}),
         {0, 1, 2, 3, -1, 4, 5, 6, 7}, KelFaceSet::kGlyph, 1.0f},
    };
    for (const WindingCase& c : cases) {
        for (int ccw : {0, kCcw}) {
            SCOPED_TRACE(std::string(c.name) + (ccw ? ", ccw on" : ", ccw off"));
            auto faceSet = makeFaceSet(c.coordinates, c.coordIndex, c.flags | ccw);
            faceSet->rebuild(0);
            const KelTriangleMesh& mesh = faceSet->getMesh();
            ASSERT_GT(mesh.triangleCount, 0);
            for (int t = 0; t < mesh.triangleCount; ++t) EXPECT_GT(c.sign * triangleCross(mesh, t)[2], 0.0f);
        }
    }
}

TEST(KelTriangulation, ConcavePolygonOutsideTheXyPlane) {
    // The L turned into the plane y = 0.
    std::vector<float> coordinates;
    for (auto [x, z] : {std::pair{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}) {
        coordinates.insert(coordinates.end(), {float(x), 0.0f, float(z)});
    }
    auto faceSet = makeFaceSet(coordinates, {0, 1, 2, 3, 4, 5}, 0);
    faceSet->rebuild(0);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    float area = 0.0f;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        area += 0.5f * triangleCross(mesh, t).length();
        ZptVec3f centroid = (corner(mesh, t, 0) + corner(mesh, t, 1) + corner(mesh, t, 2)) / 3.0f;
        EXPECT_TRUE(insideL(centroid[0], centroid[2]));
    }
    EXPECT_NEAR(area, 3.0f, 1e-5f);
}

TEST(KelTriangulation, BadPolygonsAreDroppedAndTheRestKept) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> square = flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    struct DropCase {
        const char* name;
        std::vector<float> coordinates;
        std::vector<int> coordIndex;
        int flags;
        int triangles;
        bool warned;
    };
    std::vector<float> withNan = square;
    withNan[4] = nan;
    std::vector<float> withInf = square;
    withInf[11] = inf;
    const DropCase cases[] = {
        {"index outside the array", square, {0, 1, 2, -1, 0, 2, 4, -1}, kConvex, 1, true},
        {"index outside, not convex", square, {0, 1, 2, 3, -1, 0, 2, 7, 3}, 0, 2, true},
        {"not-a-number coordinate", withNan, {0, 2, 3, -1, 0, 1, 2}, kConvex, 1, true},
        {"infinite coordinate", withInf, {0, 1, 2, -1, 0, 2, 3}, 0, 1, true},
        {"two vertices", square, {0, 1, -1, 1, 2, 3}, kConvex, 1, false},
        {"collinear", flat({{0, 0}, {1, 0}, {2, 0}}), {0, 1, 2}, 0, 0, false},
        {"repeated vertex", square, {0, 0, 0, -1}, kConvex, 0, false},
        {"only separators", square, {-1, -1, -5}, kConvex, 0, false},
        {"empty list", square, {}, kConvex, 0, false},
        {"glyph with a short contour", flat({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 1}, {1, 2}}),
         {0, 1, 2, 3, -1, 4, 5}, KelFaceSet::kGlyph, 2, false},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto faceSet = makeFaceSet(c.coordinates, c.coordIndex, c.flags);
        faceSet->rebuild(KelDrawFlag::parts);
        EXPECT_EQ(checkMesh(faceSet->getMesh()), "");
        EXPECT_EQ(faceSet->getTriangleCount(), c.triangles);
        EXPECT_EQ(log.contains("dropped"), c.warned);
    }
}

TEST(KelTriangulation, NoCoordinatesGiveNoTriangles) {
    Ref<TestFaceSet> faceSet(new TestFaceSet());
    const int list[] = {0, 1, 2};
    faceSet->setCoordIndex(list, 3);
    LogCapture log;
    faceSet->rebuild(KelDrawFlag::parts);
    EXPECT_EQ(faceSet->getTriangleCount(), 0);
    EXPECT_TRUE(log.contains("outside the 0 coordinates"));
}

TEST(KelTriangulation, RebuildsOnlyAfterAChangeOrForMissingParts) {
    auto faceSet = makeFaceSet(flat({{0, 0}, {1, 0}, {0, 1}}), {0, 1, 2}, kConvex);
    EXPECT_TRUE(faceSet->isDirty());
    faceSet->update(KelDrawFlag::normals);
    EXPECT_FALSE(faceSet->isDirty());
    EXPECT_EQ(faceSet->getBuiltMask(), KelDrawFlag::normals);
    faceSet->update(KelDrawFlag::texCoords);
    EXPECT_EQ(faceSet->getBuiltMask(), KelDrawFlag::normals | KelDrawFlag::texCoords);
    EXPECT_EQ(faceSet->getDrawFlags() & (KelDrawFlag::normals | KelDrawFlag::texCoords),
              KelDrawFlag::normals | KelDrawFlag::texCoords);
    // The same index list again still counts as a change: the engine refills in place.
    const int list[] = {0, 1, 2};
    faceSet->setCoordIndex(list, 3);
    EXPECT_TRUE(faceSet->isDirty());
    faceSet->update(0);
    EXPECT_EQ(faceSet->getBuiltMask(), 0u);
}

// A shared list is read where its owner keeps it: the owner's values at each rebuild, and
// nothing once the loan is revoked.
TEST(KelTriangulation, ASharedIndexListIsReadInPlace) {
    auto faceSet = makeFaceSet(flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), {}, kConvex);
    std::vector<int> owned = {0, 1, 2, -1};
    auto loan = std::make_shared<KelIndexLoan>(owned);
    faceSet->shareIndex(KelFaceSet::kCoordIndex, loan);
    EXPECT_TRUE(faceSet->isDirty());
    faceSet->update(0);
    EXPECT_EQ(faceSet->getTriangleCount(), 1);

    // The owner refills in place and shares again, as the engine does after a change.
    owned = {0, 1, 2, 3};
    loan->revoke();
    loan = std::make_shared<KelIndexLoan>(owned);
    faceSet->shareIndex(KelFaceSet::kCoordIndex, loan);
    faceSet->update(0);
    EXPECT_EQ(faceSet->getTriangleCount(), 2);

    // A revoked loan reads as an empty list.
    loan->revoke();
    faceSet->rebuild(0);
    EXPECT_EQ(faceSet->getTriangleCount(), 0);

    // A copy given later takes the loan's place; an unknown kind changes nothing.
    const int list[] = {0, 1, 2};
    faceSet->setCoordIndex(list, 3);
    faceSet->shareIndex(7, loan);
    faceSet->update(0);
    EXPECT_EQ(faceSet->getTriangleCount(), 1);
}

// Triangles given as such (three corners, then a separator) are already the mesh's list: it
// reads them where the face set keeps them, and so do per-vertex colours going by them, so a
// large mesh of triangles holds its indices once. A loan revoked since is noticed at the next
// update, before the mesh is read again.
TEST(KelTriangulation, TrianglesGivenAsSuchAreReadInPlace) {
    auto faceSet = makeFaceSet(flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), {}, kConvex | KelFaceSet::kColorPerVertex);
    give<KelColorArray>(*faceSet, &KelFaceSetBase::setColors, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    std::vector<int> owned = {0, 1, 2, -1, 0, 2, 3, -1};
    auto loan = std::make_shared<KelIndexLoan>(owned);
    faceSet->shareIndex(KelFaceSet::kCoordIndex, loan);
    faceSet->update(KelDrawFlag::colors);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    EXPECT_EQ(checkMesh(mesh), "");
    EXPECT_EQ(mesh.triangleCount, 2);
    EXPECT_EQ(mesh.coordIndices().data(), owned.data()) << "no copy of the triangles";
    EXPECT_EQ(mesh.colorIndices().data(), owned.data()) << "no list of the colours' own";
    EXPECT_TRUE(mesh.coordIndex.empty());
    EXPECT_TRUE(mesh.colorIndex.empty());

    // Quads are not the mesh's list: it gets its own.
    std::vector<int> quads = {0, 1, 2, 3, -1};
    auto quadLoan = std::make_shared<KelIndexLoan>(quads);
    faceSet->shareIndex(KelFaceSet::kCoordIndex, quadLoan);
    faceSet->update(KelDrawFlag::colors);
    EXPECT_EQ(checkMesh(faceSet->getMesh()), "");
    EXPECT_NE(faceSet->getMesh().coordIndices().data(), quads.data());

    faceSet->shareIndex(KelFaceSet::kCoordIndex, loan);
    faceSet->update(KelDrawFlag::colors);
    ASSERT_EQ(faceSet->getMesh().coordIndices().data(), owned.data());
    loan->revoke();
    faceSet->update(KelDrawFlag::colors);
    EXPECT_EQ(checkMesh(faceSet->getMesh()), "");
    EXPECT_EQ(faceSet->getMesh().triangleCount, 0);
}

// Without added vertices the mesh reads the coordinate array in place; a refill of that array
// that moves its values is noticed at the next update, before the mesh is read again.
TEST(KelTriangulation, TheMeshReadsTheCoordinateArrayInPlace) {
    Ref<TestFaceSet> faceSet(new TestFaceSet());
    auto* coordinates = makeArray<KelCoordinateArray>(flat({{0, 0}, {1, 0}, {0, 1}}));
    faceSet->setCoordinates(coordinates);
    const int list[] = {0, 1, 2};
    faceSet->setCoordIndex(list, 3);
    faceSet->setFlags(kConvex, 31);
    faceSet->update(0);
    EXPECT_EQ(faceSet->getMesh().points().data(), coordinates->getData()) << "no copy of the coordinates";
    EXPECT_TRUE(faceSet->getMesh().coordinates.empty());

    // The engine refills the same array when its node changes; a larger array moves.
    const std::vector<float> more = flat({{0, 0}, {2, 0}, {0, 2}, {5, 5}, {6, 5}, {5, 6}, {7, 7}, {8, 8}});
    coordinates->setData(more.data(), int(more.size()) / 3);
    faceSet->update(0);
    EXPECT_EQ(faceSet->getMesh().points().data(), coordinates->getData());
    EXPECT_EQ(corner(faceSet->getMesh(), 0, 1), ZptVec3f(2, 0, 0));

    // An array emptied in place leaves nothing to read.
    coordinates->setData(nullptr, 0);
    LogCapture log;
    faceSet->update(0);
    EXPECT_EQ(faceSet->getTriangleCount(), 0);
    EXPECT_TRUE(faceSet->getMesh().points().empty());
    coordinates->release();
}

// A geometry without normals, colours or texture coordinates clears them at every build:
// clearing what is clear must not make the face set split its polygons again.
TEST(KelTriangulation, ClearingWhatIsClearIsNoChange) {
    auto faceSet = makeFaceSet(flat({{0, 0}, {1, 0}, {0, 1}}), {0, 1, 2}, kConvex);
    faceSet->setCreaseAngle(1.5f);
    const int list[] = {0, 0, 0};
    struct Step {
        const char* name;
        std::function<void(KelFaceSetBase&)> call;
        bool changes;
    };
    const Step steps[] = {
        {"no normals again", [](KelFaceSetBase& f) { f.setNormals(nullptr); }, false},
        {"no colours again", [](KelFaceSetBase& f) { f.setColors(nullptr); }, false},
        {"no texture coordinates again", [](KelFaceSetBase& f) { f.setTexCoords(nullptr); }, false},
        {"empty normal index again", [](KelFaceSetBase& f) { f.setNormalIndex(nullptr, 0); }, false},
        {"empty colour index again", [](KelFaceSetBase& f) { f.setColorIndex(nullptr, 0); }, false},
        {"empty texture index again", [&](KelFaceSetBase& f) { f.setTexCoordIndex(list, 0); }, false},
        {"no loan again", [](KelFaceSetBase& f) { f.shareIndex(KelFaceSet::kColorIndex, nullptr); }, false},
        {"the same crease angle", [](KelFaceSetBase& f) { f.setCreaseAngle(1.5f); }, false},
        {"another crease angle", [](KelFaceSetBase& f) { f.setCreaseAngle(0.5f); }, true},
        {"a normal index", [&](KelFaceSetBase& f) { f.setNormalIndex(list, 3); }, true},
        {"that index cleared", [](KelFaceSetBase& f) { f.setNormalIndex(nullptr, 0); }, true},
        {"normals", [](KelFaceSetBase& f) { give<KelNormalArray>(f, &KelFaceSetBase::setNormals, {0, 0, 1}); }, true},
        {"those normals cleared", [](KelFaceSetBase& f) { f.setNormals(nullptr); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        faceSet->update(KelDrawFlag::normals);
        ASSERT_FALSE(faceSet->isDirty());
        step.call(*faceSet);
        EXPECT_EQ(faceSet->isDirty(), step.changes);
    }
}

}  // namespace
