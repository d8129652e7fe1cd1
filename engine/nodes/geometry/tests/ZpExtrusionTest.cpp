/*
 * Builds Extrusion nodes from short scene texts and checks the geometry they hand to a recording
 * back end. The usual path runs from field text through sweep(), which parses the node and builds
 * it, to faces(), which exposes the recorded coordinates, index lists, texture coordinates and
 * flags. Expected values are written out by hand, ring by ring along the spine, so a change in
 * vertex order fails here even if the shape looks the same. Tests that change a built node send it
 * events and must call buildGeometry() again before reading the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KelArray.h"
#include "KelCoordinates.h"
#include "KelTexCoords.h"
#include "support/RecordingBackEnd.h"
#include "ZpExtrusion.h"
#include "support/PrimitiveScene.h"

namespace {

using CodeLog = primtest::Messages;
using Floats = std::vector<float>;
using Ints = std::vector<int>;
using primtest::boxText;
using primtest::valuesOf;
using viewtest::RecordingFaceSet;

// Equal within float rounding, element by element.
void expectNear(Floats const& got, Floats const& want) {
  // The size check has to come first, since the loop indexes want by got's length. A failed ASSERT
  // leaves this helper only, and the calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "at " << i;
}

class Extrusion : public primtest::PrimitiveScene {
protected:
  // Parses one Extrusion with the given fields and builds it at once, without a draw. Returns null
  // when the text does not yield exactly one root node of that type.
  ZpExtrusion* sweep(std::string const& fields) {
    std::vector<ZpNode*> const nodes = world("Extrusion { " + fields + " }");
    auto* node = nodes.size() == 1 ? as<ZpExtrusion>(nodes[0]) : nullptr;
    if (node != nullptr) node->buildGeometry();
    return node;
  }
  // The cast holds only while the scene's back end makes RecordingFaceSet objects. A null face set
  // stays null through it, so tests assert on faces() before reading points().
  static RecordingFaceSet* faces(ZpExtrusion* e) { return static_cast<RecordingFaceSet*>(e->getFaceSet()); }
  static Floats points(ZpExtrusion* e) { return valuesOf(faces(e)->coordinates); }
};

TEST_F(Extrusion, TheDefaultIsACappedBoxOverTheUnitSpine) {
  CodeLog messages;
  ZpExtrusion* e = sweep("");
  ASSERT_NE(faces(e), nullptr);
  expectNear(points(e), {1, 0, 1, 1, 0, -1, -1, 0, -1, -1, 0, 1, 1, 0, 1,  //
                         1, 1, 1, 1, 1, -1, -1, 1, -1, -1, 1, 1, 1, 1, 1});
  Ints const& index = faces(e)->coordIndex;
  ASSERT_EQ(index.size(), 32u + 6 + 6);
  // Points 0 to 4 are the first ring and 5 to 9 the second. The quad 0, 1, 6, 5 is cut into
  // triangles 0 1 5 and 1 6 5, each closed by -1, so four quads give 32 entries.
  EXPECT_EQ(Ints(index.begin(), index.begin() + 8), (Ints{0, 1, 5, -1, 1, 6, 5, -1}));
  // The begin cap runs backwards through its ring and the end cap forwards, so the two face
  // opposite ways. Each repeats its first point before the -1: four points, one repeat and the end
  // mark make 6 entries.
  EXPECT_EQ(Ints(index.begin() + 32, index.end()), (Ints{0, 3, 2, 1, 0, -1, 5, 6, 7, 8, 5, -1}));
  Ints const& tex = faces(e)->texCoordIndex;
  ASSERT_EQ(tex.size(), index.size());
  EXPECT_EQ(Ints(tex.begin(), tex.begin() + 32), Ints(index.begin(), index.begin() + 32));
  // Both caps share the four texture points 10 to 13, stored after the ten side entries, and the
  // begin cap walks them in reverse like its coordinates.
  EXPECT_EQ(Ints(tex.begin() + 32, tex.end()), (Ints{10, 13, 12, 11, 10, -1, 10, 11, 12, 13, 10, -1}));
  // Sides: s along the cross-section, t along the spine; then the four cap points.
  expectNear(valuesOf(faces(e)->texCoords), {0, 0, 0.25f, 0, 0.5f, 0, 0.75f, 0, 1, 0,  //
                                             0, 1, 0.25f, 1, 0.5f, 1, 0.75f, 1, 1, 1,  //
                                             1, 0, 1, 1, 0, 1, 0, 0});
  EXPECT_EQ(faces(e)->flags, 16 + 4 + 2 + 1);
  EXPECT_EQ(faces(e)->creaseAngle, 0.0f);
  EXPECT_EQ(boxText(e->getBBox()), "-1 0 -1 to 1 1 1");
  EXPECT_TRUE(messages.lines().empty());
}

// Sides take 8 entries per cross-section edge on the two-point default spine: 4 points give 3
// edges and 24 entries. A repeated closing point is left out of the cap but still occupies a place
// in the ring, so the closed triangle has caps of 3 points while its end cap starts at 4. The
// closed two-point section has 3 points but only 2 distinct ones, so it gets no caps.
TEST_F(Extrusion, CapsTakeTheDistinctCrossSectionPointsAndNeedThree) {
  struct Case {
    char const* fields;
    size_t sideEntries;
    Ints caps;  // coordinate entries after the sides
  } const cases[] = {
      {"crossSection [1 1, 1 -1, -1 -1, -1 1, 1 1]", 32, {0, 3, 2, 1, 0, -1, 5, 6, 7, 8, 5, -1}},
      {"crossSection [1 1, 1 -1, -1 -1, -1 1]", 24, {0, 3, 2, 1, 0, -1, 4, 5, 6, 7, 4, -1}},
      {"crossSection [1 1, 1 -1, -1 -1, 1 1]", 24, {0, 2, 1, 0, -1, 4, 5, 6, 4, -1}},
      {"crossSection [1 1, 1 -1, -1 -1, -1 1] endCap FALSE", 24, {0, 3, 2, 1, 0, -1}},
      {"crossSection [1 1, -1 -1]", 8, {}},
      {"crossSection [1 1, -1 -1, 1 1]", 16, {}},
      {"beginCap FALSE endCap FALSE", 32, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.fields);
    ZpExtrusion* e = sweep(c.fields);
    ASSERT_NE(faces(e), nullptr);
    Ints const& index = faces(e)->coordIndex;
    ASSERT_EQ(index.size(), c.sideEntries + c.caps.size());
    EXPECT_EQ(Ints(index.begin() + static_cast<std::ptrdiff_t>(c.sideEntries), index.end()), c.caps);
    if (c.caps.empty()) {
      EXPECT_EQ(faces(e)->texCoordIndex, index) << "no caps: the coordinate list";
    }
    // Every texture index names a filled entry.
    size_t const texCount = valuesOf(faces(e)->texCoords).size() / 2;
    for (int entry : faces(e)->texCoordIndex) EXPECT_LT(entry, static_cast<int>(texCount));
  }
}

// Rings are compared as spine point plus transformed cross-section point. At the right-angle
// corner (0, 1, 0), the cross-section's (1, 0) becomes (0.7071, -0.7071, 0), which gives the
// expected (0.7071, 0.2929, 0).
TEST_F(Extrusion, FramesFollowTheSpine) {
  struct Case {
    char const* fields;
    Floats points;
  } const cases[] = {
      // A straight vertical spine: identity frames.
      {"crossSection [1 0, 0 2] spine [0 0 0, 0 1 0, 0 3 0] beginCap FALSE endCap FALSE",
       {1, 0, 0, 0, 0, 2, 1, 1, 0, 0, 1, 2, 1, 3, 0, 0, 3, 2}},
      // Coincident points: identity frames, rings differing only by their scale.
      {"crossSection [1 0, 0 2] spine [1 1 1, 1 1 1, 1 1 1] scale [1 1, 2 2, 3 3] beginCap FALSE endCap FALSE",
       {2, 1, 1, 1, 1, 3, 3, 1, 1, 1, 1, 5, 4, 1, 1, 1, 1, 7}},
      // Along +x: +y turned into +x, so the cross-section's x runs along -y.
      {"crossSection [1 0, 0 2] spine [0 0 0, 2 0 0] beginCap FALSE endCap FALSE",
       {0, -1, 0, 0, 0, 2, 2, -1, 0, 2, 0, 2}},
      // A right angle in the x-y plane: z stays the plane's normal, the corner's ring
      // lies across the bisector.
      {"crossSection [1 0, 0 1] spine [0 0 0, 0 1 0, 1 1 0] beginCap FALSE endCap FALSE",
       {1, 0, 0, 0, 0, 1, 0.70710677f, 0.29289323f, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.fields);
    ZpExtrusion* e = sweep(c.fields);
    ASSERT_NE(faces(e), nullptr);
    expectNear(points(e), c.points);
  }
}

TEST_F(Extrusion, ARingOnAClosedCircularSpineStandsAcrossItAndClosesOnItself) {
  std::string spine;
  for (int i = 0; i <= 8; ++i) {
    // The modulo makes the ninth point print exactly like the first, so the spine closes by equal
    // values and not merely within rounding.
    double const a = (i % 8) * 3.14159265358979 / 4;
    spine += std::to_string(4 * std::cos(a)) + " 0 " + std::to_string(4 * std::sin(a)) + ", ";
  }
  ZpExtrusion* e = sweep("crossSection [0.5 0.5, 0.5 -0.5, -0.5 -0.5, -0.5 0.5, 0.5 0.5] spine [" + spine + "]");
  ASSERT_NE(faces(e), nullptr);
  Floats const p = points(e);
  ASSERT_EQ(p.size(), 9u * 5 * 3);
  // Five points a ring and three floats a point: ring 2, point 1 starts at float 33.
  auto vertex = [&p](int ring, int k) { return ZptVec3f(&p[3 * static_cast<size_t>(ring * 5 + k)]); };
  for (int ring = 0; ring < 8; ++ring) {
    double const a = ring * 3.14159265358979 / 4;
    ZptVec3f const centre(static_cast<float>(4 * std::cos(a)), 0, static_cast<float>(4 * std::sin(a)));
    ZptVec3f const along(static_cast<float>(-std::sin(a)), 0, static_cast<float>(std::cos(a)));
    for (int k = 0; k < 4; ++k) {
      ZptVec3f const offset = vertex(ring, k) - centre;
      // A corner at (0.5, 0.5) lies sqrt(0.5) from the spine. The tolerance is wider than in
      // expectNear because the spine went through text with six decimals.
      EXPECT_NEAR(offset.length(), std::sqrt(0.5f), 1e-4f) << "ring " << ring << " point " << k;
      EXPECT_NEAR(offset.dot(along), 0.0f, 1e-4f) << "ring " << ring << " across the spine";
    }
  }
  for (int k = 0; k < 5; ++k) EXPECT_EQ(vertex(8, k), vertex(0, k)) << "the last ring is the first";
}

TEST_F(Extrusion, ScaleAndOrientationApplyPerRingAndTheLastEntryOnwards) {
  CodeLog messages;
  ZpExtrusion* scaled = sweep("crossSection [1 1, -1 -1] scale [-2 0.5] beginCap FALSE endCap FALSE");
  ASSERT_NE(faces(scaled), nullptr);
  // The refused -2 acts as 1 while the valid 0.5 still applies, so (1, 1) becomes x 1, z 0.5. The
  // single scale entry serves both rings, yet the message comes once.
  expectNear(points(scaled), {1, 0, 0.5f, -1, 0, -0.5f, 1, 1, 0.5f, -1, 1, -0.5f});
  ASSERT_EQ(messages.lines().size(), 1u);
  EXPECT_EQ(messages.lines()[0].code, 0x800006C9u);
  EXPECT_EQ(messages.lines()[0].text, "Extrusion scale is -2.000000. It must be greater than or equal to 0.0");

  // A quarter turn about y for every ring: (1, 0, 0) goes to (0, 0, -1).
  ZpExtrusion* turned =
      sweep("crossSection [1 0, 0 1] spine [0 0 0, 0 1 0, 0 2 0] orientation 0 1 0 1.5707963 beginCap FALSE "
            "endCap FALSE");
  ASSERT_NE(faces(turned), nullptr);
  expectNear(points(turned), {0, 0, -1, 1, 0, 0, 0, 1, -1, 1, 1, 0, 0, 2, -1, 1, 2, 0});

  ZpExtrusion* flat = sweep("crossSection [1 0, 0 1] scale [1 1, 0 0] beginCap FALSE endCap FALSE");
  ASSERT_NE(faces(flat), nullptr) << "a scale of 0 is accepted";
  // The second ring collapses onto its spine point (0, 1, 0) but keeps both of its vertices.
  expectNear(points(flat), {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0});
}

TEST_F(Extrusion, SideTextureCoordinatesGoByLengthAlongTheCrossSectionAndTheSpine) {
  ZpExtrusion* e = sweep("crossSection [0 0, 1 0, 3 0] spine [0 0 0, 0 1 0, 0 4 0] beginCap FALSE endCap FALSE");
  ASSERT_NE(faces(e), nullptr);
  float const third = 1.0f / 3;
  // Edges of length 1 and 2 put s at 0, 1/3 and 1; spine steps of 1 and 3 put t at 0, 0.25 and 1.
  expectNear(valuesOf(faces(e)->texCoords),
             {0, 0, third, 0, 1, 0, 0, 0.25f, third, 0.25f, 1, 0.25f, 0, 1, third, 1, 1, 1});
}

TEST_F(Extrusion, AnEmptySpineOrCrossSectionBuildsNothing) {
  for (char const* event : {"set_spine", "set_crossSection"}) {
    SCOPED_TRACE(event);
    ZpExtrusion* e = sweep("");
    ASSERT_NE(faces(e), nullptr);
    CodeLog messages;
    log().clear();
    send(e, event, "[]");
    // The node already holds a face set here, so this build has to release it as well as make no
    // new one.
    e->buildGeometry();
    EXPECT_EQ(e->getFaceSet(), nullptr);
    EXPECT_TRUE(e->getBBox().isEmpty());
    EXPECT_EQ(backEnd.live["faceset"], 0) << "no face set left";
    EXPECT_TRUE(messages.lines().empty());
  }
  // The same lists given empty in the file.
  for (char const* fields : {"spine [ ]", "crossSection [ ]"}) {
    SCOPED_TRACE(fields);
    CodeLog messages;
    ZpExtrusion* e = sweep(fields);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getFaceSet(), nullptr);
    EXPECT_TRUE(e->getBBox().isEmpty());
    EXPECT_TRUE(messages.lines().empty());
  }
}

TEST_F(Extrusion, EventsReplaceTheirFieldAndRebuild) {
  ZpExtrusion* e = sweep("beginCap FALSE endCap FALSE crossSection [1 0, 0 1]");
  ASSERT_NE(faces(e), nullptr);
  EXPECT_EQ(boxText(e->getBBox()), "0 0 0 to 1 1 1");
  send(e, "set_spine", "[0 0 0, 0 2 0]");
  send(e, "set_scale", "[2 2]");
  // One build takes in both events: the spine raises the top to 2, and the scale stretches x and z
  // from 1 to 2.
  e->buildGeometry();
  ASSERT_NE(faces(e), nullptr);
  EXPECT_EQ(boxText(e->getBBox()), "0 0 0 to 2 2 2");
}

}  // namespace
