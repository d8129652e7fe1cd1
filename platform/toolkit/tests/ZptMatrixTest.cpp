/*
 * GoogleTest cases for the 4x4 matrix. Points are row vectors, so in a product the left factor
 * acts first and a translation sits in the last row. Composed transforms are compared with an
 * independent point-by-point calculation over a shared table of cases, and the same table feeds
 * the inverse test. Tolerances vary by test: 0.0f demands an exact result, larger ones allow for
 * float rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ZptMatrix.h"
#include "ZptRotation.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Rodrigues' formula, written independently of ZptRotation.
ZptVec3f rotate(const ZptVec3f& v, const ZptRotation& r) {
    // Elements 0 to 2 are the axis, of any length, and element 3 is the angle in radians.
    double ax = r[0], ay = r[1], az = r[2];
    double len = std::sqrt(ax * ax + ay * ay + az * az);
    if (len == 0.0) return v;
    ax /= len, ay /= len, az /= len;
    double c = std::cos(r[3]), s = std::sin(r[3]);
    double dot = ax * v[0] + ay * v[1] + az * v[2];
    // Cross product of axis and v. For v = (1, 0, 0) turned 90 degrees about z, c = 0, s = 1 and
    // dot = 0, so the result is this product, (0, 1, 0).
    double cx = ay * v[2] - az * v[1], cy = az * v[0] - ax * v[2], cz = ax * v[1] - ay * v[0];
    return ZptVec3f(float(v[0] * c + cx * s + ax * dot * (1 - c)), float(v[1] * c + cy * s + ay * dot * (1 - c)),
                    float(v[2] * c + cz * s + az * dot * (1 - c)));
}

// One set of arguments for setTransform, in the order it takes them.
struct TransformCase {
    ZptVec3f translation;
    ZptRotation rotation;
    ZptVec3f scale;
    ZptRotation scaleOrientation;
    ZptVec3f centre;
};

// What a VRML97 Transform does to a point, step by step from the innermost operation.
ZptVec3f vrmlTransform(const TransformCase& t, ZptVec3f p) {
    p -= t.centre;
    // Turning back, scaling and turning forward again makes the scale act along tilted axes. With
    // scale (3, 1, 1) and a 45 degree turn about z, (1, 1, 0) becomes (1.414, 0, 0), then (4.243,
    // 0, 0), then (3, 3, 0).
    p = rotate(p, t.scaleOrientation.inverse());
    p = ZptVec3f(p[0] * t.scale[0], p[1] * t.scale[1], p[2] * t.scale[2]);
    p = rotate(p, t.scaleOrientation);
    p = rotate(p, t.rotation);
    p += t.centre;
    p += t.translation;
    return p;
}

// Starts with the identity and single effects, so a failing case number points at one component;
// the later entries mix everything, with axes that are not unit length.
const TransformCase kTransforms[] = {
    {{0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}, {0, 0, 1, 0}, {0, 0, 0}},
    {{1, 2, 3}, {0, 0, 1, 0}, {1, 1, 1}, {0, 0, 1, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 1, 0, kPi / 2}, {1, 1, 1}, {0, 0, 1, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 1, 0}, {2, 3, 4}, {0, 0, 1, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 1, kPi / 4}, {1, 1, 1}, {0, 0, 1, 0}, {5, -1, 2}},
    {{0, 0, 0}, {0, 0, 1, 0}, {3, 1, 1}, {0, 0, 1, kPi / 4}, {0, 0, 0}},
    {{-4, 0.5f, 7}, {1, 1, 0, 1.2f}, {0.5f, 2, 1.5f}, {0, 1, 1, 0.7f}, {1, -2, 3}},
    {{10, -10, 0.25f}, {0.3f, -0.4f, 2, -2.5f}, {1, 0.1f, 4}, {5, 0, 1, 2.0f}, {-3, 0.5f, 0}},
    {{0, 0, 0}, {0, 0, 0.1f, 0}, {1, 1, 1}, {0, 0, 0.1f, 0}, {0, 0, 0}},
};

const ZptVec3f kPoints[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -2, 3}, {-0.5f, 4, 0.25f}, {7, 7, -7}};

TEST(ZptMatrix, SetTransformMapsPointsAsAVrmlTransform) {
    for (size_t c = 0; c < std::size(kTransforms); ++c) {
        const TransformCase& t = kTransforms[c];
        ZptMatrix m;
        m.setTransform(t.translation, t.rotation, t.scale, t.scaleOrientation, t.centre);
        for (const ZptVec3f& p : kPoints) {
            ZptVec3f got = m.multVecMatrix(p), want = vrmlTransform(t, p);
            EXPECT_TRUE(got.equals(want, 1e-4f))
                << "case " << c << " point (" << p[0] << ", " << p[1] << ", " << p[2] << "): got (" << got[0] << ", "
                << got[1] << ", " << got[2] << ") want (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
        }
    }
}

TEST(ZptMatrix, TranslationSitsInElementsTwelveToFourteen) {
    ZptMatrix m;
    m.setTranslate(ZptVec3f(4, 5, 6));
    EXPECT_EQ(m[12], 4.0f);
    EXPECT_EQ(m[13], 5.0f);
    EXPECT_EQ(m[14], 6.0f);
    EXPECT_TRUE(m.multVecMatrix(ZptVec3f(1, 1, 1)).equals(ZptVec3f(5, 6, 7), 0.0f));
    // Directions ignore the translation.
    EXPECT_TRUE(m.multDirMatrix(ZptVec3f(1, 1, 1)).equals(ZptVec3f(1, 1, 1), 0.0f));
}

TEST(ZptMatrix, InverseTimesMatrixIsIdentity) {
    // Element 15 is 0 and element 11 is -1, so w depends on z. An inverse that assumed a plain
    // transform would fail here.
    const float perspective[16] = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.01f, -1, 0, 0, -0.2f, 0};
    std::vector<ZptMatrix> matrices = {ZptMatrix(perspective)};
    for (const TransformCase& t : kTransforms) {
        ZptMatrix m;
        m.setTransform(t.translation, t.rotation, t.scale, t.scaleOrientation, t.centre);
        matrices.push_back(m);
        // Transform first, then projection. With the bare projection this makes 1 + 2 * 9 = 19
        // matrices.
        matrices.push_back(m * ZptMatrix(perspective));
    }
    for (size_t i = 0; i < matrices.size(); ++i) {
        const ZptMatrix& m = matrices[i];
        ZptMatrix inv;
        ASSERT_TRUE(m.inverse(inv)) << i;
        EXPECT_TRUE((inv * m).equals(ZptMatrix::identity(), 1e-5f)) << i;
        // The other order meets float rounding of translations around 10: a looser bound.
        EXPECT_TRUE((m * inv).equals(ZptMatrix::identity(), 1e-4f)) << i;
    }
}

TEST(ZptMatrix, SingularMatrixInvertsToIdentityAndSaysSo) {
    ZptMatrix flat;
    flat.setScale(ZptVec3f(1, 0, 1));  // a Transform with a zero scale
    ZptMatrix inv;
    // Starts as something other than the identity, so the check below proves that the failed
    // inverse overwrote it.
    inv.setTranslate(ZptVec3f(1, 2, 3));
    EXPECT_FALSE(flat.inverse(inv));
    EXPECT_TRUE(inv.isIdentity());
    EXPECT_TRUE(flat.inverse().isIdentity());
    // A small but genuine scale is not singular.
    ZptMatrix tiny;
    // The determinant is only about 1e-12, so a fixed cutoff on it could mistake this matrix for a
    // singular one.
    tiny.setScale(1e-4f);
    EXPECT_TRUE(tiny.inverse(inv));
    EXPECT_NEAR(inv[0], 1e4f, 1.0f);
}

TEST(ZptMatrix, ProductAppliesItsLeftFactorFirst) {
    ZptMatrix shift, turn;
    shift.setTranslate(ZptVec3f(1, 0, 0));
    turn.setRotate(ZptRotation(0, 0, 1, kPi / 2));  // x onto y

    ZptMatrix right = shift;
    right.multRight(turn);  // shift, then turn
    // The shift takes the origin to (1, 0, 0) and the turn takes that to (0, 1, 0).
    EXPECT_TRUE(right.multVecMatrix(ZptVec3f(0, 0, 0)).equals(ZptVec3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(right.equals(shift * turn, 0.0f));

    ZptMatrix left = shift;
    left.multLeft(turn);  // turn, then shift
    // The turn leaves the origin alone, so only the shift shows. The next point goes to (0, 1, 0)
    // and then to (1, 1, 0).
    EXPECT_TRUE(left.multVecMatrix(ZptVec3f(0, 0, 0)).equals(ZptVec3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(left.multVecMatrix(ZptVec3f(1, 0, 0)).equals(ZptVec3f(1, 1, 0), 1e-6f));
    EXPECT_TRUE(left.equals(turn * shift, 0.0f));
}

TEST(ZptMatrix, PointsAreDividedByW) {
    ZptMatrix m;
    // Relies on a new matrix being the identity. For x = 1, w is 2, which halves (1, 2, 4).
    m[3] = 1.0f;   // w = x + 1
    m[15] = 1.0f;
    EXPECT_TRUE(m.multVecMatrix(ZptVec3f(1, 2, 4)).equals(ZptVec3f(0.5f, 1, 2), 1e-6f));
    // w = 0 leaves the undivided result rather than infinities.
    EXPECT_TRUE(m.multVecMatrix(ZptVec3f(-1, 2, 4)).equals(ZptVec3f(-1, 2, 4), 0.0f));
}

TEST(ZptMatrix, TransposeAndDeterminants) {
    ZptMatrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    ZptMatrix t = m.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.at(r, c), m.at(c, r));
    ZptMatrix s;
    s.setTransform(ZptVec3f(9, 9, 9), ZptRotation(1, 2, 3, 0.4f), ZptVec3f(2, 3, 4));
    // Rotation and translation leave the determinant alone, so it is the product of the scales, 2
    // * 3 * 4.
    EXPECT_NEAR(s.det3(), 24.0f, 1e-4f);
    EXPECT_NEAR(s.det4(), 24.0f, 1e-4f);
}

}  // namespace
