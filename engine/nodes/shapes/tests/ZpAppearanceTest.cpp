/*
 * Checks what an Appearance sends to the back-end. Each test builds a world of TestQuad shapes,
 * draws it and compares the logged calls, which cover material values, texture, texture transform
 * and the view's current material. Events and onWorker calls change a node between draws, and the
 * next draw must send what changed. Calls handed out by take are not handed out again, so a take
 * between two draws keeps their calls apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/GeometryScene.h"
#include "SField.h"
#include "ZpAppearance.h"
#include "ZpMaterial.h"
#include "ZpShape.h"

namespace {

using namespace geometrytest;

using Appearance = GeometryScene;

// Compares whole entries, arguments included; a call logged with another argument does not count
// as found.
bool contains(std::vector<std::string> const& log, std::string const& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

ZpAppearance* appearanceOf(ZpNode* shape) {
  return GeometryScene::as<ZpAppearance>(GeometryScene::child(shape, "appearance"));
}

TEST_F(Appearance, AMaterialIsSentInOrderAndLit) {
  ZpNode* shape = world(
      "Shape { appearance Appearance { material Material { ambientIntensity 0.5 diffuseColor 0.1 0.2 0.3 "
      "emissiveColor 0.4 0.5 0.6 shininess 0.7 specularColor 0.8 0.9 1 transparency 0.25 } } "
      "geometry TestQuad { } }")[0];
  draw(shape);
  // Comparing the whole list fixes the order as well as the values, and fails on an extra material
  // call. The texture is sent as null because the appearance has none, so the transparency of 0.25
  // alone makes isTransparent answer 1 below.
  EXPECT_EQ(take("material"), (std::vector<std::string>{
                                  "material.setAmbientIntensity(0.5)", "material.setDiffuseColor(0.1 0.2 0.3)",
                                  "material.setEmissiveColor(0.4 0.5 0.6)", "material.setShininess(0.7)",
                                  "material.setSpecularColor(0.8 0.9 1)", "material.setTransparency(0.25)",
                                  "material.setLighting(1)", "material.setTexture(null)"}));
  ZpAppearance* appearance = appearanceOf(shape);
  EXPECT_EQ(appearance->isTransparent(), 1);
  EXPECT_FLOAT_EQ(appearance->getTransparency(), 0.25f);
  EXPECT_EQ(backEnd.views.back()->material, appearance->getKelMaterial());
}

// The view loads its current material's values once and keeps them until another material
// becomes current: the one material of a world, changed by an event, must make it forget
// them, or the view draws the old colour for ever.
TEST_F(Appearance, AChangedMaterialIsLoadedAfreshByTheView) {
  ZpNode* shape = world(
      "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } geometry TestQuad { } }")[0];
  draw(shape);
  // Drops the calls of the first draw, in which the material is new to the view, so that the next
  // check sees the second draw alone.
  take();
  draw(shape);
  EXPECT_TRUE(take("view.clearMaterialFlags").empty()) << "nothing changed";

  send(child(child(shape, "appearance"), "material"), "diffuseColor", "0 0 1");
  draw(shape);
  // Takes the log unfiltered, because the order of material calls against view calls is what
  // matters here.
  std::vector<std::string> log = take();
  auto sent = std::find(log.begin(), log.end(), "material.setDiffuseColor(0 0 1)");
  auto current = std::find(log.begin(), log.end(), "view.setMaterial(object)");
  // 4294967295 is 0xffffffff, an argument with all 32 bits set.
  auto forgotten = std::find(log.begin(), log.end(), "view.clearMaterialFlags(4294967295)");
  // The assertions come before the order checks because a missing entry is log.end(), which
  // compares greater than any found one: with forgotten missing, both comparisons below would
  // still pass.
  ASSERT_NE(sent, log.end());
  ASSERT_NE(forgotten, log.end()) << "the view still holds the red";
  ASSERT_NE(current, log.end());
  EXPECT_LT(sent, forgotten);
  EXPECT_LT(current, forgotten) << "forgotten once the material is current";
  EXPECT_EQ(backEnd.views.back()->material, appearanceOf(shape)->getKelMaterial());
  draw(shape);
  EXPECT_TRUE(take("view.clearMaterialFlags").empty()) << "once per change";
}

// Without a Material (or with a Material2D, which is not one) the material is the
// back-end's default, unlit; only a texture with alpha makes the appearance transparent.
struct Unlit {
  // Source text put into the Appearance as it stands; empty leaves the material field out.
  char const* material;
  int components;  // of the texture; 0 for none
  // The answer expected from isTransparent after the draw.
  int transparent;
};

class AppearanceUnlit : public GeometryScene, public ::testing::WithParamInterface<Unlit> {};

TEST_P(AppearanceUnlit, WithoutMaterialItDrawsUnlitDefaults) {
  Unlit const& c = GetParam();
  std::string const texture = c.components != 0 ? "texture TestTexture { }" : "";
  ZpNode* shape = world("Shape { appearance Appearance { " + std::string(c.material) + " " + texture +
                        " } geometry TestQuad { } }")[0];
  ZpAppearance* appearance = appearanceOf(shape);
  // The texture gets its object before the first draw, so that one draw has to attach it.
  if (c.components != 0)
    onWorker([&] { as<TestTexture>(child(child(shape, "appearance"), "texture"))->giveTexture(renderer, c.components); });
  draw(shape);
  std::vector<std::string> log = take("material");
  // Ends the test on a shorter log, since the two reads by index below would run past its end.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "material.resetDefaults()");
  EXPECT_EQ(log[1], "material.setLighting(0)");
  EXPECT_FALSE(contains(log, "material.setLighting(1)"));
  EXPECT_EQ(contains(log, "material.setTexture(object)"), c.components != 0);
  EXPECT_EQ(appearance->isTransparent(), c.transparent);
}

// Component counts 2 and 4 include alpha and expect a transparent appearance; 1 and 3 do not. The
// Material2D row has a transparency of 0.5 and still expects 0, so its value must not count.
INSTANTIATE_TEST_SUITE_P(Table, AppearanceUnlit,
                         ::testing::Values(Unlit{"", 0, 0}, Unlit{"material Material2D { transparency 0.5 }", 0, 0},
                                           Unlit{"", 1, 0}, Unlit{"", 2, 1}, Unlit{"", 3, 0}, Unlit{"", 4, 1}));

TEST_F(Appearance, ValuesOutsideTheUnitRangeAreClampedForDrawingOnly) {
  // The values the world gives are told as it starts; a value an event brings, when drawn.
  urntest::LogCapture log;
  std::vector<ZpNode*> nodes = world(
      "Shape { appearance Appearance { material Material { transparency 1.5 diffuseColor -0.2 0.5 0.5 "
      "ambientIntensity 2 } } geometry TestQuad { } }");
  ZpNode* shape = nodes[0];
  ZpAppearance* appearance = appearanceOf(shape);
  ZpNode* material = child(child(shape, "appearance"), "material");
  draw(shape);
  // Nothing changes before this second draw; it gives a warning the chance to be repeated, which
  // the counts at the end would show.
  draw(shape);
  std::vector<std::string> sent = take("material");
  // 1.5 and 2 come out as 1 and -0.2 as 0, while the two 0.5 components pass unchanged.
  EXPECT_TRUE(contains(sent, "material.setTransparency(1)"));
  EXPECT_TRUE(contains(sent, "material.setDiffuseColor(0 0.5 0.5)"));
  EXPECT_TRUE(contains(sent, "material.setAmbientIntensity(1)"));
  EXPECT_EQ(appearance->isTransparent(), 1);
  onWorker([&] { EXPECT_FLOAT_EQ(as<ZpMaterial>(material)->getTransparency(), 1.5f) << "the field keeps its value"; });
  // Not a number counts as below the range.
  onWorker([&] {
    ZpNodeData* data = material->getNodeData();
    auto const index = static_cast<short>(data->getFieldIndex(VbString("shininess"), 0, 0));
    auto* field = static_cast<SField<float>*>(data->getField(static_cast<unsigned short>(index)));
    // The NaN is written straight into the field instead of being sent as text, and tellContainer
    // then reports the change under the field's index.
    field->setLocalValue(std::nanf(""));
    field->tellContainer(data, index);
  });
  draw(shape);
  EXPECT_TRUE(contains(take("material"), "material.setShininess(0)"));
  std::string const text = log.text();
  // Once for each field with a bad value, drawn again or not, naming the field and its value.
  for (char const* field : {"transparency 1.5", "diffuseColor -0.2 0.5 0.5", "ambientIntensity 2", "shininess nan"})
    EXPECT_EQ(urntest::countOf(text, std::string("[warning 0x8000056b] Material ") + field +
                                         " is outside 0 to 1; it is drawn clamped to that range"),
              1u)
        << field << "\n" << text;
  // Three fields of the world and the NaN make four; a fifth would be a repeat or a warning about
  // a good value.
  EXPECT_EQ(urntest::countOf(text, "[warning 0x8000056b]"), 4u) << text;
}

// The texture node is there from the start but has no object, so the first draw attaches nothing
// and getTextureNode answers null. giveTexture raises bit 0x002, and the next draw attaches the
// object with its repeat flags: repeatS keeps its default TRUE and gives 1, repeatT FALSE gives 0.
TEST_F(Appearance, ATextureIsAttachedOnceItHasAnObject) {
  ZpNode* shape = world("Shape { appearance Appearance { texture TestTexture { repeatT FALSE } } geometry TestQuad { } }")[0];
  ZpAppearance* appearance = appearanceOf(shape);
  auto* texture = as<TestTexture>(child(child(shape, "appearance"), "texture"));
  draw(shape);
  EXPECT_FALSE(contains(take("material"), "material.setTexture(object)"));
  EXPECT_EQ(appearance->getTextureNode(), nullptr);
  onWorker([&] { texture->giveTexture(renderer, 3); });
  EXPECT_NE(appearance->getChangeWord() & 0x002u, 0u);
  draw(shape);
  std::vector<std::string> log = take();
  EXPECT_TRUE(contains(log, "texture.setRepeat(1, 0)"));
  EXPECT_TRUE(contains(log, "material.setTexture(object)"));
  EXPECT_EQ(appearance->getTextureNode(), texture);
  // The base keeps its changed flag: every draw attaches again, without a notification.
  draw(shape);
  EXPECT_TRUE(contains(take("material"), "material.setTexture(object)"));
  // With the flag cleared and no change bit waiting, nothing is left that would make the draw
  // attach the texture.
  onWorker([&] { texture->setTextureChanged(0); });
  draw(shape);
  EXPECT_FALSE(contains(take("material"), "material.setTexture(object)"));
}

TEST_F(Appearance, TheTextureTransformIsSentForcedAfterAChange) {
  ZpNode* shape = world(
      "Shape { appearance Appearance { texture TestTexture { } textureTransform TextureTransform { scale 2 3 } } "
      "geometry TestQuad { } }")[0];
  ZpNode* appearance = child(shape, "appearance");
  onWorker([&] { as<TestTexture>(child(appearance, "texture"))->giveTexture(renderer, 3); });
  draw(shape);
  // The 2 and the 3 are the scale; the rest is 0 because center, rotation and translation keep
  // their defaults.
  EXPECT_EQ(take("view.setTextureTransform"), std::vector<std::string>{"view.setTextureTransform(2 0 0 0 3 0)"});
  draw(shape);
  EXPECT_TRUE(take("view.setTextureTransform").empty()) << "unchanged, unforced";
  sendNode(appearance, "textureTransform", nullptr);
  draw(shape);
  EXPECT_EQ(take("view.setTextureTransform"), std::vector<std::string>{"view.setTextureTransform(null)"});
  onWorker([&] { renderer->setTextureTransform(0, nullptr); });
  // The field is null already, but sending null again is still an event, and that event is what
  // forces the transform out at the next draw.
  sendNode(appearance, "textureTransform", nullptr);
  draw(shape);
  EXPECT_EQ(take("view.setTextureTransform"), std::vector<std::string>{"view.setTextureTransform(null)"})
      << "forced, though the renderer already has none";
}

TEST_F(Appearance, ASharedMaterialMarksEveryAppearance) {
  std::vector<ZpNode*> nodes = world(
      "Shape { appearance Appearance { material DEF M Material { } } geometry TestQuad { } }\n"
      "Shape { appearance Appearance { material USE M } geometry TestQuad { } }");
  draw(nodes[0]);
  draw(nodes[1]);
  // Both words must be 0 before the event, or a bit left from the first draws could pass for the
  // one the event sets.
  ASSERT_EQ(appearanceOf(nodes[0])->getChangeWord(), 0u);
  ASSERT_EQ(appearanceOf(nodes[1])->getChangeWord(), 0u);
  send(child(child(nodes[0], "appearance"), "material"), "diffuseColor", "1 0 0");
  EXPECT_EQ(appearanceOf(nodes[0])->getChangeWord(), 0x001u);
  EXPECT_EQ(appearanceOf(nodes[1])->getChangeWord(), 0x001u);
  // The bit also travels on to the Shape; the mask leaves out whatever else its word holds.
  EXPECT_EQ(as<ZpShape>(nodes[1])->getChangeWord() & 0x001u, 0x001u);
  // Draws the second shape alone, so its own material object, logged as material2, has to receive
  // the colour without a draw of the first.
  draw(nodes[1]);
  EXPECT_TRUE(contains(take("material2"), "material2.setDiffuseColor(1 0 0)"));
}

// A failed creation must not count as done: the first draw goes on with a null material, and the
// second asks again although no event came between them.
TEST_F(Appearance, ARefusedMaterialIsAskedForAgainAtTheNextDraw) {
  ZpNode* shape = world("Shape { appearance Appearance { material Material { } } geometry TestQuad { } }")[0];
  // While the Material type is listed here the back-end gives out no material object; clearing the
  // list lets the next request succeed.
  backEnd.refused.push_back(static_cast<int>(KelObjectType::Material));
  draw(shape);
  EXPECT_EQ(appearanceOf(shape)->getKelMaterial(), nullptr);
  EXPECT_TRUE(contains(take(), "view.setMaterial(null)"));
  backEnd.refused.clear();
  draw(shape);
  EXPECT_NE(appearanceOf(shape)->getKelMaterial(), nullptr);
  EXPECT_TRUE(contains(take("material"), "material.setLighting(1)"));
}

}  // namespace
