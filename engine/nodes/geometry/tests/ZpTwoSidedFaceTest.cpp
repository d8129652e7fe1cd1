// Faces of geometry that is not solid, drawn by the player: each one is seen as it stands
// and turned half round, so from both sides. Both sides show, and the back is lit with its
// normal turned towards the viewer, so the two look the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "WorldSnapshot.h"

namespace {

// ReversedFaceSet lists its corners the other way round: it shows its back unturned.
enum class Kind { FaceSet, ReversedFaceSet, Grid, Extrusion };
enum class Colours { None, PerVertex, PerFace };

struct Case {
  Kind kind;
  bool lit;
  bool textured;
  Colours colours;
};

std::string nameOf(Case const& c) {
  std::string name = c.kind == Kind::FaceSet           ? "IndexedFaceSet"
                     : c.kind == Kind::ReversedFaceSet ? "IndexedFaceSet reversed"
                     : c.kind == Kind::Grid            ? "ElevationGrid"
                                                       : "Extrusion";
  name += c.lit ? " lit" : " unlit";
  name += c.textured ? " textured" : "";
  name += c.colours == Colours::PerVertex ? " colours per vertex" : c.colours == Colours::PerFace ? " colours per face" : "";
  return name;
}

// Colours change from top to bottom only, so that a face turned about y looks the same.
constexpr char kTop[] = "0.2 0.4 1";
constexpr char kBottom[] = "1 0.3 0.1";

// A unit square facing +z (the reversed face set -z), centred at the origin, not solid
// (the grid once placed).
std::string geometryOf(Case const& c) {
  std::ostringstream text;
  switch (c.kind) {
  case Kind::FaceSet:
  case Kind::ReversedFaceSet:
    text << "IndexedFaceSet { solid FALSE coord Coordinate { point [ -0.5 -0.5 0, 0.5 -0.5 0, 0.5 0.5 0, -0.5 0.5 0 ] }"
         << (c.kind == Kind::FaceSet ? " coordIndex [ 0 1 2 3 -1 ]" : " coordIndex [ 3 2 1 0 -1 ]");
    if (c.colours == Colours::PerVertex)
      text << " color Color { color [ " << kBottom << ", " << kBottom << ", " << kTop << ", " << kTop << " ] }";
    if (c.colours == Colours::PerFace) text << " colorPerVertex FALSE color Color { color [ " << kTop << " ] }";
    text << " }";
    return text.str();
  case Kind::Grid:
    text << "ElevationGrid { solid FALSE xDimension 2 zDimension 2 height [ 0 0 0 0 ]";
    if (c.colours == Colours::PerVertex)
      text << " color Color { color [ " << kTop << ", " << kTop << ", " << kBottom << ", " << kBottom << " ] }";
    if (c.colours == Colours::PerFace) text << " colorPerVertex FALSE color Color { color [ " << kTop << " ] }";
    text << " }";
    return text.str();
  case Kind::Extrusion:
    return "Extrusion { solid FALSE beginCap FALSE endCap FALSE crossSection [ -0.5 0, 0.5 0 ] "
           "spine [ 0 -0.5 0, 0 0.5 0 ] }";
  }
  return "";
}

std::string appearanceOf(Case const& c) {
  std::string text = "Appearance {";
  if (c.lit) text += " material Material { diffuseColor 0.8 0.6 0.3 }";
  if (c.textured) text += " texture PixelTexture { image 2 2 3 0x40E080 0x40E080 0x40E080 0x40E080 }";
  return text + " }";
}

std::string shapeOf(Case const& c) {
  std::string const shape = "Shape { appearance " + appearanceOf(c) + " geometry " + geometryOf(c) + " }";
  // The grid lies in the xz plane facing +y: turned about x to face +z, its first row on
  // top, and moved to the centre.
  if (c.kind == Kind::Grid) return "Transform { rotation 1 0 0 1.5707963 translation -0.5 0.5 0 children " + shape + " }";
  return shape;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (Kind kind : {Kind::FaceSet, Kind::ReversedFaceSet, Kind::Grid, Kind::Extrusion})
    for (bool lit : {false, true})
      for (bool textured : {false, true})
        for (Colours colours : {Colours::None, Colours::PerVertex, Colours::PerFace}) {
          // Extrusion has no colours.
          if (kind == Kind::Extrusion && colours != Colours::None) continue;
          all.push_back({kind, lit, textured, colours});
        }
  return all;
}

constexpr int kWidth = 480, kHeight = 360;
constexpr int kPairsPerRow = 4;
constexpr float kSpacing = 1.25f;
constexpr float kDistance = 16.0f;

// Where a point of the z = 0 plane appears: the Viewpoint looks along -z from kDistance
// with the default field of view, which spans the picture's height.
void pixelOf(float x, float y, int& px, int& py) {
  float const perUnit = (kHeight / 2.0f) / (kDistance * std::tan(0.785398f / 2.0f));
  px = static_cast<int>(std::lround(kWidth / 2.0f + x * perUnit));
  py = static_cast<int>(std::lround(kHeight / 2.0f - y * perUnit));
}

// Cell centres: case i in row i / kPairsPerRow, as it stands in column 2 (i % kPairsPerRow)
// and turned beside it.
void cellOf(size_t index, bool turned, float& x, float& y, int rows) {
  int const column = 2 * static_cast<int>(index % kPairsPerRow) + (turned ? 1 : 0);
  int const row = static_cast<int>(index / kPairsPerRow);
  x = (static_cast<float>(column) - (2 * kPairsPerRow - 1) / 2.0f) * kSpacing;
  y = ((rows - 1) / 2.0f - static_cast<float>(row)) * kSpacing;
}

int channelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

TEST(TwoSidedFaces, BothSidesOfFacesThatAreNotSolidShowAlike) {
  std::vector<Case> const all = cases();
  int const rows = static_cast<int>((all.size() + kPairsPerRow - 1) / kPairsPerRow);
  std::ostringstream world;
  world << "#VRML V2.0 utf8\nViewpoint { position 0 0 " << kDistance << " }\n";
  for (size_t i = 0; i < all.size(); ++i) {
    for (bool turned : {false, true}) {
      float x = 0, y = 0;
      cellOf(i, turned, x, y, rows);
      world << "Transform { translation " << x << " " << y << " 0" << (turned ? " rotation 0 1 0 3.14159265" : "")
            << " children " << shapeOf(all[i]) << " }\n";
    }
  }
  WorldSnapshot const shot = snapshotOfWorld("two_sided_faces", world.str(), kWidth, kHeight);
  ASSERT_FALSE(shot.picture.pixels.empty());

  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(nameOf(all[i]));
    uint32_t seen[2] = {};
    for (bool turned : {false, true}) {
      float x = 0, y = 0;
      int px = 0, py = 0;
      cellOf(i, turned, x, y, rows);
      pixelOf(x, y, px, py);
      seen[turned] = shot.at(px, py);
      EXPECT_NE(seen[turned], 0x000000u) << (turned ? "turned" : "as it stands") << ", it is not drawn at " << px << ", "
                                       << py;
    }
    EXPECT_LE(channelDifference(seen[0], seen[1]), 2)
        << std::hex << "as it stands 0x" << seen[0] << ", turned 0x" << seen[1];
  }
}

}  // namespace
