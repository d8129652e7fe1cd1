/*
 * Checks the font manager from font creation to outlines, metrics and bitmaps. A face name,
 * language and point size go into createFont, and the handle that comes back is the key for the
 * other calls until deleteFont. The tests share one manager whose code page and glyph path are set
 * by the latest createFont and stay until another changes them, so the order in which fonts are
 * created matters. Expected values rest on the DejaVu files that stand in for the Windows
 * families, and on FreeType and GDI metrics measured in the tests.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ZpWin32FontManager.h"
#include "ZsFontFace.h"
#include "ZsGdiObject.h"
#include "ZsVersion.h"
#include "ZsWin32.h"

namespace {

ZpWin32FontManager& manager() { return *getFontManager(); }

// A font of the manager's, deleted at the end.
class Font {
public:
  // A point size of 0 asks for the 128-pixel outline font. Creation can fail and leave a null
  // handle, so tests check get() first.
  Font(const char* face, const char* language = "EN", int pointSize = 0)
      : mFont(manager().createFont(face, language, pointSize)) {}
  ~Font() { manager().deleteFont(mFont); }
  // The destructor deletes the handle, so a copy would delete it a second time.
  Font(Font const&) = delete;
  Font& operator=(Font const&) = delete;
  HFONT get() const { return mFont; }
  // The object behind the handle shows the request the manager filled in and the face that was
  // opened for it.
  std::shared_ptr<ZsFont> object() const { return ZsGdiObject::getAs<ZsFont>(mFont); }
  // Gives the bare file name, so expectations do not depend on the font directory, and an empty
  // string if there is no font or no open face.
  std::string file() const {
    auto font = object();
    return font && font->face() ? std::filesystem::path(font->face()->file()).filename().string() : "";
  }

private:
  HFONT mFont;
};

using Outline = std::unique_ptr<ZpGlyphOutline, void (*)(ZpGlyphOutline*)>;

// The outline belongs to the manager's allocator and goes back through freeGlyphOutline. A missing
// glyph gives an empty pointer, for which unique_ptr does not call the deleter.
Outline outlineOf(HFONT font, unsigned short code)
{
  return Outline(manager().getGlyphOutline(font, code), [](ZpGlyphOutline* o) { manager().freeGlyphOutline(o); });
}

// The 8-bit platform family for the length of a test.
class Win9x {
public:
  // The version is global. Resetting it in the destructor restores it even when an ASSERT leaves
  // the test early.
  Win9x() { ZsVersion::set(4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS); }
  ~Win9x() { ZsVersion::reset(); }
};

TEST(ZpWin32FontManager, FacesAndStylesOpenTheirFiles)
{
  struct Row {
    const char* family;
    const char* files[4];  // plain, bold, italic, bold italic
  };
  const Row rows[] = {
      {"Times New Roman", {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"}},
      {"Arial", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
      {"Courier New",
       {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"}},
  };
  // In the order of Row::files; the suffix is part of the face name, from which the manager works
  // out weight and slant.
  const char* styles[4] = {"", " Bold", " Italic", " Bold Italic"};
  for (const Row& row : rows)
    for (int s = 0; s < 4; ++s) {
      std::string name = std::string(row.family) + styles[s];
      SCOPED_TRACE(name);
      Font font(name.c_str());
      ASSERT_NE(font.get(), nullptr);
      EXPECT_EQ(font.file(), row.files[s]);
      // Outline fonts are 128 pixels high: the cell, not the em.
      EXPECT_EQ(font.object()->request.lfHeight, 128);
      EXPECT_EQ(font.object()->request.lfOutPrecision, OUT_TT_ONLY_PRECIS);
    }
  // An unknown family fails rather than falling back to some other font, whereas a null name
  // leaves the choice to the mapper.
  EXPECT_EQ(manager().createFont("No Such Family Anywhere", "EN", 0), nullptr);
  HFONT unnamed = manager().createFont(nullptr, "EN", 0);
  EXPECT_NE(unnamed, nullptr) << "no name picks by pitch and family";
  manager().deleteFont(unnamed);
}

TEST(ZpWin32FontManager, PointSizesAreCharacterHeightsAtTheScreensResolution)
{
  Font twelve("Arial", "EN", 12);
  ASSERT_NE(twelve.get(), nullptr);
  // A negative height asks for the character height without internal leading: 12 x 96 / 72 = 16
  // pixels.
  EXPECT_EQ(twelve.object()->request.lfHeight, -16);
  Font seven("Arial", "EN", 7);
  EXPECT_EQ(seven.object()->request.lfHeight, -9);  // 7 x 96 x 10 / 720 = 9.33

  std::unique_ptr<ZpFontMetrics> metrics(manager().getFontMetrics(twelve.get()));
  ASSERT_NE(metrics, nullptr);
  TEXTMETRICA text{};
  HDC dc = CreateCompatibleDC(nullptr);
  // The metrics are those of the font selected into the context, so the same font is measured here
  // directly through GDI.
  SelectObject(dc, twelve.get());
  GetTextMetricsA(dc, &text);
  // Puts a stock font in place before the context goes, so that it no longer holds the manager's
  // font.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteDC(dc);
  // Metrics are whole percentages of the cell height. Multiplying before the integer division
  // matters, since the ascent divided by the height first would give 0.
  EXPECT_EQ(metrics->ascent, text.tmAscent * 100 / text.tmHeight);
  EXPECT_EQ(metrics->descent, text.tmDescent * 100 / text.tmHeight);
  EXPECT_GT(metrics->ascent, metrics->descent);
  EXPECT_EQ(manager().getFontMetrics(nullptr), nullptr);
}

TEST(ZpWin32FontManager, GlyphOutlinesInCellUnits)
{
  Font arial("Arial");
  ASSERT_NE(arial.get(), nullptr);
  Outline o = outlineOf(arial.get(), 'O');
  Outline i = outlineOf(arial.get(), 'I');
  ASSERT_TRUE(o && i);
  // The outer and the inner edge of the letter.
  EXPECT_EQ(o->contours.size(), 2u);
  ASSERT_EQ(i->contours.size(), 1u);
  // 'I' is a bar: its corners, each once, standing on the baseline below the ascent.
  const std::vector<ZptVec2f>& bar = i->contours[0];
  EXPECT_EQ(bar.size(), 4u);
  // Both start at the far end of the 0 to 1 range, so points between them replace the starting
  // values.
  float top = 0, bottom = 1;
  for (const ZptVec2f& p : bar) {
    top = std::max(top, p[1]);
    bottom = std::min(bottom, p[1]);
  }
  EXPECT_FLOAT_EQ(bottom, 0.0f);
  EXPECT_GT(top, 0.5f);
  EXPECT_LT(top, 0.8f);
  EXPECT_EQ(outlineOf(arial.get(), ' ')->contours.size(), 0u) << "a space has an advance only";

  // The advance of 'M' is FreeType's at the same em, in cell units.
  auto face = arial.object()->face();
  FT_Library library = nullptr;
  FT_Face reference = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, face->file().c_str(), 0, &reference), 0);
  // FreeType takes the size in 64ths of a point, and at 72 dpi one point is one pixel, so this
  // sets the em to the same number of pixels as the manager's face.
  ASSERT_EQ(FT_Set_Char_Size(reference, 0, std::lround(face->emSize() * 64), 72, 72), 0);
  // Hinting would round the advance to whole pixels.
  ASSERT_EQ(FT_Load_Char(reference, 'M', FT_LOAD_NO_HINTING), 0);
  // Dividing by 64 gives pixels, and dividing by 128 turns those into parts of the cell height.
  double expected = reference->glyph->advance.x / 64.0 / 128.0;
  FT_Done_Face(reference);
  FT_Done_FreeType(library);
  Outline m = outlineOf(arial.get(), 'M');
  ASSERT_TRUE(m);
  // A 64th of the cell is 2 of its 128 pixels.
  EXPECT_NEAR(m->advance[0], expected, 1.0 / 64);
  EXPECT_EQ(m->advance[1], 0.0f);
}

// Language codes are matched in either case. Some rows choose a glyph path and the others keep the
// one in force, so each row runs after a font that turned the 8-bit path on and after one that
// turned it off. Codes such as "de", "e", an empty string and null behave like EN, while "xx"
// selects the 16-bit path.
TEST(ZpWin32FontManager, LanguageRowsSetCharsetCodePageAndGlyphPath)
{
  struct Row {
    const char* language;
    DWORD charset;
    int codePage;
    int path;  // 1: 8-bit, 0: 16-bit, -1: unchanged
  };
  const Row rows[] = {
      {"EN", 0, 1252, 1},    {"ja", 128, 932, -1}, {"RU", 204, 1251, -1}, {"tr", 162, 1254, -1},
      {"EL", 161, 1253, 1},  {"KO", 130, 949, -1}, {"LV", 186, 1257, -1}, {"LT", 186, 1257, -1},
      {"TH", 222, 874, -1},  {"IW", 177, 1255, 1}, {"AR", 178, 1256, -1}, {"zh-tw", 136, 950, -1},
      {"L1", 0, 1252, 1},    {"L2", 238, 1250, 1}, {"SX", 2, 1252, 1},    {"xx", 0, 1252, 0},
      {"de", 0, 1252, 1},    {"", 0, 1252, 1},     {"e", 0, 1252, 1},     {nullptr, 0, 1252, 1},
  };
  for (const Row& row : rows)
    for (bool before : {false, true}) {
      SCOPED_TRACE(std::string(row.language ? row.language : "(null)") + (before ? " after EN" : " after XX"));
      // Sets the manager's glyph path before the font under test is made: EN gives the 8-bit path,
      // XX the 16-bit one. Without it, the -1 rows would depend on the previous row.
      Font previous("Arial", before ? "EN" : "XX");
      Font font("Arial", row.language);
      ASSERT_NE(font.get(), nullptr);
      EXPECT_EQ(font.object()->request.lfCharSet, row.charset);
      EXPECT_EQ(manager().codePage(), row.codePage);
      // For -1 the flag has to be what the previous font left, which is the value of before.
      EXPECT_EQ(manager().eightBitGlyphs(), row.path == -1 ? before : row.path == 1);
      EXPECT_FALSE(manager().convertsCodePage());
    }
  EXPECT_EQ(manager().isUnicodePlatform(), 1);
}

TEST(ZpWin32FontManager, MissingGlyphsOnTheEightAndSixteenBitPaths)
{
  // Hiragana is in no DejaVu face.
  const unsigned short missing = 0x3042;
  // The path is a state of the manager, so the 16-bit outlines have to be fetched before the EN
  // font below switches it.
  Font sixteen("Arial", "XX");
  EXPECT_EQ(outlineOf(sixteen.get(), missing), nullptr);
  Outline euroWide = outlineOf(sixteen.get(), 0x20AC);

  Font eight("Arial", "EN");
  Outline dash = outlineOf(eight.get(), '-');
  // On the 8-bit path a glyph the font lacks is drawn as '-', where the 16-bit path gives null.
  Outline drawn = outlineOf(eight.get(), missing);
  ASSERT_TRUE(dash && drawn);
  EXPECT_EQ(drawn->contours.size(), dash->contours.size());
  EXPECT_EQ(drawn->advance[0], dash->advance[0]);
  // The 8-bit path finds glyphs by their Unicode code, not by its low byte.
  Outline euro = outlineOf(eight.get(), 0x20AC);
  // AC is the low byte of 20AC; a lookup by that byte would give this glyph for the euro sign.
  Outline notSign = outlineOf(eight.get(), 0xAC);
  ASSERT_TRUE(euro && euroWide && notSign);
  EXPECT_EQ(euro->contours.size(), euroWide->contours.size());
  EXPECT_EQ(euro->contours[0].size(), euroWide->contours[0].size());
  // The two glyphs have to differ in the number of contours or in the size of the first one.
  EXPECT_NE(euro->contours.size() == notSign->contours.size() && euro->contours[0].size() == notSign->contours[0].size(),
            true);

  // The 8-bit platform converts to the code page first: a character it lacks is "-". Its
  // state stays on in the manager, so a manager of the test's own.
  Win9x platform;
  // Made while the 8-bit platform is in force. Locals go in reverse order, so this manager is gone
  // before the platform is reset.
  ZpWin32FontManager local;
  EXPECT_EQ(local.isUnicodePlatform(), 0);
  HFONT greek = local.createFont("Arial", "EL", 0);
  ASSERT_NE(greek, nullptr);
  EXPECT_TRUE(local.eightBitGlyphs());
  EXPECT_TRUE(local.convertsCodePage());
  // Alpha is in code page 1253, which EL selects, and keeps its own glyph.
  std::unique_ptr<ZpGlyphOutline> alpha(local.getGlyphOutline(greek, 0x03B1));
  // The Cyrillic letter is not in code page 1253, so it is turned into '-' before the font is
  // asked.
  std::unique_ptr<ZpGlyphOutline> cyrillic(local.getGlyphOutline(greek, 0x0436));
  ASSERT_TRUE(alpha && cyrillic);
  EXPECT_NE(alpha->advance[0], dash->advance[0]);
  EXPECT_EQ(cyrillic->advance[0], dash->advance[0]);
  EXPECT_EQ(cyrillic->contours.size(), dash->contours.size());
  local.deleteFont(greek);
}

TEST(ZpWin32FontManager, CurrentFontFollowsSelectionAndDeletion)
{
  // A plain handle rather than a Font, because the test deletes it halfway and goes on using the
  // stale value.
  HFONT font = manager().createFont("Arial", "EN", 0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(manager().selectFont(font), 1);
  EXPECT_EQ(manager().getCurrentFont(), font);
  // Creating another font and drawing from it must leave the current font alone.
  Font other("Times New Roman");
  Outline glyph = outlineOf(other.get(), 'A');
  EXPECT_TRUE(glyph);
  EXPECT_EQ(manager().getCurrentFont(), font);
  // Deleting the current font has to clear it, or the manager would keep a dead handle.
  manager().deleteFont(font);
  EXPECT_EQ(manager().getCurrentFont(), nullptr);
  EXPECT_EQ(manager().selectFont(font), 0) << "the handle is gone";
  EXPECT_EQ(manager().getGlyphOutline(font, 'A'), nullptr);
}

// Two scenes, each on its own thread, ask for glyphs of their own fonts at once.
TEST(ZpWin32FontManager, OutlinesOfTwoFontsFromTwoThreads)
{
  Font sans("Arial"), mono("Courier New");
  // Measured before the second thread starts, one font after the other.
  float expected[2] = {outlineOf(sans.get(), 'i')->advance[0], outlineOf(mono.get(), 'i')->advance[0]};
  // Without a difference between the two advances, a glyph taken from the wrong font would go
  // unnoticed.
  ASSERT_NE(expected[0], expected[1]);
  // Each thread writes only its own element, and both are read after the join, so no lock is
  // needed. The loop collects its result here and leaves the checks to the main thread.
  bool same[2] = {true, true};
  auto work = [&](int which) {
    HFONT font = which == 0 ? sans.get() : mono.get();
    for (int i = 0; i < 200; ++i) {
      Outline glyph = outlineOf(font, 'i');
      same[which] = same[which] && glyph && glyph->advance[0] == expected[which];
    }
  };
  std::thread other(work, 1);
  // The second font runs on the main thread, at the same time as the other.
  work(0);
  other.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}

// Texels are four bytes with the coverage in the last one and the colour already multiplied by it.
// For the green of 0.5, full coverage gives 0.5 x 255 = 127.5, cut to 127.
TEST(ZpWin32FontManager, TextBitmapsAreCellSquaresOfCoverage)
{
  Font arial("Arial");
  int width = 0, height = 0;
  auto pixels = manager().makeTextBitmap(arial.get(), 'T', 1.0f, 0.5f, 0.0f, &width, &height);
  ASSERT_NE(pixels, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // Measures the cell height in GDI, which both sides of the bitmap have to match.
  SelectObject(dc, arial.get());
  TEXTMETRICA text{};
  GetTextMetricsA(dc, &text);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteDC(dc);
  EXPECT_EQ(width, text.tmHeight) << "texels, not bytes, per row";
  EXPECT_EQ(height, text.tmHeight);
  int full = 0, partial = 0, empty = 0;
  long inkTop = 0, inkBottom = 0;  // ink in the upper and lower half of the rows
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      const unsigned char* t = pixels.get() + 4 * (static_cast<size_t>(row) * width + column);
      unsigned v = t[3];
      if (v == 255) {
        ++full;
        EXPECT_EQ(t[0], 255);
        EXPECT_EQ(t[1], 127);
        EXPECT_EQ(t[2], 0);
      } else if (v == 0) {
        ++empty;
        // The bitwise or is 0 only if each of the three bytes is 0, so uncovered texels carry no
        // colour.
        EXPECT_EQ(t[0] | t[1] | t[2], 0);
      } else {
        ++partial;
        EXPECT_EQ(t[0], v);
        EXPECT_EQ(t[1], static_cast<unsigned char>(0.5f * static_cast<float>(v)));
      }
      (row >= height / 2 ? inkTop : inkBottom) += v;
    }
  EXPECT_GT(full, 50);
  EXPECT_GT(partial, 0);
  EXPECT_GT(empty, full);
  // With more than twice the ink in the later rows, a bitmap stored top-down would fail here.
  EXPECT_GT(inkTop, 2 * inkBottom) << "rows run bottom-up: the bar of the T is in the last rows";
  EXPECT_EQ(manager().makeTextBitmap(nullptr, 'T', 1, 1, 1, &width, &height), nullptr);
  // A failed call sets the size to 0 instead of leaving the one from the bitmap above.
  EXPECT_EQ(width, 0);
}

}  // namespace
