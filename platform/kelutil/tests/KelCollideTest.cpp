/*
 * Checks collide on boxes and a wall placed in, across and beside the unit box: the clipped x and
 * y ranges, the contact normal and the effect of the model matrix. The collide helper fills the
 * outputs with 7 beforehand, so one that still reads 7 was not written.
 */
#include <gtest/gtest.h>

#include "KelTestObjects.h"

using namespace keltest;

namespace {

// An axis-aligned box with faces counter-clockwise seen from outside, the -x face first.
Ref<TestFaceSet> box(const float* lo, const float* hi) {
    std::vector<float> corners;
    // The bits of i choose between lo and hi for x, y and z: corner 5 is (hi, lo, hi).
    for (int i = 0; i < 8; ++i) corners.insert(corners.end(), {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    return makeFaceSet(corners,
                       {0, 4, 6, 2, -1, 1, 3, 7, 5, -1, 0, 1, 5, 4, -1, 2, 6, 7, 3, -1, 0, 2, 3, 1, -1, 4, 5, 7, 6, -1},
                       KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kSolid);
}

struct Result {
    bool hit;
    float distance, value;
    float normal[3];
};

Result collide(KelFaceSet& faceSet, KelView& view, int mode) {
    Result r{false, 7, 7, {7, 7, 7}};
    r.hit = faceSet.collide(&view, mode, &r.distance, &r.value, r.normal);
    return r;
}

TEST(KelCollide, BoxStraddlingTheUnitBox) {
    const float lo[3] = {0.3f, -0.8f, -0.1f}, hi[3] = {1.0f, 0.2f, 0.1f};
    auto faceSet = box(lo, hi);
    RecordingView view;
    // Clipping cuts x from 0.3..1.0 to 0.3..0.5 and y from -0.8..0.2 to -0.5..0.2. The side faces
    // also reach x = 0.3, but the -x face gives the normal because it faces most along x.
    Result x = collide(*faceSet, view, 0);
    ASSERT_TRUE(x.hit);
    EXPECT_FLOAT_EQ(x.distance, 0.3f);
    EXPECT_FLOAT_EQ(x.value, 0.5f);
    EXPECT_TRUE(ZptVec3f(x.normal).equals(ZptVec3f(-1, 0, 0), 1e-6f));
    Result y = collide(*faceSet, view, 1);
    ASSERT_TRUE(y.hit);
    EXPECT_FLOAT_EQ(y.distance, -0.5f);
    EXPECT_FLOAT_EQ(y.value, 0.2f);
    // Mode 1 leaves the normal alone.
    EXPECT_EQ(y.normal[0], 7.0f);
}

TEST(KelCollide, NormalIsTurnedTowardsMinusX) {
    // A single wall facing +x at x = 0.1.
    auto wall = makeFaceSet({0.1f, -1, -1, 0.1f, 1, -1, 0.1f, 1, 1, 0.1f, -1, 1}, {0, 1, 2, 3}, KelFaceSet::kConvex);
    RecordingView view;
    // The winding gives (0, 2, 0) x (0, 2, 2) = (4, 0, 0), a normal along +x, which the collider
    // negates.
    Result r = collide(*wall, view, 0);
    ASSERT_TRUE(r.hit);
    EXPECT_FLOAT_EQ(r.distance, 0.1f);
    EXPECT_TRUE(ZptVec3f(r.normal).equals(ZptVec3f(-1, 0, 0), 1e-6f));
}

TEST(KelCollide, NothingInsideAnswersFalseAndWritesNothing) {
    const float lo[3] = {0.6f, -0.2f, -0.2f}, hi[3] = {1.0f, 0.2f, 0.2f};
    auto faceSet = box(lo, hi);
    RecordingView view;
    // Modes 0 and 1 fail because the box begins at x = 0.6, beyond 0.5; 2 and -1 are not modes at
    // all.
    for (int mode : {0, 1, 2, -1}) {
        SCOPED_TRACE(mode);
        Result r = collide(*faceSet, view, mode);
        EXPECT_FALSE(r.hit);
        EXPECT_EQ(r.distance, 7.0f);
        EXPECT_EQ(r.value, 7.0f);
    }
    float distance, value, normal[3];
    EXPECT_FALSE(faceSet->collide(nullptr, 0, &distance, &value, normal));
}

TEST(KelCollide, ModelMatrixScalesTheValues) {
    const float lo[3] = {-0.1f, -0.1f, -0.1f}, hi[3] = {0.1f, 0.1f, 0.1f};
    auto faceSet = box(lo, hi);
    RecordingView view;
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // The unscaled pass comes first, as the matrix stays set in the view. Scaled, the box reaches
    // 0.2, still within 0.5, so no clipping disturbs the doubled values.
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled by 2" : "identity");
        if (scaled) view.setMatrix(scale);
        float f = scaled ? 2.0f : 1.0f;
        Result x = collide(*faceSet, view, 0);
        ASSERT_TRUE(x.hit);
        EXPECT_FLOAT_EQ(x.distance, -0.1f * f);
        EXPECT_FLOAT_EQ(x.value, 0.1f * f);
        EXPECT_TRUE(ZptVec3f(x.normal).equals(ZptVec3f(-1, 0, 0), 1e-6f));
        Result y = collide(*faceSet, view, 1);
        ASSERT_TRUE(y.hit);
        EXPECT_FLOAT_EQ(y.distance, -0.1f * f);
        EXPECT_FLOAT_EQ(y.value, 0.1f * f);
    }
}

}  // namespace
