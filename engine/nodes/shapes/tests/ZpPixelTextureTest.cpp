/*
 * Checks the texture node whose pixels stand in the scene text itself, so no download takes part.
 * The texture is built when the world loads or the image field changes, and again at a draw once
 * the render objects were dropped. Each test loads a scene, sometimes sends a new image, then
 * compares the back-end call log with the node's state, which is read inside onWorker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KelObject.h"
#include "ZpPixelTexture.h"
#include "support/BackEndCalls.h"
#include "support/GeometryScene.h"
#include "support/WarningLines.h"

namespace {

using namespace geometrytest;

using PixelTexture = GeometryScene;

// Counts entries that contain the text anywhere, each entry at most once. ".setImage(2x2"
// therefore matches whichever texture object made the call.
size_t countOf(std::vector<std::string> const& log, std::string const& entry) {
  size_t n = 0;
  for (std::string const& e : log) n += e.find(entry) != std::string::npos ? 1 : 0;
  return n;
}


TEST_F(PixelTexture, TheDefaultImageMakesNoTextureAndTheAppearanceAttachesNone) {
  ZpNode* shape = world("Shape { appearance Appearance { texture PixelTexture { } } geometry TestQuad { } }")[0];
  auto* texture = as<ZpPixelTexture>(child(child(shape, "appearance"), "texture"));
  ASSERT_NE(texture, nullptr);
  draw(shape);
  EXPECT_TRUE(take("texture").empty());
  onWorker([&] {
    EXPECT_EQ(texture->getKelTexture(), nullptr);
    EXPECT_EQ(texture->getComponents(), 0);
    EXPECT_EQ(texture->isTextureChanged(), 0);
  });
}

// Every component count and its texel format; a grey colour image is made luminance
// first, and any size is fitted to the back-end's powers of two (2 to 512).
TEST_F(PixelTexture, EachImageKindGivesItsComponentsAndTexelFormat) {
  struct Row {
    char const* image;
    int32_t components;
    std::string setImage;
  };
  // The low byte of a pixel with 2 or 4 components is its alpha, and it decides the format. Alphas
  // of only 0x00 and 0xff give 7 or 5, anything between gives 4 or 2: 0x80ff has alpha 0xff and
  // gives 7, 0xff000080 has alpha 0x80 and gives 2. The image flags are expected to be 0 even for
  // format 5.
  std::vector<Row> const rows = {
      {"2 2 1 0 255 128 64", 1, "setImage(2x2, row 2, format 0, 128, pixels)"},
      {"2 2 2 0x0080 0xff40 0x8010 0x40ff", 2, "setImage(2x2, row 4, format 4, 128, pixels)"},
      {"1 1 2 0x80ff", 2, "setImage(2x2, row 4, format 7, 128, pixels)"},
      {"2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff", 3, "setImage(2x2, row 6, format 1, 128, pixels)"},
      {"3 5 3 0x808080 0x101010 0 0 0 0 0 0 0 0 0 0 0 0 0", 1, "setImage(4x4, row 4, format 0, 128, pixels)"},
      {"2 1 4 0xff000080 0x00ff00ff", 4, "setImage(2x2, row 8, format 2, 128, pixels)"},
      {"2 1 4 0xff0000ff 0x00ff0000", 4, "setImage(2x2, row 8, format 5, 128, pixels)"},
  };
  for (Row const& row : rows) {
    ZpNode* node = world(std::string("PixelTexture { image ") + row.image + " }")[0];
    auto* texture = as<ZpPixelTexture>(node);
    std::vector<std::string> const made = calls(take("texture"));
    EXPECT_EQ(made, std::vector<std::string>{row.setImage}) << row.image;
    onWorker([&] {
      EXPECT_NE(texture->getKelTexture(), nullptr) << row.image;
      EXPECT_EQ(texture->getComponents(), row.components) << row.image;
      EXPECT_EQ(texture->getImageFlags(), 0) << row.image;
    });
  }
}

TEST_F(PixelTexture, TheChangedFlagStaysSoTheAppearanceAttachesBeforeEveryDraw) {
  ZpNode* shape =
      world("Shape { appearance Appearance { texture PixelTexture { image 1 1 3 0xff0000 } } geometry TestQuad { } }")[0];
  auto* texture = as<ZpPixelTexture>(child(child(shape, "appearance"), "texture"));
  onWorker([&] {
    // Taking the flag does not clear it here, so both calls return 1 and each of the two draws
    // counted below attaches the texture.
    EXPECT_EQ(texture->takeTextureChanged(), 1);
    EXPECT_EQ(texture->takeTextureChanged(), 1);
    EXPECT_EQ(texture->isTextureChanged(), 1);
  });
  draw(shape);
  take();
  draw(shape);
  draw(shape);
  EXPECT_EQ(countOf(take("material"), "material.setTexture(object)"), 2u);

  // Dropped render objects are made again at the next draw.
  onWorker([&] { texture->destroyKelCaches(); });
  draw(shape);
  EXPECT_EQ(countOf(take("texture"), ".setImage(2x2"), 1u);
}

TEST_F(PixelTexture, ANewImageIsBuiltAtOnceWithoutADraw) {
  ZpNode* node = world("PixelTexture { image 1 1 1 0x80 }")[0];
  auto* texture = as<ZpPixelTexture>(node);
  take();
  send(node, "image", "4 2 4 0xff000080 0 0 0 0 0 0 0");
  // The old object goes before the new one is made. Pixel 0xff000080 has a partial alpha, hence
  // format 2, and 4 texels of 4 bytes make a row of 16.
  EXPECT_EQ(take("texture"), (std::vector<std::string>{"texture.destroyed",
                                                       "texture2.setImage(4x2, row 16, format 2, 128, pixels)"}));
  onWorker([&] { EXPECT_EQ(texture->getComponents(), 4); });
  // Back to the empty image: no texture object at all.
  send(node, "image", "0 0 0");
  EXPECT_EQ(take("texture"), std::vector<std::string>{"texture2.destroyed"});
  onWorker([&] { EXPECT_EQ(texture->getKelTexture(), nullptr); });
}

TEST_F(PixelTexture, ARefusedTextureIsWarnedAndLeavesNone) {
  // Must be set before world(), because the texture is already built while the scene loads.
  backEnd.refused.push_back(static_cast<int>(KelObjectType::Texture));
  urntest::LogCapture log;
  ZpNode* node = world("PixelTexture { image 1 1 3 0xff0000 }")[0];
  auto* texture = as<ZpPixelTexture>(node);
  onWorker([&] {
    EXPECT_EQ(texture->getComponents(), 0);
    EXPECT_EQ(texture->isTextureChanged(), 0);
  });
  EXPECT_EQ(warningLines(log.text()),
            std::vector<std::string>{"[warning 0x80000547] Error creating PixelTexture."});
}

}  // namespace
