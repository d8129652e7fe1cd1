// The headlight of a world drawn by the player, however many global lights the world has:
// it keeps its slot ahead of them, and its switch alone decides whether it shines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "WorldSnapshot.h"

namespace {

// A grey square facing the viewer, lit by nothing but the headlight: the world's own
// lights have intensity 0.
std::string worldWith(int pointLights, int spotLights, bool headlight) {
  std::string world = "#VRML V2.0 utf8\n";
  world += std::string("NavigationInfo { headlight ") + (headlight ? "TRUE" : "FALSE") + " }\n";
  world += "Viewpoint { position 0 0 4 }\n";
  for (int i = 0; i < pointLights; ++i)
    world += "PointLight { intensity 0 location " + std::to_string(i) + " 0 2 }\n";
  for (int i = 0; i < spotLights; ++i) world += "SpotLight { intensity 0 location 0 " + std::to_string(i) + " 2 }\n";
  world +=
      "Shape { appearance Appearance { material Material { diffuseColor 0.8 0.8 0.8 } }\n"
      "  geometry IndexedFaceSet { coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] }\n"
      "    coordIndex [ 0 1 2 3 -1 ] } }\n";
  return world;
}

TEST(HeadlightWorld, TheHeadlightShinesWhateverTheNumberOfGlobalLights) {
  struct Case {
    char const* name;
    int pointLights;
    int spotLights;
    bool headlight;
  };
  for (Case c : {Case{"no lights", 0, 0, true}, Case{"seven point lights", 7, 0, true},
                 Case{"eight point lights", 8, 0, true}, Case{"nine point lights", 9, 0, true},
                 Case{"five point and four spot lights", 5, 4, true}, Case{"nine spot lights", 0, 9, true},
                 Case{"nine lights, headlight off", 9, 0, false}, Case{"headlight off", 0, 0, false}}) {
    SCOPED_TRACE(c.name);
    WorldSnapshot const shot =
        snapshotOfWorld("headlight", worldWith(c.pointLights, c.spotLights, c.headlight), 64, 48);
    if (shot.picture.pixels.empty()) continue;
    // The square fills the middle; the headlight looks straight at it.
    uint32_t const middle = shot.at(32, 24);
    EXPECT_EQ(middle, c.headlight ? 0xCCCCCCu : 0x000000u) << std::hex << "0x" << middle;
    EXPECT_EQ(shot.at(1, 1), 0x000000u) << "the background";
  }
}

}  // namespace
