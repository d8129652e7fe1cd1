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
std::string wallWorld(char const* type, char const* parent, char const* viewpoint) {
  return std::string("#VRML V2.0 utf8\nNavigationInfo { type \"") + type + "\" }\n" +
         "Transform { " + parent + " children Viewpoint { " + viewpoint + " description \"Eye\" } }\n" +
         "Shape { appearance Appearance { material Material { diffuseColor 0.2 0.8 0.2 } }"
         " geometry Box { size 40 0.1 40 } }\n"
         "Transform { translation 0 2 -10 children Shape { appearance Appearance { material Material {"
         " diffuseColor 0.8 0.3 0.2 } } geometry Box { size 40 4 0.2 } } }\n";
}

// Seeks at the centre of the window and lets the move finish.
void seekAtCentre(NavScene& scene) {
  scene.onWorker([&] { scene.navigator()->requestSeek(80, 60); });
  scene.frameAfter(10);  // the move starts
  scene.frameAfter(1500);
}

TEST(Seek, OnAWallInWalkLands70PercentOfTheWayAtEyeHeight) {
  NavScene scene;
  ASSERT_TRUE(scene.load(wallWorld("WALK", "", "position 0 1.6 0")));
  scene.frameAfter(10);
  scene.frameAfter(10);
  ZptVec3f const start = scene.cameraPosition();
  ASSERT_TRUE(sameVector(start, ZptVec3f(0, 1.6f, 0), 1e-3f));
  seekAtCentre(scene);
  // 70% of the way to z = -9.9, eye height (torso 0.85 + knee 0.75) above the floor.
  EXPECT_TRUE(sameVector(scene.cameraPosition(), ZptVec3f(0, 0.05f + 1.6f, -0.7f * 9.9f), 2e-3f));
  EXPECT_TRUE(scene.matchesGolden("seek_wall"));
}

TEST(Seek, UnderARotatedScaledParentLandsOnTheGroundBelowTheSamePoint) {
  NavScene scene;
  // The parent turns a quarter about Y and doubles: local -X looks along global -Z.
  ASSERT_TRUE(scene.load(wallWorld("WALK", "rotation 0 1 0 -1.5708 scale 2 2 2",
                                   "position 0 0.8 0 orientation 0 1 0 1.5708")));
  scene.frameAfter(10);
  scene.frameAfter(10);
  ZptVec3f const start = scene.cameraPosition();
  ASSERT_TRUE(sameVector(start, ZptVec3f(0, 1.6f, 0), 1e-3f));
  seekAtCentre(scene);
  // The ground point below 70% of the way, then eye height in the Viewpoint's units (x2).
  EXPECT_TRUE(sameVector(scene.cameraPosition(), ZptVec3f(0, 0.05f + 2 * 1.6f, -0.7f * 9.9f), 5e-3f));
}

TEST(Seek, InExamineRecentresOnThePickedPoint) {
  NavScene scene;
  ASSERT_TRUE(scene.load(wallWorld("EXAMINE", "", "position 0 1.6 0")));
  scene.frameAfter(10);
  scene.frameAfter(10);
  seekAtCentre(scene);
  ZpUserNavigator* navigator = scene.navigator();
  // The centre lies on the line to the point hit, as far as the wall's box centre.
  ZptVec3f const center = navigator->getExamineCenter();
  EXPECT_NEAR(center[0], 0.0f, 1e-3);
  EXPECT_NEAR(center[1], 1.6f, 1e-3);
  EXPECT_NEAR(center[2], -(ZptVec3f(0, 2, -10) - ZptVec3f(0, 1.6f, 0)).length(), 1e-3);
  EXPECT_TRUE(sameVector(scene.cameraPosition(), ZptVec3f(0, 1.6f, -0.7f * 9.9f), 2e-3f));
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
