// A Background's face images as the player draws them: their clear parts show the sky and
// ground behind them, the whole panorama turns with the Background's parents, and the scene
// stands in front of it wherever it is. The images are the peaks images of the good worlds:
// each face one colour below a line from its top left to its bottom right, clear above it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WorldSnapshot.h"

namespace {

std::string const kPeaks = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/peaks/";

// The colours of the peaks images below their mountain lines, in face order.
struct Face {
  char const* name;
  uint32_t colour;
};
std::vector<Face> const kFaces = {{"front", 0xe61e1e}, {"bottom", 0x8c4614}, {"back", 0xf0dc1e},
                                  {"left", 0xdc28dc},  {"right", 0x1edcdc},  {"top", 0xfa8c14}};

uint32_t const kSky = 0x0000ff;
uint32_t const kGround = 0x008000;

std::string faces() {
  std::string text;
  for (Face const& face : kFaces) text += std::string(" ") + face.name + "Url \"" + kPeaks + face.name + ".png\"";
  return text;
}

bool near(uint32_t pixel, uint32_t colour, int tolerance) {
  for (int shift : {0, 8, 16}) {
    int const difference = static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((colour >> shift) & 0xff);
    if (difference > tolerance || -difference > tolerance) return false;
  }
  return true;
}

// How many pixels of the picture lie near the colour.
int countNear(WorldSnapshot const& shot, uint32_t colour) {
  int count = 0;
  for (int y = 0; y < static_cast<int>(shot.picture.height); ++y)
    for (int x = 0; x < static_cast<int>(shot.picture.width); ++x) count += near(shot.at(x, y), colour, 12) ? 1 : 0;
  return count;
}

// The camera looks squarely at the front image, whose line runs through the middle of the
// 64 x 48 picture from its top left to its bottom right. Above the line the image is clear:
// the sky above the horizon, and the ground below it when there is one.
TEST(BackgroundImages, TheClearPartOfAnImageShowsTheSkyAndTheGround) {
  struct Case {
    char const* what;
    char const* colours;
    uint32_t belowHorizon;
  };
  Case const cases[] = {
      {"one sky colour", "skyColor [ 0 0 1 ]", kSky},
      {"sky and ground", "skyColor [ 0 0 1 ] groundColor [ 0 0.5 0, 0 0.5 0 ] groundAngle [ 1.57 ]", kGround},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const world = "#VRML V2.0 utf8\nBackground { " + std::string(c.colours) + faces() + " }\n";
    WorldSnapshot const shot = snapshotOfWorld("background_clear", world, 64, 48);
    ASSERT_EQ(shot.picture.width, 64u);
    EXPECT_TRUE(near(shot.at(12, 40), 0xe61e1e, 8)) << std::hex << shot.at(12, 40);
    EXPECT_EQ(shot.at(50, 6), kSky);
    EXPECT_EQ(shot.at(60, 30), c.belowHorizon);
    EXPECT_EQ(countNear(shot, 0xffffff), 0);
  }
}

// Only the rotations of the parents turn the panorama, in the order they nest; the default
// camera, looking along -Z, then faces the image that the turns bring there.
TEST(BackgroundImages, TheBackgroundTurnsWithItsParentsRotations) {
  struct Case {
    char const* parents;
    char const* face;
  };
  Case const cases[] = {
      {"Transform { rotation 1 0 0 1.5708 children", "bottom"},
      {"Transform { rotation 1 0 0 -1.5708 children", "top"},
      {"Transform { rotation 0 1 0 1.5708 children", "right"},
      {"Transform { rotation 0 1 0 -1.5708 children", "left"},
      {"Transform { rotation 0 1 0 3.14159 children", "back"},
      {"Transform { translation 40 -7 3 scale 5 0.2 5 rotation 0 1 0 1.5708 children", "right"},
      {"Transform { rotation 0 1 0 1.5708 children Transform { rotation 0 0 1 1.5708 children", "bottom"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.parents);
    std::string const parents(c.parents);
    std::string closing;
    for (size_t at = parents.find("children"); at != std::string::npos; at = parents.find("children", at + 1))
      closing += " }";
    std::string const world = "#VRML V2.0 utf8\n" + parents + " Background { skyColor [ 0 0 1 ]" + faces() + " }" +
                              closing + "\n";
    WorldSnapshot const shot = snapshotOfWorld("background_turned", world, 64, 48);
    ASSERT_EQ(shot.picture.width, 64u);
    for (Face const& face : kFaces) {
      int const count = countNear(shot, face.colour);
      if (std::string(face.name) == c.face)
        EXPECT_GT(count, 64 * 48 / 3) << face.name;
      else
        EXPECT_EQ(count, 0) << face.name;
    }
  }
}

// A yellow box, unlit and drawn from another file, in front of a Background with clear
// images under a turned parent, seen through a Viewpoint under another turned parent. Far
// off or near, it is whole.
TEST(BackgroundImages, AnObjectInFrontOfTheBackgroundIsWhole) {
  namespace fs = std::filesystem;
  fs::path const folder = fs::path(::testing::TempDir()) / ("halvorn_background_box_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::path const box = folder / "box.wrl";
  std::ofstream(box) << "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 0 0 0 "
                        "emissiveColor 1 1 0 } } geometry Box { size 2 2 2 } }\n";
  for (double distance : {10.0, 300.0, 5000.0}) {
    SCOPED_TRACE(distance);
    std::string const d = std::to_string(distance);
    // The box fills about the middle half of the picture's height at every distance.
    std::string const scale = std::to_string(distance * 0.2);
    std::string const background = "Transform { rotation 1 0 0 1.2 children Transform { rotation 0 0 1 -0.7 children"
                                   " Background { skyColor [ 0 0 1 ] groundColor [ 0 0.5 0, 0 0.5 0 ]"
                                   " groundAngle [ 1.57 ]" +
                                   faces() + " } } }\n";
    std::string const world = "#VRML V2.0 utf8\n" + background +
                              "Transform { rotation 0 1 0 0.8 children Viewpoint { position 0 0 " + d + " } }\n" +
                              "Transform { scale " + scale + " " + scale + " " + scale + " children Inline { url \"" +
                              box.string() + "\" } }\n";
    WorldSnapshot const shot = snapshotOfWorld("background_box", world, 64, 48);
    ASSERT_EQ(shot.picture.width, 64u);
    for (auto [x, y] : {std::pair{32, 24}, std::pair{27, 18}, std::pair{37, 18}, std::pair{27, 30}, std::pair{37, 30}})
      EXPECT_EQ(shot.at(x, y), 0xffff00u) << x << ", " << y;
  }
  fs::remove_all(folder);
}

}  // namespace
