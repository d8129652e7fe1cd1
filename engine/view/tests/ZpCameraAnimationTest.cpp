// Camera moves between two placements over time.
#include <gtest/gtest.h>

#include "ZpCameraAnimation.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Placement {
  ZptVec3f position;
  ZptRotation orientation;
  float fieldOfView = 0;
};

// Each step starts from a fresh Placement, so the values checked come from this update and not
// from an earlier one.
Placement step(ZpCameraAnimation& animation, double time)
{
  Placement p;
  animation.updateAnimation(time, p.position, p.orientation, p.fieldOfView);
  return p;
}

// The shared move runs from time 10 to 12. Field of view goes from 0.5 to 1.5, so its value minus
// 0.5 is the fraction of the way covered.
void startMove(ZpCameraAnimation& animation, int32_t easing)
{
  animation.start(10.0, 2.0, ZptVec3f(0, 0, 0), ZptRotation(0, 1, 0, 0), 0.5f, ZptVec3f(4, 8, -4),
                  ZptRotation(0, 1, 0, kPi / 2), 1.5f, easing);
}

TEST(CameraAnimation, EndsAtTheEndPlacementAndNotBefore)
{
  ZpCameraAnimation animation;
  EXPECT_FALSE(animation.isActive());
  startMove(animation, 0);
  ASSERT_TRUE(animation.isActive());

  // A time before the start is held at the start placement and doesn't end the move.
  Placement early = step(animation, 9.0);
  EXPECT_EQ(early.position, ZptVec3f(0, 0, 0));
  EXPECT_EQ(early.orientation, ZptRotation(0, 1, 0, 0));
  EXPECT_FLOAT_EQ(early.fieldOfView, 0.5f);
  EXPECT_TRUE(animation.isActive());

  // The end time itself belongs to the end: the placement is met exactly, without a tolerance, and
  // the same update switches the animation off.
  Placement end = step(animation, 12.0);
  EXPECT_EQ(end.position, ZptVec3f(4, 8, -4));
  EXPECT_EQ(end.orientation, ZptRotation(0, 1, 0, kPi / 2));
  EXPECT_FLOAT_EQ(end.fieldOfView, 1.5f);
  EXPECT_FALSE(animation.isActive());
}

TEST(CameraAnimation, EasingShapesTheWayAtHalfTime)
{
  struct Case {
    int32_t easing;
    float fraction;
  };
  // Easing 2 is already at 0.75 at half time, which is position (3, 6, -3) and field of view 1.25.
  // The value 7 is at one half, just as 0 is.
  for (Case c : {Case{0, 0.5f}, Case{1, 0.5f}, Case{2, 0.75f}, Case{7, 0.5f}}) {
    ZpCameraAnimation animation;
    startMove(animation, c.easing);
    Placement half = step(animation, 11.0);
    EXPECT_TRUE(half.position.equals(ZptVec3f(4, 8, -4) * c.fraction, 1e-5f)) << c.easing;
    EXPECT_NEAR(half.fieldOfView, 0.5f + c.fraction, 1e-6) << c.easing;
    EXPECT_TRUE(half.orientation.equals(ZptRotation(0, 1, 0, kPi / 2 * c.fraction), 1e-5f)) << c.easing;
    EXPECT_TRUE(animation.isActive());
  }
  // Cosine easing starts slowly: a quarter of the time is less than a quarter of the way.
  ZpCameraAnimation animation;
  startMove(animation, 1);
  // A linear move would be at exactly 4 * 0.25 = 1.0 here, so the strict comparison tells the two
  // easings apart.
  EXPECT_LT(step(animation, 10.5).position[0], 1.0f);
}

TEST(CameraAnimation, NewTargetReplacesTheEndOfTheMove)
{
  ZpCameraAnimation animation;
  startMove(animation, 0);
  // Start placement and timing stay as they were: at time 11 x is halfway from 0 to -2, and field
  // of view is 0.5 + (2.5 - 0.5) / 2 = 1.5.
  animation.setTarget(ZptVec3f(-2, 0, 0), ZptRotation(1, 0, 0, 1), 2.5f);
  Placement half = step(animation, 11.0);
  EXPECT_TRUE(half.position.equals(ZptVec3f(-1, 0, 0), 1e-6f));
  EXPECT_NEAR(half.fieldOfView, 1.5f, 1e-6);
  Placement end = step(animation, 13.0);
  EXPECT_EQ(end.position, ZptVec3f(-2, 0, 0));
  // A step after the end still answers the end placement.
  animation.setActive(false);
  EXPECT_EQ(step(animation, 20.0).position, ZptVec3f(-2, 0, 0));
}

TEST(CameraAnimation, ZeroDurationJumpsAtOnce)
{
  ZpCameraAnimation animation;
  animation.start(5.0, 0.0, ZptVec3f(1, 1, 1), ZptRotation(), 0.5f, ZptVec3f(2, 2, 2), ZptRotation(), 0.7f, 0);
  // At the start time no time has passed out of a duration of zero; the answer must still be the
  // end placement.
  EXPECT_EQ(step(animation, 5.0).position, ZptVec3f(2, 2, 2));
  EXPECT_FALSE(animation.isActive());
}

}  // namespace
