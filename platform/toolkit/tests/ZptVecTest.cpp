/*
 * Checks the two- and three-component float vectors against small results worked out by hand:
 * normalizing in place, arithmetic, products and memory size.
 */
#include <gtest/gtest.h>

#include "ZptVec2f.h"
#include "ZptVec3f.h"

namespace {

TEST(ZptVec3f, NormalizeAnswersTheOldLength) {
    ZptVec3f v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
    // Each component is divided by the old length: 3/5 and 4/5.
    EXPECT_TRUE(v.equals(ZptVec3f(0.6f, 0, 0.8f), 1e-6f));
    ZptVec3f zero;
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_EQ(zero, ZptVec3f(0, 0, 0));  // stays zero, no NaNs
}

TEST(ZptVec3f, ArithmeticDotAndCross) {
    ZptVec3f a(1, 2, 3), b(-2, 0.5f, 4);
    EXPECT_EQ(a + b, ZptVec3f(-1, 2.5f, 7));
    EXPECT_EQ(a - b, ZptVec3f(3, 1.5f, -1));
    EXPECT_EQ(a * 2.0f, ZptVec3f(2, 4, 6));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    // 1 * -2 + 2 * 0.5 + 3 * 4 = 11.
    EXPECT_FLOAT_EQ(a.dot(b), 11.0f);
    // The cross product is (6.5, -10, 4.5), at right angles to both: with a, 6.5 - 20 + 13.5 = 0.
    ZptVec3f c = a.cross(b);
    EXPECT_NEAR(c.dot(a), 0.0f, 1e-5f);
    EXPECT_NEAR(c.dot(b), 0.0f, 1e-5f);
    EXPECT_EQ(ZptVec3f(1, 0, 0).cross(ZptVec3f(0, 1, 0)), ZptVec3f(0, 0, 1));
    a.negate();
    EXPECT_EQ(a, ZptVec3f(-1, -2, -3));
    // With no padding, an array of vectors is one unbroken run of floats.
    EXPECT_EQ(sizeof(ZptVec3f), 3 * sizeof(float));
}

TEST(ZptVec2f, BasicsMatchTheThreeDimensionalForm) {
    ZptVec2f v(3, 4);
    EXPECT_FLOAT_EQ(v.length(), 5.0f);
    EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
    EXPECT_TRUE(v.equals(ZptVec2f(0.6f, 0.8f), 1e-6f));
    // In two dimensions the cross product is a single number, here 1 * 1 - 0 * 0.
    EXPECT_FLOAT_EQ(ZptVec2f(1, 0).cross(ZptVec2f(0, 1)), 1.0f);
    EXPECT_FLOAT_EQ(ZptVec2f(1, 2).dot(ZptVec2f(3, 4)), 11.0f);
    EXPECT_EQ(ZptVec2f(1, 2) + ZptVec2f(3, 4), ZptVec2f(4, 6));
    EXPECT_EQ(sizeof(ZptVec2f), 2 * sizeof(float));
}

}  // namespace
