#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuiltinUrn.h"
#include "OutlineFontCache.h"
#include "ZpBillboardText.h"
#include "ZpFontStyle.h"
#include "ZpPickManager.h"
#include "ZpPopupText.h"
#include "ZpRenderer.h"
#include "ZpText.h"
#include "support/EchoedLog.h"
#include "support/GeometryScene.h"

namespace geometrytest {
namespace {

bool contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

long renders(std::vector<std::string> const& log) {
  return std::count_if(log.begin(), log.end(), [](std::string const& entry) {
    return entry.rfind("faceset", 0) == 0 && entry.find(".render(view)") != std::string::npos;
  });
}

class TextScene : public GeometryScene {
protected:
  ZpText* text(std::string const& fields) { return as<ZpText>(world("Text { " + fields + " }")[0]); }

  struct Hit {
    ZpNode* node = nullptr;
    int32_t primitive = -1;
  };
  Hit pickAt(ZpGeometryNode* geometry, float x, float y, bool collision = false) {
    Hit hit;
    onWorker([&] {
      ZpPickManager picks;
      if (collision)
        picks.initializeCollisionPick(ZptVec3f(x, y, 10), ZptVec3f(x, y, -10), renderer);
      else
        picks.initializePick(ZptVec3f(x, y, 10), ZptVec3f(x, y, -10), renderer);
      geometry->pickGeometry(&picks);
      hit.node = picks.getHitNode();
      hit.primitive = picks.getHitPrimitive(1);
      picks.finalizePick();
    });
    return hit;
  }
};

TEST_F(TextScene, FontStyleNamesItsFace) {
  struct Row {
    const char* fields;
    const char* face;
  };
  const Row rows[] = {
      {"", "Times New Roman"},
      {"family \"SANS\" style \"BOLDITALIC\"", "Arial Bold Italic"},
      {"family \"TYPEWRITER\" style \"ITALIC\"", "Courier New Italic"},
      {"family [ \"DejaVu Sans\", \"SANS\" ] style \"PLAIN\"", "DejaVu Sans"},
      {"style \"bold\"", "Times New Roman bold"},
      {"family [] style \"\"", "Times New Roman"},
      {"family \"\" style \"BOLD\"", "Times New Roman Bold"},
      {"family \"sans\"", "sans"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    auto* style = as<ZpFontStyle>(world(std::string("FontStyle { ") + row.fields + " }")[0]);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getFaceName().str(), row.face);
  }
  EXPECT_EQ(ZpFontStyle::getDefaultFaceName().str(), "Times New Roman");
}

TEST_F(TextScene, FontStyleReplacesUnusableSizeAndSpacing) {
  struct Row {
    const char* fields;
    float size, spacing;
    const char* warning;
  };
  const Row rows[] = {
      {"size 0", 1, 1, "[warning 0x80000561] FontStyle size 0 is not a positive number; 1.0 is used"},
      {"size -5", 1, 1, "[warning 0x80000561] FontStyle size -5 is not a positive number; 1.0 is used"},
      {"size 1e39", 1, 1, "[warning 0x80000561] FontStyle size inf is not a positive number; 1.0 is used"},
      {"spacing 1e39", 1, 1, "[warning 0x80000562] FontStyle spacing inf is not a number; 1.0 is used"},
      {"size 2 spacing -3", 2, -3, nullptr},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    EchoedLog log;
    auto* style = as<ZpFontStyle>(world(std::string("FontStyle { ") + row.fields + " }")[0]);
    std::string const text = log.text();
    ASSERT_NE(style, nullptr);
    EXPECT_FLOAT_EQ(style->getSize(), row.size);
    EXPECT_FLOAT_EQ(style->getSpacing(), row.spacing);
    if (row.warning != nullptr)
      EXPECT_TRUE(contains(text, row.warning)) << text;
    else
      EXPECT_FALSE(contains(text, "warning")) << text;
  }
}

TEST_F(TextScene, JustificationAndDirectionComeFromTheFontStyle) {
  struct Row {
    const char* fields;
    bool horizontal, leftToRight, topToBottom;
    int major, minor;
    float spacing;
  };
  const Row rows[] = {
      {"", true, true, true, 1, 0, 1},
      {"fontStyle FontStyle { justify [ \"MIDDLE\", \"END\" ] spacing 2 }", true, true, true, 2, 3, 2},
      {"fontStyle FontStyle { justify \"middle\" }", true, true, true, 1, 0, 1},
      {"fontStyle FontStyle { justify [ \"END\", \"end\" ] }", true, true, true, 3, 0, 1},
      {"fontStyle FontStyle { horizontal FALSE leftToRight FALSE topToBottom FALSE }", false, false, false, 1, 0, 1},
      // Another kind of node counts as none.
      {"fontStyle TestQuad { }", true, true, true, 1, 0, 1},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    ZpText* node = text(std::string("string \"A\" ") + row.fields);
    ASSERT_NE(node, nullptr);
    ZpTextSettings const& settings = node->getSettings();
    EXPECT_EQ(settings.horizontal, row.horizontal);
    EXPECT_EQ(settings.leftToRight, row.leftToRight);
    EXPECT_EQ(settings.topToBottom, row.topToBottom);
    EXPECT_EQ(settings.major, row.major);
    EXPECT_EQ(settings.minor, row.minor);
    EXPECT_FLOAT_EQ(settings.spacing, row.spacing);
    ASSERT_NE(node->getFontCache(), nullptr);
  }
  // Without a FontStyle the default face at size 1.
  ZpText* plain = text("string \"A\" fontStyle TestQuad { }");
  EXPECT_EQ(plain->getFontCache()->getFaceName().str(), "Times New Roman");
  EXPECT_FLOAT_EQ(plain->getFontCache()->getSize(), 1.0f);
}

TEST_F(TextScene, NegativeAndUnusableLengthsAreWarnedAndLeftOut) {
  struct Row {
    const char* fields;
    const char* warning;
    float maxExtent;
  };
  const Row rows[] = {
      {"length [ 0, -1, -3 ]", "[warning 0x800006cd] Text node has negative length value (-1.000000)", 0},
      {"maxExtent -2", "[warning 0x800006ce] Text node has negative maxExtent (-2.000000)", 0},
      {"maxExtent 1e39", "[warning 0x800006ce] Text node has negative maxExtent (inf)", 0},
      {"length [ 1e39 ]", "[warning 0x800006cd] Text node has negative length value (inf)", 0},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    EchoedLog log;
    ZpText* node = text(std::string("string [ \"AB\", \"AB\", \"AB\" ] ") + row.fields);
    std::string const logged = log.text();
    EXPECT_TRUE(contains(logged, row.warning)) << logged;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << "one warning: " << logged;
    EXPECT_FLOAT_EQ(node->getMaxExtent(), row.maxExtent);
    for (float extra : node->getExtraSpacing()) EXPECT_FLOAT_EQ(extra, 0) << "nothing stretched";
  }
}

TEST_F(TextScene, HugeStringsAreCutWithOneWarning) {
  std::string const big(ZpText::kMaxCharacters - 10, 'x');
  EchoedLog log;
  ZpText* node = text("string [ \"" + big + "\", \"abcdefghijklmnopqrst\", \"more\" ]");
  std::string const logged = log.text();
  EXPECT_TRUE(contains(logged, "Text node draws at most 100000 characters: 14 characters are left out")) << logged;
  ASSERT_EQ(node->getLines().size(), 3u);
  EXPECT_EQ(node->getLines()[1].count, 10);
  EXPECT_EQ(node->getLines()[2].count, 0);
}

TEST_F(TextScene, UnconvertibleCharactersAreWarned) {
  EchoedLog log;
  ZpText* node = text("string \"a\xF0\x9F\x98\x80z\"");
  std::string const logged = log.text();
  EXPECT_TRUE(contains(logged, "[warning 0x80000560] Unable to convert some text characters.")) << logged;
  EXPECT_EQ(node->getLines()[0].count, 3);
}

TEST_F(TextScene, AStringThatGrowsPastItsOldBoxIsStillDrawn) {
  // The text starts far left of the view; only its new length reaches into it.
  std::vector<ZpNode*> const nodes = world(
      "DEF T Text { string \"A\" } Transform { translation -40 0 0 children Shape { "
      "appearance Appearance { material Material { } } geometry USE T } }");
  auto* node = as<ZpText>(nodes[0]);
  ZpNode* root = nodes[1];
  ASSERT_NE(node, nullptr);
  take();
  draw(root);
  EXPECT_EQ(renders(take()), 0) << "culled while out of view";
  std::string const longer = "\"" + std::string(80, 'M') + "\"";
  send(node, "string", longer.c_str());
  draw(root);
  EXPECT_GT(renders(take()), 0) << "the new box reaches the view";
}

TEST_F(TextScene, PicksHitGlyphsByLineAndIndex) {
  ZpText* node = text("string [ \"MM\", \"MM\" ]");
  ASSERT_NE(node, nullptr);
  float advance = 0, height = 0;
  onWorker([&] {
    advance = node->getFontCache()->getAdvance('M')[0];
    height = node->getFontCache()->getAscent() + node->getFontCache()->getDescent();
  });
  ASSERT_GT(advance, 0);
  float const middle = 0.3f * height;
  // The back-end's picker hits every glyph it is asked about: the glyph boxes choose.
  backEnd.pickHits = [](viewtest::RecordingFaceSet const&) { return true; };
  struct Row {
    const char* name;
    float x, y;
    int32_t primitive;
  };
  const Row rows[] = {
      {"line 0, glyph 0", 0.5f * advance, middle, 0},
      {"line 0, glyph 1", 1.5f * advance, middle, 2},
      {"line 1, glyph 0", 0.5f * advance, middle - height, 1},
      {"line 1, glyph 1", 1.5f * advance, middle - height, 3},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Hit const hit = pickAt(node, row.x, row.y);
    EXPECT_EQ(hit.node, node);
    EXPECT_EQ(hit.primitive, row.primitive);
  }
  EXPECT_EQ(pickAt(node, 5 * advance, middle).node, nullptr) << "past the end of the line";
  EXPECT_EQ(pickAt(node, 1.5f * advance, middle, true).node, nullptr) << "collision picks pass through text";
  backEnd.pickHits = nullptr;
}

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
    take();
    draw(root);
    offsets.clear();
    bitmaps.clear();
    for (std::string const& entry : take()) {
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
  frame(nodes[0], offsets, bitmaps);
  // Line 0: 3 glyphs centred, 48 pixels left; line 1 starts 32 pixels lower (window rows
  // grow downwards), 32 left.
  EXPECT_EQ(offsets, (std::vector<std::string>{"(-48, 0, 32, 32)", "(32, 0, 32, 32)", "(32, 0, 32, 32)",
                                               "(-32, 32, 32, 32)", "(32, 0, 32, 32)"}));
  EXPECT_EQ(bitmaps.size(), 5u);
}

TEST_F(BillboardTextScene, TwoNodesKeepTheirColours) {
  std::vector<ZpNode*> nodes = shapes({{"string \"ab\"", "1 0 0"}, {"string \"ab\"", "0 0 1"}});
  ASSERT_EQ(nodes.size(), 2u);
  std::vector<std::string> offsets, red, blue, again;
  frame(nodes[0], offsets, red);
  frame(nodes[1], offsets, blue);
  frame(nodes[0], offsets, again);
  ASSERT_EQ(red.size(), 2u);
  EXPECT_NE(red, blue) << "bitmaps of their own colour";
  EXPECT_EQ(red, again) << "the red glyphs stay red after the blue ones";
}

TEST_F(BillboardTextScene, IsNeverHitNorCulled) {
  std::vector<ZpNode*> nodes = shapes({{"string \"MMMM\"", "1 1 1"}});
  auto* node = as<ZpBillboardText>(child(nodes[0], "geometry"));
  ASSERT_NE(node, nullptr);
  backEnd.pickHits = [](viewtest::RecordingFaceSet const&) { return true; };
  EXPECT_EQ(pickAt(node, 0.5f, 0.3f).node, nullptr);
  backEnd.pickHits = nullptr;
  onWorker([&] { EXPECT_EQ(node->isCulled(renderer), 0u); });
}

class PopupTextScene : public TextScene {
protected:
  ZpPopupText* popup(std::string const& fields) {
    std::string const vrml =
        std::string("EXTERNPROTO PopupText [ exposedField SFVec3f position exposedField MFString string "
                    "exposedField SFColor textColor exposedField SFColor backgroundColor exposedField SFColor borderColor "
                    "exposedField SFInt32 borderWidth exposedField MFString family exposedField SFString style "
                    "exposedField SFString anchor exposedField SFString justify exposedField SFInt32 pointSize "
                    "exposedField SFBool transparent exposedField SFString language exposedField SFString positionType ] \"") +
        kBuiltinUrnPrefix + "#ZpPopupText\"\nPopupText { " + fields + " }\n";
    return as<ZpPopupText>(world(vrml)[0]);
  }
  // Where the box's top-left corner goes on the 200 x 100 viewport; false when nowhere.
  bool place(ZpPopupText* node, int& x, int& y) {
    // After a frame, as the scene draws the boxes: the camera's matrices are current.
    draw(node);
    bool placed = false;
    onWorker([&] { placed = node->placeBox(renderer, x, y); });
    return placed;
  }
};

TEST_F(PopupTextScene, PositionsInViewportScreenAndLocalCoordinates) {
  struct Row {
    const char* fields;
    int x, y;
  };
  const Row rows[] = {
      {"positionType \"VIEWPORT\" position 0 0 0", 0, 99},
      {"positionType \"VIEWPORT\" position 1 1 0", 199, 0},
      {"positionType \"VIEWPORT\" position -3 7 0", 0, 0},
      {"positionType \"SCREEN\" position 50 20 0", 50, 20},
      {"positionType \"SCREEN\" position 5000 -40 0", 199, 0},
      {"positionType \"SCREEN\" position -1e30 1e30 0", 0, 99},
      // The view's centre: (199 div 2, 99 div 2).
      {"position 0 0 0", 99, 49},
      {"positionType \"local\" position 0 0 0", 99, 49},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    ZpPopupText* node = popup(std::string("anchor \"NW\" string \"a\" ") + row.fields);
    ASSERT_NE(node, nullptr);
    int x = -1, y = -1;
    ASSERT_TRUE(place(node, x, y));
    EXPECT_EQ(x, row.x);
    EXPECT_EQ(y, row.y);
  }
  ZpPopupText* behind = popup("string \"a\" position 0 0 20");
  int x = 0, y = 0;
  EXPECT_FALSE(place(behind, x, y)) << "a point behind the viewer draws nothing";
  ZpPopupText* far = popup("string \"a\" position 1e30 1e30 -1");
  EXPECT_TRUE(!place(far, x, y) || (std::abs(x) <= 32767 && std::abs(y) <= 32767)) << x << " " << y;
}

TEST_F(PopupTextScene, AnchorsMoveTheBoxAroundThePoint) {
  struct Row {
    const char* anchor;
    int dx, dy;  // in halves of the box's width and height
  };
  const Row rows[] = {{"NW", 0, 0}, {"SE", -2, -2}, {"CENTER", -1, -1}, {"N", -1, 0}, {"S", -1, -2},
                      {"E", -2, -1}, {"W", 0, -1},  {"NE", -2, 0},       {"SW", 0, -2}, {"middle", 0, 0}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.anchor);
    ZpPopupText* node =
        popup(std::string("positionType \"SCREEN\" position 100 50 0 string \"Anchored\" anchor \"") + row.anchor + "\"");
    int const w = node->getBoxWidth();
    int const h = node->getBoxHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    int x = 0, y = 0;
    ASSERT_TRUE(place(node, x, y));
    EXPECT_EQ(x, 100 + (row.dx == -2 ? -w : row.dx == -1 ? -w / 2 : 0));
    EXPECT_EQ(y, 50 + (row.dy == -2 ? -h : row.dy == -1 ? -h / 2 : 0));
  }
}

TEST_F(PopupTextScene, BoxesMeasureLinesAndBorders) {
  ZpPopupText* one = popup("string \"ab\"");
  ZpPopupText* two = popup("string [ \"ab\", \"ab\" ]");
  ZpPopupText* bare = popup("string \"ab\" borderWidth 0");
  EXPECT_EQ(two->getCharacterCount(), 5) << "joined with a line break";
  EXPECT_GT(two->getBoxHeight(), one->getBoxHeight() + (one->getBoxHeight() - 4) / 2) << "two lines";
  EXPECT_EQ(one->getBoxWidth(), bare->getBoxWidth() + 4) << "2 x borderWidth on either side";
  EXPECT_EQ(one->getBoxHeight(), bare->getBoxHeight() + 4);
}

TEST_F(PopupTextScene, UnusableSizesAreClampedWithAWarning) {
  struct Row {
    const char* fields;
    int pointSize, borderWidth;
    const char* warning;
  };
  const Row rows[] = {
      {"pointSize 100000", 512, 1, "[warning 0x80000565] PopupText pointSize 100000 is outside 1 to 512; 512 is used"},
      {"pointSize 0", 1, 1, "[warning 0x80000565] PopupText pointSize 0 is outside 1 to 512; 1 is used"},
      {"borderWidth -3", 12, 0, "[warning 0x80000564] PopupText borderWidth -3 is outside 0 to 100; 0 is used"},
      {"borderWidth 1000", 12, 100, "[warning 0x80000564] PopupText borderWidth 1000 is outside 0 to 100; 100 is used"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    EchoedLog log;
    ZpPopupText* node = popup(std::string("string \"a\" ") + row.fields);
    std::string const logged = log.text();
    EXPECT_EQ(node->getPointSize(), row.pointSize);
    EXPECT_EQ(node->getBorderWidth(), row.borderWidth);
    EXPECT_TRUE(contains(logged, row.warning)) << logged;
  }
  ZpPopupText* node = popup("string \"a\" family \"SANS\" style \"bold\"");
  EXPECT_EQ(node->getFaceName().str(), "Arial bold") << "other styles follow FontStyle";
}

}  // namespace
}  // namespace geometrytest
