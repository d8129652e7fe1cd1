/*
 * Draws BillboardText shapes through a recording back end and judges layout and colour from the
 * entries it records, without looking at pixels. shapes() builds the nodes from VRML text, and
 * frame() draws one of them and sorts its entries into glyph offsets and bitmap names. The last
 * test asks for picking and culling directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinUrn.h"
#include "ZpBillboardText.h"
#include "support/TextScene.h"

namespace {

using namespace geometrytest;

class BillboardTextScene : public TextScene {
protected:
  // Shapes of BillboardText with the given fields and diffuse colour, one per root.
  std::vector<ZpNode*> shapes(std::vector<std::pair<std::string, std::string>> const& texts) {
    std::string vrml = std::string("EXTERNPROTO BillboardText [ exposedField MFString string exposedField SFNode fontStyle "
                                   "exposedField MFFloat length exposedField SFFloat maxExtent ] \"") +
                       kBuiltinUrnPrefix + "#ZpBillboardText\"\n";
    for (auto const& [fields, colour] : texts)
      vrml += "Shape { appearance Appearance { material Material { diffuseColor " + colour +
              " } } geometry BillboardText { " + fields + " } }\n";
    return world(vrml);
  }
  // The offsets and bitmaps of one frame's glyphs.
  void frame(ZpNode* root, std::vector<std::string>& offsets, std::vector<std::string>& bitmaps) {
    // Empties the record first, so that entries from loading or an earlier frame do not count as
    // this frame's glyphs.
    take();
    draw(root);
    offsets.clear();
    bitmaps.clear();
    for (std::string const& entry : take()) {
      // 11 is the length of ".setOffsets", which leaves the argument list, such as "(32, 0, 32,
      // 32)". For draws the part before the first dot is kept, which tells one bitmap from
      // another.
      if (auto at = entry.find(".setOffsets"); at != std::string::npos) offsets.push_back(entry.substr(at + 11));
      if (entry.find(".draw(view)") != std::string::npos) bitmaps.push_back(entry.substr(0, entry.find('.')));
    }
  }
};

TEST_F(BillboardTextScene, GlyphsSitInPixelsFromTheProjectedOrigin) {
  std::vector<ZpNode*> nodes =
      shapes({{"string [ \"abc\", \"de\" ] fontStyle FontStyle { justify \"MIDDLE\" }", "1 0 0"}});
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_NE(as<ZpBillboardText>(child(nodes[0], "geometry")), nullptr);
  std::vector<std::string> offsets, bitmaps;
  // The first glyph of a line is offset from the projected origin, each later one from the glyph
  // before it. Three glyphs of 32 pixels are 96 wide, so the line starts at -48; two are 64 wide
  // and start at -32.
  frame(nodes[0], offsets, bitmaps);
  // Line 0: 3 glyphs centred, 48 pixels left; line 1 starts 32 pixels lower (window rows
  // grow downwards), 32 left.
  EXPECT_EQ(offsets, (std::vector<std::string>{"(-48, 0, 32, 32)", "(32, 0, 32, 32)", "(32, 0, 32, 32)",
                                               "(-32, 32, 32, 32)", "(32, 0, 32, 32)"}));
  EXPECT_EQ(bitmaps.size(), 5u);
}

TEST_F(BillboardTextScene, TwoNodesKeepTheirColours) {
  // The same letters in both nodes, so nothing but the colour can make their bitmaps differ.
  std::vector<ZpNode*> nodes = shapes({{"string \"ab\"", "1 0 0"}, {"string \"ab\"", "0 0 1"}});
  ASSERT_EQ(nodes.size(), 2u);
  std::vector<std::string> offsets, red, blue, again;
  frame(nodes[0], offsets, red);
  frame(nodes[1], offsets, blue);
  // Drawing the first node again after the second shows whether the blue glyphs have displaced the
  // red ones.
  frame(nodes[0], offsets, again);
  ASSERT_EQ(red.size(), 2u);
  EXPECT_NE(red, blue) << "bitmaps of their own colour";
  EXPECT_EQ(red, again) << "the red glyphs stay red after the blue ones";
}

TEST_F(BillboardTextScene, IsNeverHitNorCulled) {
  std::vector<ZpNode*> nodes = shapes({{"string \"MMMM\"", "1 1 1"}});
  auto* node = as<ZpBillboardText>(child(nodes[0], "geometry"));
  ASSERT_NE(node, nullptr);
  // Every face set handed to the back end now counts as hit, so a null result means that the node
  // offered nothing to pick.
  backEnd.pickHits = [](viewtest::RecordingFaceSet const&) { return true; };
  EXPECT_EQ(pickAt(node, 0.5f, 0.3f).node, nullptr);
  backEnd.pickHits = nullptr;
  onWorker([&] { EXPECT_EQ(node->isCulled(renderer), 0u); });
}

}  // namespace
