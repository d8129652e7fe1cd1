/*
 * Builds text and font style nodes from world source and checks what they make of their fields:
 * face names, layout settings, warnings, cut strings, drawing and picking. Tables splice field
 * text into a node, and the fixture parses it and hands back the node. Where warnings matter, an
 * EchoedLog is set up before the node is built, because reading the world already logs some of
 * them. Drawing and picking tests go through the fixture's recording back end, whose record is
 * emptied before the draw that counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutlineFontCache.h"
#include "ZpFontStyle.h"
#include "ZpText.h"
#include "support/EchoedLog.h"
#include "support/TextScene.h"

namespace {

using namespace geometrytest;

// The face name is the first family followed by the style. SANS and TYPEWRITER turn into Arial and
// Courier New, and BOLD, ITALIC and BOLDITALIC into words. The comparison is exact, so "sans"
// stays a face of that name and "bold" is appended as written. An empty family falls back to Times
// New Roman, and an empty or PLAIN style adds nothing.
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
    // The cast gives null for another kind of node; stop before the face name is read through it.
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getFaceName().str(), row.face);
  }
  // The default that is available without a node has to agree with the face of an empty FontStyle
  // above.
  EXPECT_EQ(ZpFontStyle::getDefaultFaceName().str(), "Times New Roman");
}

// Size has to be positive, while a negative spacing is a valid value and is kept without a
// warning. 1e39 is above the largest float, about 3.4e38, and is replaced before the size check
// sees it, hence the different warning number.
TEST_F(TextScene, FontStyleReplacesUnusableSizeAndSpacing) {
  struct Row {
    const char* fields;
    float size, spacing;
    // Null means that no warning at all may appear in the log.
    const char* warning;
  };
  const Row rows[] = {
      {"size 0", 1, 1, "[warning 0x80000561] FontStyle size 0 is not a positive number; 1.0 is used"},
      {"size -5", 1, 1, "[warning 0x80000561] FontStyle size -5 is not a positive number; 1.0 is used"},
      // Beyond the float range as the world is read: the default, 1, is used.
      {"size 1e39", 1, 1,
       "[warning 0x800004f6] FontStyle size holds a number beyond the float range; the default, 1, is used"},
      {"spacing 1e39", 1, 1,
       "[warning 0x800004f6] FontStyle spacing holds a number beyond the float range; the default, 1, is used"},
      {"size 2 spacing -3", 2, -3, nullptr},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    // Has to exist before world() runs, since the warnings are logged while the node is built.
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

// Each justify entry is judged by itself: an unknown name leaves the default of its own place, 1
// (BEGIN) for major and 0 (FIRST) for minor. So [ "END", "end" ] gives 3 and 0.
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
    // The node has a font cache even when its fontStyle field is empty or holds another kind of
    // node.
    ASSERT_NE(node->getFontCache(), nullptr);
  }
  // Without a FontStyle the default face at size 1.
  ZpText* plain = text("string \"A\" fontStyle TestQuad { }");
  EXPECT_EQ(plain->getFontCache()->getFaceName().str(), "Times New Roman");
  EXPECT_FLOAT_EQ(plain->getFontCache()->getSize(), 1.0f);
}

// A negative length counts as none and the others still apply. The node warns once for the first
// negative value, -1, and says nothing of the -3 after it.
TEST_F(TextScene, NegativeAndUnusableLengthsAreWarnedAndLeftOut) {
  struct Row {
    const char* fields;
    const char* warning;
    float maxExtent;
  };
  const Row rows[] = {
      {"length [ 0, -1, -3 ]", "[warning 0x800006cd] Text node has negative length value (-1.000000)", 0},
      {"maxExtent -2", "[warning 0x800006ce] Text node has negative maxExtent (-2.000000)", 0},
      {"maxExtent 1e39", "[warning 0x800004f6] Text maxExtent holds a number beyond the float range; the default, 0, "
                         "is used", 0},
      {"length [ 1e39 ]", "[warning 0x800004f6] Text length holds a number beyond the float range; the default, [ ], "
                          "is used", 0},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.fields);
    EchoedLog log;
    ZpText* node = text(std::string("string [ \"AB\", \"AB\", \"AB\" ] ") + row.fields);
    std::string const logged = log.text();
    EXPECT_TRUE(contains(logged, row.warning)) << logged;
    size_t const first = logged.find("[warning");
    // Searches again just after the first warning. Should there be none at all, first + 1 wraps to
    // 0 and this check passes, so the missing warning is caught by the check on row.warning above.
    EXPECT_EQ(logged.find("[warning", first + 1), std::string::npos) << "one warning: " << logged;
    EXPECT_FLOAT_EQ(node->getMaxExtent(), row.maxExtent);
    // Lengths 0, -1 and -3 leave the gaps alone, and so do the rejected limits.
    for (float extra : node->getExtraSpacing()) EXPECT_FLOAT_EQ(extra, 0) << "nothing stretched";
  }
}

// The limit counts characters over the whole node, not per string. The first string leaves room
// for 10, so the second keeps 10 of its 20 and "more" loses its 4: 10 + 4 = 14 left out.
TEST_F(TextScene, HugeStringsAreCutWithOneWarning) {
  struct Row {
    const char* cut;  // twenty characters, ten of them kept
    // The code expected in the last place that is kept. For the two-byte row the tenth character
    // is C3 A9, which decodes to E9; a cut by bytes would stop after five characters.
    unsigned short tenth;
  };
  // The cut string in plain ASCII, and in two-byte characters that need more room decoded
  // than the characters left may take.
  const Row rows[] = {
      {"abcdefghijklmnopqrst", 'j'},
      {"\xC3\xA0\xC3\xA1\xC3\xA2\xC3\xA3\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xA7\xC3\xA8\xC3\xA9"
       "\xC3\xAA\xC3\xAB\xC3\xAC\xC3\xAD\xC3\xAE\xC3\xAF\xC3\xB0\xC3\xB1\xC3\xB2\xC3\xB3",
       0xE9},
  };
  std::string const big(ZpText::kMaxCharacters - 10, 'x');
  for (Row const& row : rows) {
    SCOPED_TRACE(row.cut);
    EchoedLog log;
    ZpText* node = text("string [ \"" + big + "\", \"" + row.cut + "\", \"more\" ]");
    std::string const logged = log.text();
    EXPECT_TRUE(contains(logged, "Text node draws at most 100000 characters: 14 characters are left out")) << logged;
    // Strings that were cut away completely keep their line, with a count of 0, so line numbers
    // still match the string field.
    ASSERT_EQ(node->getLines().size(), 3u);
    EXPECT_EQ(node->getLines()[0].count, static_cast<int>(big.size()));
    EXPECT_EQ(ZpTextLayout::codeAt(node->getLines()[0], 0), 'x');
    ASSERT_EQ(node->getLines()[1].count, 10);
    EXPECT_EQ(ZpTextLayout::codeAt(node->getLines()[1], 9), row.tenth);
    EXPECT_EQ(node->getLines()[2].count, 0);
  }
}

TEST_F(TextScene, UnconvertibleCharactersAreWarned) {
  EchoedLog log;
  // The four bytes in the middle are one character, U+1F600, which does not fit into a 16-bit
  // code.
  ZpText* node = text("string \"a\xF0\x9F\x98\x80z\"");
  std::string const logged = log.text();
  EXPECT_TRUE(contains(logged, "[warning 0x80000560] Unable to convert some text characters.")) << logged;
  // The character that cannot be converted still takes one place between 'a' and 'z'; it is
  // neither dropped nor turned into two codes.
  EXPECT_EQ(node->getLines()[0].count, 3);
}

// Guards the order of update and culling: the new string has to replace the cached box before the
// next draw tests it, or the node would stay culled by its one-letter box at -40.
TEST_F(TextScene, AStringThatGrowsPastItsOldBoxIsStillDrawn) {
  // The text starts far left of the view; only its new length reaches into it.
  std::vector<ZpNode*> const nodes = world(
      "DEF T Text { string \"A\" } Transform { translation -40 0 0 children Shape { "
      "appearance Appearance { material Material { } } geometry USE T } }");
  auto* node = as<ZpText>(nodes[0]);
  ZpNode* root = nodes[1];
  ASSERT_NE(node, nullptr);
  // Drops what was recorded so far, so that the next take() covers only the draw in between.
  take();
  draw(root);
  EXPECT_EQ(renders(take()), 0) << "culled while out of view";
  // The value is sent as world source, so the quotes are part of it.
  std::string const longer = "\"" + std::string(80, 'M') + "\"";
  send(node, "string", longer.c_str());
  draw(root);
  EXPECT_GT(renders(take()), 0) << "the new box reaches the view";
}

TEST_F(TextScene, PicksHitGlyphsByLineAndIndex) {
  ZpText* node = text("string [ \"MM\", \"MM\" ]");
  ASSERT_NE(node, nullptr);
  float advance = 0, height = 0;
  // The metrics are read in the worker's context. The lambda fills locals by reference that are
  // used right afterwards, so onWorker has to have run it by the time it returns.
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
  // The line is two advances long, so a point at five misses its glyph boxes even though the back
  // end would report a hit.
  EXPECT_EQ(pickAt(node, 5 * advance, middle).node, nullptr) << "past the end of the line";
  EXPECT_EQ(pickAt(node, 1.5f * advance, middle, true).node, nullptr) << "collision picks pass through text";
  backEnd.pickHits = nullptr;
}

}  // namespace
