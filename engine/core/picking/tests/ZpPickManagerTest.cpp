/*
 * Runs a pick manager through whole picks and checks which shapes count as hit and what is
 * recorded about the nearest one. A pick starts with initializePick and a world ray, tests points,
 * segments, boxes or face sets under the pushed matrices, and ends with finalizePick, which clears
 * the success flag and the picked path. An accepted point, segment or face hit shortens the ray
 * left to search, so the order of calls within one pick decides the outcome. Box tests only answer
 * yes or no and leave that state alone. Tests that build a Group graph leave these calls to
 * root->pick.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ZpBox2f.h"
#include "ZpBox3f.h"
#include "ZpPickManager.h"
#include "ZptRotation.h"
#include "support/RouteTestSupport.h"
#include "support/PickTestSupport.h"

using namespace picktest;

namespace {

// Prints both vectors on failure, because EXPECT_TRUE alone would say only that the comparison was
// false.
void expectNear(ZptVec3f const& actual, ZptVec3f const& expected, float tolerance = 1e-5f) {
  EXPECT_TRUE(actual.equals(expected, tolerance))
      << actual[0] << " " << actual[1] << " " << actual[2] << " expected " << expected[0] << " " << expected[1] << " "
      << expected[2];
}

// A camera at the origin whose tolerance cone opens 0.1 per unit of distance: a 10 by 10
// viewport, vertical half-angle atan(0.2), k = 5 / 10.
class ConeFixture : public ::testing::Test {
protected:
  ConeFixture() {
    camera.halfV = std::atan(0.2f);
    camera.halfH = std::atan(0.2f);
  }
  void start(ZptVec3f const& from, ZptVec3f const& to) { renderer.manager.initializePick(from, to, &renderer); }
  ZpPickManager& pm() { return renderer.manager; }

  // The renderer is handed the addresses of the camera and the factory, so both are declared ahead
  // of it: members are built in this order and destroyed in reverse, which lets them outlive it.
  FakeCamera camera;
  PickerFactory factory;
  FakeRenderer renderer{10, 10, &factory, &camera};
};

}  // namespace

// The expected values are squares of the cone's slope t, which is k times the tangent of the
// half-angle along the chosen side, with k = 5/n for n pixels and at most 1. For 200 by 100 that
// is 0.5 * 5/200 = 0.0125, squared 1.5625e-4. The longer side also picks the half-angle, so 4 by 3
// gives 0.5 squared = 0.25 while 3 by 4 gives 0.25 squared = 0.0625.
TEST(ZpPickManagerTolerance, FromViewportAndCamera) {
  // tan of the horizontal half-angle 0.5, of the vertical 0.25.
  struct Case {
    int32_t width, height;
    float expected;
  };
  std::vector<Case> const cases = {
      {200, 100, 1.5625e-4f},  // wider: across the width, k = 5/200, t = 0.0125
      {100, 200, 3.90625e-5f}, // taller: across the height, k = 5/200, t = 0.00625
      {100, 100, 1.5625e-4f},  // square takes the height, k = 5/100
      {0, 50, 6.25e-4f},       // no width: the height, k = 5/50
      {0, 0, 0.0f},            // nothing to measure
      {4, 3, 0.25f},           // n below 5: k = 1
      {3, 4, 0.0625f},
      {5, 5, 0.0625f},
  };
  FakeCamera camera;
  camera.halfH = std::atan(0.5f);
  camera.halfV = std::atan(0.25f);
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    FakeRenderer renderer(c.width, c.height, nullptr, &camera);
    renderer.manager.initializePick(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -1), &renderer);
    EXPECT_FLOAT_EQ(renderer.manager.getTolerance(), c.expected);
    renderer.manager.finalizePick();
  }
}

// With a tolerance of zero an offset of 0.001 is already a miss, for a point as for a segment.
TEST(ZpPickManagerTolerance, NoCameraHitsOnlyExactlyOnTheRay) {
  FakeRenderer renderer(100, 100, nullptr, nullptr);
  ZpPickManager& pm = renderer.manager;
  pm.initializePick(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10), &renderer);
  EXPECT_EQ(pm.getTolerance(), 0.0f);
  EXPECT_EQ(pm.intersect(ZptVec3f(0.001f, 0, -5)), 0u);
  EXPECT_EQ(pm.intersect(ZptVec3f(-1, 0.001f, -5), ZptVec3f(1, 0.001f, -5)), 0u);
  // The farther segment has to come first: once the point at distance 5 is recorded, a segment at
  // distance 6 would no longer count.
  EXPECT_EQ(pm.intersect(ZptVec3f(-1, 0, -6), ZptVec3f(1, 0, -6)), 1u);
  EXPECT_EQ(pm.intersect(ZptVec3f(0, 0, -5)), 1u);
  expectNear(pm.getGlobalPickPoint(), ZptVec3f(0, 0, -5));

  ZpPickManager alone;
  alone.initializePick(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10), nullptr);
  EXPECT_EQ(alone.getTolerance(), 0.0f);
}

// The cone's radius at distance 5 is 0.5, so an offset of 0.4 hits and 0.6 misses. At the eye the
// radius is 0, which rules out the point behind it. The point at -10.5 is only 0.5 from the ray's
// end, where the radius is 1, and still misses: a hit has to come before the end of the search.
TEST_F(ConeFixture, PointInsideAndOutsideTheCone) {
  struct Case {
    char const* name;
    ZptVec3f point;
    bool hit;
    float fraction;
  };
  std::vector<Case> const cases = {
      {"on the ray", {0, 0, -5}, true, 0.5f},
      {"inside the cone", {0.4f, 0, -5}, true, 0.5f},
      {"outside the cone", {0.6f, 0, -5}, false, 0},
      {"behind the start, clamped to the eye", {0, 0, 1}, false, 0},
      {"beyond the end, clamped to it", {0, 0, -10.5f}, false, 0},
      {"near the end", {0, 0.05f, -9}, true, 0.9f},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a pick of its own, since a hit left over from the previous case would
    // shorten the ray and turn an equally distant hit into a miss.
    start(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10));
    EXPECT_EQ(pm().intersect(c.point), c.hit ? 1u : 0u);
    EXPECT_EQ(pm().getSuccess(), c.hit ? 1u : 0u);
    if (c.hit) {
      EXPECT_NEAR(pm().getHitFraction(), c.fraction, 1e-6f);
      expectNear(pm().getLocalPickPoint(), c.point);
    }
    pm().finalizePick();
  }
}

// What counts is the point of the segment closest to the ray, held between the segment's ends:
// from x = 0.2 to 1 it is the end at 0.2, inside the radius of 0.5, while from 0.6 to 1 it is 0.6,
// outside. Segments parallel to the ray miss even when they lie on it, and so does one of no
// length.
TEST_F(ConeFixture, SegmentInsideAndOutsideTheCone) {
  struct Case {
    char const* name;
    ZptVec3f a, b;
    bool hit;
    ZptVec3f onSegment;
  };
  std::vector<Case> const cases = {
      {"crossing the ray", {-1, 0, -5}, {1, 0, -5}, true, {0, 0, -5}},
      {"inside the cone", {0.3f, -1, -5}, {0.3f, 1, -5}, true, {0.3f, 0, -5}},
      {"outside the cone", {0.7f, -1, -5}, {0.7f, 1, -5}, false, {}},
      {"clamped to its first end", {0.2f, 0, -5}, {1, 0, -5}, true, {0.2f, 0, -5}},
      {"clamped to its last end", {-1, 0, -5}, {-0.3f, 0, -5}, true, {-0.3f, 0, -5}},
      {"too short to reach", {0.6f, 0, -5}, {1, 0, -5}, false, {}},
      {"behind the start", {-1, 0, 0.5f}, {1, 0, 0.5f}, false, {}},
      {"beyond the end", {-1, 0, -10.5f}, {1, 0, -10.5f}, false, {}},
      {"along the ray", {0, 0, -2}, {0, 0, -8}, false, {}},
      {"parallel beside the ray", {0.01f, 0, -2}, {0.01f, 0, -8}, false, {}},
      {"parallel, reversed", {0, 0, -8}, {0, 0, -2}, false, {}},
      {"of no length", {0, 0, -5}, {0, 0, -5}, false, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    start(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10));
    EXPECT_EQ(pm().intersect(c.a, c.b), c.hit ? 1u : 0u);
    if (c.hit) {
      expectNear(pm().getLocalPickPoint(), c.onSegment);
      // Every segment expected to hit lies in the plane z = -5, halfway along the ray of 10.
      EXPECT_NEAR(pm().getHitFraction(), 0.5f, 1e-5f);
    }
    pm().finalizePick();
  }
}

// The point at 6 hits and cuts the search there, so the point at 7 and the segment at 8 fail
// although both lie on the ray. The segment at 3 is nearer and replaces the hit.
TEST_F(ConeFixture, EveryHitShortensTheSearch) {
  start(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10));
  EXPECT_EQ(pm().intersect(ZptVec3f(0, 0, -6)), 1u);
  EXPECT_EQ(pm().intersect(ZptVec3f(0, 0, -7)), 0u);
  EXPECT_EQ(pm().intersect(ZptVec3f(-1, 0, -8), ZptVec3f(1, 0, -8)), 0u);
  EXPECT_EQ(pm().intersect(ZptVec3f(-1, 0, -3), ZptVec3f(1, 0, -3)), 1u);
  // The fraction still refers to the full ray of 10 given at the start, while the distance from
  // getLocalPickRay is what is left up to the hit: 0.3 and 3.
  EXPECT_NEAR(pm().getHitFraction(), 0.3f, 1e-6f);
  ZptVec3f origin, direction;
  float distance = 0;
  pm().getLocalPickRay(origin, direction, distance);
  EXPECT_NEAR(distance, 3.0f, 1e-5f);
  expectNear(direction, ZptVec3f(0, 0, -1));
  pm().finalizePick();
}

// A box with its near face exactly at distance 10 is hit, whereas points and segments must lie
// before the end. Boxes that shrink to a line or a point fall back on the cone, radius 0.5 at z =
// -5: the point at y = 0.4 hits and the one at 0.6 misses. A minimum above the maximum means an
// empty box, which is a miss.
TEST_F(ConeFixture, BoxTests) {
  struct Case {
    char const* name;
    ZptVec3f min, max;
    bool hit;
  };
  std::vector<Case> const cases = {
      {"ahead", {-1, -1, -6}, {1, 1, -4}, true},
      {"ahead, off to the side", {2, 2, -6}, {3, 3, -4}, false},
      {"behind", {-1, -1, 2}, {1, 1, 4}, false},
      {"beyond the length", {-1, -1, -14}, {1, 1, -12}, false},
      {"its near face exactly at the length", {-1, -1, -12}, {1, 1, -10}, true},
      {"around the start", {-1, -1, -1}, {1, 1, 1}, true},
      {"touched along an edge", {0, -1, -6}, {1, 0, -4}, true},
      {"flat across the ray", {-1, -1, -5}, {1, 1, -5}, true},
      // Flat in x, which the ray runs along: the segment between the corners decides.
      {"flat along the ray, in the cone", {0.3f, -1, -6}, {0.3f, 1, -4}, true},
      {"flat along the ray, outside the cone", {0.7f, -1, -6}, {0.7f, 1, -4}, false},
      {"a line", {-1, 0, -5}, {1, 0, -5}, true},
      {"a line beside", {-1, 0.7f, -5}, {1, 0.7f, -5}, false},
      {"a point in the cone", {0, 0.4f, -5}, {0, 0.4f, -5}, true},
      {"a point outside", {0, 0.6f, -5}, {0, 0.6f, -5}, false},
      {"empty", {1, 0, 0}, {-1, 0, 0}, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    start(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10));
    EXPECT_EQ(pm().intersect(ZpBox3f(c.min, c.max)), c.hit ? 1u : 0u);
    EXPECT_EQ(pm().getSuccess(), 0u) << "box tests record nothing";
    pm().finalizePick();
  }
}

TEST_F(ConeFixture, BoxSlabChoice) {
  // A diagonal ray in the plane z = -5, which every box here spans.
  start(ZptVec3f(-2, -2, -5), ZptVec3f(2, 2, -5));
  struct Case {
    char const* name;
    ZptVec3f min, max;
    bool hit;
  };
  std::vector<Case> const cases = {
      {"the y plane is met last; x lies inside there", {-1, -0.9f, -6}, {1, 1, -4}, true},
      {"the y plane is met last, well inside x", {-1.5f, -1, -6}, {1, 1, -4}, true},
      {"the y plane is met where x is past the box", {-1, 1.5f, -6}, {1, 2, -4}, false},
      {"the x plane is met last, where y is past the box", {-0.5f, -1.8f, -6}, {1, -1.6f, -4}, false},
      {"the x plane is met last, where y is inside", {-0.5f, -1.8f, -6}, {1, 1, -4}, true},
      {"the y plane lies beyond the ray", {-1, 3, -6}, {5, 4, -4}, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // One pick can serve all the cases because box tests record no hit and leave the ray at its
    // full length.
    EXPECT_EQ(pm().intersect(ZpBox3f(c.min, c.max)), c.hit ? 1u : 0u);
  }
  pm().finalizePick();
}

// A point hit at the very start leaves a search length of 0. The box around the start must still
// be entered, since something inside it could be tested next, while the box from -4 to -6 is out
// of reach.
TEST(ZpPickManagerBoxes, TheStartInsideABoxHitsEvenWhenNothingIsLeftToSearch) {
  ZpPickManager pm;
  pm.initializePick(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10), nullptr);
  ASSERT_EQ(pm.intersect(ZptVec3f(0, 0, 0)), 1u);
  EXPECT_EQ(pm.getHitFraction(), 0.0f);
  EXPECT_EQ(pm.intersect(ZpBox3f(ZptVec3f(-1, -1, -1), ZptVec3f(1, 1, 1))), 1u);
  EXPECT_EQ(pm.intersect(ZpBox3f(ZptVec3f(-1, -1, -6), ZptVec3f(1, 1, -4))), 0u);
  pm.finalizePick();
}

// A flat box lies in the plane z = 0 and is tested where the ray crosses it. From (0, 0, 1) to
// (1.8, 0, -1) the crossing is halfway, at x = 0.9, inside the box; with 2.2 it is at 1.1,
// outside. Unlike a three-dimensional box, a plane exactly at the ray's end is a miss.
TEST(ZpPickManagerFlatBox, OnThePlaneZeroZ) {
  struct Case {
    char const* name;
    ZptVec3f from, to;
    bool hit;
  };
  std::vector<Case> const cases = {
      {"straight down", {0, 0, 5}, {0, 0, -5}, true},
      {"from below", {0, 0, -5}, {0, 0, 5}, true},
      {"parallel to the plane", {0, 0, 5}, {10, 0, 5}, false},
      {"plane behind", {0, 0, -1}, {0, 0, -11}, false},
      {"plane beyond the length", {0, 0, 20}, {0, 0, 10}, false},
      {"plane exactly at the length", {0, 0, 10}, {0, 0, 0}, false},
      {"beside the box", {2, 0, 5}, {2, 0, -5}, false},
      {"oblique", {0, 0, 1}, {1.8f, 0, -1}, true},
      {"oblique, past the box", {0, 0, 1}, {2.2f, 0, -1}, false},
  };
  ZpBox2f const box(ZptVec2f(-1, -1), ZptVec2f(1, 1));
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ZpPickManager pm;
    pm.initializePick(c.from, c.to, nullptr);
    EXPECT_EQ(pm.intersect(box), c.hit ? 1u : 0u);
    EXPECT_EQ(pm.intersect(ZpBox2f()), 0u) << "an empty box";
    pm.finalizePick();
  }
}

TEST(ZpPickManagerTransforms, PushMapsALocalHitBackToTheWorld) {
  ZptMatrix rotated;
  rotated.setRotate(ZptRotation(0, 1, 0, 1.5707964f));
  struct Case {
    char const* name;
    ZptMatrix matrix;
    ZptVec3f localHit;
    ZptVec3f world;
  };
  std::vector<Case> const cases = {
      {"translated", translation(1, 2, 3), {-1, -2, 0}, {0, 0, 3}},
      {"scaled", ZptMatrix().setScale(2.0f), {0, 0, 1}, {0, 0, 2}},
      {"turned about y", rotated, {-4, 0, 0}, {0, 0, 4}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // The eye at the ray's start, with a wide tolerance: rounding does not matter.
    FakeCamera camera;
    camera.position = ZptVec3f(0, 0, 10);
    FakeRenderer renderer(10, 10, nullptr, &camera);
    ZpPickManager& pm = renderer.manager;
    pm.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), &renderer);
    pm.push(c.matrix);
    EXPECT_TRUE(pm.getModelMatrix().equals(c.matrix, 1e-6f));
    // The segment reaches one unit to either side of the expected point along y, so its closest
    // point to the local ray is that point itself.
    ZptVec3f across = c.localHit;
    ZptVec3f other = c.localHit;
    across[1] -= 1;
    other[1] += 1;
    ASSERT_EQ(pm.intersect(across, other), 1u);
    expectNear(pm.getLocalPickPoint(), c.localHit);
    // The world ray runs 20 units, so the fraction is the world distance / 20.
    EXPECT_NEAR(pm.getHitFraction(), (10.0f - c.world[2]) / 20.0f, 1e-5f);
    pm.pop();
    // Popping restores the identity as the current matrix, yet the global point is still right,
    // because the matrix in force at the hit is kept apart and returned by getLocalToGlobalMatrix.
    EXPECT_TRUE(pm.getModelMatrix().isIdentity());
    expectNear(pm.getGlobalPickPoint(), c.world);
    EXPECT_TRUE(pm.getLocalToGlobalMatrix().equals(c.matrix, 1e-6f));
    pm.finalizePick();
  }
}

// The local segment from x = -6 to -4, moved by 5, crosses the world ray at the origin. The
// sibling's point lands at (0, 0, -5), on the ray but behind that hit, so its matrix must not
// replace the stored one; otherwise the global point would come out shifted.
TEST(ZpPickManagerTransforms, TheHitLevelsMatrixIsKeptWhenALaterSiblingIsEntered) {
  ZpPickManager pm;
  pm.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), nullptr);
  pm.push(translation(5, 0, 0));
  ASSERT_EQ(pm.intersect(ZptVec3f(-6, 0, 0), ZptVec3f(-4, 0, 0)), 1u);
  pm.pop();
  pm.push(translation(0, 7, 0));
  EXPECT_EQ(pm.intersect(ZptVec3f(0, -7, -5)), 0u) << "farther than the hit";
  pm.pop();
  expectNear(pm.getGlobalPickPoint(), ZptVec3f(0, 0, 0));
  pm.finalizePick();
  EXPECT_EQ(pm.getStackSize(), 1);
  EXPECT_EQ(pm.getSuccess(), 0u);
}

// Both quads lie across the ray, at distances 2 and 5. Adding them in either order shows that a
// nearer face replaces a farther one and that a farther one leaves the point, the node and the
// path untouched.
TEST(ZpPickManagerFaceSets, TheNearerIsRecordedWhicheverComesFirst) {
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst ? "near first" : "far first");
    FakeCamera camera;
    PickerFactory factory;
    FakeRenderer renderer(100, 100, &factory, &camera);
    auto* root = new Group();
    root->ref();
    auto* nearGroup = new Group(translation(0, 0, -2));
    auto* farGroup = new Group(translation(0, 0, -5));
    auto* nearShape = new FaceShape(makeUnitQuad());
    nearGroup->add(nearShape);
    farGroup->add(new FaceShape(makeUnitQuad()));
    root->add(nearFirst ? nearGroup : farGroup);
    root->add(nearFirst ? farGroup : nearGroup);

    ZpPickManager& pm = renderer.manager;
    pm.initializePick(ZptVec3f(0.1f, 0.2f, 0), ZptVec3f(0.1f, 0.2f, -10), &renderer);
    root->pick(&pm);
    ASSERT_EQ(pm.getSuccess(), 1u);
    expectNear(pm.getGlobalPickPoint(), ZptVec3f(0.1f, 0.2f, -2));
    EXPECT_EQ(pm.getHitNode(), nearShape);
    ASSERT_EQ(pm.getPickedPath().size(), 3u);
    EXPECT_EQ(pm.getPickedPath()[1].node, nearGroup);
    EXPECT_EQ(factory.made, 1) << "one picker serves every face set";
    pm.finalizePick();
    root->unref();
  }
}

// Undoing the move, the tilt and the scale takes the world point (0.5, -3, 0.25) to local (0.25,
// -0.125, 0). The quad is centred on its origin, so adding 0.5 to each gives the texture
// coordinate (0.75, 0.375).
TEST(ZpPickManagerFaceSets, WorldPointNormalAndTextureCoordinateUnderATransform) {
  FakeCamera camera;
  PickerFactory factory;
  FakeRenderer renderer(100, 100, &factory, &camera);
  ZptMatrix placed;  // scaled by 2, tilted 90 degrees about x to face +y, moved down 3
  placed.setTransform(ZptVec3f(0, -3, 0), ZptRotation(1, 0, 0, -1.5707964f), ZptVec3f(2, 2, 2));
  auto* root = new Group(placed);
  root->ref();
  root->add(new FaceShape(makeUnitQuad()));

  ZpPickManager& pm = renderer.manager;
  pm.initializePick(ZptVec3f(0.5f, 10, 0.25f), ZptVec3f(0.5f, -10, 0.25f), &renderer);
  root->pick(&pm);
  ASSERT_EQ(pm.getSuccess(), 1u);
  expectNear(pm.getGlobalPickPoint(), ZptVec3f(0.5f, -3, 0.25f));
  expectNear(pm.getGlobalNormalVector(), ZptVec3f(0, 1, 0));
  ZptVec2f const texCoord = pm.getGlobalTextureCoords();
  EXPECT_NEAR(texCoord[0], 0.75f, 1e-5f);  // local x 0.25 across the unit square
  EXPECT_NEAR(texCoord[1], 0.375f, 1e-5f);  // local y -0.125
  pm.finalizePick();
  root->unref();
}

TEST(ZpPickManagerFaceSets, NormalStaysPerpendicularUnderAnUnevenScale) {
  FakeCamera camera;
  PickerFactory factory;
  FakeRenderer renderer(100, 100, &factory, &camera);
  ZptMatrix turned;
  turned.setRotate(ZptRotation(0, 1, 0, 0.7853982f));
  ZptMatrix stretched;
  stretched.setScale(ZptVec3f(3, 1, 1));
  ZptMatrix const m = turned * stretched;  // turned first, then stretched along x
  auto* root = new Group(m);
  root->ref();
  root->add(new FaceShape(makeUnitQuad()));
  ZpPickManager& pm = renderer.manager;
  pm.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), &renderer);
  root->pick(&pm);
  ASSERT_EQ(pm.getSuccess(), 1u);
  // Multiplying the normal by the matrix like a direction would give (2.12, 0, 0.71), whose dot
  // product with the mapped x edge (2.12, 0, -0.71) is 4. Dividing by the stretch instead gives a
  // direction along (0.24, 0, 0.71), for which it is 0.
  ZptVec3f const normal = pm.getGlobalNormalVector();
  ZptVec3f const edgeX = m.multDirMatrix(ZptVec3f(1, 0, 0));
  ZptVec3f const edgeY = m.multDirMatrix(ZptVec3f(0, 1, 0));
  EXPECT_NEAR(normal.dot(edgeX), 0.0f, 1e-5f);
  EXPECT_NEAR(normal.dot(edgeY), 0.0f, 1e-5f);
  EXPECT_NEAR(normal.length(), 1.0f, 1e-5f);
  pm.finalizePick();
  root->unref();
}

TEST(ZpPickManagerFaceSets, APointHitGivesTheDefaultNormalAndTextureCoordinate) {
  for (bool faceFirst : {false, true}) {
    SCOPED_TRACE(faceFirst ? "after a farther face" : "alone");
    FakeCamera camera;
    PickerFactory factory;
    FakeRenderer renderer(100, 100, &factory, &camera);
    ZpPickManager& pm = renderer.manager;
    QuadFaceSet* quad = makeUnitQuad();
    pm.initializePick(ZptVec3f(0.1f, 0, 10), ZptVec3f(0.1f, 0, -10), &renderer);
    if (faceFirst) {
      pm.push(translation(0, 0, -5));
      ASSERT_EQ(pm.intersect(quad), 1u);
      pm.registerPrimitive(0, 0, nullptr);
      pm.pop();
    }
    // The point at z = 1 is nearer than the face at -5 and takes over the hit. The face's texture
    // coordinate, (0.6, 0.5) at this spot, must not survive into the point's answer.
    ASSERT_EQ(pm.intersect(ZptVec3f(0.1f, 0, 1)), 1u);
    auto* point = new Sensor();
    pm.registerPrimitive(0, 0, point);
    expectNear(pm.getGlobalNormalVector(), ZptVec3f(0, 0, 1));
    EXPECT_EQ(pm.getGlobalTextureCoords(), ZptVec2f(0, 0));
    expectNear(pm.getGlobalPickPoint(), ZptVec3f(0.1f, 0, 1));
    pm.finalizePick();
    quad->release();
  }
}

TEST(ZpPickManagerFaceSets, WithoutAFactoryTheresAWarningAndNoHit) {
  FakeCamera camera;
  PickerFactory failing;
  failing.fail = true;
  // The casts give both entries one type, as the braced list requires: a renderer with no factory,
  // and one whose factory fails to make a picker.
  for (KelFactory* factory : {static_cast<KelFactory*>(nullptr), static_cast<KelFactory*>(&failing)}) {
    FakeRenderer renderer(100, 100, factory, &camera);
    QuadFaceSet* quad = makeUnitQuad();
    // The log is set up ahead of the pick so that it is listening when intersect posts the
    // warning.
    routetest::CodeLog log;
    renderer.manager.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), &renderer);
    EXPECT_EQ(renderer.manager.intersect(quad), 0u);
    EXPECT_EQ(renderer.manager.getSuccess(), 0u);
    renderer.manager.finalizePick();
    EXPECT_TRUE(log.has(0x80000651u, "Internal error picking geometry"));
    quad->release();
  }
}

// destroyKelCaches drops the picker, so the second round has to ask the factory again and the
// count reaches 2.
TEST(ZpPickManagerFaceSets, ThePickerGoesWithTheBackEndAndComesBack) {
  FakeCamera camera;
  PickerFactory factory;
  FakeRenderer renderer(100, 100, &factory, &camera);
  QuadFaceSet* quad = makeUnitQuad();
  ZpPickManager& pm = renderer.manager;
  for (int round = 0; round < 2; ++round) {
    pm.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), &renderer);
    EXPECT_EQ(pm.intersect(quad), 1u);
    pm.finalizePick();
    pm.destroyKelCaches();
  }
  EXPECT_EQ(factory.made, 2);
  // This ray stops exactly at z = 0, where the quad lies, and a face at the very end is a miss, as
  // it is for points.
  pm.initializePick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, 0), &renderer);
  EXPECT_EQ(pm.intersect(quad), 0u) << "the ray ends at the face";
  pm.finalizePick();
  quad->release();
}

// The picked path runs from the root down to the shape, each entry holding a node and a child
// position. The sensor flags are set before each pick, and only the deepest flagged group on the
// path, asked with the child position the path went through, counts as the lowest parent.
TEST(ZpPickManagerPaths, RegisterPrimitiveBuildsThePickedPathAndFindsTheLowestSensorParent) {
  FakeCamera camera;
  PickerFactory factory;
  FakeRenderer renderer(100, 100, &factory, &camera);
  auto* root = new Group();
  root->ref();
  auto* middle = new Group();
  auto* inner = new Group(translation(0, 0, -3));
  auto* shape = new FaceShape(makeUnitQuad());
  root->add(middle);
  middle->add(inner);
  inner->add(shape);

  struct Case {
    char const* name;
    bool rootSensor, middleSensor, innerSensor;
    Group* lowest;
  };
  std::vector<Case> const cases = {
      {"innermost wins", true, true, true, inner},
      {"only the root", true, false, false, root},
      {"the middle", true, true, false, middle},
      {"none", false, false, false, nullptr},
  };
  ZpPickManager& pm = renderer.manager;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    root->sensorChild = c.rootSensor;
    middle->sensorChild = c.middleSensor;
    inner->sensorChild = c.innerSensor;
    pm.initializePick(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10), &renderer);
    root->pick(&pm);
    ASSERT_EQ(pm.getSuccess(), 1u);
    ZpPath const& path = pm.getPickedPath();
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[0].node, root);
    EXPECT_EQ(path[1].node, middle);
    EXPECT_EQ(path[2].node, inner);
    EXPECT_EQ(path[3].node, shape);
    for (Group* group : {root, middle, inner}) {
      EXPECT_EQ(pm.isLowestPointerSensorParent(group, 0), group == c.lowest ? 1u : 0u);
      EXPECT_EQ(pm.isLowestPointerSensorParent(group, 1), 0u) << "another child position";
    }
    pm.finalizePick();
    EXPECT_EQ(pm.getPickedPath().size(), 0u);
    EXPECT_EQ(pm.isLowestPointerSensorParent(c.lowest, 0), 0u) << "nothing after the pick";
  }

  // A node registering itself again is not entered twice.
  pm.initializePick(ZptVec3f(0, 0, 0), ZptVec3f(0, 0, -10), &renderer);
  pm.pushGroupingNode(root, 0);
  pm.pushGroupingNode(middle, 2);
  ASSERT_EQ(pm.intersect(ZptVec3f(0, 0, -1)), 1u);
  // The node is already the last entry of the path, so the entry stays as pushGroupingNode made
  // it, with child position 2, and the length stays 2.
  pm.registerPrimitive(4, 5, middle);
  EXPECT_EQ(pm.getPickedPath().size(), 2u);
  EXPECT_EQ(pm.getPickedPath().back().childIndex, 2);
  // With no node the path consists of the grouping nodes alone, and there is no hit node to
  // report.
  pm.registerPrimitive(4, 5, nullptr);
  EXPECT_EQ(pm.getHitNode(), nullptr);
  EXPECT_EQ(pm.getPickedPath().size(), 2u);
  // Grouping nodes are popped in the reverse order of their pushes.
  pm.popGroupingNode(middle);
  pm.popGroupingNode(root);
  pm.finalizePick();
  root->unref();
}
