#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ZptMatrix.h"
#include "ZptRotation.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(ZptRotation, HoldsAxisAndAngleAsGiven) {
    ZptRotation r(0, 0, 0.1f, 0);  // the engine's spelling of "no rotation"
    EXPECT_EQ(r.getValue()[2], 0.1f);
    EXPECT_EQ(sizeof(ZptRotation), 4 * sizeof(float));
    EXPECT_TRUE(r.multVec(ZptVec3f(1, 2, 3)).equals(ZptVec3f(1, 2, 3), 1e-6f));
    // A zero axis means no rotation instead of NaNs.
    EXPECT_TRUE(ZptRotation(0, 0, 0, 1.0f).multVec(ZptVec3f(1, 2, 3)).equals(ZptVec3f(1, 2, 3), 1e-6f));
}

TEST(ZptRotation, SetValueFromToMapsFromOntoTo) {
    const ZptVec3f pairs[][2] = {
        {{1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {1, 0, 0}},     {{1, 2, 3}, {-3, 0.5f, 2}},
        {{0, 0, 5}, {0, 0, 2}},   {{1, 0, 0}, {-1, 0, 0}},     {{0, 1, 0}, {0, -3, 0}},
        {{1, 1, 1}, {-1, -1, -1}}, {{0.001f, 0, 1}, {0, 0, -1}}, {{2, -7, 0.5f}, {2, -7, 0.5001f}},
    };
    for (auto& p : pairs) {
        ZptRotation r;
        r.setValue(p[0], p[1]);
        ZptVec3f from = p[0], to = p[1];
        from.normalize();
        to.normalize();
        ZptVec3f got = r.multVec(from);
        EXPECT_TRUE(got.equals(to, 1e-5f)) << "from (" << p[0][0] << "," << p[0][1] << "," << p[0][2] << ") to ("
                                           << p[1][0] << "," << p[1][1] << "," << p[1][2] << ")";
    }
    // A zero direction gives no rotation.
    ZptRotation none;
    none.setValue(ZptVec3f(0, 0, 0), ZptVec3f(1, 0, 0));
    EXPECT_TRUE(none.equals(ZptRotation(), 1e-6f));
}

TEST(ZptRotation, SlerpEndPointsAndMidpoint) {
    const ZptRotation a(0, 1, 0, 0.3f), b(1, 0, 1, 2.0f);
    EXPECT_EQ(ZptRotation::slerp(a, b, 0.0f), a);
    EXPECT_EQ(ZptRotation::slerp(a, b, 1.0f), b);
    EXPECT_TRUE(ZptRotation::slerp(a, b, 1e-7f).equals(a, 1e-5f));
    EXPECT_TRUE(ZptRotation::slerp(a, b, 1.0f - 1e-7f).equals(b, 1e-5f));

    // About one axis the midpoint is half the angle.
    ZptRotation half = ZptRotation::slerp(ZptRotation(0, 0, 1, 0), ZptRotation(0, 0, 1, kPi / 2), 0.5f);
    EXPECT_TRUE(half.equals(ZptRotation(0, 0, 1, kPi / 4), 1e-5f));
    // The shorter way round: from +0.2 to -0.2 (written as 2 pi - 0.2) passes through no rotation.
    ZptRotation mid = ZptRotation::slerp(ZptRotation(0, 1, 0, 0.2f), ZptRotation(0, 1, 0, 2 * kPi - 0.2f), 0.5f);
    EXPECT_TRUE(mid.equals(ZptRotation(), 1e-5f));
}

TEST(ZptRotation, ProductTurnsByLeftFactorFirst) {
    const ZptRotation a(0, 0, 1, kPi / 2), b(1, 0, 0, kPi / 2);
    const ZptVec3f v(1, 0, 0);
    // a takes x to y, then b takes y to z.
    EXPECT_TRUE((a * b).multVec(v).equals(ZptVec3f(0, 0, 1), 1e-6f));
    EXPECT_TRUE((a * b).multVec(ZptVec3f(0.3f, -2, 5)).equals(b.multVec(a.multVec(ZptVec3f(0.3f, -2, 5))), 1e-5f));
    ZptRotation c = a;
    c *= b;
    EXPECT_TRUE(c.equals(a * b, 1e-6f));
    // The matrix of a product is the product of the matrices.
    ZptMatrix ma, mb, mab;
    a.getValue(ma);
    b.getValue(mb);
    (a * b).getValue(mab);
    EXPECT_TRUE(mab.equals(ma * mb, 1e-6f));
}

TEST(ZptRotation, MatrixIsRowVectorFormAndRoundTrips) {
    const ZptRotation rotations[] = {{0, 0, 1, 0}, {0, 1, 0, kPi}, {1, 2, 3, 1.1f}, {-1, 0.5f, 0, -2.9f}, {0, 0, 1, 3.1f}};
    for (const ZptRotation& r : rotations) {
        ZptMatrix m;
        r.getValue(m);
        const ZptVec3f v(0.5f, -1, 2);
        EXPECT_TRUE(m.multDirMatrix(v).equals(r.multVec(v), 1e-5f));
        ZptRotation back;
        back.setValue(m);
        EXPECT_TRUE(back.equals(r, 1e-5f));
        // Scale in the matrix does not leak into the rotation.
        ZptMatrix scaled;
        scaled.setScale(ZptVec3f(3, 3, 3));
        back.setValue(scaled * m);
        EXPECT_TRUE(back.equals(r, 1e-5f));
    }
}

TEST(ZptRotation, QuaternionGivesTheCameraViewDirection) {
    // Direction of (0, 0, -1) from the quaternion: (-2(xz + wy), -2(yz - wx), 2(x^2 + y^2) - 1).
    const ZptRotation rotations[] = {{0, 1, 0, kPi / 2}, {1, 0, 0, 0.4f}, {1, 1, 1, 2.0f}};
    for (const ZptRotation& r : rotations) {
        float x, y, z, w;
        r.getValue(x, y, z, w);
        EXPECT_NEAR(x * x + y * y + z * z + w * w, 1.0f, 1e-6f);
        ZptVec3f dir(-2 * (x * z + w * y), -2 * (y * z - w * x), 2 * (x * x + y * y) - 1);
        EXPECT_TRUE(dir.equals(r.multVec(ZptVec3f(0, 0, -1)), 1e-5f));
    }
}

TEST(ZptRotation, EqualsTreatsOppositeQuaternionsAlike) {
    EXPECT_TRUE(ZptRotation(0, 1, 0, kPi / 2).equals(ZptRotation(0, -1, 0, -kPi / 2), 1e-6f));
    EXPECT_TRUE(ZptRotation(0, 1, 0, 0.5f).equals(ZptRotation(0, 1, 0, 0.5f - 2 * kPi), 1e-5f));
    EXPECT_FALSE(ZptRotation(0, 1, 0, 0.5f).equals(ZptRotation(0, 1, 0, 0.6f), 1e-3f));
    EXPECT_NE(ZptRotation(0, 1, 0, 0.5f), ZptRotation(0, 2, 0, 0.5f));  // exact compare of the stored floats
    EXPECT_TRUE(ZptRotation(0, 1, 0, 0.5f).inverse().equals(ZptRotation(0, 1, 0, -0.5f), 0.0f));
}

}  // namespace
