// Geometry nodes that would make more vertices than the player allows, drawn by the player
// as the snapshot command draws them: each says so once, naming itself and the count, and
// draws nothing; at the bound itself it draws.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
      // Counted once cut into triangles: six a quad of the square section's four sides and
      // the spine's steps, three a cap's point (both caps of five points).
      {"extrusion over", shape(extrusion(42)),
       "Extrusion would make 1014 vertices, more than the 1000 one geometry may make (HALVORN_GEOMETRY_LIMIT); it is "
       "not drawn"},
      {"extrusion under", shape(extrusion(41)), ""},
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

// Text counts what its glyphs draw: each outline point, or a quad of four in low quality.
// Seen from the default viewpoint.
TEST(GeometryLimit, TextBeyondTheBoundIsToldOnceAndNotDrawn) {
  namespace fs = std::filesystem;
  urntest::EnvSetting const limit{"HALVORN_GEOMETRY_LIMIT", "1K"};
  fs::path const config = fs::temp_directory_path() / ("halvorn_text_limit_" + std::to_string(::getpid()));
  fs::create_directories(config / "outlines");
  fs::create_directories(config / "quads");
  std::ofstream(config / "quads" / "HalvornPlayer1.0") << "highQualityText=0\n";
  // Lines of 25 characters, centred.
  auto text = [](int characters) {
    std::string lines;
    for (int left = characters; left > 0; left -= 25)
      lines += "\"" + std::string(static_cast<size_t>(std::min(left, 25)), 'W') + "\" ";
    return shape("Text { string [ " + lines + "] fontStyle FontStyle { size 0.3 justify [ \"MIDDLE\" \"MIDDLE\" ] } }");
  };
  std::string const beyond = " vertices, more than the 1000 one geometry may make (HALVORN_GEOMETRY_LIMIT); it is not drawn";
  struct TextCase {
    char const* what;
    char const* preferences;
    int characters;
    std::string warning;  // empty: drawn without a word
  };
  TextCase const cases[] = {
      {"quads at the bound", "quads", 250, ""},
      {"quads over", "quads", 251, "Text would make 1004" + beyond},
      {"outlines of a few glyphs", "outlines", 5, ""},
      // A W has more than four outline points.
      {"outlines over", "outlines", 250, beyond},
  };
  for (TextCase const& c : cases) {
    SCOPED_TRACE(c.what);
    urntest::EnvSetting const preferences{"HALVORN_CONFIG", (config / c.preferences).c_str()};
    WorldSnapshot const shot = snapshotOfWorld("geometry_limit", "#VRML V2.0 utf8\n" + text(c.characters) + "\n", 64, 64);
    ASSERT_FALSE(shot.picture.pixels.empty());
    bool lit = false;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) lit = lit || shot.at(x, y) != 0;
    if (!c.warning.empty()) {
      EXPECT_EQ(urntest::countOf(shot.run.log, c.warning), 1u) << shot.run.log;
      EXPECT_EQ(urntest::countOf(shot.run.log, "Text would make "), 1u) << shot.run.log;
      EXPECT_NE(shot.run.log.find("errors: 0, warnings: 1"), std::string::npos) << shot.run.log;
      EXPECT_FALSE(lit) << shot.run.log;
    } else {
      EXPECT_NE(shot.run.log.find("errors: 0, warnings: 0"), std::string::npos) << shot.run.log;
      EXPECT_TRUE(lit) << shot.run.log;
    }
  }
  fs::remove_all(config);
}

}  // namespace
