/*
 * These tests make primitive nodes from field text in a test scene and check what they hand to a
 * recording back end. The usual path is make, then drawn, which builds the node and copies what
 * its face set received, then a comparison with the unit table scaled to the node's size. Others
 * look at bounding boxes, collision answers, warnings, refused render objects and a missing
 * renderer. The fixture's log gathers render calls and CodeLog gathers messages, so a test clears
 * the one or creates the other just before the step it wants to count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KelArray.h"
#include "KelCoordinates.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "support/RecordingBackEnd.h"
#include "ZpBox.h"
#include "ZpCircle.h"
#include "RecordingCollisionManager.h"
#include "ZpCollisionManager.h"
#include "ZpCone.h"
#include "ZpCylinder.h"
#include "ZpPrimitiveTable.h"
#include "ZpRectangle.h"
#include "ZpSceneManager.h"
#include "ZpSphere.h"
#include "support/PrimitiveScene.h"

namespace {

using primtest::boxText;
using primtest::PrimitiveScene;
using primtest::valuesOf;
using CodeLog = primtest::Messages;
using Floats = std::vector<float>;
using Ints = std::vector<int>;

// What a face set was given by its last build.
struct Drawn {
  // Tells a node that made no face set from one whose face set received empty lists.
  bool made = false;
  Floats points, normals, texCoords;
  Ints coordIndex, normalIndex, texCoordIndex;
  int flags = 0;
};

Drawn drawn(ZpFaceSetGeometry* geometry) {
  geometry->buildGeometry();
  // The cast is unchecked, so the face set must come from the recording back end. A null pointer
  // stays null through it and is caught on the next line.
  auto* faceSet = static_cast<viewtest::RecordingFaceSet*>(geometry->getFaceSet());
  if (faceSet == nullptr) return {};
  // The values fill Drawn by position and must keep the order of its members.
  return {true,
          valuesOf(faceSet->coordinates),
          valuesOf(faceSet->normals),
          valuesOf(faceSet->texCoords),
          faceSet->coordIndex,
          faceSet->normalIndex,
          faceSet->texCoordIndex,
          faceSet->flags};
}

Floats scaled(std::span<float const> unit, float sx, float sy, float sz) {
  Floats out(unit.begin(), unit.end());
  // Steps through whole x, y, z triples; the bound leaves an incomplete triple at the end
  // untouched.
  for (size_t i = 0; i + 2 < out.size(); i += 3) {
    out[i] *= sx;
    out[i + 1] *= sy;
    out[i + 2] *= sz;
  }
  return out;
}

Floats floats(std::span<float const> s) { return Floats(s.begin(), s.end()); }
// With the defaults the whole list is copied; first 64 and count 17 pick the cone's base alone.
Ints ints(std::span<int const> s, size_t first = 0, size_t count = std::dynamic_extent) {
  auto run = s.subspan(first, count);
  return Ints(run.begin(), run.end());
}

// Adds nothing to the fixture and serves to name this suite.
class Primitive : public PrimitiveScene {};

// A size is a full edge length while the unit table reaches from -1 to 1, so the points are scaled
// by half of it: "4 2 1" scales by 2, 1 and 0.5.
TEST_F(Primitive, BoxesFillTheUnitCubeScaledToHalfTheirSize) {
  struct Case {
    char const* size;
    float half[3];
  } const cases[] = {{"2 2 2", {1, 1, 1}}, {"4 2 1", {2, 1, 0.5f}}, {"0.5 3 7", {0.25f, 1.5f, 3.5f}}};
  ZpPrimitiveTable const& unit = zpBoxTable();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.size);
    auto* box = make<ZpBox>("Box", {{"size", c.size}});
    ASSERT_NE(box, nullptr);
    Drawn const d = drawn(box);
    ASSERT_TRUE(d.made);
    EXPECT_EQ(d.flags, 55);
    EXPECT_NE(box->maybeType(ZpFaceSetGeometry::getNodeTypeId()), 0u) << "a face-set geometry to a Shape";
    EXPECT_EQ(d.points, scaled(unit.coordinates, c.half[0], c.half[1], c.half[2]));
    EXPECT_EQ(d.coordIndex, ints(unit.coordIndex));
    // Stretching a box along its axes leaves its face normals as they are, so the table's normals
    // are expected unscaled.
    EXPECT_EQ(d.normals, floats(unit.normals));
    EXPECT_EQ(d.normalIndex, ints(unit.normalIndex));
    EXPECT_EQ(d.texCoords, floats(unit.texCoords));
    EXPECT_EQ(d.texCoordIndex, ints(unit.texCoordIndex));
    char expected[128];
    // For "4 2 1" this gives "-2 -1 -0.5 to 2 1 0.5".
    std::snprintf(expected, sizeof expected, "%g %g %g to %g %g %g", -c.half[0], -c.half[1], -c.half[2], c.half[0],
                  c.half[1], c.half[2]);
    EXPECT_EQ(boxText(box->getBBox()), expected);
  }
}

TEST_F(Primitive, SpheresScaleTheirPointsButKeepUnitNormalsAndBoundTheCubeOfTheirRadius) {
  ZpPrimitiveTable const& unit = zpSphereTable();
  for (float radius : {1.0f, 2.0f, 0.25f}) {
    SCOPED_TRACE(radius);
    // These radii are exact in six decimals (0.25 is written "0.250000"), so going through text
    // adds no rounding to the exact comparisons below. The temporary string lives until the
    // statement ends.
    auto* sphere = make<ZpSphere>("Sphere", {{"radius", std::to_string(radius).c_str()}});
    Drawn const d = drawn(sphere);
    ASSERT_TRUE(d.made);
    EXPECT_EQ(d.flags, 55);
    EXPECT_EQ(d.points, scaled(unit.coordinates, radius, radius, radius));
    // A sphere's normals do not depend on its radius, so they remain the unit points while the
    // drawn points grow.
    EXPECT_EQ(d.normals, floats(unit.coordinates));
    EXPECT_EQ(d.coordIndex.size(), 800u);
    EXPECT_EQ(d.normalIndex, d.coordIndex);
    EXPECT_EQ(d.texCoordIndex.size(), 800u);
    ZpBox3f const& box = sphere->getBBox();
    EXPECT_EQ(box, ZpBox3f(ZptVec3f(-radius, -radius, -radius), ZptVec3f(radius, radius, radius)));
  }
}

TEST_F(Primitive, ASphereCollidesAsATrueSphereWhereTheAvatarOverlapsItsBox) {
  auto* sphere = make<ZpSphere>("Sphere", {{"radius", "2"}});
  nodetest::RecordingCollisionManager collision;
  std::vector<float> asked;
  int faceSetTests = 0;
  // Records each radius asked for, so that both the value and the number of sphere tests can be
  // checked afterwards.
  collision.sphereHits = [&asked](float radius) {
    asked.push_back(radius);
    return 1;
  };
  collision.faceSetHits = [&faceSetTests](KelFaceSet*) { return ++faceSetTests; };
  // With no overlap the node must answer 0 without a sphere test; the single entry expected in
  // asked below confirms that.
  collision.avatarHits = [](ZpBox3f const&) { return 0u; };
  EXPECT_EQ(sphere->collideGeometry(&collision), 0) << "the avatar is elsewhere";
  // Reports an overlap just when the box handed over reaches x = 2, so the hit below also shows
  // that the sphere passed its own scaled box.
  collision.avatarHits = [](ZpBox3f const& box) { return box.getMax()[0] == 2.0f ? 1u : 0u; };
  EXPECT_EQ(sphere->collideGeometry(&collision), 1);
  EXPECT_EQ(asked, std::vector<float>{2.0f});
  EXPECT_EQ(faceSetTests, 0) << "not as its triangles";
  // The collision manager is declared before the locals its callbacks capture by reference and so
  // outlives them; the callbacks are dropped while those locals still exist.
  collision.avatarHits = nullptr;
  collision.sphereHits = nullptr;
  collision.faceSetHits = nullptr;
}

TEST_F(Primitive, ConePartsChooseTheirRunOfTheIndexListsAndTheirBox) {
  // The side fills entries 0 to 63 (16 triangles of 4 entries) and the base entries 64 to 80. A
  // part is chosen by taking a run of the three index lists, while points, normals and texture
  // coordinates are handed over whole.
  struct Case {
    char const* side;
    char const* bottom;
    size_t first, count;
    char const* box;
  } const cases[] = {
      {"TRUE", "TRUE", 0, 81, "-1 -1 -1 to 1 1 1"},
      {"TRUE", "FALSE", 0, 64, "-1 -1 -1 to 1 1 1"},
      {"FALSE", "TRUE", 64, 17, "-1 -1 -1 to 1 -1 1"},
  };
  ZpPrimitiveTable const& unit = zpConeTable();
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string("side ") + c.side + ", bottom " + c.bottom);
    auto* cone = make<ZpCone>("Cone", {{"side", c.side}, {"bottom", c.bottom}});
    Drawn const d = drawn(cone);
    ASSERT_TRUE(d.made);
    EXPECT_EQ(d.points, floats(unit.coordinates));
    EXPECT_EQ(d.normals, floats(unit.normals));
    EXPECT_EQ(d.texCoords.size(), 98u);
    EXPECT_EQ(d.coordIndex, ints(unit.coordIndex, c.first, c.count));
    EXPECT_EQ(d.normalIndex, ints(unit.normalIndex, c.first, c.count));
    EXPECT_EQ(d.texCoordIndex, ints(unit.texCoordIndex, c.first, c.count));
    // The base alone is a flat disc at y = -1, so its box has no height; the side alone already
    // fills the whole box.
    EXPECT_EQ(boxText(cone->getBBox()), c.box);
  }
  // Switching off both parts is a valid choice, not an error: no face set, an empty box and no
  // message.
  CodeLog messages;
  auto* none = make<ZpCone>("Cone", {{"side", "FALSE"}, {"bottom", "FALSE"}});
  EXPECT_FALSE(drawn(none).made);
  EXPECT_TRUE(none->getBBox().isEmpty());
  EXPECT_TRUE(messages.lines().empty());
}

TEST_F(Primitive, AScaledConeHasUnitNormalsAcrossItsSlope) {
  auto* cone = make<ZpCone>("Cone", {{"bottomRadius", "2"}, {"height", "1"}});
  Drawn const d = drawn(cone);
  ASSERT_TRUE(d.made);
  // The unit cone is 2 high with radius 1, so radius 2 and height 1 scale by 2, 0.5 and 2.
  EXPECT_EQ(d.points, scaled(zpConeTable().coordinates, 2, 0.5f, 2));
  // There are 33 normals of three floats. They cannot be the table's: at base point (0,-0.5,-2)
  // the slant to the apex is (0,1,2), and the unit cone's (0,1,-2) gives -3 against it, while
  // (0,2,-1) gives 0.
  ASSERT_EQ(d.normals.size(), 99u);
  auto point = [&d](int i) { return ZptVec3f(&d.points[3 * i]); };
  auto normal = [&d](int i) { return ZptVec3f(&d.normals[3 * i]); };
  for (int i = 0; i < 16; ++i) {
    // Normals 2i and 2i + 1 are the pair belonging to side i; number 32, after the 16 pairs, is
    // the base's.
    for (int n : {2 * i, 2 * i + 1}) EXPECT_NEAR(normal(n).length(), 1.0f, 1e-6f) << "normal " << n;
    // Along the slant line from base point i to the apex, the normal has no component.
    EXPECT_NEAR(normal(2 * i).dot(point(16) - point(i)), 0.0f, 1e-6f) << "normal " << 2 * i;
    // An inward normal would be perpendicular to the slant too. Taking away the height leaves the
    // direction from the axis to the point, which settles the sign.
    EXPECT_GT(normal(2 * i).dot(point(i) - ZptVec3f(0, point(i)[1], 0)), 0.0f) << "points outward";
  }
  EXPECT_EQ(normal(32), ZptVec3f(0, -1, 0));
  EXPECT_EQ(boxText(cone->getBBox()), "-2 -0.5 -2 to 2 0.5 2");
}

TEST_F(Primitive, LeavingTheSceneRebuildsAConeButNotACylinder) {
  auto* cone = make<ZpCone>("Cone");
  auto* cylinder = make<ZpCylinder>("Cylinder");
  // Both nodes go through the same steps, first a build and then entering and leaving, so any
  // difference in the next build comes from their type.
  for (ZpFaceSetGeometry* geometry : {static_cast<ZpFaceSetGeometry*>(cone), static_cast<ZpFaceSetGeometry*>(cylinder)}) {
    geometry->buildGeometry();
    geometry->activateTraverse(1);
    geometry->activateTraverse(0);
    ASSERT_EQ(geometry->getChangeWord(), 0x800u);
  }
  // Kept for an identity check, since an equal but newly made face set would not count as kept.
  KelFaceSet* const cylinderFaceSet = cylinder->getFaceSet();
  // Drops the calls of the first builds, so the counts below belong to the rebuild alone.
  log().clear();
  cone->buildGeometry();
  cylinder->buildGeometry();
  // The cone's face set was the first made: it goes, and a third one takes its place.
  EXPECT_EQ(entries("faceset.destroyed").size(), 1u);
  EXPECT_EQ(entries("faceset3.setFlags(55, 63)").size(), 1u) << "a new face set";
  EXPECT_NE(cone->getFaceSet(), nullptr);
  EXPECT_EQ(entries("faceset2.destroyed").size(), 0u);
  EXPECT_EQ(cylinder->getFaceSet(), cylinderFaceSet) << "kept";
  // The build uses up the pending change in both nodes, including the cylinder that kept its face
  // set.
  EXPECT_EQ(cone->getChangeWord(), 0u);
  EXPECT_EQ(cylinder->getChangeWord(), 0u);
}

TEST_F(Primitive, EveryChoiceOfCylinderPartsIsOneRunInTheOrderBottomSideTopOrTopThenBottom) {
  // The lists run bottom 0-16, side 17-96, top 97-113, bottom again 114-130. Side and top are thus
  // entries 17 to 113, a count of 97; top and bottom without the side start at 97 and take 34,
  // using the second bottom.
  struct Case {
    bool side, bottom, top;
    size_t first, count;
    char const* box;
  } const cases[] = {
      {true, true, true, 0, 114, "-1 -1 -1 to 1 1 1"},  {true, true, false, 0, 97, "-1 -1 -1 to 1 1 1"},
      {true, false, true, 17, 97, "-1 -1 -1 to 1 1 1"}, {true, false, false, 17, 80, "-1 -1 -1 to 1 1 1"},
      {false, true, true, 97, 34, "-1 -1 -1 to 1 1 1"}, {false, false, true, 97, 17, "-1 1 -1 to 1 1 1"},
      {false, true, false, 114, 17, "-1 -1 -1 to 1 -1 1"},
  };
  ZpPrimitiveTable const& unit = zpCylinderTable();
  // Returns string literals, so the pointers stay valid for the field lists and the trace text.
  auto word = [](bool on) { return on ? "TRUE" : "FALSE"; };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string("side ") + word(c.side) + ", bottom " + word(c.bottom) + ", top " + word(c.top));
    auto* cylinder =
        make<ZpCylinder>("Cylinder", {{"side", word(c.side)}, {"bottom", word(c.bottom)}, {"top", word(c.top)}});
    Drawn const d = drawn(cylinder);
    ASSERT_TRUE(d.made);
    EXPECT_EQ(d.points, floats(unit.coordinates));
    EXPECT_EQ(d.normals, floats(unit.normals));
    EXPECT_EQ(d.coordIndex, ints(unit.coordIndex, c.first, c.count));
    EXPECT_EQ(d.normalIndex, ints(unit.normalIndex, c.first, c.count));
    EXPECT_EQ(d.texCoordIndex, ints(unit.texCoordIndex, c.first, c.count));
    EXPECT_EQ(boxText(cylinder->getBBox()), c.box);
  }
  // The caps alone: the top's 16 points first.
  auto* caps = make<ZpCylinder>("Cylinder", {{"side", "FALSE"}});
  // The caps run starts at entry 97, so the top's points 16 to 31 come before the bottom's.
  Ints const index = drawn(caps).coordIndex;
  ASSERT_EQ(index.size(), 34u);
  EXPECT_EQ(Ints(index.begin(), index.begin() + 17),
            (Ints{16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, -1}));
  // The bottom lists its ring backwards, because it is seen from below and has to turn
  // counter-clockwise from there.
  EXPECT_EQ(Ints(index.begin() + 17, index.end()), (Ints{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}));

  // Cleared because the cylinders above filled the log; with all parts off, nothing may be added
  // to it.
  log().clear();
  CodeLog messages;
  auto* none = make<ZpCylinder>("Cylinder", {{"side", "FALSE"}, {"bottom", "FALSE"}, {"top", "FALSE"}});
  EXPECT_FALSE(drawn(none).made);
  EXPECT_TRUE(none->getBBox().isEmpty());
  EXPECT_TRUE(messages.lines().empty());
  EXPECT_TRUE(log().empty());
}

TEST_F(Primitive, AScaledCylinderStretchesItsPointsOnly) {
  auto* cylinder = make<ZpCylinder>("Cylinder", {{"radius", "3"}, {"height", "1"}});
  Drawn const d = drawn(cylinder);
  EXPECT_EQ(d.points, scaled(zpCylinderTable().coordinates, 3, 0.5f, 3));
  // A cylinder's normals lie either across the axis or along it. Equal scaling in x and z with
  // another in y changes neither direction, so unlike the cone it can use the table's normals.
  EXPECT_EQ(d.normals, floats(zpCylinderTable().normals));
  EXPECT_EQ(boxText(cylinder->getBBox()), "-3 -0.5 -3 to 3 0.5 3");
}

TEST_F(Primitive, ACircleIsAFlatDiscWithoutNormalsThatTheAvatarPassesThrough) {
  auto* circle = make<ZpCircle>("Circle", {{"radius", "2"}});
  log().clear();
  Drawn const d = drawn(circle);
  ASSERT_TRUE(d.made);
  // The disc lies in the plane z = 0, so its z scale does not matter and the radius applies to x
  // and y.
  EXPECT_EQ(d.points, scaled(zpCircleTable().coordinates, 2, 2, 0));
  EXPECT_EQ(d.coordIndex, ints(zpCircleTable().coordIndex));
  EXPECT_EQ(d.texCoords, floats(zpCircleTable().texCoords));
  EXPECT_EQ(d.texCoordIndex, d.coordIndex);
  // Looks for the call itself, which tells normals never set from normals set to an empty list.
  EXPECT_TRUE(entries("faceset.setNormals").empty()) << "the face set receives no normals";
  EXPECT_TRUE(entries("normals").empty());
  EXPECT_EQ(boxText(circle->getBBox()), "-2 -2 0 to 2 2 0");

  nodetest::RecordingCollisionManager collision;
  int overlaps = 0;
  // Counts the overlap tests and answers each with a non-zero value, so the avatar counts as
  // touching the disc.
  collision.avatarHits = [&overlaps](ZpBox3f const&) { return static_cast<uint32_t>(++overlaps); };
  collision.faceSetHits = [](KelFaceSet*) { return 1; };
  EXPECT_EQ(circle->collideGeometry(&collision), 0) << "no hit, even where the avatar overlaps";
  // The box was tested once, yet the answer stayed 0 although the face set callback would have
  // reported a hit.
  EXPECT_EQ(overlaps, 1);
  collision.avatarHits = nullptr;
  collision.faceSetHits = nullptr;
}

TEST_F(Primitive, ARectangleFollowsItsSizeEventsAndWaitsOutABadSize) {
  auto* rectangle = make<ZpRectangle>("Rectangle");
  geometrytest::ChangeLog* holder = holderOf(rectangle);
  ZpPrimitiveTable const& unit = zpRectangleTable();
  Drawn d = drawn(rectangle);
  EXPECT_EQ(d.points, floats(unit.coordinates));
  // One normal serves all four corners, hence the four zeros in the normal index.
  EXPECT_EQ(d.normals, Floats({0, 0, 1}));
  EXPECT_EQ(d.normalIndex, Ints({0, 0, 0, 0, -1}));
  EXPECT_EQ(d.texCoordIndex, Ints({0, 1, 3, 2, -1}));
  EXPECT_EQ(boxText(rectangle->getBBox()), "-1 -1 0 to 1 1 0");

  send(rectangle, "size", "4 1");
  // The holder logged this one event and nothing from the first build.
  EXPECT_EQ(holder->changes, std::vector<uint32_t>{0x010});
  EXPECT_TRUE(manager->isRedrawPending());
  d = drawn(rectangle);
  // The halves of 4 and 1 are 2 and 0.5; the corners run counter-clockwise from the lower left.
  EXPECT_EQ(d.points, Floats({-2, -0.5f, 0, 2, -0.5f, 0, 2, 0.5f, 0, -2, 0.5f, 0}));
  EXPECT_EQ(boxText(rectangle->getBBox()), "-2 -0.5 0 to 2 0.5 0");

  // Created after the valid size, so it collects only what the bad one causes.
  CodeLog messages;
  send(rectangle, "size", "2 -1");
  EXPECT_FALSE(drawn(rectangle).made);
  EXPECT_TRUE(rectangle->getBBox().isEmpty());
  // A second build with the size unchanged must again draw nothing and must not repeat the
  // warning.
  EXPECT_FALSE(drawn(rectangle).made);
  ASSERT_EQ(messages.lines().size(), 1u) << "once per change";
  EXPECT_EQ(messages.lines()[0].code, 0x80000627u);
  EXPECT_EQ(messages.lines()[0].text, "Rectangle has invalid size (2 -1)");

  // A valid size brings the node back: it draws again and its box is no longer empty.
  send(rectangle, "size", "1 3");
  d = drawn(rectangle);
  EXPECT_EQ(d.points, Floats({-0.5f, -1.5f, 0, 0.5f, -1.5f, 0, 0.5f, 1.5f, 0, -0.5f, 1.5f, 0}));
  EXPECT_EQ(boxText(rectangle->getBBox()), "-0.5 -1.5 0 to 0.5 1.5 0");
}

TEST_F(Primitive, InvalidSizesAreReportedOnceAndDrawNothing) {
  // Each row spoils one field and leaves the others at their defaults, which is why the cone's
  // text shows height 2.000000 beside a bad radius. Zero, negative, infinite and NaN values all
  // occur; NaN needs its own rows because it compares false with everything, so a test for "not
  // above zero" and one for "zero or below" treat it differently.
  struct Case {
    char const* type;
    char const* field;
    char const* value;
    uint32_t code;
    char const* text;
  } const cases[] = {
      {"Box", "size", "0 1 1", 0x80000627u, "Box has invalid size (0 1 1)"},
      {"Box", "size", "1 -2 1", 0x80000627u, "Box has invalid size (1 -2 1)"},
      {"Box", "size", "1 1 nan", 0x80000627u, "Box has invalid size (1 1 nan)"},
      {"Box", "size", "inf 1 1", 0x80000627u, "Box has invalid size (inf 1 1)"},
      {"Sphere", "radius", "-1", 0x80000554u, "Sphere has invalid radius (-1.000000)"},
      {"Sphere", "radius", "nan", 0x80000554u, "Sphere has invalid radius (nan)"},
      {"Sphere", "radius", "inf", 0x80000554u, "Sphere has invalid radius (inf)"},
      {"Cone", "height", "0", 0x80000504u, "Cone has invalid radius (1.000000) or height (0.000000)"},
      {"Cone", "bottomRadius", "-inf", 0x80000504u, "Cone has invalid radius (-inf) or height (2.000000)"},
      {"Cylinder", "radius", "-2", 0x800006CAu, "Cylinder has invalid radius (-2.000000) or height (2.000000)"},
      {"Cylinder", "height", "nan", 0x800006CAu, "Cylinder has invalid radius (1.000000) or height (nan)"},
      {"Circle", "radius", "0", 0x80000554u, "Circle has invalid radius (0.000000)"},
      {"Circle", "radius", "inf", 0x80000554u, "Circle has invalid radius (inf)"},
      {"Rectangle", "size", "2 -1", 0x80000627u, "Rectangle has invalid size (2 -1)"},
      {"Rectangle", "size", "nan 1", 0x80000627u, "Rectangle has invalid size (nan 1)"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.field + " " + c.value);
    auto* node = make<ZpFaceSetGeometry>(c.type, {{c.field, c.value}});
    ASSERT_NE(node, nullptr);
    log().clear();
    CodeLog messages;
    // The box query, the build and the render all meet the bad size, but together they may report
    // it only once.
    EXPECT_TRUE(node->getBBox().isEmpty());
    node->buildGeometry();
    node->renderGeometry(renderer, nullptr);
    EXPECT_EQ(node->getFaceSet(), nullptr);
    EXPECT_TRUE(log().empty()) << "no render object made";
    ASSERT_EQ(messages.lines().size(), 1u);
    EXPECT_EQ(messages.lines()[0].level, "warning");
    EXPECT_EQ(messages.lines()[0].code, c.code);
    EXPECT_EQ(messages.lines()[0].text, c.text);
  }
}

TEST_F(Primitive, RefusedRenderObjectsAreReportedAndLeaveAsMuchAsWasMade) {
  // Each row names the kinds of render object the back end refuses, whether a face set is still
  // left, and how many warnings follow. Without normals or texture coordinates the shape is still
  // drawn; without points it is not.
  struct Case {
    std::vector<int> refused;
    bool drawn;
    int warnings;
  } const cases[] = {
      {{7}, false, 1},      // no face set
      {{5}, false, 1},      // no coordinates: the face set goes again
      {{6}, true, 1},       // drawn without normals
      {{12}, true, 1},      // drawn without texture coordinates
      {{6, 12}, true, 1},   // one warning for both
  };
  // Circle is handled after the loop, because it makes no normals and refusing kind 6 would change
  // nothing for it.
  for (char const* type : {"Box", "Sphere", "Cone", "Cylinder", "Rectangle"}) {
    for (Case const& c : cases) {
      SCOPED_TRACE(std::string(type) + " refusing " + std::to_string(c.refused.front()) +
                   (c.refused.size() > 1 ? " and more" : ""));
      auto* node = make<ZpFaceSetGeometry>(type);
      // Set after the node is made, so the refusal meets the build alone.
      backEnd.refused = c.refused;
      CodeLog messages;
      node->buildGeometry();
      // Lifted before the checks, since a failed ASSERT leaves the test at once.
      backEnd.refused.clear();
      EXPECT_EQ(node->getFaceSet() != nullptr, c.drawn);
      ASSERT_EQ(static_cast<int>(messages.lines().size()), c.warnings);
      EXPECT_EQ(messages.lines()[0].code, 0xFFFFFFFFu);
      EXPECT_EQ(messages.lines()[0].text, std::string(type) + " could not allocate memory");
    }
  }
  auto* circle = make<ZpCircle>("Circle");
  // Texture coordinates are optional for the circle too: it keeps its face set and gives one
  // warning.
  backEnd.refused = {12};
  CodeLog messages;
  circle->buildGeometry();
  backEnd.refused.clear();
  EXPECT_NE(circle->getFaceSet(), nullptr);
  ASSERT_EQ(messages.lines().size(), 1u);
  EXPECT_EQ(messages.lines()[0].text, "Circle could not allocate memory");
}

TEST_F(Primitive, WithoutARendererNothingIsBuiltOrLoggedUntilOneIsThere) {
  dropRenderer();
  // The nodes are kept so that the same ones can be built again once the renderer is back.
  std::vector<ZpFaceSetGeometry*> nodes;
  CodeLog messages;
  for (char const* type : {"Box", "Sphere", "Cone", "Cylinder", "Circle", "Rectangle"}) {
    nodes.push_back(make<ZpFaceSetGeometry>(type));
    nodes.back()->buildGeometry();
    EXPECT_EQ(nodes.back()->getFaceSet(), nullptr) << type;
  }
  // A missing renderer is a reason to wait, not a failure like a refused render object, so no
  // message is expected.
  EXPECT_TRUE(messages.lines().empty());
  EXPECT_TRUE(log().empty());
  restoreRenderer();
  // The fruitless first attempt must leave the build pending: these nodes receive no new field
  // values, yet each has to make its face set now.
  for (ZpFaceSetGeometry* node : nodes) {
    node->buildGeometry();
    EXPECT_NE(node->getFaceSet(), nullptr);
  }
}

}  // namespace
