/*
 * Rebuilds small face sets and checks how colours, normals and texture coordinates end up bound to
 * the triangles: which index list each gets, the stride and the draw flags. A test makes the face
 * set, hands it arrays and index lists, calls rebuild with the parts it wants and only then looks
 * at the mesh. Besides plain bindings the tests cover bad index lists, dropped polygons, the
 * default texture mapping and a vertex that triangulation adds.
 */
#include <gtest/gtest.h>

#include "KelDrawFlag.h"
#include "KelTestObjects.h"

using namespace keltest;

namespace {

using namespace KelDrawFlag;

// A unit square as two triangles, so that per-face data has two faces.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// Triangles that each end in a negative entry already have the stride 4 layout, so the mesh is
// expected to give back exactly this list.
const std::vector<int> kTwoFaces = {0, 1, 2, -1, 0, 2, 3, -1};
const std::vector<float> kFourColours = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
// Already of unit length, as the mesh keeps its normals, so a test can expect them back unchanged.
const std::vector<float> kFourNormals = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, -1};

// One way to bind a value: list is the index list handed in, and expectedIndex the one the mesh
// must give back, with groups of four per vertex and one entry per triangle per face.
struct BindingCase {
    const char* name;
    bool perVertex;
    std::vector<int> list;
    int stride;
    uint32_t drawFlags;
    std::vector<int> expectedIndex;
};

// The same cases serve colours and normals: per vertex or per face, own list or empty. Per
// vertex without a list of their own they go by the triangles as given.
std::vector<BindingCase> bindingCases(uint32_t given, uint32_t perCorner) {
    // Without a list of its own a per-face value goes by the face number, hence 0 and 1; with {2,
    // 3} the first face takes value 2 and the second value 3.
    return {
        {"per vertex, empty list", true, {}, 4, given | perCorner, kTwoFaces},
        {"per vertex, own list", true, {3, 2, 1, -1, 3, 1, 0, -1}, 4, given | perCorner, {3, 2, 1, -1, 3, 1, 0, -1}},
        {"per face, empty list", false, {}, 4, given, {0, 1}},
        {"per face, own list", false, {2, 3}, 4, given, {2, 3}},
    };
}

TEST(KelBindings, ColoursGiveTheirListsStrideAndDrawFlags) {
    for (const BindingCase& c : bindingCases(colors, colorsPerCorner)) {
        SCOPED_TRACE(c.name);
        auto faceSet = makeFaceSet(kSquare, kTwoFaces, KelFaceSet::kConvex | (c.perVertex ? KelFaceSet::kColorPerVertex : 0));
        give<KelColorArray>(*faceSet, &KelFaceSetBase::setColors, kFourColours);
        faceSet->setColorIndex(c.list.data(), int(c.list.size()));
        faceSet->rebuild(colors);
        const KelTriangleMesh& mesh = faceSet->getMesh();
        ASSERT_EQ(checkMesh(mesh), "");
        EXPECT_EQ(mesh.stride, c.stride);
        EXPECT_EQ(mesh.drawFlags, c.drawFlags);
        EXPECT_EQ(listOf(mesh.colorIndices()), c.expectedIndex);
        EXPECT_EQ(mesh.colors, kFourColours);
        EXPECT_EQ(listOf(mesh.coordIndices()), kTwoFaces);
    }
}

TEST(KelBindings, NormalsGiveTheirListsStrideAndDrawFlags) {
    for (const BindingCase& c : bindingCases(normals, normalsPerCorner)) {
        SCOPED_TRACE(c.name);
        auto faceSet = makeFaceSet(kSquare, kTwoFaces, KelFaceSet::kConvex | (c.perVertex ? KelFaceSet::kNormalPerVertex : 0));
        give<KelNormalArray>(*faceSet, &KelFaceSetBase::setNormals, kFourNormals);
        faceSet->setNormalIndex(c.list.data(), int(c.list.size()));
        faceSet->rebuild(normals);
        const KelTriangleMesh& mesh = faceSet->getMesh();
        ASSERT_EQ(checkMesh(mesh), "");
        EXPECT_EQ(mesh.stride, c.stride);
        EXPECT_EQ(mesh.drawFlags, c.drawFlags);
        EXPECT_EQ(listOf(mesh.normalIndices()), c.expectedIndex);
        EXPECT_EQ(mesh.normals, kFourNormals);
    }
}

// The quad {0, 1, 2, 3} has to be split, so unlike kTwoFaces its list cannot serve as the groups
// of the mesh. Stride 3 is possible only while each lookup can go through the coordinate list; a
// separate list, a value per face or a glyph calls for 4.
TEST(KelBindings, StrideThreeOnlyWhenEveryListIsTheCoordinateList) {
    struct StrideCase {
        const char* name;
        int flags;
        bool ownTexCoordIndex;
        // What rebuild is asked for. The arrays are set in each case, but with 0 none is built, so
        // the first case keeps stride 3 although its flags make colours and normals per face.
        uint32_t parts;
        int stride;
    };
    const int perVertex = KelFaceSet::kColorPerVertex | KelFaceSet::kNormalPerVertex;
    const StrideCase cases[] = {
        {"coordinates only", 0, false, 0, 3},
        {"shared per-vertex colours, normals and texture coordinates", perVertex, false, parts, 3},
        {"texture coordinates with their own list", perVertex, true, parts, 4},
        {"colours per face", KelFaceSet::kNormalPerVertex, false, colors, 4},
        {"glyph", perVertex | KelFaceSet::kGlyph | KelFaceSet::kPrimitive, false, parts, 4},
        {"glyph, coordinates only", KelFaceSet::kGlyph, false, 0, 4},
    };
    for (const StrideCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto faceSet = makeFaceSet(kSquare, {0, 1, 2, 3}, c.flags | KelFaceSet::kConvex);
        give<KelColorArray>(*faceSet, &KelFaceSetBase::setColors, kFourColours);
        give<KelNormalArray>(*faceSet, &KelFaceSetBase::setNormals, kFourNormals);
        give<KelTexCoordArray>(*faceSet, &KelFaceSetBase::setTexCoords, {0, 0, 1, 0, 1, 1, 0, 1});
        const int texCoordIndex[] = {3, 2, 1, 0};
        if (c.ownTexCoordIndex) faceSet->setTexCoordIndex(texCoordIndex, 4);
        faceSet->rebuild(c.parts);
        EXPECT_EQ(checkMesh(faceSet->getMesh()), "");
        EXPECT_EQ(faceSet->getStride(), c.stride);
        EXPECT_EQ((faceSet->getDrawFlags() & stride3) != 0, c.stride == 3);
    }
}

TEST(KelBindings, DefaultMappingFollowsTheLargestExtents) {
    // A 2 x 1 x 0.5 box's corners.
    std::vector<float> box;
    // Bit 0 of i selects x, bit 1 y and bit 2 z, so corner 3 is (2, 1, 0).
    for (int i = 0; i < 8; ++i) box.insert(box.end(), {(i & 1) ? 2.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 0.5f : 0.0f});
    auto faceSet = makeFaceSet(box, {0, 2, 3, 1, -1, 4, 5, 7, 6, -1, 0, 1, 5, 4, -1, 2, 6, 7, 3, -1,
                                     0, 4, 6, 2, -1, 1, 3, 7, 5, -1},
                               KelFaceSet::kConvex | KelFaceSet::kCounterClockwise);
    faceSet->rebuild(texCoords);
    const KelTriangleMesh& mesh = faceSet->getMesh();
    ASSERT_EQ(checkMesh(mesh), "");
    EXPECT_EQ(mesh.drawFlags, texCoords | stride3);
    for (int i = 0; i < 8; ++i) {
        // Both directions are divided by the largest extent, 2, which keeps the proportions:
        // corner 3 gets (1, 0.5). The box starts at the origin, so the expected values need no
        // offset.
        EXPECT_FLOAT_EQ(mesh.texCoords[size_t(i) * 2], box[size_t(i) * 3] / 2.0f) << i;
        EXPECT_FLOAT_EQ(mesh.texCoords[size_t(i) * 2 + 1], box[size_t(i) * 3 + 1] / 2.0f) << i;
    }
}

TEST(KelBindings, BadIndicesDropTheirBinding) {
    // A face set with one faulty binding. Bad colours vanish from drawFlags, while bad normals or
    // texture coordinates are replaced by generated ones and keep their bits.
    struct DropCase {
        const char* name;
        int flags;
        std::vector<int> colorIndex;
        std::vector<int> normalIndex;
        std::vector<int> texCoordIndex;
        int colourCount;
        uint32_t drawFlags;
        const char* warning;
    };
    const int perVertex = KelFaceSet::kColorPerVertex | KelFaceSet::kNormalPerVertex;
    // The corners of the two faces sit at places 0 to 2 and 4 to 6 of a list, with the separator
    // at 3. Seven entries therefore cover them, {0, 1, 2, -1, 0} stops short of places 5 and 6,
    // and a -1 at place 5 is a corner without a value.
    const DropCase cases[] = {
        {"colour index outside", perVertex, {0, 1, 9, -1, 0, 2, 3}, {}, {}, 4, normals | normalsPerCorner | texCoords,
         "colours ignored"},
        {"colour list too short", perVertex, {0, 1, 2, -1, 0}, {}, {}, 4, normals | normalsPerCorner | texCoords,
         "colours ignored"},
        {"negative colour index at a corner", perVertex, {0, 1, 2, -1, 0, -1, 3}, {}, {}, 4,
         normals | normalsPerCorner | texCoords, "colours ignored"},
        {"fewer colours than faces", KelFaceSet::kNormalPerVertex, {}, {}, {}, 1, normals | normalsPerCorner | texCoords,
         "colours ignored"},
        {"fewer colours than vertices", perVertex, {}, {}, {}, 3, normals | normalsPerCorner | texCoords,
         "colours ignored"},
        // Generated normals of a flat square come one per coordinate.
        {"normal index outside", perVertex, {}, {0, 1, 2, -1, 0, 2, 4}, {}, 4,
         colors | colorsPerCorner | normals | normalsPerCorner | texCoords, "normals generated"},
        {"texture coordinate list too short", perVertex, {}, {}, {0, 1}, 4,
         colors | colorsPerCorner | normals | normalsPerCorner | texCoords, "default texture mapping"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto faceSet = makeFaceSet(kSquare, kTwoFaces, KelFaceSet::kConvex | c.flags);
        // Three floats a colour: a count of 3 leaves vertex 3 without one, a count of 1 the second
        // face.
        give<KelColorArray>(*faceSet, &KelFaceSetBase::setColors,
                            std::vector<float>(kFourColours.begin(), kFourColours.begin() + c.colourCount * 3));
        give<KelNormalArray>(*faceSet, &KelFaceSetBase::setNormals, kFourNormals);
        give<KelTexCoordArray>(*faceSet, &KelFaceSetBase::setTexCoords, {0, 0, 1, 0, 1, 1, 0, 1});
        faceSet->setColorIndex(c.colorIndex.data(), int(c.colorIndex.size()));
        faceSet->setNormalIndex(c.normalIndex.data(), int(c.normalIndex.size()));
        faceSet->setTexCoordIndex(c.texCoordIndex.data(), int(c.texCoordIndex.size()));
        faceSet->rebuild(parts);
        const KelTriangleMesh& mesh = faceSet->getMesh();
        EXPECT_EQ(checkMesh(mesh), "");
        EXPECT_EQ(mesh.triangleCount, 2);
        EXPECT_EQ(mesh.drawFlags, c.drawFlags);
        EXPECT_TRUE(log.contains(c.warning));
    }
}

// Face numbers and list places follow the polygon number until a polygon is dropped, a
// face is short or separators repeat; the triangles and per-face values must still match.
TEST(KelBindings, FaceNumbersCountDroppedPolygons) {
    // colorIndex is the expected result here, not input: no colour list is set, so it shows the
    // face number by which each kept triangle finds its colour.
    struct Case {
        const char* name;
        std::vector<int> coordIndex;
        std::vector<int> colorIndex;
        std::vector<int> triangles;  // the mesh's coordinate groups
    };
    // A dropped or short polygon uses up its number, so faces 0, 2 and 3 remain when number 1 has
    // only two corners. Repeated separators use up none, and -2 ends a face as -1 does.
    const Case cases[] = {
        {"first dropped", {0, 1, 9, -1, 0, 2, 3, -1}, {1}, {0, 2, 3, -1}},
        {"dropped between kept ones", {0, 1, 2, -1, 0, 1, 9, -1, 0, 2, 3}, {0, 2}, {0, 1, 2, -1, 0, 2, 3, -1}},
        {"short face between kept ones",
         {0, 1, 2, -1, 0, 1, -1, 0, 2, 3, -1, 1, 2, 3},
         {0, 2, 3},
         {0, 1, 2, -1, 0, 2, 3, -1, 1, 2, 3, -1}},
        {"separators repeated", {-1, 0, 1, 2, -1, -1, 0, 2, 3, -2}, {0, 1}, {0, 1, 2, -1, 0, 2, 3, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto faceSet = makeFaceSet(kSquare, c.coordIndex, KelFaceSet::kConvex);
        give<KelColorArray>(*faceSet, &KelFaceSetBase::setColors, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0});
        faceSet->rebuild(colors);
        const KelTriangleMesh& mesh = faceSet->getMesh();
        ASSERT_EQ(mesh.triangleCount, int(c.colorIndex.size()));
        EXPECT_EQ(listOf(mesh.colorIndices()), c.colorIndex);
        EXPECT_EQ(listOf(mesh.coordIndices()), c.triangles);
    }
}

TEST(KelBindings, AddedVerticesGetInterpolatedValues) {
    // Bow-tie whose edges cross at (1, 2/3); colours linear in x and y meet there too.
    const std::vector<float> points = {0, 0, 0, 3, 2, 0, 3, 0, 0, 0, 1, 0};
    std::vector<float> linear;
    // Red is x / 3 and green y / 2, so the crossing gets (1/3, 1/3, 0.5) along either edge: a
    // third of the way from point 0 to 1, or two thirds from point 2 to 3.
    for (size_t i = 0; i < 4; ++i) linear.insert(linear.end(), {points[i * 3] / 3, points[i * 3 + 1] / 2, 0.5f});
    for (bool ownList : {false, true}) {
        SCOPED_TRACE(ownList ? "own list" : "empty list");
        // kConvex is left out because the outline crosses itself and needs a vertex added at the
        // crossing.
        auto faceSet = makeFaceSet(points, {0, 1, 2, 3}, KelFaceSet::kColorPerVertex);
        give<KelColorArray>(*faceSet, &KelFaceSetBase::setColors, linear);
        const int colorIndex[] = {0, 1, 2, 3};
        if (ownList) faceSet->setColorIndex(colorIndex, 4);
        faceSet->rebuild(colors);
        const KelTriangleMesh& mesh = faceSet->getMesh();
        ASSERT_EQ(checkMesh(mesh), "");
        // Five colours: the four given and, in floats 12 to 14, that of the added vertex.
        ASSERT_EQ(mesh.colors.size(), 15u);
        EXPECT_NEAR(mesh.colors[12], 1.0f / 3.0f, 1e-6f);
        EXPECT_NEAR(mesh.colors[13], 1.0f / 3.0f, 1e-6f);
        EXPECT_NEAR(mesh.colors[14], 0.5f, 1e-6f);
    }
}

}  // namespace
