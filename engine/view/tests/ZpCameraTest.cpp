// The camera: field of view, distances, the matrices derived from them, the pick ray and
// what the frame's set-up sends to the back-end view.
#include <gtest/gtest.h>

#include <cmath>

#include "ZpCamera.h"
#include "support/RecordingKelView.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(Camera, StartsAsAQuarterPiViewerAtTheOrigin)
{
  ZpCamera camera;
  EXPECT_FLOAT_EQ(camera.getNearDistance(), 0.125f);
  EXPECT_FLOAT_EQ(camera.getFarDistance(), 125.0f);
  EXPECT_FLOAT_EQ(camera.getHorizontalHalfAngle(), kPi / 4);
  EXPECT_FLOAT_EQ(camera.getVerticalHalfAngle(), kPi / 4);
  EXPECT_FLOAT_EQ(camera.getTanV(), 1.0f);
  EXPECT_FLOAT_EQ(camera.getAspect(), 1.0f);
  EXPECT_EQ(camera.getViewDirection(), ZptVec3f(0, 0, -1));
  EXPECT_TRUE(camera.getViewMatrix().isIdentity());
  EXPECT_TRUE(camera.takeChanged());
  EXPECT_FALSE(camera.takeChanged());
}

TEST(Camera, FieldOfViewSpansTheSmallerWindowDimension)
{
  struct Case {
    float angle, aspect;
    float horizontal, vertical, aspectAfter;
  };
  const Case cases[] = {
      {kPi / 2, 2.0f, std::atan(2.0f), kPi / 4, 2.0f},
      {kPi / 2, 0.5f, kPi / 4, std::atan(2.0f), 0.5f},
      {0.0f, 0.0f, 0.785398f / 2, 0.785398f / 2, 1.0f},
      {-1.0f, -3.0f, 0.785398f / 2, 0.785398f / 2, 1.0f},
      {3.2f, 1.0f, 3.1101768f / 2, 3.1101768f / 2, 1.0f},
  };
  for (const Case& c : cases) {
    ZpCamera camera;
    camera.setFieldOfView(c.angle, c.aspect);
    EXPECT_NEAR(camera.getHorizontalHalfAngle(), c.horizontal, 1e-6) << c.angle << " " << c.aspect;
    EXPECT_NEAR(camera.getVerticalHalfAngle(), c.vertical, 1e-6) << c.angle << " " << c.aspect;
    EXPECT_NEAR(camera.getTanH(), std::tan(c.horizontal), 1e-5);
    EXPECT_NEAR(camera.getTanV(), std::tan(c.vertical), 1e-5);
    EXPECT_FLOAT_EQ(camera.getAspect(), c.aspectAfter);
  }
}

TEST(Camera, DistancesIgnoreValuesAtOrBelowZero)
{
  ZpCamera camera;
  camera.setNearDistance(-1.0f);
  camera.setNearDistance(0.0f);
  camera.setFarDistance(-5.0f);
  camera.setFarDistance(std::nanf(""));
  EXPECT_FLOAT_EQ(camera.getNearDistance(), 0.125f);
  EXPECT_FLOAT_EQ(camera.getFarDistance(), 125.0f);
  camera.setNearDistance(0.5f);
  camera.setFarDistance(50.0f);
  camera.updateViewMatrix();
  EXPECT_FLOAT_EQ(camera.getNearDistance(), 0.5f);
  // The projection follows: left and top at the new near plane.
  EXPECT_FLOAT_EQ(camera.getTop(), 0.5f);
  EXPECT_FLOAT_EQ(camera.getLeft(), -0.5f);
  EXPECT_FLOAT_EQ(camera.getProjectionMatrix().at(3, 2), 2.0f * 0.5f * 50.0f / (0.5f - 50.0f));
}

TEST(Camera, RayUnderTheWindowCentreRunsDownTheViewDirection)
{
  ZpCamera camera;
  camera.updateViewMatrix();
  ZptVec3f nearPoint, farPoint;
  camera.screenToWorld(0.5f, 0.5f, nearPoint, farPoint);
  EXPECT_TRUE(nearPoint.equals(ZptVec3f(0, 0, -0.125f), 1e-5f)) << nearPoint[0] << " " << nearPoint[1] << " " << nearPoint[2];
  EXPECT_TRUE(farPoint.equals(ZptVec3f(0, 0, -125.0f), 1e-2f)) << farPoint[0] << " " << farPoint[1] << " " << farPoint[2];

  // Moved and turned a quarter to the left (about +y): the ray leaves the eye along -x.
  camera.setPosition(ZptVec3f(1, 2, 3));
  camera.setOrientation(ZptRotation(0, 1, 0, kPi / 2));
  EXPECT_TRUE(camera.getViewDirection().equals(ZptVec3f(-1, 0, 0), 1e-5f));
  camera.updateViewMatrix();
  camera.screenToWorld(0.5f, 0.5f, nearPoint, farPoint);
  EXPECT_TRUE(nearPoint.equals(ZptVec3f(1 - 0.125f, 2, 3), 1e-4f)) << nearPoint[0] << " " << nearPoint[1] << " " << nearPoint[2];
  EXPECT_TRUE(farPoint.equals(ZptVec3f(1 - 125.0f, 2, 3), 5e-2f)) << farPoint[0] << " " << farPoint[1] << " " << farPoint[2];
  // The top-left corner of a square window sits at (-near, +near) on the near plane.
  camera.setPosition(ZptVec3f(0, 0, 0));
  camera.setOrientation(ZptRotation(0, 0, 1, 0));
  camera.updateViewMatrix();
  camera.screenToWorld(0.0f, 0.0f, nearPoint, farPoint);
  EXPECT_TRUE(nearPoint.equals(ZptVec3f(-0.125f, 0.125f, -0.125f), 1e-5f));
}

TEST(Camera, ViewMatrixMapsTheEyeToTheOriginAndTheProductIsKeptUntilTheFrame)
{
  ZpCamera camera;
  camera.updateViewMatrix();
  ZptMatrix before = camera.getViewProjectionMatrix();
  camera.setPosition(ZptVec3f(0, 0, 10));
  EXPECT_TRUE(camera.takeChanged());
  // Not brought up to date until the frame's update.
  EXPECT_EQ(camera.getViewProjectionMatrix(), before);
  camera.updateViewMatrix();
  ZptVec3f eye = camera.getViewMatrix().multVecMatrix(ZptVec3f(0, 0, 10));
  EXPECT_TRUE(eye.equals(ZptVec3f(0, 0, 0), 1e-6f));
  EXPECT_NE(camera.getViewProjectionMatrix(), before);
  // Setting the same position again is no change.
  camera.setPosition(ZptVec3f(0, 0, 10));
  EXPECT_FALSE(camera.takeChanged());
}

TEST(Camera, SetUpViewSendsDistancesFieldOfViewAndViewMatrix)
{
  ZpCamera camera;
  camera.setNearDistance(0.25f);
  camera.setFarDistance(80.0f);
  camera.setFieldOfView(kPi / 2, 2.0f);
  camera.setPosition(ZptVec3f(1, 0, 0));
  viewtest::RecordingKelView view;
  camera.setUpView(&view);
  ZptMatrix expected;
  expected.setTranslate(ZptVec3f(-1, 0, 0));
  ASSERT_EQ(view.calls.size(), 4u);
  EXPECT_EQ(view.calls[0], "setNearDistance(0.25)");
  EXPECT_EQ(view.calls[1], "setFarDistance(80)");
  // Twice the tangent of the vertical half-angle, as the back-end's frustum reads it.
  EXPECT_EQ(view.calls[2], "setFieldOfView(2)");
  EXPECT_EQ(view.calls[3], "setViewMatrix(" + viewtest::RecordingKelView::matrixText(expected.getValue()) + ")");
  camera.setUpView(static_cast<KelView*>(nullptr));
}

}  // namespace
