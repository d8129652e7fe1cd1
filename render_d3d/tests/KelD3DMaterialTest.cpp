#include <gtest/gtest.h>

#include <set>

#include "KelD3DMaterial.h"
#include "KelD3DTexture.h"
#include "KelTextureLayout.h"
#include "KelSpecularTable.h"
#include "KelTestObjects.h"
#include "KelVertexPipeline.h"

namespace {

using keltest::Ref;

// The view's flag and lighting operations, with the lighting value readable.
class FlagView : public keltest::RecordingView {
public:
    int lighting() const { return lightingValue_; }
    void setLightingValueForTest(int value) { lightingValue_ = value; }
};

const float kRed[3] = {1.0f, 0.0f, 0.0f};
const float kGreen[3] = {0.0f, 0.5f, 0.0f};
const float kBlue[3] = {0.0f, 0.0f, 0.25f};
const float kBlack[3] = {0.0f, 0.0f, 0.0f};

// Situations as the view asks them: textures on or off, both normals and colours or not.
struct Situation {
    uint8_t texturesOff;
    uint8_t both;
};
const Situation kSituations[4] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};

void expectColor(const float* actual, const float* expected, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " channel " << i;
}

TEST(KelD3DMaterial, DefaultsAreUnlitWhiteInEverySituation) {
    Ref<KelD3DMaterial> m(new KelD3DMaterial());
    for (const Situation& s : kSituations) {
        EXPECT_EQ(m->getKey(s.texturesOff, s.both), 17);
        EXPECT_EQ(m->getStateMask(s.texturesOff, s.both), 0x11c);
    }
    EXPECT_TRUE(m->isDrawable());
    const float white[3] = {1.0f, 1.0f, 1.0f};
    expectColor(m->getEmissiveColor(), white, "emissive");
    EXPECT_FLOAT_EQ(m->getAlpha(), 1.0f);
}

TEST(KelD3DMaterial, KeysFollowTheColoursAndTheSituation) {
    // Black diffuse and specular: unlit unless the geometry brings normals and colours.
    Ref<KelD3DMaterial> black(new KelD3DMaterial());
    black->setDiffuseColor(kBlack);
    black->setSpecularColor(kBlack);
    EXPECT_EQ(black->getKey(1, 0), 17);
    EXPECT_EQ(black->getStateMask(1, 0), 0x11c);
    EXPECT_EQ(black->getKey(1, 1), 23);
    EXPECT_EQ(black->getStateMask(1, 1), 0x11e);

    // Any colour lights it everywhere; transparency adds blending to every mask.
    Ref<KelD3DMaterial> red(new KelD3DMaterial());
    red->setDiffuseColor(kRed);
    red->setTransparency(0.5f);
    for (const Situation& s : kSituations) {
        EXPECT_EQ(red->getKey(s.texturesOff, s.both), 23);
        EXPECT_EQ(red->getStateMask(s.texturesOff, s.both), 0x13e);
    }
    // A change after a query is seen by the next query.
    red->setDiffuseColor(kBlack);
    EXPECT_EQ(red->getKey(1, 0), 17);

    // Shininess as the first setter still leaves the unlit defaults: lit diffuse.
    Ref<KelD3DMaterial> shiny(new KelD3DMaterial());
    EXPECT_EQ(shiny->getKey(1, 0), 17);
    shiny->setShininess(0.5f);
    EXPECT_EQ(shiny->getKey(1, 0), 23);
}

TEST(KelD3DMaterial, SettersLeaveTheUnlitDefaultsOnce) {
    Ref<KelD3DMaterial> m(new KelD3DMaterial());
    m->setSpecularColor(kBlue);
    const float lit[3] = {0.8f, 0.8f, 0.8f};
    const float dim[3] = {0.016f, 0.016f, 0.016f};
    expectColor(m->getDiffuseColor(), lit, "diffuse");
    expectColor(m->getAppliedDiffuse(), lit, "applied diffuse");
    expectColor(m->getEmissiveColor(), kBlack, "emissive");
    expectColor(m->getAppliedAmbient(), dim, "applied ambient");
    // The second setter keeps what the first left.
    m->setEmissiveColor(kGreen);
    expectColor(m->getSpecularColor(), kBlue, "specular");
    expectColor(m->getDiffuseColor(), lit, "diffuse after");

    m->setShininess(0.5f);
    EXPECT_FLOAT_EQ(m->getShininess(), 64.0f);
    m->setAmbientIntensity(-2.0f);
    EXPECT_FLOAT_EQ(m->getAmbientIntensity(), 0.0f);
    m->setAmbientIntensity(0.5f);
    m->setDiffuseColor(kRed);
    const float half[3] = {0.5f, 0.0f, 0.0f};
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    expectColor(m->getAmbientColor(), half, "ambient from diffuse");
    expectColor(m->getAmbientGrey(), grey, "ambient grey");

    // An explicit ambient colour survives later diffuse colours.
    m->setAmbientColor(kBlue);
    m->setDiffuseColor(kGreen);
    expectColor(m->getAmbientColor(), kBlue, "explicit ambient");
    expectColor(m->getAmbientGrey(), kBlack, "grey after explicit ambient");
    EXPECT_FLOAT_EQ(m->getAmbientIntensity(), -1.0f);

    // resetDefaults brings back unlit white.
    m->resetDefaults();
    EXPECT_EQ(m->getKey(0, 1), 17);
    expectColor(m->getDiffuseColor(), kBlack, "diffuse after reset");
}

TEST(KelD3DMaterial, FullTransparencyWithoutTextureIsNotDrawable) {
    Ref<KelD3DMaterial> m(new KelD3DMaterial());
    m->setTransparency(1.0f);
    EXPECT_FALSE(m->isDrawable());
    m->setTransparency(0.25f);
    EXPECT_TRUE(m->isDrawable());
    EXPECT_FLOAT_EQ(m->getAlpha(), 0.75f);
}

// A 2 x 2 texture of this source layout.
Ref<KelD3DTexture> makeTexture(int format) {
    Ref<KelD3DTexture> texture(new KelD3DTexture());
    static const uint8_t pixels[2 * 2 * 4] = {};
    KelTextureImage image;
    image.data = pixels;
    image.width = image.height = 2;
    image.bytesPerRow = 2 * KelTextureLayout::sourceBytes(format);
    image.format = format;
    EXPECT_TRUE(texture->setImage(image));
    return texture;
}

TEST(KelD3DMaterial, TexturesChooseTheTexturedKeys) {
    // Format 1: R G B (3 components).
    Ref<KelD3DTexture> rgb = makeTexture(1);
    Ref<KelD3DMaterial> unlit(new KelD3DMaterial());
    unlit->setTexture(rgb.get());
    EXPECT_EQ(unlit->getKey(0, 0), 113);
    EXPECT_EQ(unlit->getStateMask(0, 0), 0x119);
    // Textures off: the untextured key.
    EXPECT_EQ(unlit->getKey(1, 0), 17);

    // Any setter, even black colours, lights an RGB texture.
    for (int setter = 0; setter < 3; ++setter) {
        Ref<KelD3DMaterial> m(new KelD3DMaterial());
        if (setter == 0) m->setDiffuseColor(kBlack);
        if (setter == 1) m->setTransparency(0.0f);
        m->setTexture(rgb.get());
        if (setter == 2) m->setSpecularColor(kBlack);
        EXPECT_EQ(m->getKey(0, 0), 91) << setter;
        EXPECT_EQ(m->getStateMask(0, 0), 0x11b) << setter;
    }

    // Textures with alpha: texture-alpha bits in the mask, binary alpha when the layout says.
    struct Case {
        int format;
        int key;
        int mask;
    };
    const Case cases[] = {{0, 0x57, 0x11f}, {4, 0x57, 0x15f}, {2, 0x5b, 0x15b}, {5, 0x5b, 0x1db}, {7, 0x57, 0x1df}};
    for (const Case& c : cases) {
        Ref<KelD3DTexture> t = makeTexture(c.format);
        Ref<KelD3DMaterial> m(new KelD3DMaterial());
        m->setDiffuseColor(kRed);
        m->setTexture(t.get());
        EXPECT_EQ(m->getKey(0, 0), c.key) << c.format;
        EXPECT_EQ(m->getStateMask(0, 0), c.mask) << c.format;
    }
}

TEST(KelD3DMaterial, TextureAlphaKeepsATransparentMaterialDrawable) {
    Ref<KelD3DMaterial> m(new KelD3DMaterial());
    m->setTransparency(1.0f);
    EXPECT_FALSE(m->isDrawable());
    Ref<KelD3DTexture> rgba = makeTexture(2);
    m->setTexture(rgba.get());
    EXPECT_TRUE(m->isDrawable());
    // The same texture again keeps one reference; null lets it go.
    m->setTexture(rgba.get());
    EXPECT_EQ(rgba->getRefCount(), 2);
    EXPECT_EQ(m->getTexture(), rgba.get());
    m->setTexture(nullptr);
    EXPECT_EQ(rgba->getRefCount(), 1);
    EXPECT_FALSE(m->isDrawable());
    // Released with the material.
    m->setTexture(rgba.get());
    m.reset();
    EXPECT_EQ(rgba->getRefCount(), 1);
}

// The material block and flags after applying key to a material with distinct colours.
struct Applied {
    // Its specular table went with the pipeline: only tableExponent tells of it.
    KelMaterialBlock block;
    uint32_t flags;
    int lighting;
    float tableExponent;
};

class KelD3DMaterialApply : public ::testing::Test {
protected:
    void SetUp() override {
        material.reset(new KelD3DMaterial());
        material->setDiffuseColor(kRed);
        material->setSpecularColor(kGreen);
        material->setEmissiveColor(kBlue);
        material->setAmbientIntensity(0.5f);
        material->setShininess(0.25f);
        material->setTransparency(0.25f);
        material->setLighting(7);
    }

    Applied apply(int key, uint32_t flagsBefore, int geometryFlags = 0, bool colorMaterial = false) {
        KelVertexPipeline pipeline;
        // Marks what the entry leaves alone.
        pipeline.getMaterialBlock().alpha = -5.0f;
        pipeline.getMaterialBlock().diffuse[0] = -5.0f;
        pipeline.getMaterialBlock().ambient[0] = -5.0f;
        pipeline.getMaterialBlock().specular[0] = -5.0f;
        pipeline.getMaterialBlock().unlitColor[0] = -5.0f;
        FlagView view;
        view.materialFlags() = flagsBefore;
        view.setLightingValueForTest(99);
        KelD3DMaterial::Target target;
        target.pipeline = &pipeline;
        target.litColorMaterial = colorMaterial;
        material->applyTo(&view, target, key, geometryFlags);
        const KelSpecularTable* table = pipeline.getMaterialBlock().specularTable;
        return {pipeline.getMaterialBlock(), view.getMaterialFlags(), view.lighting(),
                table ? table->getExponent() : -1.0f};
    }

    Ref<KelD3DMaterial> material;
};

TEST_F(KelD3DMaterialApply, LitEntriesLoadTheirColoursAndFlags) {
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const float ambient[3] = {0.5f, 0.0f, 0.0f};
    const float grey[3] = {0.5f, 0.5f, 0.5f};

    Applied a = apply(7, 0x18);
    expectColor(a.block.diffuse, kRed, "7 diffuse");
    expectColor(a.block.ambient, ambient, "7 ambient");
    expectColor(a.block.specular, kGreen, "7 specular");
    expectColor(a.block.emissive, kBlue, "7 emissive");
    EXPECT_FLOAT_EQ(a.block.alpha, 0.75f);
    EXPECT_FLOAT_EQ(a.block.shininess, 32.0f);
    EXPECT_FLOAT_EQ(a.tableExponent, 32.0f);
    EXPECT_EQ(a.flags, 0x17u);
    EXPECT_EQ(a.lighting, 7);

    // White diffuse with the grey ambient, opaque, no lighting value.
    a = apply(8, 0xff);
    expectColor(a.block.diffuse, white, "8 diffuse");
    expectColor(a.block.ambient, grey, "8 ambient");
    EXPECT_FLOAT_EQ(a.block.alpha, 1.0f);
    EXPECT_FLOAT_EQ(a.block.specular[0], -5.0f);
    EXPECT_EQ(a.flags, 0xfau);
    EXPECT_EQ(a.lighting, 99);
    expectColor(material->getAppliedDiffuse(), white, "8 applied diffuse");
    expectColor(material->getAppliedAmbient(), grey, "8 applied ambient");

    // Specular only: the colours of diffuse stay as they were.
    a = apply(2, 0);
    EXPECT_FLOAT_EQ(a.block.diffuse[0], -5.0f);
    expectColor(a.block.ambient, ambient, "2 ambient");
    EXPECT_EQ(a.flags, 0x2u);

    // Textured white diffuse: set 0x4b then clear 4.
    a = apply(75, 0x4);
    expectColor(a.block.diffuse, white, "75 diffuse");
    EXPECT_FLOAT_EQ(a.block.alpha, 0.75f);
    EXPECT_EQ(a.flags, 0x4bu);
}

TEST_F(KelD3DMaterialApply, UnlitEntriesLoadTheUnlitColour) {
    // Emissive with the material alpha; the diffuse only under colour material.
    Applied a = apply(17, 0x3f);
    EXPECT_FLOAT_EQ(a.block.diffuse[0], -5.0f);
    expectColor(a.block.unlitColor, kBlue, "17 unlit");
    EXPECT_FLOAT_EQ(a.block.unlitColor[3], 0.75f);
    EXPECT_FLOAT_EQ(a.block.alpha, 0.75f);
    EXPECT_EQ(a.flags, 0x0eu);
    a = apply(17, 0, 0, true);
    expectColor(a.block.diffuse, kBlue, "17 colour material");

    const float white[3] = {1.0f, 1.0f, 1.0f};
    a = apply(32, 0x11);
    expectColor(a.block.unlitColor, white, "32 unlit");
    EXPECT_FLOAT_EQ(a.block.unlitColor[3], 1.0f);
    EXPECT_EQ(a.flags, 0x20u);

    // Key 1 chooses by the geometry flags: colours -> 5, per-corner colours -> 9, no
    // per-corner normals -> 33, else 17.
    a = apply(1, 0, 0x4);
    expectColor(a.block.diffuse, kRed, "1 as 5");
    EXPECT_EQ(a.flags, 0x5u);
    a = apply(1, 0, 0x8);
    expectColor(a.block.diffuse, white, "1 as 9");
    EXPECT_EQ(a.flags, 0x9u);
    a = apply(1, 0x31, 0);
    expectColor(a.block.unlitColor, white, "1 as 33");
    EXPECT_EQ(a.flags, 0x0u);
    a = apply(1, 0x31, 0x10);
    expectColor(a.block.unlitColor, kBlue, "1 as 17");
    // Key 65 is key 1 and the texture flag.
    a = apply(65, 0, 0x4);
    EXPECT_EQ(a.flags, 0x45u);
}

TEST_F(KelD3DMaterialApply, KeysOutsideTheModelLoadOpaqueWhiteAndClearEverything) {
    const std::set<int> defined = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 16, 17, 32, 33, 64,
                                   65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 80, 81, 96, 97};
    const float white[3] = {1.0f, 1.0f, 1.0f};
    for (int key = 0; key < 128; ++key) {
        Applied a = apply(key, 0xff, 0x10);
        if (defined.count(key)) {
            // Every defined entry leaves a flag word made of its own loads.
            EXPECT_EQ(a.flags & ~0xffu, 0u) << key;
            continue;
        }
        expectColor(a.block.diffuse, white, "diffuse");
        EXPECT_FLOAT_EQ(a.block.alpha, 1.0f) << key;
        EXPECT_FLOAT_EQ(a.block.unlitColor[3], 1.0f) << key;
        EXPECT_EQ(a.lighting, -1) << key;
        EXPECT_EQ(a.flags, 0u) << key;
    }
    // Key 0 loads nothing.
    Applied a = apply(0, 0x5);
    EXPECT_EQ(a.flags, 0x5u);
    EXPECT_FLOAT_EQ(a.block.alpha, -5.0f);
    EXPECT_EQ(a.lighting, 99);
}

TEST(KelD3DMaterial, MaterialsShareOneSpecularTablePerExponent) {
    KelVertexPipeline pipeline;
    keltest::RecordingView view;
    KelD3DMaterial::Target target;
    target.pipeline = &pipeline;
    Ref<KelD3DMaterial> a(new KelD3DMaterial());
    Ref<KelD3DMaterial> b(new KelD3DMaterial());
    a->setShininess(0.2f);
    b->setShininess(0.2f);
    a->applyTo(&view, target, 7, 0);
    const KelSpecularTable* first = pipeline.getMaterialBlock().specularTable;
    b->applyTo(&view, target, 7, 0);
    EXPECT_EQ(pipeline.getMaterialBlock().specularTable, first);
    EXPECT_EQ(pipeline.getSpecularTables().getCount(), 1);
    EXPECT_FLOAT_EQ(first->getExponent(), 25.6f);
}

}  // namespace
