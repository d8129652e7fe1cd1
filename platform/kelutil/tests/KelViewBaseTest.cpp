/*
 * Checks what KelViewBase does beneath a concrete view: frustum and camera records, material
 * selection and the plain setters, with KelCullingBox tested by itself. Most calls go in through
 * the KelView interface, and the results are read back from a RecordingView, which does little
 * more than keep what it is handed. In the material tests the view asks a RecordingMaterial for a
 * key, tells it which bits to apply and sets a primitive state, so the recorded lists show the
 * exchange. Loaded bits stay in the view between calls, so the order of calls matters there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KelBackground.h"
#include "KelDrawFlag.h"
#include "KelFog.h"
#include "KelTestObjects.h"
#include "ZptMatrix.h"
#include "ZptRotation.h"

using namespace keltest;

namespace {

// The test compares its address alone, so empty bodies are enough.
class StubBackground : public KelBackground {
public:
    void reset(float, float) override {}
    void setColor(const float*) override {}
    void setMatrix(const float*) override {}
    void setAffineMatrix(const float*) override {}
    void addFaceSet(KelFaceSet*, KelMaterial*) override {}
    bool unsupportedBackgroundQuery(int, int) override { return false; }
    void render(KelView*) override {}
};

// Reports itself inactive and without a colour; the test looks at its address alone.
class StubFog : public KelFog {
public:
    void setType(int) override {}
    void setVisibilityRange(float) override {}
    void setColor(const float*) override {}
    void attach(KelView*) override {}
    void detach(KelView*) override {}
    void refresh() override {}
    bool takeActive() override { return false; }
    int getType() override { return 0; }
    float getRange() override { return 0.0f; }
    const float* getColor() override { return nullptr; }
    bool isDirty() override { return false; }
    bool isActive() override { return false; }
};

TEST(KelViewBase, FrustumFromTheCameraValueAndViewport) {
    RecordingView view;
    KelView& v = view;
    v.setNearDistance(0.1f);
    v.setFarDistance(50.0f);
    // The field of view is the full height of the picture at distance 1, not an angle. Half of it
    // times the near distance is the top plane: 0.1 * 0.8284 / 2 = 0.0414.
    v.setFieldOfView(2.0f * std::tan(std::numbers::pi_v<float> / 8.0f));
    v.setViewport(640, 480, 0, 0);
    KelFrustum& f = view.getFrustum();
    f.update();
    const float top = 0.1f * std::tan(std::numbers::pi_v<float> / 8.0f);
    EXPECT_FLOAT_EQ(f.getTop(), top);
    EXPECT_FLOAT_EQ(f.getBottom(), -top);
    // Width follows height through the viewport ratio: 0.0414 * 640 / 480 = 0.0552.
    EXPECT_FLOAT_EQ(f.getRight(), top * 640.0f / 480.0f);
    EXPECT_FLOAT_EQ(f.getLeft(), -top * 640.0f / 480.0f);
    EXPECT_FLOAT_EQ(f.getNear(), 0.1f);
    EXPECT_FLOAT_EQ(f.getFar(), 50.0f);
    EXPECT_EQ(view.getWidth(), 640);
    EXPECT_EQ(view.getHeight(), 480);

    // Values no camera can have leave the record as it was; an empty viewport is square.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // NaN compares false with everything, so a plain test for value <= 0 would let it in, and
        // infinity as well. Each bad value goes to all three setters.
        v.setNearDistance(bad);
        v.setFarDistance(bad);
        v.setFieldOfView(bad);
    }
    v.setViewport(640, 0, 0, 0);
    f.update();
    EXPECT_FLOAT_EQ(f.getNear(), 0.1f);
    EXPECT_FLOAT_EQ(f.getFar(), 50.0f);
    EXPECT_FLOAT_EQ(f.getTop(), top);
    EXPECT_FLOAT_EQ(f.getRight(), top);
}

TEST(KelViewBase, CameraMatrixSetAndAdjusted) {
    RecordingView view;
    KelView& v = view;
    ZptMatrix camera, adjust;
    camera.setTranslate(ZptVec3f(1, 2, 3));
    adjust.setScale(2.0f);
    v.setViewMatrix(camera.getValue());
    EXPECT_EQ(ZptMatrix(view.getFrustum().getCameraMatrix()), camera);
    v.adjustViewMatrix(adjust.getValue());
    // The left factor acts first, so moving by (1, 2, 3) and then scaling by 2 leaves a
    // translation of (2, 4, 6); adjust * camera would leave (1, 2, 3).
    EXPECT_EQ(ZptMatrix(view.getFrustum().getCameraMatrix()), camera * adjust);
}

TEST(KelViewBase, CullingBoxUnderTranslationAndRotation) {
    // Half the width of a unit square turned by 45 degrees: 0.5 * 0.7071 + 0.5 * 0.7071 = 0.7071.
    const float s = std::sqrt(0.5f);
    ZptMatrix translate, rotate, both;
    translate.setTranslate(ZptVec3f(1, 2, 3));
    rotate.setRotate(ZptRotation(0, 0, 1, std::numbers::pi_v<float> / 4));
    // The turn comes first, about the origin, so the box centre ends at (1, 2, 3); the other order
    // would swing the centre round as well.
    both = rotate * translate;
    struct BoxCase {
        const char* name;
        const ZptMatrix& matrix;
        // Three minimums, then three maximums. The box starts as the unit cube about the origin,
        // so a move by 1 in x gives 0.5 to 1.5.
        float box[6];
    } cases[] = {
        {"translation", translate, {0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f}},
        {"rotation about z", rotate, {-s, -s, -0.5f, s, s, 0.5f}},
        {"rotation then translation", both, {1 - s, 2 - s, 2.5f, 1 + s, 2 + s, 3.5f}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        KelCullingBox culling;
        culling.update(c.matrix.getValue());
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(culling.getBox()[i], c.box[i], 1e-6f) << i;
        // The box still holds the transformed values here; reset has to bring back the unit cube,
        // sampled at its first and last value.
        culling.reset();
        EXPECT_EQ(culling.getBox()[0], -0.5f);
        EXPECT_EQ(culling.getBox()[5], 0.5f);
    }
    KelCullingBox culling;
    culling.setExtents(1, 2, 3, 4);
    EXPECT_EQ(culling.getExtents()[0], 1.0f);
    EXPECT_EQ(culling.getExtents()[3], 4.0f);
}

TEST(KelViewBase, ApplyMaterialSelectsTheKeyAndPrimitiveState) {
    using namespace KelDrawFlag;
    const uint32_t faceWord = texCoords | normals | colors | colorsPerCorner | solid | counterClockwise;
    struct MaterialCase {
        const char* name;
        uint8_t texturesOff;
        int situation;  // the key table entry the word and textures select
        int key;
        int stateMask;
        uint32_t flags;
        uint32_t mask;
        // Key bits left after the mask, as in 0x57 & 0x11 = 0x11. Where bits other than 0x11
        // remain, 0x10 is expected to drop out: 0x57 gives 0x47 and 0x71 gives 0x61, while 0x11
        // stays whole.
        int applied;
        // Bit 0x100 of the state masks is in no expected state: 0x13f gives 0x3f for the full face
        // word. The second and third rows share mask 0x11e, but the third word lacks colours,
        // solid and counterClockwise, so 0x1e shrinks to 0x06.
        uint32_t state;
    } cases[] = {
        {"face set, lit and textured", 0, 3, 0x57, 0x13f, faceWord, 255, 0x47, 0x3f},
        {"face set, textures off", 0x80, 2, 0x17, 0x11e, faceWord, 255, 0x07, 0x1e},
        {"face set, two-sided clockwise, no colours", 0, 1, 0x17, 0x11e, texCoords | normals, 255, 0x07, 0x06},
        {"face set, unlit white texture", 0, 3, 0x71, 0x15d, faceWord, 255, 0x61, 0x5d},
        {"face set, unlit emissive", 0, 3, 0x11, 0x11c, faceWord, 255, 0x11, 0x1c},
        {"line set without colours, lit material", 0, 1, 0x57, 0x13f, 0x20, 0x11, 0x11, 0x24},
        {"line set with colours", 0, 1, 0x57, 0x13f, 0x24, 0x1, 0x01, 0x24},
    };
    for (const MaterialCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each row starts with no material bits loaded and an empty list of states,
        // which the count of one below relies on.
        RecordingView view;
        view.texturesOff() = c.texturesOff;
        RecordingMaterial material;
        // Fills only the entry the row should select. The others keep the defaults 0x11 and 0x11c,
        // so in rows with another key a query for the wrong situation also shows up as wrong
        // applied bits.
        material.keys[c.situation] = c.key;
        material.stateMasks[c.situation] = c.stateMask;
        KelView& v = view;
        v.setMaterial(&material);
        v.applyMaterial(c.flags, c.mask);
        ASSERT_EQ(material.keyQueries.size(), 1u);
        EXPECT_EQ(material.keyQueries[0].first, c.texturesOff);
        EXPECT_EQ(material.keyQueries[0].second, c.situation >= 2 ? 1 : 0);
        ASSERT_EQ(material.applied.size(), 1u);
        EXPECT_EQ(material.applied[0].first, c.applied);
        EXPECT_EQ(material.applied[0].second, int(c.flags));
        ASSERT_EQ(view.primitiveStates.size(), 1u);
        EXPECT_EQ(view.primitiveStates[0], c.state);
    }
}

TEST(KelViewBase, MaterialBitsLoadedOnceUntilTheMaterialChanges) {
    RecordingView view;
    RecordingMaterial first, second;
    const uint32_t word = KelDrawFlag::normals | KelDrawFlag::texCoords;
    // The word has normals but no colours and textures are on, so the query lands in entry 1.
    first.keys[1] = second.keys[1] = 0x17;
    view.setMaterial(&first);
    view.applyMaterial(word, 255);
    view.applyMaterial(word, 255);
    ASSERT_EQ(first.applied.size(), 2u);
    EXPECT_EQ(first.applied[0].first, 0x07);
    // The material is still called, but with key 0: the first call put 0x07 into the view's flags,
    // and only bits not yet there are asked for.
    EXPECT_EQ(first.applied[1].first, 0);
    // The same material again keeps what is loaded; another empties it.
    view.setMaterial(&first);
    EXPECT_EQ(view.getMaterialFlags(), 0x07u);
    view.setMaterial(&second);
    EXPECT_EQ(view.getMaterialFlags(), 0u);
    view.applyMaterial(word, 255);
    ASSERT_EQ(second.applied.size(), 1u);
    EXPECT_EQ(second.applied[0].first, 0x07);
    // Without a material nothing is applied and the state is left alone.
    view.setMaterial(nullptr);
    // The applies above left entries in this list, so it is emptied first. RecordingView makes no
    // default material, so null really leaves the view without one.
    view.primitiveStates.clear();
    view.applyMaterial(word, 255);
    EXPECT_TRUE(view.primitiveStates.empty());
}

// A view that can make materials, counting how often it is asked.
class MaterialMakingView : public RecordingView {
public:
    int made = 0;
    KelMaterial* createMaterial() override {
        ++made;
        return new RecordingMaterial();
    }
};

TEST(KelViewBase, NullMaterialIsTheViewsOwnDefault) {
    RecordingMaterial other;
    MaterialMakingView view;
    view.setMaterial(nullptr);
    KelMaterial* fallback = view.getMaterial();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(view.getDefaultMaterial(), fallback);
    view.setMaterial(&other);
    view.setMaterial(nullptr);
    EXPECT_EQ(view.getMaterial(), fallback);
    // The default is kept while another material is set, so the second null finds the same object
    // and makes no new one.
    EXPECT_EQ(view.made, 1);
    // It is applied like any other material.
    view.applyMaterial(KelDrawFlag::normals, 255);
    // The cast holds because createMaterial above returns a RecordingMaterial.
    EXPECT_EQ(static_cast<RecordingMaterial*>(fallback)->applied.size(), 1u);
    // Released with the view (the leak checker sees to the rest).
}

TEST(KelViewBase, BaseSlotsThroughTheInterface) {
    RecordingView view;
    KelView& v = view;
    StubBackground background;
    StubFog fog;
    RecordingMaterial material;
    v.setBackground(&background);
    EXPECT_EQ(view.getBackground(), &background);
    v.setBackground(nullptr);
    EXPECT_EQ(view.getBackground(), nullptr);
    v.setFog(&fog);
    EXPECT_EQ(view.getFog(), &fog);
    v.setMaterial(&material);
    EXPECT_EQ(view.getMaterial(), &material);
    v.setNearDistance(0.5f);
    v.setFarDistance(20.0f);
    v.setFieldOfView(1.5f);
    EXPECT_EQ(view.getFrustum().getNear(), 0.5f);
    EXPECT_EQ(view.getFrustum().getFar(), 20.0f);
    // Stored as given, with no conversion, hence the exact comparison.
    EXPECT_EQ(view.getFrustum().getFieldOfView(), 1.5f);
    v.applyMaterial(KelDrawFlag::texCoords, 255);
    EXPECT_EQ(material.applied.size(), 1u);
    // The reserved slots and hooks exist and change nothing.
    v.baseReserved1();
    v.baseReserved2();
    v.baseReserved3();
    v.afterInit();
    v.beginFrame();
    // An empty hook leaves nothing to observe, so values set earlier are read again to show that
    // they survived.
    EXPECT_EQ(view.getMaterial(), &material);
    EXPECT_EQ(view.getFog(), &fog);
    EXPECT_EQ(view.getFrustum().getNear(), 0.5f);
    EXPECT_EQ(v.getBaseFlag(), 0);
}

}  // namespace
