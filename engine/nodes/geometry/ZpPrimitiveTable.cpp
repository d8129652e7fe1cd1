/*
 * Supplies the unit shapes that the primitives scale: box and rectangle from constant arrays,
 * cone, cylinder and circle computed at the first request. Each accessor keeps its table in
 * function-local statics, so a shape is built once and the returned reference stays good while the
 * program runs. Faces are runs of indices ended by -1, and the index lists of a shape run in
 * parallel: entry k of each describes the same face corner.
 */
#include "ZpPrimitiveTable.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Segments around the axis of the cone and the cylinder.
constexpr int kSegments = 16;
// One segment is 22.5 degrees.
double const kStep = 2.0 * std::numbers::pi / kSegments;

// A table computed once and kept for the program's life.
struct BuiltTable {
  std::vector<float> coordinates, normals, texCoords;
  std::vector<int> coordIndex, normalIndex, texCoordIndex;

  // The result views this object's vectors, so the object must outlive it and its lists must not
  // grow afterwards.
  ZpPrimitiveTable view() const {
    return {coordinates, coordIndex, normals, normalIndex, texCoords, texCoordIndex};
  }
  static void add(std::vector<float>& list, std::initializer_list<double> values) {
    for (double v : values) list.push_back(static_cast<float>(v));
  }
};

// The bits of a corner's number give its signs, x in bit 0, y in bit 1 and z in bit 2: corner 5 is
// binary 101, hence (1, -1, 1).
constexpr float kBoxCoordinates[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1,
                                     -1, -1, 1,  1, -1, 1,  -1, 1, 1,  1, 1, 1};
// The faces come in the order -x, +x, -y, +y, -z, +z, the same as the normals below, and each runs
// counterclockwise seen from outside.
constexpr int kBoxCoordIndex[] = {0, 4, 6, 2, -1, 5, 1, 3, 7, -1, 0, 1, 5, 4, -1,
                                  6, 7, 3, 2, -1, 1, 0, 2, 3, -1, 4, 5, 7, 6, -1};
constexpr float kBoxNormals[] = {-1, 0, 0, 1, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, -1, 0, 0, 1};
constexpr int kBoxNormalIndex[] = {0, 0, 0, 0, -1, 1, 1, 1, 1, -1, 2, 2, 2, 2, -1,
                                   3, 3, 3, 3, -1, 4, 4, 4, 4, -1, 5, 5, 5, 5, -1};
constexpr float kSquareTexCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
// Each face's first vertex gets (0,0), then (1,0), (1,1), (0,1).
constexpr int kBoxTexCoordIndex[] = {0, 1, 3, 2, -1, 0, 1, 3, 2, -1, 0, 1, 3, 2, -1,
                                     0, 1, 3, 2, -1, 0, 1, 3, 2, -1, 0, 1, 3, 2, -1};

constexpr float kRectangleCoordinates[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
constexpr int kRectangleCoordIndex[] = {0, 1, 2, 3, -1};
constexpr float kRectangleNormals[] = {0, 0, 1};
constexpr int kRectangleNormalIndex[] = {0, 0, 0, 0, -1};
// The order 0, 1, 3, 2 walks round the square, because the shared list holds (0,1) before (1,1).
constexpr int kRectangleTexCoordIndex[] = {0, 1, 3, 2, -1};

BuiltTable buildCone() {
  BuiltTable t;
  // The ring starts at -z and goes by way of -x, counterclockwise seen from above. Points 0 to 15
  // are the ring and point 16 is the apex.
  for (int i = 0; i < kSegments; ++i) t.add(t.coordinates, {-std::sin(i * kStep), -1, -std::cos(i * kStep)});
  t.add(t.coordinates, {0, 1, 0});
  // The side rises 2 over a radius of 1, so its normal has 2 parts outward to 1 part up. Divided
  // by the root of 5 this is about 0.894 and 0.447, a unit vector.
  double const s = 1.0 / std::sqrt(5.0);
  // Even entries are the normals at the ring points, odd ones those at mid-segment. The apex takes
  // the odd ones, as it has no single normal of its own.
  for (int i = 0; i < kSegments; ++i) {
    t.add(t.normals, {-2 * s * std::sin(i * kStep), s, -2 * s * std::cos(i * kStep)});
    t.add(t.normals, {-2 * s * std::sin((i + 0.5) * kStep), s, -2 * s * std::cos((i + 0.5) * kStep)});
  }
  t.add(t.normals, {0, -1, 0});
  for (int i = 0; i < kSegments; ++i) t.add(t.texCoords, {(i + 0.5) / kSegments, 1});
  // Entries 16 to 32, one more than there are segments: the seam needs u = 0 and u = 1 at the same
  // ring point. Entries 0 to 15 are the apex's and 33 to 48 the base's.
  for (int i = 0; i <= kSegments; ++i) t.add(t.texCoords, {static_cast<double>(i) / kSegments, 0});
  for (int i = 0; i < kSegments; ++i) t.add(t.texCoords, {0.5 - 0.5 * std::sin(i * kStep), 0.5 - 0.5 * std::cos(i * kStep)});
  for (int i = 0; i < kSegments; ++i) {
    // Wraps for the last segment: i = 15 gives points 15, 0, 16 and normals 30, 0, 31, while its
    // texture entries 31, 32, 15 do not wrap.
    int const next = (i + 1) % kSegments;
    t.coordIndex.insert(t.coordIndex.end(), {i, next, kSegments, -1});
    t.normalIndex.insert(t.normalIndex.end(), {2 * i, 2 * next, 2 * i + 1, -1});
    t.texCoordIndex.insert(t.texCoordIndex.end(), {kSegments + i, kSegments + 1 + i, i, -1});
  }
  // Runs backwards so that the base faces down.
  for (int i = kSegments - 1; i >= 0; --i) {
    t.coordIndex.push_back(i);
    t.normalIndex.push_back(2 * kSegments);
    t.texCoordIndex.push_back(2 * kSegments + 1 + i);
  }
  t.coordIndex.push_back(-1);
  t.normalIndex.push_back(-1);
  t.texCoordIndex.push_back(-1);
  return t;
}

BuiltTable buildCylinder() {
  BuiltTable t;
  // Points 0 to 15 are the bottom ring and 16 to 31 the top one.
  for (double y : {-1.0, 1.0})
    for (int i = 0; i < kSegments; ++i) t.add(t.coordinates, {-std::sin(i * kStep), y, -std::cos(i * kStep)});
  for (int i = 0; i < kSegments; ++i) t.add(t.normals, {-std::sin(i * kStep), 0, -std::cos(i * kStep)});
  t.add(t.normals, {0, -1, 0, 0, 1, 0});
  // Each step adds two pairs, bottom then top, so 2 * i is the bottom and 2 * i + 1 the top. The
  // 17 steps fill entries 0 to 33, and the caps' pairs start at 34.
  for (int i = 0; i <= kSegments; ++i) t.add(t.texCoords, {static_cast<double>(i) / kSegments, 0, static_cast<double>(i) / kSegments, 1});
  for (int i = 0; i < kSegments; ++i) t.add(t.texCoords, {0.5 - 0.5 * std::sin(i * kStep), 0.5 - 0.5 * std::cos(i * kStep)});
  constexpr int disc = 2 * kSegments + 2;  // the first cap pair

  auto bottom = [&t] {
    for (int i = kSegments - 1; i >= 0; --i) {
      t.coordIndex.push_back(i);
      t.normalIndex.push_back(kSegments);
      t.texCoordIndex.push_back(disc + i);
    }
    t.coordIndex.push_back(-1);
    t.normalIndex.push_back(-1);
    t.texCoordIndex.push_back(-1);
  };
  // The order bottom, side, top, bottom lets a caller pass one unbroken run for different choices
  // of parts. The runs start at entries 0, 17, 97 and 114: 0 to 96 is a cylinder without a top, 17
  // to 113 one without a bottom.
  bottom();
  for (int i = 0; i < kSegments; ++i) {
    int const next = (i + 1) % kSegments;
    t.coordIndex.insert(t.coordIndex.end(), {kSegments + i, i, next, kSegments + next, -1});
    t.normalIndex.insert(t.normalIndex.end(), {i, i, next, next, -1});
    t.texCoordIndex.insert(t.texCoordIndex.end(), {2 * i + 1, 2 * i, 2 * i + 2, 2 * i + 3, -1});
  }
  // Texture entries for j = 0, 8 and 15 are 42, 34 and 43. The added half turn keeps the value
  // before the remainder positive, 9 at the least.
  for (int j = 0; j < kSegments; ++j) {
    t.coordIndex.push_back(kSegments + j);
    t.normalIndex.push_back(kSegments + 1);
    // The top is seen from above: its disc is the bottom's turned half round.
    t.texCoordIndex.push_back(disc + (kSegments + kSegments / 2 - j) % kSegments);
  }
  t.coordIndex.push_back(-1);
  t.normalIndex.push_back(-1);
  t.texCoordIndex.push_back(-1);
  // The bottom once more, so that the caps alone are one run: top, then bottom.
  bottom();
  return t;
}

BuiltTable buildCircle() {
  // The circle points' angles in degrees, in table order after the centre.
  static constexpr int angles[] = {-15, 0,   -30, -45, -60, -75, -90, -105, -120, -135, -165, -150,
                            180, 165, 150, 135, 120, 105, 90,  75,   60,   45,   30,   15};
  BuiltTable t;
  t.add(t.coordinates, {0, 0, 0});
  t.add(t.texCoords, {0.5, 0.5});
  for (int a : angles) {
    double const r = a * std::numbers::pi / 180.0;
    t.add(t.coordinates, {std::cos(r), std::sin(r), 0});
    t.add(t.texCoords, {0.5 + 0.5 * std::cos(r), 0.5 + 0.5 * std::sin(r)});
  }
  // Finds an angle's place in the coordinate list, where 0 is the centre. The wanted range leaves
  // out 180, so the table's 180 is compared as -180: entryOf(180) is 13. entryOf(360) wraps to
  // angle 0 and gives 2, which closes the last triangle.
  auto entryOf = [](int degrees) {
    int const wanted = ((degrees + 180) % 360 + 360) % 360 - 180;  // into [-180, 180)
    for (int i = 0; i < 24; ++i)
      if ((angles[i] == 180 ? -180 : angles[i]) == wanted) return i + 1;
    // Not reached for multiples of 15, as the table holds all 24 of them.
    return 0;
  };
  // A fan of 24 triangles about the centre; the first is 0, 2, 24.
  for (int a = 0; a < 360; a += 15) t.coordIndex.insert(t.coordIndex.end(), {0, entryOf(a), entryOf(a + 15), -1});
  // Points and texture pairs were added in step, so one index list serves both. The normals stay
  // empty.
  t.texCoordIndex = t.coordIndex;
  return t;
}

}  // namespace

ZpPrimitiveTable const& zpBoxTable() {
  static ZpPrimitiveTable const table{kBoxCoordinates, kBoxCoordIndex,     kBoxNormals,
                                      kBoxNormalIndex, kSquareTexCoords, kBoxTexCoordIndex};
  return table;
}

ZpPrimitiveTable const& zpRectangleTable() {
  static ZpPrimitiveTable const table{kRectangleCoordinates, kRectangleCoordIndex, kRectangleNormals,
                                      kRectangleNormalIndex, kSquareTexCoords,     kRectangleTexCoordIndex};
  return table;
}

ZpPrimitiveTable const& zpConeTable() {
  // Must come before the table, which views its lists.
  static BuiltTable const built = buildCone();
  static ZpPrimitiveTable const table = built.view();
  return table;
}

ZpPrimitiveTable const& zpCylinderTable() {
  static BuiltTable const built = buildCylinder();
  static ZpPrimitiveTable const table = built.view();
  return table;
}

ZpPrimitiveTable const& zpCircleTable() {
  static BuiltTable const built = buildCircle();
  static ZpPrimitiveTable const table = built.view();
  return table;
}
