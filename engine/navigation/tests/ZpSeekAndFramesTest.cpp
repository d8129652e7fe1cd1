#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "VbString.h"
#include "ZpNavController.h"
#include "ZpSceneManager.h"
#include "ZpUserNavigator.h"
#include "support/NavScene.h"

// Seek toward a picked point, and the frames navigation draws.
namespace {

using navigationtest::NavScene;
using navigationtest::sameVector;
using U = ZpUserNavigator;

// A floor whose top is at y = 0.05 and a wall whose front is at z = -9.9, seen from a
// Viewpoint under the given parent transform.
std::string wallWorld(char const* type, char const* parent, char const* viewpoint, int wallHeight = 2) {
  std::string const height = std::to_string(wallHeight);
  std::string const middle = std::to_string(wallHeight / 2.0);
  return std::string("#VRML V2.0 utf8\nNavigationInfo { type \"") + type + "\" }\n" +
         "Transform { " + parent + " children Viewpoint { " + viewpoint + " description \"Eye\" } }\n" +
         "Shape { appearance Appearance { material Material { diffuseColor 0.2 0.8 0.2 } }"
         " geometry Box { size 40 0.1 40 } }\n"
         "Transform { translation 0 " + middle + " -10 children Shape { appearance Appearance { material Material {"
         " diffuseColor 0.8 0.3 0.2 } } geometry Box { size 40 " + height + " 0.2 } } }\n";
}

// Whether the pose is the expected one: exact in height and depth, within the width of a
// pixel across (the pick goes through the pixel's centre, off the window's middle).
::testing::AssertionResult landedAt(ZptVec3f const& actual, ZptVec3f const& expected) {
  if (std::fabs(actual[0] - expected[0]) < 0.05f && std::fabs(actual[1] - expected[1]) < 2e-3f &&
      std::fabs(actual[2] - expected[2]) < 2e-3f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual[0] << " " << actual[1] << " " << actual[2] << ") vs ("
                                       << expected[0] << " " << expected[1] << " " << expected[2] << ")";
}

// Seeks at the centre of the window and lets the move finish.
void seekAtCentre(NavScene& scene) {
  scene.onWorker([&] { scene.navigator()->requestSeek(80, 60); });
  scene.frameAfter(10);  // the move starts
  scene.frameAfter(1500);
}

TEST(Seek, OnAWallInWalkLands70PercentOfTheWayAtEyeHeight) {
  NavScene scene;
  ASSERT_TRUE(scene.load(wallWorld("WALK", "", "position 0 1.65 0")));
  scene.frameAfter(10);
  scene.frameAfter(10);
  ZptVec3f const start = scene.cameraPosition();
  ASSERT_TRUE(sameVector(start, ZptVec3f(0, 1.65f, 0), 1e-3f));
  seekAtCentre(scene);
  // 70% of the way to z = -9.9, eye height (torso 0.85 + knee 0.75) above the floor.
  EXPECT_TRUE(landedAt(scene.cameraPosition(), ZptVec3f(0, 0.05f + 1.6f, -0.7f * 9.9f)));
  EXPECT_TRUE(scene.matchesGolden("seek_wall"));
}

TEST(Seek, UnderARotatedScaledParentLandsOnTheGroundBelowTheSamePoint) {
  NavScene scene;
  // The parent turns a quarter about Y and doubles: local -X looks along global -Z.
  ASSERT_TRUE(scene.load(wallWorld("WALK", "rotation 0 1 0 -1.5708 scale 2 2 2",
                                   "position 0 1.625 0 orientation 0 1 0 1.5708", 4)));
  scene.frameAfter(10);
  scene.frameAfter(10);
  ZptVec3f const start = scene.cameraPosition();
  ASSERT_TRUE(sameVector(start, ZptVec3f(0, 3.25f, 0), 1e-3f));
  seekAtCentre(scene);
  // The ground point below 70% of the way, then eye height in the Viewpoint's units (x2).
  EXPECT_TRUE(landedAt(scene.cameraPosition(), ZptVec3f(0, 0.05f + 2 * 1.6f, -0.7f * 9.9f)));
}

TEST(Seek, InExamineRecentresOnThePickedPoint) {
  NavScene scene;
  ASSERT_TRUE(scene.load(wallWorld("EXAMINE", "", "position 0 1.6 0")));
  scene.frameAfter(10);
  scene.frameAfter(10);
  seekAtCentre(scene);
  ZpUserNavigator* navigator = scene.navigator();
  // The centre lies on the line to the point hit, as far as the wall's box centre.
  ZptVec3f const start(0, 1.6f, 0);
  ZptVec3f const center = navigator->getExamineCenter();
  EXPECT_NEAR((center - start).length(), (ZptVec3f(0, 1, -10) - start).length(), 1e-3);
  EXPECT_NEAR(center[0], 0.0f, 0.05);
  EXPECT_NEAR(center[1], 1.6f, 0.05);
  // 70% of the way, looking at the point hit.
  ZptVec3f const pos = scene.cameraPosition();
  EXPECT_NEAR(pos[2], -0.7f * 9.9f, 2e-3);
  EXPECT_NEAR((pos - start).length(), 0.7f * (center - start).length() * 9.9f / std::fabs(center[2]), 0.05);
}

TEST(NavigationFrames, TheTransitionHalfway) {
  NavScene scene;
  ASSERT_TRUE(scene.load("#VRML V2.0 utf8\nNavigationInfo { type \"FLY\" }\n"
                         "Viewpoint { position 0 0 10 description \"Front\" }\n"
                         "Viewpoint { position 10 0 0 orientation 0 1 0 1.5708 description \"Side\" }\n"
                         "Shape { appearance Appearance { material Material { diffuseColor 0.9 0.2 0.2 } }"
                         " geometry Box { size 2 2 2 } }\n"
                         "Transform { translation 3 0 0 children Shape { appearance Appearance { material Material {"
                         " diffuseColor 0.2 0.2 0.9 } } geometry Sphere { } } }\n"));
  scene.frameAfter(10);
  scene.nav()->gotoViewpoint(1);
  scene.frameAfter(10);
  scene.frameAfter(10);
  scene.frameAfter(1000);
  EXPECT_TRUE(scene.matchesGolden("transition_halfway"));
}

TEST(NavigationFrames, AWorldWithTheHeadlightOff) {
  NavScene scene;
  ASSERT_TRUE(scene.load("#VRML V2.0 utf8\nNavigationInfo { type \"FLY\" headlight FALSE }\n"
                         "Viewpoint { position 0 0 6 description \"Front\" }\n"
                         "DirectionalLight { direction 1 0 0 intensity 0.8 }\n"
                         "Shape { appearance Appearance { material Material { diffuseColor 0.9 0.9 0.9 } }"
                         " geometry Sphere { } }\n"));
  scene.frameAfter(10);
  scene.frameAfter(10);
  EXPECT_TRUE(scene.matchesGolden("headlight_off"));
}

}  // namespace
