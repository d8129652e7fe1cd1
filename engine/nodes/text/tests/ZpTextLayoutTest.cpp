/*
 * Checks where text lines are placed, how far their gaps stretch and which boxes they cover,
 * against tables worked out by hand. A metrics stub of unit-square glyphs makes a line of n
 * characters n long in rows and in columns, so expected values follow from counting characters.
 * Each test pairs a ZpTextSettings with lines of 2-byte codes. The gap sizes that computeSpacing
 * returns go on to lineOrigin and lineBox, which need one entry per line; tests that are not about
 * stretching pass their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpTextLayout.h"

namespace {

// Square glyphs: every character advances 1 and covers 0..1 by -0.2..0.8.
class SquareGlyphs : public ZpTextMetrics {
public:
  // Ascent and descent add up to 1, so at spacing 1 rows lie 1 apart and a vertical line of n
  // characters is n long.
  float ascent() override { return 0.8f; }
  float descent() override { return 0.2f; }
  ZptVec2f advance(unsigned short) override { return ZptVec2f(1, 0); }
  void glyphBox(unsigned short, ZpBox2f& box) override {
    // The box comes from the caller and extend only grows it, so its old contents have to go
    // first.
    box.makeEmpty();
    box.extend(ZptVec2f(0, -0.2f));
    box.extend(ZptVec2f(1, 0.8f));
  }
  float maxAdvance(std::span<const ZpTextLine>) override { return 1; }
};

// Lines of ASCII text as 2-byte codes that outlive the lines.
class Lines {
public:
  // Works in two passes: the buffers are finished first, and only then do the lines take pointers
  // into them, so codes_ no longer grows while pointers exist.
  explicit Lines(std::vector<std::string> const& texts) {
    for (std::string const& text : texts) {
      std::vector<unsigned char> codes;
      for (char c : text) {
        // The high byte comes first and is 0 for ASCII: 'A' is stored as 00 41.
        codes.push_back(0);
        codes.push_back(static_cast<unsigned char>(c));
      }
      // One extra byte that the line's count leaves out. It gives an empty text a buffer to point
      // at as well.
      codes.push_back(0);
      codes_.push_back(codes);
    }
    for (size_t i = 0; i < texts.size(); ++i)
      lines_.push_back(ZpTextLine{codes_[i].data(), static_cast<int>(texts[i].size())});
  }
  std::vector<ZpTextLine> const& get() const { return lines_; }

private:
  // The entries of lines_ point into these buffers. A copied Lines would still point into the
  // original's, so keep the object in place while its lines are in use.
  std::vector<std::vector<unsigned char>> codes_;
  std::vector<ZpTextLine> lines_;
};

// The index of each name is the number used for settings.major and settings.minor, and the first
// index of the tables below.
const char* const kJustify[] = {"FIRST", "BEGIN", "MIDDLE", "END"};

// Three lines 2, 4 and 1 characters long. x follows the major justification and the
// leftToRight flag, y the minor justification and the topToBottom flag, in rows and in
// columns alike. Each table is indexed [justification][direction TRUE/FALSE][line].
struct OriginTables {
  float x[4][2][3];
  float y[4][2][3];
};

// The y values with topToBottom show the rule. FIRST puts the first baseline at 0, and BEGIN puts
// the top of the block there, so the baseline is at -0.8. END puts the bottom of the third line at
// 0: its baseline is 0.2 and the first one 2 higher, at 2.2. MIDDLE is halfway between BEGIN and
// END, (-0.8 + 2.2) / 2 = 0.7.
const OriginTables kHorizontal{
    {{{0, 0, 0}, {0, 0, 0}},
     {{0, 0, 0}, {0, 0, 0}},
     {{-1, -2, -0.5f}, {1, 2, 0.5f}},
     {{-2, -4, -1}, {2, 4, 1}}},
    {{{0, -1, -2}, {0, 1, 2}},
     {{-0.8f, -1.8f, -2.8f}, {0.2f, 1.2f, 2.2f}},
     {{0.7f, -0.3f, -1.3f}, {-1.3f, -0.3f, 0.7f}},
     {{2.2f, 1.2f, 0.2f}, {-2.8f, -1.8f, -0.8f}}},
};

// Here x is the left edge of a column, so from right to left the first column starts one width
// left of the origin, at -1. The y values depend on each line's own length: for MIDDLE the
// 4-character line has its top at 2 and its first baseline at 2 - 0.8 = 1.2.
const OriginTables kVertical{
    {{{0, 1, 2}, {-1, -2, -3}},
     {{0, 1, 2}, {-1, -2, -3}},
     {{-1.5f, -0.5f, 0.5f}, {0, -1, -2}},
     {{-3, -2, -1}, {2, 1, 0}}},
    {{{-0.8f, -0.8f, -0.8f}, {0.2f, 0.2f, 0.2f}},
     {{-0.8f, -0.8f, -0.8f}, {0.2f, 0.2f, 0.2f}},
     {{0.2f, 1.2f, -0.3f}, {-0.8f, -1.8f, -0.3f}},
     {{1.2f, 3.2f, 0.2f}, {-1.8f, -3.8f, -0.8f}}},
};

// Runs 2 x 2 x 2 directions with 4 x 4 justifications, 128 settings with three lines each. The
// gaps are 0, so the lines keep their natural lengths 2, 4 and 1.
TEST(TextLayout, LineOriginsForEveryJustificationAndDirection) {
  SquareGlyphs glyphs;
  Lines lines({"AB", "ABCD", "Q"});
  std::vector<float> const extra(3, 0.0f);
  for (bool horizontal : {true, false})
    for (bool leftToRight : {true, false})
      for (bool topToBottom : {true, false})
        for (int major = 0; major < 4; ++major)
          for (int minor = 0; minor < 4; ++minor) {
            ZpTextSettings settings;
            settings.horizontal = horizontal;
            settings.leftToRight = leftToRight;
            settings.topToBottom = topToBottom;
            settings.major = major;
            settings.minor = minor;
            OriginTables const& table = horizontal ? kHorizontal : kVertical;
            for (int i = 0; i < 3; ++i) {
              SCOPED_TRACE(std::string(horizontal ? "horizontal" : "vertical") +
                           (leftToRight ? " leftToRight" : " rightToLeft") +
                           (topToBottom ? " topToBottom" : " bottomToTop") + " " + kJustify[major] + " " +
                           kJustify[minor] + " line " + std::to_string(i));
              ZptVec2f const origin = ZpTextLayout::lineOrigin(glyphs, settings, lines.get(), extra, i);
              EXPECT_NEAR(origin[0], table.x[major][leftToRight ? 0 : 1][i], 1e-5);
              EXPECT_NEAR(origin[1], table.y[minor][topToBottom ? 0 : 1][i], 1e-5);
            }
          }
}

// With FIRST the first line stays at 0, so the second one's offset is the line distance itself: 2
// x (0.8 + 0.2) downwards for rows, 2 x the widest advance of 1 to the right for columns.
TEST(TextLayout, SpacingScalesTheLineDistance) {
  SquareGlyphs glyphs;
  Lines lines({"AB", "AB"});
  ZpTextSettings settings;
  settings.spacing = 2;
  settings.minor = ZpTextSettings::kFirst;
  std::vector<float> const extra(2, 0.0f);
  EXPECT_NEAR(ZpTextLayout::lineOrigin(glyphs, settings, lines.get(), extra, 1)[1], -2, 1e-5);
  settings.horizontal = false;
  EXPECT_NEAR(ZpTextLayout::lineOrigin(glyphs, settings, lines.get(), extra, 1)[0], 2, 1e-5);
}

TEST(TextLayout, LengthStretchesAndSqueezesTheGaps) {
  SquareGlyphs glyphs;
  ZpTextSettings settings;
  Lines ab({"AB"});
  std::vector<float> extra = ZpTextLayout::computeSpacing(glyphs, settings, ab.get(), {10}, 0);
  ASSERT_EQ(extra.size(), 1u);
  // "AB" is 2 long and has one gap, which takes the whole difference: (10 - 2) / 1 = 8.
  EXPECT_FLOAT_EQ(extra[0], 8);
  ZpBox2f box = ZpTextLayout::lineBox(glyphs, settings, ab.get(), extra, 0);
  EXPECT_FLOAT_EQ(box.getMin()[0], 0);
  EXPECT_FLOAT_EQ(box.getMax()[0], 10) << "the line measures its length";
  settings.major = ZpTextSettings::kEnd;
  // END moves the origin back by the stretched length 10, not by the natural length 2.
  EXPECT_FLOAT_EQ(ZpTextLayout::lineOrigin(glyphs, settings, ab.get(), extra, 0)[0], -10);

  // Vertical lines measure ascent + descent per character.
  settings.horizontal = false;
  extra = ZpTextLayout::computeSpacing(glyphs, settings, ab.get(), {3}, 0);
  EXPECT_FLOAT_EQ(extra[0], 1);

  // One case of computeSpacing. A length of 0 or a missing one keeps the natural length, and a
  // maxExtent of 0 sets no limit; extra holds the expected gap change for each line.
  struct Row {
    const char* name;
    std::vector<std::string> texts;
    std::vector<float> lengths;
    float maxExtent;
    std::vector<float> extra;
  };
  // A line of n characters spreads its change over n - 1 gaps: "ABCDE" squeezed to 3 gives (3 - 5)
  // / 4 = -0.5. A maxExtent of 2 under a widest line of 4 halves each line: "ABCD" loses 2 over
  // three gaps, "AB" loses 1 in its only gap, and "A" has no gap to change.
  const Row rows[] = {
      {"a single character keeps its place", {"A"}, {10}, 0, {0}},
      {"a negative length is left out", {"AB", "AB"}, {-1, 4}, 0, {0, 2}},
      {"lengths past the lines count for nothing", {"AB"}, {0, 5}, 0, {0}},
      {"squeezed to its length", {"ABCDE"}, {3}, 0, {-0.5f}},
      // The 4-wide line of 5 characters squeezed to 2: -0.25 from its length, -0.5 more.
      {"maxExtent halves a 4-wide line", {"ABCDE"}, {4}, 2, {-0.75f}},
      {"maxExtent squeezes every line by the widest", {"ABCD", "AB", "A"}, {}, 2, {-2.0f / 3, -1, 0}},
      {"a one-character widest line prevents compression", {"A", "ABC"}, {10}, 2, {0, 0}},
      {"lines within maxExtent stay", {"AB"}, {}, 2, {0}},
  };
  // The checks above left the settings vertical and justified END; the rows expect the defaults.
  settings = ZpTextSettings{};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Lines lines(row.texts);
    extra = ZpTextLayout::computeSpacing(glyphs, settings, lines.get(), row.lengths, row.maxExtent);
    ASSERT_EQ(extra.size(), row.extra.size());
    for (size_t i = 0; i < extra.size(); ++i) EXPECT_NEAR(extra[i], row.extra[i], 1e-5) << "line " << i;
  }
}

TEST(TextLayout, LineBoxesFollowTheDirection) {
  SquareGlyphs glyphs;
  Lines lines({"ABC"});
  std::vector<float> const extra{0.5f};
  struct Row {
    const char* name;
    bool horizontal, leftToRight, topToBottom;
    float minX, minY, maxX, maxY;
  };
  // Justified BEGIN, FIRST; the gaps are 0.5.
  const Row rows[] = {
      {"left to right", true, true, true, 0, -0.2f, 4, 0.8f},
      {"right to left", true, false, true, -4, -0.2f, 0, 0.8f},
      {"top to bottom", false, true, true, 0, -4, 1, 0},
      {"bottom to top", false, true, false, 0, 0.0f, 1, 4.0f},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    ZpTextSettings settings;
    settings.horizontal = row.horizontal;
    settings.leftToRight = row.leftToRight;
    settings.topToBottom = row.topToBottom;
    ZpBox2f const box = ZpTextLayout::lineBox(glyphs, settings, lines.get(), extra, 0);
    EXPECT_NEAR(box.getMin()[0], row.minX, 1e-5);
    EXPECT_NEAR(box.getMin()[1], row.minY, 1e-5);
    EXPECT_NEAR(box.getMax()[0], row.maxX, 1e-5);
    EXPECT_NEAR(box.getMax()[1], row.maxY, 1e-5);
  }
}

// The codes are the indices used in the origin tables. Case and trailing blanks count, and an
// unknown name gives -1, which the caller has to tell apart from the valid 0 of FIRST.
TEST(TextLayout, JustifyCodesCompareExactly) {
  EXPECT_EQ(ZpTextSettings::justifyCode("FIRST"), 0);
  EXPECT_EQ(ZpTextSettings::justifyCode("BEGIN"), 1);
  EXPECT_EQ(ZpTextSettings::justifyCode("MIDDLE"), 2);
  EXPECT_EQ(ZpTextSettings::justifyCode("END"), 3);
  for (const char* other : {"middle", "", "MIDDLE ", "LEFT"}) EXPECT_EQ(ZpTextSettings::justifyCode(other), -1) << other;
}

}  // namespace
