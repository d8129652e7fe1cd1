// Geometry nodes that would make more vertices than the player allows, drawn by the player
// as the snapshot command draws them: each says so once, naming itself and the count, and
// draws nothing; at the bound itself it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "UrnTestSupport.h"
#include "WorldSnapshot.h"

namespace {

constexpr int kSize = 32;

// A spine of points along y: five cross-section points each.
std::string extrusion(int spinePoints) {
  std::string spine;
  for (int i = 0; i < spinePoints; ++i) spine += "0 " + std::to_string(-1.0 + 2.0 * i / (spinePoints - 1)) + " 0, ";
  return "Extrusion { solid FALSE spine [ " + spine + "] }";
}

// One polygon of corners points about the centre, in the xz plane.
std::string polygon(int corners) {
  std::string points;
  std::string index;
  for (int i = 0; i < corners; ++i) {
    double const a = 2 * M_PI * i / corners;
    points += std::to_string(std::cos(a)) + " 0 " + std::to_string(std::sin(a)) + ", ";
    index += std::to_string(i) + " ";
  }
  return "IndexedFaceSet { solid FALSE coord Coordinate { point [ " + points + "] } coordIndex [ " + index + "-1 ] }";
}

std::string grid(int side) {
  std::string heights;
  for (int i = 0; i < side * side; ++i) heights += "0 ";
  double const spacing = 2.0 / (side - 1);
  return "Transform { translation -1 0 -1 children Shape { appearance Appearance { material Material { "
         "diffuseColor 0 0 0 emissiveColor 1 1 1 } } geometry ElevationGrid { solid FALSE xDimension " +
         std::to_string(side) + " zDimension " + std::to_string(side) + " xSpacing " + std::to_string(spacing) +
         " zSpacing " + std::to_string(spacing) + " height [ " + heights + "] } } }";
}

std::string shape(std::string const& geometry) {
  return "Shape { appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 1 1 } } geometry " +
         geometry + " }";
}

struct Case {
  char const* what;
  std::string node;
  char const* warning;  // empty: drawn without a word
};

bool anyLit(WorldSnapshot const& shot) {
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (shot.at(x, y) != 0) return true;
  return false;
}

TEST(GeometryLimit, GeometryBeyondTheBoundIsToldOnceAndNotDrawn) {
  urntest::EnvSetting const limit{"HALVORN_GEOMETRY_LIMIT", "1K"};
  Case const cases[] = {
      {"extrusion over", shape(extrusion(201)),
       "Extrusion would make 1005 vertices, more than the 1000 one geometry may make (HALVORN_GEOMETRY_LIMIT); it is "
       "not drawn"},
      {"extrusion at the bound", shape(extrusion(200)), ""},
      {"grid over", grid(32),
       "ElevationGrid would make 1024 vertices, more than the 1000 one geometry may make (HALVORN_GEOMETRY_LIMIT); it "
       "is not drawn"},
      {"grid under", grid(31), ""},
      // Three vertices for each of a polygon's corners less two, once cut into triangles.
      {"face set over", shape(polygon(336)),
       "IndexedFaceSet would make 1002 vertices, more than the 1000 one geometry may make (HALVORN_GEOMETRY_LIMIT); it "
       "is not drawn"},
      {"face set under", shape(polygon(335)), ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const world = "#VRML V2.0 utf8\nViewpoint { position 0 10 0 orientation 1 0 0 -1.5708 }\n" + c.node + "\n";
    WorldSnapshot const shot = snapshotOfWorld("geometry_limit", world, kSize, kSize, 0.5);
    ASSERT_FALSE(shot.picture.pixels.empty());
    if (*c.warning != 0) {
      EXPECT_EQ(urntest::countOf(shot.run.log, c.warning), 1u) << shot.run.log;
      EXPECT_NE(shot.run.log.find("errors: 0, warnings: 1"), std::string::npos) << shot.run.log;
      EXPECT_FALSE(anyLit(shot)) << shot.run.log;
    } else {
      EXPECT_NE(shot.run.log.find("errors: 0, warnings: 0"), std::string::npos) << shot.run.log;
      EXPECT_TRUE(anyLit(shot)) << shot.run.log;
    }
  }
}

}  // namespace
