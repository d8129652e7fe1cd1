#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ZpClipSphere.h"
#include "ZptRotation.h"

namespace {

// The box placed in unit coordinates by the sphere-to-unit matrix: scale s and centre c.
ZptMatrix placed(float scale, ZptVec3f const& centre) {
  ZptMatrix m;
  m.setScale(scale);
  ZptMatrix shift;
  shift.setTranslate(centre);
  return m * shift;
}

TEST(ClipSphere, EdgeCases) {
  struct Case {
    char const* what;
    float radius;
    ZptMatrix matrix;  // sphere to unit coordinates
    int axis;
    bool contact;
    float entry, exit;  // unit coordinates along the axis
  } const cases[] = {
      {"a box wholly inside the sphere: entry at the low face, exit at the high", 5, placed(0.2f, {0, 0, 0}), 1, true,
       -0.5f, 0.5f},
      {"a sphere wholly inside the box: its own extent", 1, placed(0.2f, {0.1f, 0.05f, 0}), 0, true, -0.1f, 0.3f},
      // The sphere's centre sits 0.05 beyond the box's far edge along x and y, radius 0.1:
      // only that edge reaches in, and the face y = 0.5 cuts the sphere in a circle of
      // radius sqrt(0.0075) about x = 0.55.
      {"only the far edge touched: entry close to 1", 0.1f, placed(1.0f, {0.55f, 0.55f, 0}), 0, true,
       0.55f - std::sqrt(0.0075f), 0.5f},
      {"beyond a side face by more than r: no contact", 0.1f, placed(1.0f, {0, 0.5f + 0.11f, 0}), 0, false, 0, 0},
      // The box edge along x through the sphere's centre: the half-chord is r.
      {"a box edge through the centre", 0.2f, placed(1.0f, {0, -0.5f, -0.5f}), 0, true, -0.2f, 0.2f},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ZpClipSphere sphere(c.radius, c.matrix);
    ASSERT_EQ(sphere.test(c.axis, true, true), c.contact);
    if (!c.contact) continue;
    EXPECT_NEAR(sphere.getEntry(), c.entry, 1e-4f);
    EXPECT_NEAR(sphere.getExit(), c.exit, 1e-4f);
  }
}

TEST(ClipSphere, TheContactNormalRunsFromTheCentreToTheContact) {
  // The sphere's centre 0.05 beyond the far edge: the first contact lies on the face
  // y = 0.5 at x = 0.55 - sqrt(0.0075), seen from the centre at (-0.866, -0.5) r.
  ZpClipSphere sphere(0.1f, placed(0.5f, {0, 0, 0}) * placed(2.0f, {0.55f, 0.55f, 0}));
  ASSERT_TRUE(sphere.test(0, false, true));
  ZptVec3f normal = sphere.getContactNormal(true);
  normal.normalize();
  EXPECT_NEAR(normal[0], -std::sqrt(0.75f), 1e-3f);
  EXPECT_NEAR(normal[1], -0.5f, 1e-3f);
  EXPECT_NEAR(normal[2], 0.0f, 1e-3f);
}

TEST(ClipSphere, ASingularMatrixFindsNoContact) {
  ZptMatrix flat;
  flat.setScale(ZptVec3f(1, 0, 1));
  ZpClipSphere sphere(1.0f, flat);
  EXPECT_FALSE(sphere.test(0, true, true));
  ZptMatrix infinite;
  infinite.setScale(std::numeric_limits<float>::infinity());
  EXPECT_FALSE(ZpClipSphere(1.0f, infinite).test(1, true, true));
  EXPECT_FALSE(ZpClipSphere(0.0f, ZptMatrix()).test(0, true, true)) << "radius 0";
}

TEST(ClipSphere, ASecondTestRunsOnlyAfterAContact) {
  ZpClipSphere sphere(0.1f, placed(1.0f, {0, 0.7f, 0}));
  EXPECT_FALSE(sphere.test(0, true, true));
  ZpClipSphere touching(0.3f, placed(1.0f, {0, 0, 0}));
  ASSERT_TRUE(touching.test(1, true, true));
  EXPECT_TRUE(touching.test(0, true, false));
  EXPECT_NEAR(touching.getExit(), 0.3f, 1e-4f);
}

// The smallest and largest value along axis of box points inside the sphere, found by
// bisection over the box's slices across the axis, each slice sampled on a fine grid.
struct Sampled {
  bool contact = false;
  float entry = 1, exit = 0;  // 0 to 1 along the axis
};

Sampled sample(float radius, ZptMatrix const& unitToSphere, int axis) {
  int const u = (axis + 1) % 3;
  int const v = (axis + 2) % 3;
  // Whether the slice at value s (0 to 1) holds a point inside the sphere.
  auto touches = [&](float s) {
    constexpr int n = 128;
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        ZptVec3f point;
        point[axis] = s - 0.5f;
        point[u] = -0.5f + static_cast<float>(i) / n;
        point[v] = -0.5f + static_cast<float>(j) / n;
        ZptVec3f const p = unitToSphere.multVecMatrix(point);
        if (p.dot(p) <= radius * radius) return true;
      }
    return false;
  };
  Sampled result;
  // Any box point inside first, from a coarse grid of the whole box.
  float inside = -1;
  constexpr int coarse = 40;
  for (int i = 0; i <= coarse && inside < 0; ++i)
    for (int j = 0; j <= coarse && inside < 0; ++j)
      for (int k = 0; k <= coarse && inside < 0; ++k) {
        ZptVec3f point(-0.5f + static_cast<float>(i) / coarse, -0.5f + static_cast<float>(j) / coarse,
                       -0.5f + static_cast<float>(k) / coarse);
        ZptVec3f const p = unitToSphere.multVecMatrix(point);
        if (p.dot(p) <= radius * radius) inside = point[axis] + 0.5f;
      }
  if (inside < 0) return result;
  result.contact = true;
  // The slices that touch form one run, the sphere and the box being convex.
  float low = 0, high = inside;
  if (touches(0)) high = 0;
  for (int k = 0; k < 13 && high > 0; ++k) {
    float const mid = (low + high) / 2;
    (touches(mid) ? high : low) = mid;
  }
  result.entry = high;
  low = inside;
  high = 1;
  if (touches(1)) low = 1;
  for (int k = 0; k < 13 && low < 1; ++k) {
    float const mid = (low + high) / 2;
    (touches(mid) ? low : high) = mid;
  }
  result.exit = low;
  return result;
}

TEST(ClipSphere, EntryAndExitMatchASamplerOverRandomBoxes) {
  std::mt19937 random(65);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int compared = 0;
  for (int n = 0; n < 1000; ++n) {
    SCOPED_TRACE(n);
    // Unit box to sphere coordinates: a random linear part (not too flat) and a centre
    // within reach of the sphere.
    float const radius = 0.2f + 0.8f * (unit(random) + 1.0f) / 2.0f;
    ZptMatrix unitToSphere;
    do {
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) unitToSphere.at(r, c) = 1.2f * unit(random);
    } while (std::fabs(unitToSphere.det3()) < 0.05f);
    for (int c = 0; c < 3; ++c) unitToSphere.at(3, c) = 1.2f * unit(random);
    ZptMatrix sphereToUnit;
    ASSERT_TRUE(unitToSphere.inverse(sphereToUnit));
    int const axis = n % 3;
    ZpClipSphere sphere(radius, sphereToUnit);
    bool const contact = sphere.test(axis, true, true);
    Sampled const truth = sample(radius, unitToSphere, axis);
    // The sampler can miss a sliver of contact, never invent one.
    if (truth.contact) {
      ASSERT_TRUE(contact);
      EXPECT_NEAR(sphere.getEntry() + 0.5f, truth.entry, 1e-3f);
      EXPECT_NEAR(sphere.getExit() + 0.5f, truth.exit, 1e-3f);
      ++compared;
    } else if (contact) {
      EXPECT_LT(sphere.getExit() - sphere.getEntry(), 0.05f) << "a contact the grid should have seen";
    }
  }
  EXPECT_GT(compared, 500) << "too few boxes met the sphere to say much";
}

}  // namespace
