#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ZpSceneManager.h"
#include "ZpSphereSheetProjector.h"
#include "ZpUserNavigator.h"
#include "support/NavScene.h"

// The virtual trackball and the EXAMINE rotation styles that use it.
namespace {

using navigationtest::NavScene;
using navigationtest::sameRotation;
using navigationtest::sameVector;
using U = ZpUserNavigator;

ZptVec3f const kX(1, 0, 0);
ZptVec3f const kY(0, 1, 0);

float angleOf(ZptRotation const& r) {
  ZptVec3f axis;
  float angle = 0;
  r.getValue(axis, angle);
  return std::fabs(angle);
}

TEST(SphereSheetProjectorTest, ProjectsOntoTheSphereThenTheSheet) {
  struct Case {
    float u, v;
    ZptVec3f expected;
  };
  float const r = 0.7f;
  float const edge = r * 0.70710677f;
  // The two surfaces meet at the edge without a step.
  std::vector<Case> const cases = {
      {0, 0, {0, 0, r}},
      {0.3f, 0, {0.3f, 0, std::sqrt(r * r - 0.09f)}},
      {0, -0.4f, {0, -0.4f, std::sqrt(r * r - 0.16f)}},
      {edge - 1e-4f, 0, {edge, 0, edge}},
      {edge, 0, {edge, 0, edge}},
      {1, 0, {1, 0, r * r / 2}},
      {0.6f, 0.8f, {0.6f, 0.8f, r * r / 2}},
  };
  ZpSphereSheetProjector projector;
  for (Case const& c : cases) {
    EXPECT_TRUE(sameVector(projector.project(c.u, c.v), c.expected, 2e-4f)) << c.u << " " << c.v;
  }
}

TEST(SphereSheetProjectorTest, DragsGiveRotationsAboutTheCrossAxis) {
  ZpSphereSheetProjector projector;
  projector.start(0.2f, 0.1f);
  EXPECT_TRUE(sameRotation(projector.rotate(0.2f, 0.1f), ZptRotation(), 1e-6f));

  // Through the centre: about Y only for a horizontal drag, X only for a vertical one; the
  // view follows the pointer.
  projector.start(-0.2f, 0);
  ZptRotation const horizontal = projector.rotate(0.2f, 0);
  EXPECT_TRUE(sameVector(horizontal.multVec(kY), kY, 1e-6f));
  EXPECT_GT(angleOf(horizontal), 0.4f);
  projector.start(0, -0.2f);
  ZptRotation const vertical = projector.rotate(0, 0.2f);
  EXPECT_TRUE(sameVector(vertical.multVec(kX), kX, 1e-6f));
  EXPECT_NEAR(angleOf(vertical), angleOf(horizontal), 1e-5f);
  // Each call moves on from the last point: the way back undoes the way there.
  ZptRotation const back = projector.rotate(0, -0.2f);
  EXPECT_TRUE(sameRotation(vertical * back, ZptRotation(), 1e-5f));

  // The same drag along the top rim, on the sheet, rolls the view: its axis leans to Z.
  projector.start(-0.2f, 0.9f);
  ZptRotation const rim = projector.rotate(0.2f, 0.9f);
  ZptVec3f axis;
  float angle = 0;
  rim.getValue(axis, angle);
  axis.normalize();
  EXPECT_GT(std::fabs(axis[2]), 0.9f);
  EXPECT_NEAR(axis[0], 0, 1e-6f);
}

// A drag of the same length turns the view less out on the sheet than through the centre,
// across and along the radius; on the sphere the angle is twice the chord's half-angle.
TEST(SphereSheetProjectorTest, DragsAtTheRimTurnLess) {
  struct Drag {
    float u0, v0, u1, v1;
  };
  auto const angle = [](Drag const& d) {
    ZpSphereSheetProjector projector;
    projector.start(d.u0, d.v0);
    return angleOf(projector.rotate(d.u1, d.v1));
  };
  float const centre = angle({-0.1f, 0, 0.1f, 0});
  ZpSphereSheetProjector sphere;
  float const chord = (sphere.project(0.1f, 0) - sphere.project(-0.1f, 0)).length();
  EXPECT_NEAR(centre, 2 * std::asin(chord / 1.4f), 1e-5f);
  for (Drag const& rim : {Drag{-0.1f, 0.9f, 0.1f, 0.9f}, Drag{0, 0.8f, 0, 1.0f}}) {
    float const turned = angle(rim);
    EXPECT_GT(turned, 0.0f);
    EXPECT_LT(turned, 0.8f * centre) << rim.u0 << " " << rim.v0 << " to " << rim.u1 << " " << rim.v1;
  }
}

class ExamineStyleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scene.load("#VRML V2.0 utf8\nNavigationInfo { type \"EXAMINE\" }\nViewpoint { description \"A\" }\n"));
    scene.onWorker([&] {
      made = scene.manager()->createNode("UserNavigator");
      made->ref();
      own = dynamic_cast<U*>(made);
    });
    ASSERT_NE(own, nullptr);
  }
  void TearDown() override {
    scene.onWorker([&] { made->unref(); });
  }
  // One frame that applies whatever the drag left pending.
  void frame(ZptRotation& rot) {
    scene.onWorker([&] {
      clock += 0.1;
      own->updateFrameTime(clock);
      bool moved = false;
      ZptVec3f pos;
      ZptRotation next;
      own->applyUserNavigation(ZptVec3f(0, 0, 10), rot, moved, pos, next);
      rot = next;
    });
  }

  NavScene scene;
  ZpNode* made = nullptr;
  U* own = nullptr;
  double clock = 100.0;
};

TEST_F(ExamineStyleTest, TrackballAddsStepsWhereSimpleFollowsTheDragFromThePress) {
  U::Prefs prefs;
  prefs.examine = 1;
  own->setPrefs(prefs);
  ZptRotation rot;
  scene.onWorker([&] { own->startExamineDrag(0, 0); });
  frame(rot);
  for (float u : {0.1f, 0.2f, 0.3f}) {
    scene.onWorker([&] { own->dragTrackball(u, 0); });
    frame(rot);
  }
  // A frame without a step adds nothing.
  frame(rot);
  ZpSphereSheetProjector whole;
  whole.start(0, 0);
  EXPECT_TRUE(sameRotation(rot, whole.rotate(0.3f, 0), 1e-5f));

  prefs.examine = 0;
  own->setPrefs(prefs);
  rot = ZptRotation();
  scene.onWorker([&] { own->startExamineDrag(0, 0); });
  frame(rot);
  for (float a : {0.1f, 0.2f}) {
    scene.onWorker([&] { own->setSimpleExamineDrag(a, 0); });
    frame(rot);
  }
  frame(rot);
  EXPECT_TRUE(sameRotation(rot, ZptRotation(ZptVec3f(0, -1, 0), 1.57079f * 0.2f), 1e-5f));
}

}  // namespace
