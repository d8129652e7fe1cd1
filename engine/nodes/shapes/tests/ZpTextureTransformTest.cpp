/*
 * Checks the matrix a TextureTransform node computes from its fields: against a product of simple
 * matrices, against points worked out by hand, and through the call the view receives when a shape
 * is drawn. The last test also sends an event and follows it to the Appearance's change word and
 * the next draw.
 */
#include <gtest/gtest.h>

#include "support/GeometryScene.h"
#include "ZpAppearance.h"
#include "ZpTextureTransform.h"
#include "ZptRotation.h"

namespace {

using namespace geometrytest;

using TextureTransform = GeometryScene;

// T(translation + center) * R(rotation) * S(scale) * T(-center), row vectors.
ZptMatrix byHand(float cx, float cy, float rotation, float sx, float sy, float tx, float ty) {
  ZptMatrix toCentre, rotate, scale, back;
  toCentre.setTranslate(ZptVec3f(tx + cx, ty + cy, 0));
  rotate.setRotate(ZptRotation(0, 0, 1, rotation));
  scale.setScale(ZptVec3f(sx, sy, 1));
  back.setTranslate(ZptVec3f(-cx, -cy, 0));
  // A row vector meets the leftmost factor first. With scale 2 2 and centre (1, 0) the origin goes
  // to (1, 0), then (2, 0), then back to (1, 0).
  return toCentre * rotate * scale * back;
}

ZptVec3f mapped(ZptMatrix const& m, float s, float t) { return m.multVecMatrix(ZptVec3f(s, t, 0)); }

void expectNear(ZptVec3f const& got, float s, float t) {
  EXPECT_NEAR(got[0], s, 1e-5f);
  EXPECT_NEAR(got[1], t, 1e-5f);
}

// text is the node's source; the numbers repeat it for byHand, with the default written out for a
// field that text omits.
struct Fields {
  char const* text;
  float cx, cy, rotation, sx, sy, tx, ty;
};

class TextureTransformFields : public GeometryScene, public ::testing::WithParamInterface<Fields> {};

TEST_P(TextureTransformFields, TheMatrixIsTheTransformOfItsFields) {
  Fields const& c = GetParam();
  ZpNode* node = world("TextureTransform { " + std::string(c.text) + " }")[0];
  ZptMatrix got;
  // Copied on the worker, so the comparison afterwards no longer needs the node.
  onWorker([&] { got = *as<ZpTextureTransform>(node)->getMatrix(); });
  EXPECT_TRUE(got.equals(byHand(c.cx, c.cy, c.rotation, c.sx, c.sy, c.tx, c.ty), 1e-6f)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, TextureTransformFields,
                         ::testing::Values(Fields{"", 0, 0, 0, 1, 1, 0, 0},
                                           Fields{"scale 2 2", 0, 0, 0, 2, 2, 0, 0},
                                           Fields{"rotation 1.5708 center 0.5 0.5", 0.5f, 0.5f, 1.5708f, 1, 1, 0, 0},
                                           Fields{"center 0.25 0.5 rotation 0.3 scale 4 2 translation 0.1 -0.2",
                                                  0.25f, 0.5f, 0.3f, 4, 2, 0.1f, -0.2f}));

TEST_F(TextureTransform, CornersOfTheUnitSquareGoWhereTheFormulaSays) {
  ZpNode* plain = world("TextureTransform { }")[0];
  ZpNode* doubled = world("TextureTransform { scale 2 2 }")[0];
  ZpNode* turned = world("TextureTransform { rotation 1.5708 center 0.5 0.5 }")[0];
  onWorker([&] {
    EXPECT_TRUE(as<ZpTextureTransform>(plain)->getMatrix()->isIdentity());
    ZptMatrix const& twice = *as<ZpTextureTransform>(doubled)->getMatrix();
    expectNear(mapped(twice, 1, 1), 2, 2);
    expectNear(mapped(twice, 0.5f, 0), 1, 0);
    // Translated by the centre, turned a quarter, translated back.
    ZptMatrix const& quarter = *as<ZpTextureTransform>(turned)->getMatrix();
    // (0, 0) goes to (0.5, 0.5), turns to (-0.5, 0.5), and ends at (-1, 0).
    expectNear(mapped(quarter, 0, 0), -1, 0);
    expectNear(mapped(quarter, 1, 0), -1, 1);
    expectNear(mapped(quarter, 1, 1), -2, 1);
    expectNear(mapped(quarter, 0, 1), -2, 0);
  });
}

TEST_F(TextureTransform, AnEventRecomputesFromAllFieldsAndTellsTheAppearance) {
  ZpNode* shape = world(
      "Shape { appearance Appearance { texture TestTexture { } "
      "textureTransform TextureTransform { scale 2 2 center 1 0 } } geometry TestQuad { } }")[0];
  ZpNode* appearance = child(shape, "appearance");
  ZpNode* transform = child(appearance, "textureTransform");
  onWorker([&] { as<TestTexture>(child(appearance, "texture"))->giveTexture(renderer, 3); });
  draw(shape);
  // Logged as the rows 2 0 1 and 0 2 0, that is s' = 2s + 1 and t' = 2t.
  EXPECT_EQ(take("view.setTextureTransform"), std::vector<std::string>{"view.setTextureTransform(2 0 1 0 2 0)"});
  send(transform, "translation", "0.5 0.25");
  EXPECT_EQ(as<ZpAppearance>(appearance)->getChangeWord(), 0x004u);
  onWorker([&] {
    EXPECT_TRUE(as<ZpTextureTransform>(transform)->getMatrix()->equals(byHand(1, 0, 0, 2, 2, 0.5f, 0.25f), 1e-6f));
  });
  draw(shape);
  // The translation is scaled along with the centre: (1 + 0.5) * 2 - 1 = 2 for s and 0.25 * 2 =
  // 0.5 for t.
  EXPECT_EQ(take("view.setTextureTransform"), std::vector<std::string>{"view.setTextureTransform(2 0 2 0 2 0.5)"});
}

}  // namespace
