/*
 * Casts rays at small face sets and checks the hit, its distance and the details kept for it. The
 * distance is both input and output: it limits the search going in and holds the nearest hit
 * coming out, so it has to be set again before an unrelated ray. A successful intersect() makes
 * getHitDetails() answer until reset().
 */
#include <gtest/gtest.h>

#include "KelFacePicker.h"
#include "KelTestObjects.h"
#include "KelUtilityObjects.h"

using namespace keltest;

namespace {

constexpr int kQuadFlags = KelFaceSet::kConvex | KelFaceSet::kCounterClockwise;

// A unit quad around the z axis at z = -2, counter-clockwise seen from the origin's side.
Ref<TestFaceSet> unitQuad() {
    return makeFaceSet({-0.5f, -0.5f, -2, 0.5f, -0.5f, -2, 0.5f, 0.5f, -2, -0.5f, 0.5f, -2}, {0, 1, 2, 3, -1}, kQuadFlags);
}

Ref<KelPicker> makePicker() {
    KelObject* object = kelCreateUtilityObject(int(KelObjectType::Picker));
    // EXPECT is used because googletest's ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(object->getTypeId(), 18);
    EXPECT_EQ(object->getRefCount(), 1);
    return Ref<KelPicker>(static_cast<KelPicker*>(object));
}

const float kOrigin[3] = {0, 0, 0};
const float kDown[3] = {0, 0, -1};

TEST(KelPicker, UnitQuadHitAlongMinusZWithItsDetails) {
    auto quad = unitQuad();
    auto picker = makePicker();
    float tex[2] = {-1, -1}, normal[3] = {-1, -1, -1};
    EXPECT_FALSE(picker->getHitDetails(tex, normal));

    float distance = 10.0f;
    ASSERT_TRUE(picker->intersect(quad.get(), kOrigin, kDown, &distance));
    EXPECT_FLOAT_EQ(distance, 2.0f);
    ASSERT_TRUE(picker->getHitDetails(tex, normal));
    // No texture coordinates were given, so the picker reads generated ones; the middle of the
    // quad comes out as (0.5, 0.5).
    EXPECT_FLOAT_EQ(tex[0], 0.5f);
    EXPECT_FLOAT_EQ(tex[1], 0.5f);
    EXPECT_TRUE(ZptVec3f(normal).equals(ZptVec3f(0, 0, 1), 1e-6f));

    picker->reset();
    EXPECT_FALSE(picker->getHitDetails(tex, normal));
}

TEST(KelPicker, HitMustBeCloserThanTheDistanceGiven) {
    auto quad = unitQuad();
    auto picker = makePicker();
    // The quad is exactly 2 away, so 2.0 shows that the comparison is strict: an equal distance is
    // no hit.
    for (float given : {1.5f, 2.0f, 0.0f, -1.0f}) {
        SCOPED_TRACE(given);
        float distance = given;
        EXPECT_FALSE(picker->intersect(quad.get(), kOrigin, kDown, &distance));
        // A miss leaves the caller's distance as it was, which lets one value be carried through
        // several calls.
        EXPECT_EQ(distance, given);
        EXPECT_FALSE(picker->getHitDetails(nullptr, nullptr));
    }
}

TEST(KelPicker, RaysThatMiss) {
    auto quad = unitQuad();
    auto picker = makePicker();
    const float up[3] = {0, 0, 1}, sideways[3] = {1, 0, 0}, none[3] = {0, 0, 0};
    // The quad ends at x = 0.5, so this ray passes 0.1 beside it.
    const float outside[3] = {0.6f, 0, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float notANumber[3] = {nan, 0, -1};
    struct MissCase {
        const char* name;
        const float* origin;
        const float* direction;
    } cases[] = {
        {"pointing away", kOrigin, up},     {"parallel", kOrigin, sideways}, {"no direction", kOrigin, none},
        {"beside the quad", outside, kDown}, {"not a number", kOrigin, notANumber},
    };
    for (const MissCase& c : cases) {
        SCOPED_TRACE(c.name);
        float distance = 10.0f;
        EXPECT_FALSE(picker->intersect(quad.get(), c.origin, c.direction, &distance));
    }
    float distance = 10.0f;
    EXPECT_FALSE(picker->intersect(nullptr, kOrigin, kDown, &distance));
}

TEST(KelPicker, BackFacesCountAndTheNearestHitWins) {
    // Two quads along the ray: z = -2 and z = -3, the farther one listed first.
    auto faceSet = makeFaceSet({-1, -1, -3, 1, -1, -3, 1, 1, -3, -1, 1, -3, -1, -1, -2, 1, -1, -2, 1, 1, -2, -1, 1, -2},
                               {0, 1, 2, 3, -1, 4, 5, 6, 7, -1}, kQuadFlags);
    auto picker = makePicker();
    // Looking up from z = -5, the ray meets the backs of both quads, z = -3 after 2 and z = -2
    // after 3. Here the quad listed first is the nearer one; for the ray from the origin further
    // down it is the second, so list order cannot decide.
    const float behind[3] = {0.5f, 0.5f, -5};
    const float up[3] = {0, 0, 1};
    float distance = 100.0f;
    ASSERT_TRUE(picker->intersect(faceSet.get(), behind, up, &distance));
    EXPECT_FLOAT_EQ(distance, 2.0f);
    // Along a direction of length 2 the distance counts in its lengths.
    const float longDown[3] = {0, 0, -2};
    // The previous call lowered the distance to 2, so the limit is opened again for the new ray.
    distance = 100.0f;
    ASSERT_TRUE(picker->intersect(faceSet.get(), kOrigin, longDown, &distance));
    EXPECT_FLOAT_EQ(distance, 1.0f);
}

TEST(KelPicker, DetailsInterpolateTheGivenValues) {
    auto quad = unitQuad();
    // The values run evenly over the quad, s = 2 * (x + 0.5) and t = 4 * (y + 0.5). At (0.25, 0)
    // that gives 1.5 and 2, whichever diagonal splits the quad.
    give<KelTexCoordArray>(*quad, &KelFaceSetBase::setTexCoords, {0, 0, 2, 0, 2, 4, 0, 4});
    give<KelNormalArray>(*quad, &KelFaceSetBase::setNormals, {0, 1, 1, 1, 0, 1, 0, -1, 1, -1, 0, 1});
    quad->setFlags(KelFaceSet::kNormalPerVertex, KelFaceSet::kNormalPerVertex);
    auto picker = makePicker();
    const float at[3] = {0.25f, 0, 0};
    float distance = 10.0f;
    ASSERT_TRUE(picker->intersect(quad.get(), at, kDown, &distance));
    float tex[2], normal[3];
    ASSERT_TRUE(picker->getHitDetails(tex, normal));
    EXPECT_FLOAT_EQ(tex[0], 1.5f);
    EXPECT_FLOAT_EQ(tex[1], 2.0f);
    // Weights 1/4, 1/4, 1/2 on the corners (-0.5, -0.5), (0.5, -0.5), (0.5, 0.5).
    ZptVec3f expected(0.25f, -0.25f, 1);
    expected.normalize();
    EXPECT_TRUE(ZptVec3f(normal).equals(expected, 1e-5f));
}

TEST(KelPicker, GlyphHoleLetsTheRayThrough) {
    auto glyph = makeFaceSet({0, 0, -1, 3, 0, -1, 3, 3, -1, 0, 3, -1, 1, 1, -1, 1, 2, -1, 2, 2, -1, 2, 1, -1},
                             {0, 1, 2, 3, -1, 4, 5, 6, 7, -1}, KelFaceSet::kPrimitive | KelFaceSet::kGlyph);
    auto picker = makePicker();
    // The second contour, from 1 to 2, cuts a hole in the 3 x 3 square: (1.5, 1.5) lies in it,
    // (0.5, 1.5) on the material around it.
    const float hole[3] = {1.5f, 1.5f, 0}, ring[3] = {0.5f, 1.5f, 0};
    float distance = 10.0f;
    EXPECT_FALSE(picker->intersect(glyph.get(), hole, kDown, &distance));
    EXPECT_TRUE(picker->intersect(glyph.get(), ring, kDown, &distance));
}

}  // namespace
