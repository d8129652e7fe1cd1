/*
 * These tests check the constant tables of the unit box, sphere, cone, cylinder and circle as pure
 * geometry, with no scene or renderer. Each flat index list is cut at its negative entries into
 * polygons, and polygon f and corner k then stand for the same vertex in the coordinate, normal
 * and texture lists. Winding, normals and texture positions are worked out again in double
 * precision from the points and compared with what the table holds. The tables are read through
 * const references, so the tests share no changing state and may run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "ZpPrimitiveTable.h"

namespace {

using Vec = std::array<double, 3>;

Vec sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

// Widens three floats to double without rounding, so exact comparison suits values such as 0, 1
// and -1, while computed ones need a tolerance.
Vec point(std::span<float const> list, int i) { return {list[3 * i], list[3 * i + 1], list[3 * i + 2]}; }

// The polygons of an index list, each a list of table entries.
std::vector<std::vector<int>> polygons(std::span<int const> index) {
  // Starts with one open polygon; each negative entry closes it and opens the next. For 0 1 2 -1
  // this leaves {0,1,2} and an empty list.
  std::vector<std::vector<int>> out(1);
  for (int i : index) {
    if (i < 0)
      out.emplace_back();
    else
      out.back().push_back(i);
  }
  // Removes the list opened by the last terminator. The index list must therefore end in a
  // negative entry, or its last polygon would be lost; an empty index list gives no polygons.
  out.pop_back();
  return out;
}

// The area normal of a polygon (Newell's sum): its direction says which way it turns.
Vec areaNormal(ZpPrimitiveTable const& t, std::vector<int> const& polygon) {
  Vec n{0, 0, 0};
  for (size_t k = 0; k < polygon.size(); ++k) {
    // The modulo pairs the last corner with the first, closing the outline.
    Vec a = point(t.coordinates, polygon[k]), b = point(t.coordinates, polygon[(k + 1) % polygon.size()]);
    // The square (-1,-1,0), (1,-1,0), (1,1,0), (-1,1,0) sums to (0,0,8): twice its area, pointing
    // at the viewer who sees it run counter-clockwise. Reversed order gives -8.
    n = {n[0] + (a[1] - b[1]) * (a[2] + b[2]), n[1] + (a[2] - b[2]) * (a[0] + b[0]), n[2] + (a[0] - b[0]) * (a[1] + b[1])};
  }
  return n;
}

Vec centre(ZpPrimitiveTable const& t, std::vector<int> const& polygon) {
  // This is the plain mean of the corners, not an area centroid. That is enough for a direction
  // from the origin, and exact for the box faces.
  Vec c{0, 0, 0};
  for (int i : polygon)
    for (int k = 0; k < 3; ++k) c[k] += point(t.coordinates, i)[k] / polygon.size();
  return c;
}

// Every polygon runs counter-clockwise seen from outside a solid centred on the origin, and
// the three index lists agree on the polygons' sizes.
void expectOutwardAndAligned(ZpPrimitiveTable const& t) {
  auto const faces = polygons(t.coordIndex);
  // The loop below indexes the lists with one i, so equal lengths come first. A failed ASSERT
  // leaves this helper, not the test that called it.
  ASSERT_EQ(t.coordIndex.size(), t.texCoordIndex.size());
  // A table may carry no normals; its normal index is then left out of the comparison.
  if (!t.normals.empty()) {
    ASSERT_EQ(t.coordIndex.size(), t.normalIndex.size());
  }
  for (size_t i = 0; i < t.coordIndex.size(); ++i) {
    EXPECT_EQ(t.coordIndex[i] < 0, t.texCoordIndex[i] < 0) << "entry " << i;
    if (!t.normals.empty()) {
      EXPECT_EQ(t.coordIndex[i] < 0, t.normalIndex[i] < 0) << "entry " << i;
    }
  }
  // On a convex solid around the origin the centre of a face points outward, so a positive product
  // with the area normal means the polygon faces out.
  for (size_t f = 0; f < faces.size(); ++f)
    EXPECT_GT(dot(areaNormal(t, faces[f]), centre(t, faces[f])), 0) << "polygon " << f << " turns inward";
}

TEST(PrimitiveTable, BoxFacesTurnOutwardWithTheirNormalsAndUprightTextures) {
  ZpPrimitiveTable const& t = zpBoxTable();
  EXPECT_EQ(t.pointCount(), 8);
  // Six faces of four corners and a terminator: 6 * 5 = 30.
  EXPECT_EQ(t.coordIndex.size(), 30u);
  EXPECT_EQ(t.normalIndex.size(), 30u);
  EXPECT_EQ(t.texCoordIndex.size(), 30u);
  expectOutwardAndAligned(t);
  auto const faces = polygons(t.coordIndex);
  auto const texFaces = polygons(t.texCoordIndex);
  auto const normalFaces = polygons(t.normalIndex);
  ASSERT_EQ(faces.size(), 6u);
  for (size_t f = 0; f < 6; ++f) {
    // With corners at plus or minus 1 the centre of a face equals its unit normal: (1,±1,±1)
    // averages to (1,0,0).
    Vec const outward = centre(t, faces[f]);
    for (int n : normalFaces[f]) EXPECT_EQ(point(t.normals, n), outward) << "face " << f;
    // The first vertex gets (0,0), then round the face (1,0), (1,1), (0,1).
    std::vector<std::array<float, 2>> uv;
    for (int i : texFaces[f]) uv.push_back({t.texCoords[2 * i], t.texCoords[2 * i + 1]});
    EXPECT_EQ(uv, (std::vector<std::array<float, 2>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}})) << "face " << f;
    // On the side faces u grows to the right and v upwards, seen from outside.
    if (outward[1] != 0) continue;
    // For the +Z face this is (0,1,0) x (0,0,1) = (1,0,0), the viewer's right. Top and bottom were
    // skipped because the product vanishes there.
    Vec const right = cross({0, 1, 0}, outward);
    // Corner 0 has uv (0,0), corner 1 has (1,0) and corner 3 has (0,1), so these two edges are the
    // directions in which u and v grow.
    Vec const uAxis = sub(point(t.coordinates, faces[f][1]), point(t.coordinates, faces[f][0]));
    Vec const vAxis = sub(point(t.coordinates, faces[f][3]), point(t.coordinates, faces[f][0]));
    EXPECT_GT(dot(uAxis, right), 0) << "face " << f;
    EXPECT_GT(vAxis[1], 0) << "face " << f;
  }
}

TEST(PrimitiveTable, SphereIsTheSplitOctahedronOnTheUnitSphere) {
  ZpPrimitiveTable const& t = zpSphereTable();
  // An octahedron split in n has 4n² + 2 points and 8n² triangles; n = 5 gives 102 and 200, and
  // with terminators 200 * 4 = 800 entries.
  ASSERT_EQ(t.pointCount(), 102);
  std::set<std::array<float, 3>> distinct;
  for (int i = 0; i < t.pointCount(); ++i) {
    EXPECT_NEAR(length(point(t.coordinates, i)), 1.0, 1e-6) << "point " << i;
    distinct.insert({t.coordinates[3 * i], t.coordinates[3 * i + 1], t.coordinates[3 * i + 2]});
  }
  // Points on the edges between octants must be stored once, not once per octant.
  EXPECT_EQ(distinct.size(), 102u);
  EXPECT_EQ(t.coordIndex.size(), 800u);
  EXPECT_EQ(polygons(t.coordIndex).size(), 200u);
  for (auto const& triangle : polygons(t.coordIndex)) EXPECT_EQ(triangle.size(), 3u);
  // The normals are the unit points themselves.
  EXPECT_EQ(t.normals.data(), t.coordinates.data());
  // Comparing the data pointers asks for shared storage, not just equal values.
  EXPECT_EQ(t.normalIndex.data(), t.coordIndex.data());
  expectOutwardAndAligned(t);
  // Each point is a point of the octahedron's surface split in five (whole numbers over 5
  // summing to 1 in size), pushed out to the sphere; each triangle joins neighbours there.
  auto lattice = [&t](int i) {
    Vec const p = point(t.coordinates, i);
    // Pushing a point out to the sphere keeps its direction, so dividing by this sum brings it
    // back to the octahedron. Lattice point (3,2,0) becomes (3,2,0)/√13, the sum is 5/√13, and
    // 5p/sum is (3,2,0) again.
    double const sum = std::abs(p[0]) + std::abs(p[1]) + std::abs(p[2]);
    std::array<long, 3> l{};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(5 * p[k] / sum, std::lround(5 * p[k] / sum), 1e-5) << "point " << i;
      l[k] = std::lround(5 * p[k] / sum);
    }
    return l;
  };
  for (auto const& tri : polygons(t.coordIndex))
    for (int k = 0; k < 3; ++k) {
      // A step between neighbours moves one fifth from one axis to another, as from (3,2,0) to
      // (2,3,0), so the absolute differences add up to 2.
      std::array<long, 3> const a = lattice(tri[k]), b = lattice(tri[(k + 1) % 3]);
      EXPECT_EQ(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 2) << "one step apart";
    }
}

TEST(PrimitiveTable, SphereTextureWrapsFromTheBackWithASeamAndOnePoleCoordinatePerTriangle) {
  ZpPrimitiveTable const& t = zpSphereTable();
  auto const tris = polygons(t.coordIndex);
  auto const texTris = polygons(t.texCoordIndex);
  ASSERT_EQ(texTris.size(), tris.size());
  std::set<std::array<float, 2>> poles;
  int seamVertices = 0;
  for (size_t f = 0; f < tris.size(); ++f) {
    Vec const c = centre(t, tris[f]);
    for (int k = 0; k < 3; ++k) {
      Vec const p = point(t.coordinates, tris[f][k]);
      float const u = t.texCoords[2 * texTris[f][k]], v = t.texCoords[2 * texTris[f][k] + 1];
      // Longitude has no meaning at a pole, so u is expected midway between the triangle's other
      // two corners instead of from atan2.
      if (std::abs(p[1]) > 0.999999) {
        EXPECT_EQ(v, p[1] > 0 ? 1.0f : 0.0f);
        float const u1 = t.texCoords[2 * texTris[f][(k + 1) % 3]], u2 = t.texCoords[2 * texTris[f][(k + 2) % 3]];
        EXPECT_NEAR(u, (u1 + u2) / 2, 1e-6) << "triangle " << f;
        poles.insert({u, v});
        continue;
      }
      EXPECT_NEAR(v, 0.5 + std::asin(p[1]) / std::numbers::pi, 0.002) << "triangle " << f;
      // The back meridian is both u 0 and u 1. The side on which the triangle's centre lies
      // decides: for x below 0 atan2 tends to -π and u to 0, otherwise to 1.
      if (std::abs(p[0]) < 1e-6 && p[2] < 0) {
        ++seamVertices;
        EXPECT_EQ(u, c[0] < 0 ? 0.0f : 1.0f) << "seam in triangle " << f;
      } else {
        EXPECT_NEAR(u, 0.5 + std::atan2(p[0], p[2]) / (2 * std::numbers::pi), 0.002) << "triangle " << f;
      }
    }
  }
  // Four triangles meet at each of the two poles, each with its own u, which makes eight pairs.
  EXPECT_EQ(poles.size(), 8u);
  // Guards against the seam branch never having run.
  EXPECT_GT(seamVertices, 0);
  // Landmarks: +Z at u 0.5, +X at u 0.75.
  auto uAt = [&t, &tris, &texTris](Vec wanted) {
    for (size_t f = 0; f < tris.size(); ++f)
      for (int k = 0; k < 3; ++k)
        if (length(sub(point(t.coordinates, tris[f][k]), wanted)) < 1e-6) return t.texCoords[2 * texTris[f][k]];
    // No u can be -1, so a landmark missing from the table fails the comparison.
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(uAt({0, 0, 1}), 0.5f);
  EXPECT_FLOAT_EQ(uAt({1, 0, 0}), 0.75f);
}

TEST(PrimitiveTable, ConeSidesSlopeOutwardWithUnitNormalsAcrossTheSide) {
  ZpPrimitiveTable const& t = zpConeTable();
  EXPECT_EQ(t.pointCount(), 17);
  EXPECT_EQ(t.normalCount(), 33);
  EXPECT_EQ(t.texCoordCount(), 49);
  // Sixteen side triangles take 16 * 4 = 64 entries and the 16-cornered base takes 17 more.
  EXPECT_EQ(t.coordIndex.size(), 81u);
  EXPECT_EQ(t.normalIndex.size(), 81u);
  EXPECT_EQ(t.texCoordIndex.size(), 81u);
  expectOutwardAndAligned(t);
  auto const faces = polygons(t.coordIndex);
  auto const normalFaces = polygons(t.normalIndex);
  ASSERT_EQ(faces.size(), 17u);
  Vec const apex = point(t.coordinates, 16);
  EXPECT_EQ(apex, (Vec{0, 1, 0}));
  for (size_t f = 0; f < 16; ++f)
    for (int k = 0; k < 3; ++k) {
      Vec const n = point(t.normals, normalFaces[f][k]);
      EXPECT_NEAR(length(n), 1.0, 1e-6);
      // Perpendicular to the slant line from the base point to the apex.
      if (k < 2) {
        // For base point (0,-1,-1) the slant is (0,2,1), and a normal along (0,1,-2) gives 2 - 2 =
        // 0. The third corner is the apex itself, where the slant would be zero and prove nothing.
        EXPECT_NEAR(dot(n, sub(apex, point(t.coordinates, faces[f][k]))), 0, 1e-6) << "side " << f;
      }
    }
  EXPECT_EQ(faces[16].size(), 16u);
  for (int n : normalFaces[16]) EXPECT_EQ(point(t.normals, n), (Vec{0, -1, 0}));
  // Base point 0 sits at the back (-Z) and the side's u starts there.
  EXPECT_EQ(point(t.coordinates, 0), (Vec{0, -1, -1}));
  auto const texFaces = polygons(t.texCoordIndex);
  EXPECT_EQ(t.texCoords[2 * texFaces[0][0]], 0.0f);
  // The last side ends at 1 instead of returning to 0, so the texture does not run backwards
  // across it.
  EXPECT_EQ(t.texCoords[2 * texFaces[15][1]], 1.0f);
}

// A cap's texture is the unit disc cut out: (0.5 + 0.5x, 0.5 + zSign 0.5z).
void expectDiscTexture(ZpPrimitiveTable const& t, std::vector<int> const& face, std::vector<int> const& tex, double zSign) {
  // The sign mirrors v between the caps: the rim point at z = -1 gets v 1 on the top (zSign -1)
  // and v 0 on the bottom (zSign 1).
  for (size_t k = 0; k < face.size(); ++k) {
    Vec const p = point(t.coordinates, face[k]);
    EXPECT_NEAR(t.texCoords[2 * tex[k]], 0.5 + 0.5 * p[0], 1e-6);
    EXPECT_NEAR(t.texCoords[2 * tex[k] + 1], 0.5 + zSign * 0.5 * p[2], 1e-6);
  }
}

TEST(PrimitiveTable, CylinderBlocksAreBottomSideTopBottomWithCutOutCaps) {
  ZpPrimitiveTable const& t = zpCylinderTable();
  EXPECT_EQ(t.pointCount(), 32);
  EXPECT_EQ(t.normalCount(), 18);
  EXPECT_EQ(t.texCoordCount(), 50);
  // 17 for the bottom, 16 * 5 = 80 for the side, 17 for the top and 17 for the second bottom.
  EXPECT_EQ(t.coordIndex.size(), 131u);
  EXPECT_EQ(t.normalIndex.size(), 131u);
  EXPECT_EQ(t.texCoordIndex.size(), 131u);
  expectOutwardAndAligned(t);
  auto const faces = polygons(t.coordIndex);
  auto const normalFaces = polygons(t.normalIndex);
  auto const texFaces = polygons(t.texCoordIndex);
  // The repeated bottom lets top and bottom be drawn without the side as one unbroken run, entries
  // 97 to 130.
  ASSERT_EQ(faces.size(), 19u);
  // Entries 0-16 the bottom, 17-96 the side, 97-113 the top, 114-130 the bottom again.
  EXPECT_EQ(faces[0], faces[18]);
  EXPECT_EQ(texFaces[0], texFaces[18]);
  expectDiscTexture(t, faces[0], texFaces[0], 1);
  expectDiscTexture(t, faces[17], texFaces[17], -1);
  EXPECT_EQ(centre(t, faces[17])[1], 1.0);
  for (size_t f = 1; f <= 16; ++f) {
    ASSERT_EQ(faces[f].size(), 4u);
    for (int k = 0; k < 4; ++k) {
      Vec const p = point(t.coordinates, faces[f][k]);
      Vec const n = point(t.normals, normalFaces[f][k]);
      // The radius is 1, so a corner's x and z already are those of its unit normal.
      EXPECT_NEAR(n[0], p[0], 1e-6);
      EXPECT_NEAR(n[2], p[2], 1e-6);
      EXPECT_EQ(t.texCoords[2 * texFaces[f][k] + 1], p[1] > 0 ? 1.0f : 0.0f);
    }
  }
  // u runs from 0 at the back through 0.25 at -X round to 1 at the back.
  EXPECT_EQ(t.texCoords[2 * texFaces[1][1]], 0.0f);
  EXPECT_EQ(point(t.coordinates, faces[1][1]), (Vec{0, -1, -1}));
  // Side 5 begins four sides after side 1, and 4 * 22.5 degrees is a quarter turn: x is -1 and u
  // is 0.25.
  EXPECT_NEAR(point(t.coordinates, faces[5][1])[0], -1, 1e-6);
  EXPECT_EQ(t.texCoords[2 * texFaces[5][1]], 0.25f);
  EXPECT_EQ(t.texCoords[2 * texFaces[16][2]], 1.0f);
}

TEST(PrimitiveTable, CircleTrianglesCoverTheDiscOnceFacingPlusZ) {
  ZpPrimitiveTable const& t = zpCircleTable();
  EXPECT_EQ(t.pointCount(), 25);
  EXPECT_EQ(t.texCoordCount(), 25);
  EXPECT_TRUE(t.normals.empty());
  EXPECT_EQ(point(t.coordinates, 0), (Vec{0, 0, 0}));
  auto const tris = polygons(t.coordIndex);
  ASSERT_EQ(tris.size(), 24u);
  std::set<int> starts;
  double turned = 0;
  for (auto const& tri : tris) {
    ASSERT_EQ(tri.size(), 3u);
    EXPECT_EQ(tri[0], 0);
    Vec const a = point(t.coordinates, tri[1]), b = point(t.coordinates, tri[2]);
    EXPECT_NEAR(length(a), 1.0, 1e-6);
    EXPECT_GT(cross(a, b)[2], 0) << "counter-clockwise seen from +Z";
    // atan2 of cross and dot gives the signed angle from a to b, here 360 / 24 = 15 degrees.
    double const angle = std::atan2(cross(a, b)[2], dot(a, b));
    EXPECT_NEAR(angle, std::numbers::pi / 12, 1e-6);
    turned += angle;
    // Adding 360 before the remainder makes negative angles positive: -15 becomes 345.
    starts.insert(static_cast<int>(std::lround(std::atan2(a[1], a[0]) * 180 / std::numbers::pi + 360)) % 360);
  }
  EXPECT_NEAR(turned, 2 * std::numbers::pi, 1e-5);
  // The angles add up to one full turn and no two triangles start at the same degree, so together
  // they leave no gap and no overlap.
  EXPECT_EQ(starts.size(), 24u);
  // The form with both end iterators also compares the lengths.
  EXPECT_TRUE(std::equal(t.coordIndex.begin(), t.coordIndex.end(), t.texCoordIndex.begin(), t.texCoordIndex.end()));
  for (int i = 0; i < 25; ++i) {
    EXPECT_NEAR(t.texCoords[2 * i], 0.5 + 0.5 * t.coordinates[3 * i], 1e-6);
    EXPECT_NEAR(t.texCoords[2 * i + 1], 0.5 + 0.5 * t.coordinates[3 * i + 1], 1e-6);
  }
}

}  // namespace
