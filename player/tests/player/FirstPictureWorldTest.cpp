// The world's first picture shows its bound Viewpoint as the world gives it: gravity and
// collision start with the step after it. A walking world's snapshot at --time 0 is the
// picture of the same world examined (no gravity, no collision); later it is not.
#include <gtest/gtest.h>

#include <string>

#include "WorldSnapshot.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A green floor and a red wall ahead, seen from a Viewpoint at height metres.
std::string world(char const* type, char const* height) {
  return std::string("#VRML V2.0 utf8\nNavigationInfo { type \"") + type +
         "\" avatarSize [ 0.25 1.6 0.75 ] }\n"
         "Viewpoint { position 0 " + height + " 10 }\n"
         "Shape { appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 0.2 0.6 0.2 } }\n"
         "  geometry IndexedFaceSet { coord Coordinate { point [ -50 0 50, 50 0 50, 50 0 -50, -50 0 -50 ] }\n"
         "    coordIndex [ 0 1 2 3 -1 ] } }\n"
         "Transform { translation 0 2 -10 children Shape {\n"
         "  appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 0.8 0.1 0.1 } }\n"
         "  geometry Box { size 6 4 0.2 } } }\n";
}

TEST(FirstPictureWorldTest, GravityAndCollisionStartWithTheStepAfterTheFirstPicture) {
  struct Case {
    char const* what;
    char const* height;
  } const cases[] = {
      // Gravity would have pulled the eye down before the first picture.
      {"an eye in the air above the floor", "5"},
      // Collision would have lifted it to stand on the floor.
      {"an eye lower than the avatar stands", "1.1"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    for (double const time : {0.0, 1.0}) {
      SCOPED_TRACE("at " + std::to_string(time) + " s");
      WorldSnapshot const walked = snapshotOfWorld("walk", world("WALK", c.height), kWidth, kHeight, time);
      WorldSnapshot const examined = snapshotOfWorld("examine", world("EXAMINE", c.height), kWidth, kHeight, time);
      ASSERT_FALSE(walked.picture.pixels.empty());
      ASSERT_FALSE(examined.picture.pixels.empty());
      if (time == 0.0)
        EXPECT_EQ(walked.picture.pixels, examined.picture.pixels) << "the eye moved before the first picture";
      else
        EXPECT_NE(walked.picture.pixels, examined.picture.pixels) << "gravity and collision never acted";
    }
  }
}

}  // namespace
