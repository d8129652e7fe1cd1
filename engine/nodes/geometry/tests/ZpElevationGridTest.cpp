/*
 * Builds elevation grids, mostly from world text, and compares the vertices, index lists and
 * warnings they produce with fixed values. The fixture gives access to two face sets of a grid:
 * the main one, which holds the mesh, and a query one, which shares its vertices and is given
 * triangles just for the length of a pick or collision. Tests that send events call buildGeometry
 * again before they look at the mesh. The pick and collision tests read the triangles from what
 * was recorded during the query, since the list is empty again afterwards.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "KelArray.h"
#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "support/RecordingBackEnd.h"
#include "RecordingCollisionManager.h"
#include "ZpCollisionManager.h"
#include "ZpElevationGrid.h"
#include "ZpPickManager.h"
#include "ZpSceneManager.h"
#include "support/PrimitiveScene.h"

namespace {

using CodeLog = primtest::Messages;
using Floats = std::vector<float>;
using Ints = std::vector<int>;
using primtest::boxText;
using primtest::valuesOf;
using viewtest::RecordingFaceSet;

class ElevationGrid : public primtest::PrimitiveScene {
protected:
  // The grid of a world holding only it, built.
  ZpElevationGrid* grid(std::string const& fields) {
    // Null when the world does not hold exactly one node or the node is of another kind, so
    // callers assert on the result before they use it.
    std::vector<ZpNode*> const nodes = world("ElevationGrid { " + fields + " }");
    auto* node = nodes.size() == 1 ? as<ZpElevationGrid>(nodes[0]) : nullptr;
    if (node != nullptr) node->buildGeometry();
    return node;
  }
  // The downcast relies on the fixture's back-end making recording face sets; a null face set
  // stays null, so tests may assert on the result.
  static RecordingFaceSet* main(ZpElevationGrid* g) { return static_cast<RecordingFaceSet*>(g->getFaceSet()); }
  static RecordingFaceSet* query(ZpElevationGrid* g) {
    return static_cast<RecordingFaceSet*>(g->getQueryFaceSet());
  }
};

// With n points in a row, the cell whose first point is p gives the triangles p, p+n, p+n+1 and p,
// p+n+1, p+1. For n = 3 and p = 1 that is 1 4 5 and 1 5 2. Texture u is the column divided by n -
// 1, so three columns give 0, 0.5 and 1 whatever the spacing.
TEST_F(ElevationGrid, CellsAreTwoTrianglesInRowOrderOverPointsAtTheirSpacing) {
  struct Case {
    char const* fields;
    Floats points;
    Ints triangles;
    Floats texCoords;
    char const* box;
  } const cases[] = {
      {"xDimension 2 zDimension 2 height [0 0 0 0]",
       {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1},
       {0, 2, 3, -1, 0, 3, 1, -1},
       {0, 0, 1, 0, 0, 1, 1, 1},
       "0 0 0 to 1 0 1"},
      {"xDimension 3 zDimension 2 xSpacing 2 zSpacing 0.5 height [0 1 2 3 4 5]",
       {0, 0, 0, 2, 1, 0, 4, 2, 0, 0, 3, 0.5f, 2, 4, 0.5f, 4, 5, 0.5f},
       {0, 3, 4, -1, 0, 4, 1, -1, 1, 4, 5, -1, 1, 5, 2, -1},
       {0, 0, 0.5f, 0, 1, 0, 0, 1, 0.5f, 1, 1, 1},
       "0 0 0 to 4 5 0.5"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.fields);
    CodeLog messages;
    ZpElevationGrid* g = grid(c.fields);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(main(g), nullptr);
    EXPECT_EQ(valuesOf(main(g)->coordinates), c.points);
    EXPECT_EQ(main(g)->coordIndex, c.triangles);
    EXPECT_TRUE(valuesOf(main(g)->texCoords).empty()) << "made only once a texture or a pick asks";
    // The first call reports a new need and the second none, as the need is already noted. The
    // pairs themselves appear with the next build.
    EXPECT_TRUE(g->needTexCoords());
    EXPECT_FALSE(g->needTexCoords());
    g->buildGeometry();
    EXPECT_EQ(valuesOf(main(g)->texCoords), c.texCoords) << "the far corner at (1, 1)";
    EXPECT_TRUE(main(g)->texCoordIndex.empty()) << "the coordinates' own index list serves";
    EXPECT_EQ(main(g)->normals, nullptr) << "made by the face set";
    EXPECT_EQ(main(g)->colors, nullptr);
    EXPECT_EQ(main(g)->flags, 31);
    ASSERT_NE(query(g), nullptr);
    EXPECT_EQ(query(g)->coordinates, main(g)->coordinates) << "the query shares the vertices";
    EXPECT_TRUE(query(g)->coordIndex.empty());
    EXPECT_EQ(boxText(g->getBBox()), c.box);
    EXPECT_TRUE(messages.lines().empty());
  }
}

// A cell is drawn as two triangles, so a value given per face has to be named twice in the index
// list: two cells give 0 0 1 1. Values given per vertex follow the order of the points and need no
// list of their own.
TEST_F(ElevationGrid, ColoursAndNormalsGoPerVertexThroughTheTrianglesOrPerFaceThroughTheCells) {
  // 3 x 2 points, 2 cells.
  std::string const grid32 = "xDimension 3 zDimension 2 height [0 0 0 0 0 0] ";
  ZpElevationGrid* perFace = grid(grid32 + "colorPerVertex FALSE color Color { color [1 0 0, 0 1 0] } "
                                           "normalPerVertex FALSE normal Normal { vector [0 1 0, 1 0 0] }");
  ASSERT_NE(main(perFace), nullptr);
  EXPECT_EQ(valuesOf(main(perFace)->colors), (Floats{1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(main(perFace)->colorIndex, (Ints{0, 0, 1, 1}));
  EXPECT_EQ(valuesOf(main(perFace)->normals), (Floats{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(main(perFace)->normalIndex, (Ints{0, 0, 1, 1}));
  // Turning both per-vertex fields off leaves 7 of the 31 that a grid with default fields gets.
  EXPECT_EQ(main(perFace)->flags, 1 + 2 + 4);

  // Six colours match the 3 x 2 points. With no normals given, the crease angle has to reach the
  // face set, which makes them itself.
  ZpElevationGrid* perVertex =
      grid(grid32 + "creaseAngle 1.5 color Color { color [1 0 0, 0 1 0, 0 0 1, 1 1 0, 1 0 1, 0 1 1] }");
  ASSERT_NE(main(perVertex), nullptr);
  EXPECT_TRUE(main(perVertex)->colorIndex.empty()) << "the coordinates' own index list serves";
  EXPECT_FLOAT_EQ(main(perVertex)->creaseAngle, 1.5f);
  EXPECT_EQ(main(perVertex)->normals, nullptr);
}

// Each case has one fault and must give one message, with no face set, no box and no back-end
// arrays. The two huge grids guard the count of needed heights against overflow: 65536 x 65536 is
// 2 to the power 32, which is 0 in 32 bits, and four heights would then seem enough. On a 3 x 2
// grid the limits are 6 values per vertex and 2 per face.
TEST_F(ElevationGrid, BadFieldsAreReportedAndDrawNothing) {
  struct Case {
    char const* fields;
    uint32_t code;
    char const* message;
  } const cases[] = {
      {"xDimension 1 zDimension 2 height [0 0]", 0x8000062Bu, "ElevationGrid has illegal dimensions (1 x 2)"},
      {"xDimension 2 zDimension 2 xSpacing 0 height [0 0 0 0]", 0x8000062Au,
       "ElevationGrid has illegal spacing (0, 1)"},
      {"xDimension 2 zDimension 2 xSpacing -1 zSpacing 0.5 height [0 0 0 0]", 0x8000062Au,
       "ElevationGrid has illegal spacing (-1, 0.5)"},
      {"xDimension 2 zDimension 2 height [0 0 0]", 0x4000050Fu,
       "ElevationGrid has too few height values for dimensions 2, 2"},
      {"xDimension 100000 zDimension 100000 height [0 0 0 0]", 0x4000050Fu,
       "ElevationGrid has too few height values for dimensions 100000, 100000"},
      {"xDimension 65536 zDimension 65536 height [0 0 0 0]", 0x4000050Fu,
       "ElevationGrid has too few height values for dimensions 65536, 65536"},
      {"xDimension 3 zDimension 2 height [0 0 0 0 0 0] color Color { color [1 0 0, 0 1 0] }", 0x8000062Cu,
       "ElevationGrid has too few colors (2) for 3 x 2 grid with color per vertex"},
      {"xDimension 3 zDimension 2 height [0 0 0 0 0 0] colorPerVertex FALSE color Color { color [1 0 0] }",
       0x8000062Du, "ElevationGrid has too few colors (1) for 3 x 2 grid with color per face"},
      {"xDimension 3 zDimension 2 height [0 0 0 0 0 0] normal Normal { vector [0 1 0, 0 1 0, 0 1 0, 0 1 0, 0 1 0] }",
       0x8000062Eu, "ElevationGrid has too few normals (5) for 3 x 2 grid with normal per vertex"},
      {"xDimension 3 zDimension 2 height [0 0 0 0 0 0] normalPerVertex FALSE normal Normal { vector [0 1 0] }",
       0x8000062Fu, "ElevationGrid has too few normals (1) for 3 x 2 grid with normal per face"},
      {"xDimension 2 zDimension 2 height [0 0 0 0] texCoord TextureCoordinate { point [0 0, 1 1] }", 0x80000630u,
       "ElevationGrid has too few texture coordinates (2) for 2 x 2 grid"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.fields);
    CodeLog messages;
    // Clears what earlier cases recorded, so the checks for no face set and no coordinates speak
    // of this grid alone.
    log().clear();
    ZpElevationGrid* g = grid(c.fields);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getFaceSet(), nullptr);
    EXPECT_EQ(g->getQueryFaceSet(), nullptr);
    EXPECT_TRUE(g->getBBox().isEmpty());
    EXPECT_TRUE(entries("faceset").empty()) << "nothing made";
    EXPECT_TRUE(entries("coordinates").empty()) << "nothing allocated";
    ASSERT_EQ(messages.lines().size(), 1u);
    EXPECT_EQ(messages.lines()[0].code, c.code);
    EXPECT_EQ(messages.lines()[0].text, c.message);
  }
  CodeLog messages;
  // VRML's number syntax has no infinity, so this node gets its fields through make and not from a
  // world. An infinite spacing is greater than 0 and would pass a test of the sign alone.
  auto* infinite = make<ZpElevationGrid>(
      "ElevationGrid", {{"xDimension", "2"}, {"zDimension", "2"}, {"zSpacing", "inf"}, {"height", "[0 0 0 0]"}});
  infinite->buildGeometry();
  EXPECT_EQ(infinite->getFaceSet(), nullptr);
  ASSERT_EQ(messages.lines().size(), 1u);
  EXPECT_EQ(messages.lines()[0].text, "ElevationGrid has illegal spacing (1, inf)");
}

// A good height list refills the existing face set, so its pointer stays the same while
// coordinates and box change. A bad list gives a warning and leaves the last good mesh in place,
// unlike a grid that was bad from the start, which has no face set at all.
TEST_F(ElevationGrid, NewHeightsReplaceTheMeshAndTooFewKeepThePreviousOne) {
  ZpElevationGrid* g = grid("xDimension 2 zDimension 2 height [0 0 0 0]");
  ASSERT_NE(main(g), nullptr);
  KelFaceSet* const before = g->getFaceSet();
  EXPECT_EQ(boxText(g->getBBox()), "0 0 0 to 1 0 1");

  send(g, "set_height", "[1 2 3 4]");
  g->buildGeometry();
  EXPECT_EQ(g->getFaceSet(), before) << "refilled in place";
  EXPECT_EQ(valuesOf(main(g)->coordinates), (Floats{0, 1, 0, 1, 2, 0, 0, 3, 1, 1, 4, 1}));
  EXPECT_EQ(boxText(g->getBBox()), "0 1 0 to 1 4 1");

  CodeLog messages;
  // Two heights for four points: the build must stop before it touches the coordinates, which
  // still show 1 2 3 4 as their y values below.
  send(g, "set_height", "[7 7]");
  g->buildGeometry();
  ASSERT_EQ(messages.lines().size(), 1u);
  EXPECT_EQ(messages.lines()[0].code, 0x4000050Fu);
  EXPECT_EQ(g->getFaceSet(), before);
  EXPECT_EQ(valuesOf(main(g)->coordinates), (Floats{0, 1, 0, 1, 2, 0, 0, 3, 1, 1, 4, 1}));
}

// The build that first succeeds is set off by a height event alone, yet the colours, unchanged
// since loading, must be there too. A build that passed on just the changed parts would leave them
// out.
TEST_F(ElevationGrid, AFirstFaceSetGetsEveryPartWhateverChangeMadeTheGridValid) {
  ZpElevationGrid* g =
      grid("xDimension 2 zDimension 2 height [0 0 0] color Color { color [1 0 0, 0 1 0, 0 0 1, 1 1 1] }");
  ASSERT_EQ(g->getFaceSet(), nullptr) << "too few heights";
  g->needTexCoords();
  send(g, "set_height", "[0 1 2 3]");
  g->buildGeometry();
  ASSERT_NE(main(g), nullptr);
  // Four points and four colours, each of three floats, make 12 values.
  EXPECT_EQ(valuesOf(main(g)->coordinates).size(), 12u);
  EXPECT_EQ(valuesOf(main(g)->colors).size(), 12u);
  EXPECT_EQ(valuesOf(main(g)->texCoords), (Floats{0, 0, 1, 0, 0, 1, 1, 1}));

  onWorker([g] { g->destroyKelCaches(); });
  EXPECT_EQ(g->getFaceSet(), nullptr);
  EXPECT_EQ(g->getQueryFaceSet(), nullptr);
  // No event comes between the drop and this build, so the parts must all be made again from the
  // stored fields.
  g->buildGeometry();
  ASSERT_NE(main(g), nullptr);
  ASSERT_NE(query(g), nullptr);
  EXPECT_EQ(valuesOf(main(g)->coordinates), (Floats{0, 0, 0, 1, 1, 0, 0, 2, 1, 1, 3, 1}));
  EXPECT_EQ(valuesOf(main(g)->colors).size(), 12u);
  EXPECT_EQ(main(g)->coordIndex, (Ints{0, 2, 3, -1, 0, 3, 1, -1}));
}

// The supplied texture pairs reach 2 while the default ones end at 1, so the values show which set
// is in use before and after the node is removed.
TEST_F(ElevationGrid, ANullPropertyNodeTakesItsPartOffTheFaceSet) {
  std::vector<ZpNode*> const nodes =
      world("DEF G ElevationGrid { xDimension 2 zDimension 2 height [0 0 0 0] creaseAngle 0.5 "
            "color Color { color [1 0 0, 0 1 0, 0 0 1, 1 1 1] } normal Normal { vector [0 1 0, 0 1 0, 0 1 0, 0 1 0] } "
            "texCoord TextureCoordinate { point [0 0, 2 0, 0 2, 2 2] } }");
  auto* g = as<ZpElevationGrid>(nodes.at(0));
  g->needTexCoords();
  g->buildGeometry();
  ASSERT_NE(main(g), nullptr);
  EXPECT_NE(main(g)->colors, nullptr);
  EXPECT_NE(main(g)->normals, nullptr);
  EXPECT_EQ(valuesOf(main(g)->texCoords), (Floats{0, 0, 2, 0, 0, 2, 2, 2}));

  // Sending null removes the three property nodes. The face set stays, so the build has to clear
  // their arrays and index lists from it and not merely skip them.
  for (char const* field : {"color", "normal", "texCoord"}) sendNode(g, field, nullptr);
  g->buildGeometry();
  EXPECT_EQ(main(g)->colors, nullptr);
  EXPECT_TRUE(main(g)->colorIndex.empty());
  EXPECT_EQ(main(g)->normals, nullptr);
  EXPECT_TRUE(main(g)->normalIndex.empty());
  EXPECT_FLOAT_EQ(main(g)->creaseAngle, 0.5f) << "normals made by the face set again";
  EXPECT_EQ(valuesOf(main(g)->texCoords), (Floats{0, 0, 1, 0, 0, 1, 1, 1})) << "the default ones back";
}

// The ray is cut to the grid's box first, and the columns and rows it crosses there choose the
// cells. With 4 points in a row, cell (1, 2) starts at point 2 * 4 + 1 = 9, which gives the
// triangles 9 13 14 and 9 14 10. The last ray ends at y = 5, above the peak of 2, so it must test
// nothing.
TEST_F(ElevationGrid, APickTestsOnlyTheCellsUnderTheRay) {
  // 4 x 4 points, heights 0 but for a peak of 2 at point (2, 2).
  ZpElevationGrid* g = grid("xDimension 4 zDimension 4 height [0 0 0 0, 0 0 0 0, 0 0 2 0, 0 0 0 0]");
  ASSERT_NE(query(g), nullptr);
  // Any query that holds triangles counts as a hit, so the result depends on which cells were
  // chosen and not on exact intersection.
  backEnd.pickHits = [](RecordingFaceSet const& faceSet) { return !faceSet.coordIndex.empty(); };
  struct Case {
    char const* what;
    ZptVec3f from, to;
    std::vector<std::string> tests;  // the picker's calls, without its name
  } const cases[] = {
      // Cell (1, 2), point number 9.
      {"straight down", {1.5f, 10, 2.5f}, {1.5f, -10, 2.5f}, {"intersect(9 13 14 -1 9 14 10 -1)"}},
      // Inside the slab 0 <= y <= 2 the ray runs from x 1.75 to x 2.25 over row 0.
      {"slanting", {1.25f, 4, 0.5f}, {2.75f, -2, 0.5f},
       {"intersect(1 5 6 -1 1 6 2 -1 2 6 7 -1 2 7 3 -1)"}},
      {"beside the grid", {-5, 10, 1}, {-5, -10, 1}, {}},
      {"above the grid", {1, 10, 1}, {2, 5, 1}, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    log().clear();
    ZpPickManager picks;
    picks.initializePick(c.from, c.to, renderer);
    g->pickGeometry(&picks);
    std::vector<std::string> calls;
    // Entries carry the picker's name before a dot; cutting through the dot leaves the call and
    // its index list to compare.
    for (std::string const& entry : entries("picker")) calls.push_back(entry.substr(entry.find('.') + 1));
    EXPECT_EQ(calls, c.tests);
    EXPECT_EQ(picks.getHitNode(), c.tests.empty() ? nullptr : g) << "registered as primitive 0, 0";
    EXPECT_TRUE(query(g)->coordIndex.empty()) << "cleared after the query";
    EXPECT_TRUE(query(g)->texCoordIndex.empty());
    picks.finalizePick();
  }
  backEnd.pickHits = nullptr;
}

// Cells are chosen from the avatar's x and z range: 0.5 to 1.5 on both axes covers columns and
// rows 0 and 1, whose cells start at points 0, 1, 4 and 5. Points 3, 7 and 11 end their rows and
// start no cell, so even a huge avatar gives nine cells.
TEST_F(ElevationGrid, ACollisionTestsOnlyTheCellsUnderTheAvatar) {
  ZpElevationGrid* g = grid("xDimension 4 zDimension 4 height [0 0 0 0, 0 0 0 0, 0 0 0 0, 0 0 0 0]");
  ASSERT_NE(query(g), nullptr);
  nodetest::RecordingCollisionManager collision;
  std::vector<Ints> tested;
  // Copies the index list during the call, because the grid empties it before collideGeometry
  // returns.
  collision.faceSetHits = [&tested](KelFaceSet* faceSet) {
    tested.push_back(static_cast<RecordingFaceSet*>(faceSet)->coordIndex);
    return 1;
  };
  // Neither value can be turned into a cell number directly: converting a float outside the range
  // of int, or a NaN, is undefined in C++. The huge box must come out as the whole grid and the
  // NaN box as no cells.
  float const huge = 1e30f, nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    char const* what;
    ZpBox3f avatar;
    std::vector<int> firstPoints;  // of the cells tested
  } const cases[] = {
      {"over four cells", ZpBox3f(ZptVec3f(0.5f, -1, 0.5f), ZptVec3f(1.5f, 1, 1.5f)), {0, 1, 4, 5}},
      {"over one cell", ZpBox3f(ZptVec3f(2.2f, -1, 2.2f), ZptVec3f(2.8f, 1, 2.8f)), {10}},
      {"larger than the grid", ZpBox3f(ZptVec3f(-huge, -huge, -huge), ZptVec3f(huge, huge, huge)),
       {0, 1, 2, 4, 5, 6, 8, 9, 10}},
      {"not a number", ZpBox3f(ZptVec3f(nan, nan, nan), ZptVec3f(nan, nan, nan)), {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    tested.clear();
    collision.setAvatarBox(c.avatar);
    // Lets every box test pass, so the choice of cells alone decides what is tested.
    collision.avatarHits = [](ZpBox3f const&) { return 1u; };
    EXPECT_EQ(g->collideGeometry(&collision), c.firstPoints.empty() ? 0 : 1);
    std::vector<int> firsts;
    if (!tested.empty())
      for (size_t at = 0; at < tested[0].size(); at += 8) firsts.push_back(tested[0][at]);
    EXPECT_EQ(firsts, c.firstPoints);
    EXPECT_TRUE(query(g)->coordIndex.empty());
  }
  collision.avatarHits = [](ZpBox3f const&) { return 0u; };
  tested.clear();
  EXPECT_EQ(g->collideGeometry(&collision), 0) << "the avatar is elsewhere";
  EXPECT_TRUE(tested.empty());
  collision.avatarHits = nullptr;
  // The hook refers to tested, which was declared after collision and is destroyed before it;
  // clearing the hook leaves no reference to a dead vector.
  collision.faceSetHits = nullptr;
}

}  // namespace
