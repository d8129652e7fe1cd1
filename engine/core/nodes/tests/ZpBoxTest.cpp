/*
 * Checks ZpBox3f and ZpBox2f against worked numbers: how an empty box is represented and grows,
 * what joining, containment and intersection answer at the borders, what a matrix does to the
 * bounds, and when a clip matrix puts a box out of view. An empty box has its minimum above its
 * maximum, and the extend, intersect and transform cases build on that.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ZpBox2f.h"
#include "ZpBox3f.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"

namespace {

ZpBox3f box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return ZpBox3f(ZptVec3f(x0, y0, z0), ZptVec3f(x1, y1, z1));
}

TEST(Box3f, EmptyConstant) {
  ZpBox3f const& empty = ZpBox3f::emptyBox();
  EXPECT_EQ(empty.getMin(), ZptVec3f(1e10f, 1e10f, 1e10f));
  EXPECT_EQ(empty.getMax(), ZptVec3f(-1e10f, -1e10f, -1e10f));
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(ZpBox3f(), empty);
  ZpBox3f b = box(0, 0, 0, 1, 1, 1);
  EXPECT_FALSE(b.isEmpty());
  b.makeEmpty();
  EXPECT_EQ(b, empty);
}

TEST(Box3f, ExtendingAnEmptyBoxByAPointGivesThatPoint) {
  // From the inverted bounds the first point becomes both corners, and a box of zero size counts
  // as not empty.
  ZpBox3f b;
  b.extend(ZptVec3f(1, -2, 3));
  EXPECT_EQ(b, box(1, -2, 3, 1, -2, 3));
  EXPECT_FALSE(b.isEmpty());
  b.extend(ZptVec3f(-1, 5, 3));
  EXPECT_EQ(b, box(-1, -2, 3, 1, 5, 3));
}

TEST(Box3f, ExtendByBox) {
  ZpBox3f b = box(0, 0, 0, 1, 1, 1);
  b.extend(ZpBox3f::emptyBox());
  EXPECT_EQ(b, box(0, 0, 0, 1, 1, 1)) << "an empty box changes nothing";
  // Flat in z, yet it still counts: x falls to -1 and y rises to 2, while its other bounds lie
  // within the old box and move nothing.
  b.extend(box(-1, 0.5f, 0.5f, 0.5f, 2, 0.5f));
  EXPECT_EQ(b, box(-1, 0, 0, 1, 2, 1));
  ZpBox3f e;
  e.extend(ZpBox3f::emptyBox());
  EXPECT_TRUE(e.isEmpty());
  // The midpoint per axis: (-2 + 4) / 2 = 1, (0 + 2) / 2 = 1, (2 + 6) / 2 = 4.
  EXPECT_EQ(box(-2, 0, 2, 4, 2, 6).getCenter(), ZptVec3f(1, 1, 4));
}

// A box with a bound beyond the float range (a node with huge values) or not a number
// would make every box it joins useless: it is left out.
TEST(Box3f, ExtendLeavesOutABoxThatIsNotFinite) {
  float const inf = std::numeric_limits<float>::infinity();
  float const nan = std::numeric_limits<float>::quiet_NaN();
  ZpBox3f const bad[] = {
      box(0, -inf, 0, 1, inf, 1), box(0, 0, 0, inf, 1, 1), box(-inf, 0, 0, 1, 1, 1),
      box(0, 0, nan, 1, 1, 1),    box(0, 0, 0, 1, 1, nan),
  };
  for (size_t i = 0; i < std::size(bad); ++i) {
    ZpBox3f b = box(0, 0, 0, 1, 1, 1);
    b.extend(bad[i]);
    EXPECT_EQ(b, box(0, 0, 0, 1, 1, 1)) << i;
    // Joined to an empty box, a bad one must not leave even its finite bounds behind.
    ZpBox3f e;
    e.extend(bad[i]);
    EXPECT_TRUE(e.isEmpty()) << i;
  }
}

TEST(Box3f, ContainsAndIntersectsIncludeBoundaries) {
  ZpBox3f const b = box(0, 0, 0, 1, 1, 1);
  struct Point {
    ZptVec3f p;
    bool inside;
  } const points[] = {
      {{0, 0, 0}, true}, {{1, 1, 1}, true}, {{0.5f, 1, 0}, true}, {{1.001f, 0.5f, 0.5f}, false}, {{0.5f, -0.1f, 0.5f}, false},
  };
  for (auto const& c : points) EXPECT_EQ(b.contains(c.p), c.inside) << c.p[0] << " " << c.p[1] << " " << c.p[2];
  struct Other {
    ZpBox3f other;
    bool meets;
  } const others[] = {
      {box(1, 0, 0, 2, 1, 1), true},        // shares a face
      {box(1, 1, 1, 2, 2, 2), true},        // shares a corner
      {box(0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f), true},
      {box(1.01f, 0, 0, 2, 1, 1), false},
      {box(0, 0, -3, 1, 1, -0.5f), false},
      {ZpBox3f::emptyBox(), false},
  };
  // Asked both ways round: the answer must not depend on which box is the argument.
  for (size_t i = 0; i < std::size(others); ++i) {
    EXPECT_EQ(b.intersects(others[i].other), others[i].meets) << i;
    EXPECT_EQ(others[i].other.intersects(b), others[i].meets) << i;
  }
}

TEST(Box3f, TransformGivesTheBoundsOfTheImage) {
  // Bounds taken over the moved corners of an inverted box would span about -1e10 to 1e10 and no
  // longer be empty.
  ZpBox3f empty;
  ZptMatrix shift;
  shift.setTranslate(ZptVec3f(5, 0, 0));
  empty.transform(shift);
  EXPECT_EQ(empty, ZpBox3f::emptyBox()) << "an empty box is left unchanged";

  struct Case {
    ZptMatrix m;
    ZpBox3f expected;
  };
  ZptMatrix translate;
  translate.setTranslate(ZptVec3f(1, 2, 3));
  ZptMatrix scale;
  // The negative y factor swaps the ends: 0..2 becomes -2..0, so minimum and maximum must be found
  // anew.
  scale.setScale(ZptVec3f(2, -1, 0.5f));
  ZptMatrix turn;  // a quarter turn about z: x goes to y
  // (x, y) goes to (-y, x), so x 0..1 and y 0..2 become x -2..0 and y 0..1.
  turn.setRotate(ZptRotation(ZptVec3f(0, 0, 1), 1.5707963f));
  Case const cases[] = {
      {translate, box(1, 2, 3, 2, 4, 6)},
      {scale, box(0, -2, 0, 2, 0, 1.5f)},
      {turn, box(-2, 0, 0, 0, 1, 3)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ZpBox3f b = box(0, 0, 0, 1, 2, 3);
    b.transform(cases[i].m);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.getMin()[k], cases[i].expected.getMin()[k], 1e-5f) << i << " min " << k;
      EXPECT_NEAR(b.getMax()[k], cases[i].expected.getMax()[k], 1e-5f) << i << " max " << k;
    }
  }
}

// A clip matrix whose view volume is the cube -1..1 (w = 1 everywhere).
ZptMatrix identityClip() { return ZptMatrix(); }

// A clip matrix with w = -z, so points with z > 0 lie behind the eye.
ZptMatrix perspectiveClip() {
  // The -1 carries z into w: (x, y, z, 1) becomes (x, y, z, -z), so a point at z = -2 has w = 2.
  return ZptMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0);
}

TEST(Box3f, IsOutsideView) {
  struct Case {
    char const* what;
    ZptMatrix clip;
    ZpBox3f b;
    // Bit 1 is the x axis: a box beyond +x is outside with mask 7 but not with 6. With mask 0 no
    // axis is tested, yet a box wholly behind the eye is still outside.
    uint32_t maskIn;
    uint32_t outside;
    // An axis the box lies wholly within loses its bit, so straddling only the x planes turns 7
    // into 1.
    uint32_t maskOut;
  } const cases[] = {
      {"inside all six planes", identityClip(), box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), 7, 0, 0},
      {"beyond +x", identityClip(), box(2, 0, 0, 3, 0.5f, 0.5f), 7, 1, 6},
      {"beyond -y", identityClip(), box(0, -5, 0, 0.5f, -2, 0.5f), 7, 1, 6},
      {"straddles the x planes", identityClip(), box(-0.5f, 0, 0, 1.5f, 0.5f, 0.5f), 7, 0, 1},
      {"untested axis is not looked at", identityClip(), box(2, 0, 0, 3, 0.5f, 0.5f), 6, 0, 0},
      {"behind the eye, every axis", perspectiveClip(), box(-1, -1, 1, 1, 1, 2), 7, 1, 7},
      {"behind the eye, mask 0", perspectiveClip(), box(-1, -1, 1, 1, 1, 2), 0, 1, 0},
      {"in front, mask 0", perspectiveClip(), box(50, 50, -2, 60, 60, -1), 0, 0, 0},
      {"in front, beyond +x", perspectiveClip(), box(50, 50, -2, 60, 60, -1), 7, 1, 7},
      {"in front, inside", perspectiveClip(), box(-0.5f, -0.5f, -3, 0.5f, 0.5f, -2), 3, 0, 0},
  };
  for (auto const& c : cases) {
    uint32_t mask = c.maskIn;
    EXPECT_EQ(c.b.isOutsideView(c.clip.getValue(), mask), c.outside) << c.what;
    // The mask is compared only for boxes that are not outside; maskOut has no effect in the other
    // rows.
    if (c.outside == 0) {
      EXPECT_EQ(mask, c.maskOut) << c.what;
    }
  }
}

TEST(Box2f, EmptyUsesTheWholeFloatRange) {
  float const big = std::numeric_limits<float>::max();
  ZpBox2f const& empty = ZpBox2f::emptyBox();
  EXPECT_EQ(empty.getMin(), ZptVec2f(big, big));
  EXPECT_EQ(empty.getMax(), ZptVec2f(-big, -big));
  EXPECT_TRUE(empty.isEmpty());
  ZpBox2f b;
  b.extend(ZptVec2f(1, 2));
  EXPECT_EQ(b, ZpBox2f(ZptVec2f(1, 2), ZptVec2f(1, 2)));
  // Now x spans -1..1 and y 2..4, so (-1, 2) is a corner and counts as inside.
  b.extend(ZptVec2f(-1, 4));
  EXPECT_TRUE(b.contains(ZptVec2f(-1, 2)));
  EXPECT_TRUE(b.contains(ZptVec2f(0, 3)));
  EXPECT_FALSE(b.contains(ZptVec2f(0, 4.5f)));
}

}  // namespace
