// Fonts over fontconfig and FreeType: which files the names open, the height rules, the
// metrics and the native outlines.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ZsFontFace.h"
#include "ZsGdiObject.h"
#include "ZsWin32.h"

namespace {

// A negative height asks for a character height, a positive one for a cell height, and 0 leaves
// the size to the mapper. The caller owns the handle that comes back, which is null when the font
// can't be made.
HFONT makeFont(const char* name, int height = -16, int weight = FW_DONTCARE, DWORD italic = 0,
               DWORD pitchAndFamily = DEFAULT_PITCH) {
    return CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_EMBEDDED,
                       DEFAULT_QUALITY, pitchAndFamily, name);
}

// Compares well across machines because the directory is cut off and just the file name is left.
// The handle and its face are both checked first, so a failed lookup shows as a mismatch in the
// calling test instead of a crash.
std::string fileOf(HFONT font) {
    auto object = ZsGdiObject::getAs<ZsFont>(font);
    if (!object || !object->face()) return "";
    return std::filesystem::path(object->face()->file()).filename().string();
}

// A memory context with the font selected, both released at the end.
class FontContext {
public:
    // Takes over the font: the caller must not delete it, and must not use the handle after this
    // object is gone.
    explicit FontContext(HFONT font) : mFont(font), mDC(CreateCompatibleDC(nullptr)) {
        mOld = SelectObject(mDC, font);
    }
    ~FontContext() {
        // The order matters. GDI does not delete a font that is still selected into a context, so
        // the former object goes back first, then the context goes, then the font.
        SelectObject(mDC, mOld);
        DeleteDC(mDC);
        DeleteObject(mFont);
    }
    HDC dc() const { return mDC; }

private:
    HFONT mFont;
    HDC mDC;
    HGDIOBJ mOld;
};

// MAT2 lists eM11, eM12, eM21 and eM22, and FIXED puts its fraction before its whole part, so {0,
// 1} is 1.0 and not a fraction.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The start point comes from the polygon header and is not repeated in the records; each record
// pairs a TT_PRIM type with the points that follow on from the previous end.
struct Contour {
    POINTFX start;
    std::vector<std::pair<WORD, std::vector<POINTFX>>> records;
};

// Walks a GGO_NATIVE buffer; fails the test on a malformed one.
std::vector<Contour> contoursOf(const std::vector<unsigned char>& buffer) {
    std::vector<Contour> contours;
    size_t at = 0;
    while (at < buffer.size()) {
        TTPOLYGONHEADER header;
        // EXPECT notes the failure but carries on, and ASSERT can't be used in a function that
        // returns a value, so each check is followed by its own break.
        EXPECT_GE(buffer.size() - at, sizeof header);
        if (buffer.size() - at < sizeof header) break;
        // Copied out instead of cast, because the buffer is plain bytes and promises no alignment
        // for the structure.
        std::memcpy(&header, buffer.data() + at, sizeof header);
        EXPECT_EQ(header.dwType, TT_POLYGON_TYPE);
        EXPECT_LE(header.cb, buffer.size() - at);
        // The size in the header covers the header and its records. A size below the header's own
        // would stall or misplace the walk: with 0, the offset would never move on.
        if (header.cb > buffer.size() - at || header.cb < sizeof header) break;
        Contour contour{header.pfxStart, {}};
        size_t end = at + header.cb;
        size_t p = at + sizeof header;
        while (p < end) {
            // A record is two WORDs, type and count, and then count points of 8 bytes. With a
            // count of 3 it takes 4 + 24 = 28 bytes.
            WORD type, count;
            std::memcpy(&type, buffer.data() + p, 2);
            std::memcpy(&count, buffer.data() + p + 2, 2);
            std::vector<POINTFX> points(count);
            EXPECT_LE(p + 4 + count * sizeof(POINTFX), end);
            // Leaves just the inner loop: the records read so far are kept, and the walk goes on
            // at the end the header gave.
            if (p + 4 + count * sizeof(POINTFX) > end) break;
            std::memcpy(points.data(), buffer.data() + p + 4, count * sizeof(POINTFX));
            contour.records.emplace_back(type, points);
            p += 4 + count * sizeof(POINTFX);
        }
        contours.push_back(contour);
        at = end;
    }
    return contours;
}

// Asks twice: a null buffer gets the size needed, then a buffer of exactly that size is filled. An
// error and a glyph without contours both come back as an empty vector, so tests check for
// emptiness before they rely on the bytes.
std::vector<unsigned char> nativeOutline(HDC dc, UINT code) {
    GLYPHMETRICS metrics{};
    DWORD size = GetGlyphOutlineW(dc, code, GGO_NATIVE, &metrics, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR) return {};
    std::vector<unsigned char> buffer(size);
    EXPECT_EQ(GetGlyphOutlineW(dc, code, GGO_NATIVE, &metrics, size, buffer.data(), &kIdentity), size);
    return buffer;
}

// The whole part is signed and the fraction always adds to it: -0.5 is held as value -1 and fract
// 32768, giving -1 + 0.5.
double toDouble(FIXED f) { return f.value + f.fract / 65536.0; }

// Expects the DejaVu fonts to be installed, since the rows name their files as the substitutes for
// the Windows families.
TEST(ZsFont, NamesOpenTheirFiles) {
    struct Row {
        const char* name;
        int weight;
        DWORD italic;
        const char* file;
    };
    // Most rows pass a normal weight and no slant, so that only the style words in the name can
    // lead to the bold or slanted file.
    const Row rows[] = {
        {"Times New Roman", FW_NORMAL, 0, "DejaVuSerif.ttf"},
        {"Times New Roman Bold", FW_NORMAL, 0, "DejaVuSerif-Bold.ttf"},
        {"Times New Roman Italic", FW_NORMAL, 0, "DejaVuSerif-Italic.ttf"},
        {"Times New Roman Bold Italic", FW_NORMAL, 0, "DejaVuSerif-BoldItalic.ttf"},
        {"Arial", FW_NORMAL, 0, "DejaVuSans.ttf"},
        {"Arial Bold", FW_NORMAL, 0, "DejaVuSans-Bold.ttf"},
        {"Arial Italic", FW_NORMAL, 0, "DejaVuSans-Oblique.ttf"},
        {"Arial Bold Italic", FW_NORMAL, 0, "DejaVuSans-BoldOblique.ttf"},
        {"Courier New", FW_NORMAL, 0, "DejaVuSansMono.ttf"},
        {"Courier New Bold", FW_NORMAL, 0, "DejaVuSansMono-Bold.ttf"},
        {"Courier New Italic", FW_NORMAL, 0, "DejaVuSansMono-Oblique.ttf"},
        {"Courier New Bold Italic", FW_NORMAL, 0, "DejaVuSansMono-BoldOblique.ttf"},
        // Weight and slant from the description itself.
        {"Arial", FW_BOLD, 1, "DejaVuSans-BoldOblique.ttf"},
        {"Times New Roman", FW_SEMIBOLD, 0, "DejaVuSerif-Bold.ttf"},
        // A family fontconfig has, named in another case.
        {"dejavu serif", FW_NORMAL, 0, "DejaVuSerif.ttf"},
    };
    for (const Row& row : rows) {
        // The trace names the row in a failure message, as the assertions are the same for each.
        SCOPED_TRACE(row.name);
        HFONT font = makeFont(row.name, -16, row.weight, row.italic);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(fileOf(font), row.file);
        EXPECT_TRUE(DeleteObject(font));
    }
}

// Fontconfig's matching offers some nearest font for nearly every request, so a null handle shows
// that the substitute is turned down. The second name begins with a known family and ends in a
// style word, and that must not be enough.
TEST(ZsFont, UnknownFamilyFails) {
    EXPECT_EQ(makeFont("No Such Family Anywhere"), nullptr);
    EXPECT_EQ(makeFont("Arial Narrowest Bold"), nullptr);
}

TEST(ZsFont, HeightsBeyondTheOutlineRangeFail) {
    // 8192 is the largest character height accepted; the calls at the end try one pixel more and
    // both ends of the int range.
    HFONT largest = makeFont("Arial", -8192);
    ASSERT_NE(largest, nullptr);
    {
        // The context owns the font and releases it at the end of this block.
        FontContext context(largest);
        GLYPHMETRICS metrics{};
        ASSERT_NE(GetGlyphOutlineW(context.dc(), 'W', GGO_NATIVE, &metrics, 0, nullptr, &kIdentity), GDI_ERROR);
        // gmCellIncX is a 16-bit signed field, so an advance above 32767 would wrap; at this
        // height it still fits.
        EXPECT_GT(metrics.gmCellIncX, 8000) << "the advance of a glyph almost an em wide, unwrapped";
    }
    EXPECT_EQ(makeFont("Arial", -8193), nullptr);
    // Written as a subtraction because 2147483648 is no int literal. This value has no positive
    // counterpart in an int, so a range check can't simply negate the height.
    EXPECT_EQ(makeFont("Arial", -2147483647 - 1), nullptr);
    EXPECT_EQ(makeFont("Arial", 2147483647), nullptr);
}

// The dashboard's thread and the scene's ask for outlines at once.
TEST(ZsFont, OutlinesFromTwoThreads) {
    // Made on one thread before the other starts, so it serves as the reference for both.
    std::vector<unsigned char> expected;
    {
        FontContext context(makeFont("Arial", 128));
        expected = nativeOutline(context.dc(), 'g');
    }
    ASSERT_FALSE(expected.empty());
    // Each thread makes its own font and context. They share the expected bytes, which are only
    // read, and whatever the font code keeps in common underneath, which is what the test puts
    // under load.
    auto work = [&expected](bool* same) {
        FontContext context(makeFont("Arial", 128));
        *same = true;
        // After the first difference the && skips the remaining outlines, and the result stays
        // false.
        for (int i = 0; i < 50; ++i) *same = *same && nativeOutline(context.dc(), 'g') == expected;
    };
    // One flag for each thread, so neither writes to the other's; the second is read only after
    // the join.
    bool first = false, second = false;
    std::thread other(work, &second);
    work(&first);
    other.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

TEST(ZsFont, EmptyNameChoosesByPitchAndFamily) {
    // With no name given, the fixed pitch decides the family, and the weight still picks the bold
    // file in it.
    HFONT fixed = makeFont(nullptr, 0, FW_BOLD, 0, FIXED_PITCH);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fileOf(fixed), "DejaVuSansMono-Bold.ttf");
    DeleteObject(fixed);
    // Pitch and family share one argument: the low bits hold the pitch, and FF_ROMAN, a serif
    // family, is set above them.
    HFONT roman = makeFont("", 0, FW_NORMAL, 0, VARIABLE_PITCH | FF_ROMAN);
    ASSERT_NE(roman, nullptr);
    EXPECT_EQ(fileOf(roman), "DejaVuSerif.ttf");
    DeleteObject(roman);
}

// The first block gives a negative height and checks the character height, the second a positive
// one and checks the whole cell.
TEST(ZsFont, HeightsAreCellOrCharacterHeights) {
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
    // A size of 12 points counted in tenths of a point, of which an inch has 720: 12 * 96 * 10 /
    // 720 = 11520 / 720 = 16 pixels.
    int pixels = 12 * 96 * 10 / 720;
    ASSERT_EQ(pixels, 16);
    {
        FontContext context(makeFont("Arial", -pixels));
        TEXTMETRICA metrics{};
        ASSERT_TRUE(GetTextMetricsA(context.dc(), &metrics));
        // Internal leading is the part of the cell beyond the em, so taking it away must give back
        // the 16 pixels asked for.
        EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 16);
        EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, metrics.tmHeight);
        EXPECT_GT(metrics.tmInternalLeading, 0);
        EXPECT_EQ(metrics.tmWeight, FW_NORMAL);
        EXPECT_NE(metrics.tmPitchAndFamily & TMPF_TRUETYPE, 0);
        EXPECT_NE(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "set for variable pitch";
    }
    {
        // Weight and slant are left at their defaults in the call, so the bold and italic reported
        // below must come from the face that the name opened.
        FontContext context(makeFont("Courier New Bold Italic", 128));
        TEXTMETRICA metrics{};
        ASSERT_TRUE(GetTextMetricsA(context.dc(), &metrics));
        EXPECT_EQ(metrics.tmHeight, 128);
        EXPECT_EQ(metrics.tmWeight, FW_BOLD);
        EXPECT_EQ(metrics.tmItalic, 1);
        EXPECT_EQ(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "clear for fixed pitch";
    }
}

TEST(ZsFont, OutlinesHaveTheirContoursStartingOnTheCurve) {
    FontContext context(makeFont("Arial", 128));
    struct Case {
        UINT code;
        size_t contours;
    };
    // The counts follow from the shapes: 'O' has an outer and an inner ring, 'B' one outline and
    // two holes, and 0xE9, an e with an acute accent, the two contours of the e plus the accent.
    for (Case c : {Case{'O', 2}, Case{'I', 1}, Case{'B', 3}, Case{0xE9, 3}}) {
        SCOPED_TRACE(c.code);
        std::vector<unsigned char> buffer = nativeOutline(context.dc(), c.code);
        ASSERT_FALSE(buffer.empty());
        std::vector<Contour> contours = contoursOf(buffer);
        EXPECT_EQ(contours.size(), c.contours);
        for (const Contour& contour : contours) {
            ASSERT_FALSE(contour.records.empty());
            for (const auto& [type, points] : contour.records) {
                EXPECT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE);
                if (type == TT_PRIM_QSPLINE) {
                    // A spline record needs at least one control point and the end point of the
                    // curve.
                    EXPECT_GE(points.size(), 2u);
                }
            }
        }
    }
    // 'I' is a rectangle: lines only, inside the metrics' black box.
    std::vector<Contour> bar = contoursOf(nativeOutline(context.dc(), 'I'));
    // Must stop the test on failure, because bar[0] is read below.
    ASSERT_EQ(bar.size(), 1u);
    GLYPHMETRICS metrics{};
    ASSERT_NE(GetGlyphOutlineA(context.dc(), 'I', GGO_METRICS, &metrics, 0, nullptr, &kIdentity), GDI_ERROR);
    // Glyphs are sized by the em: a capital stands inside the cell's ascent.
    TEXTMETRICA text{};
    ASSERT_TRUE(GetTextMetricsA(context.dc(), &text));
    EXPECT_LE(metrics.gmptGlyphOrigin.y, text.tmAscent);
    // Together with the line above, this keeps the top of the capital between two thirds of the
    // ascent and the ascent itself, which catches a glyph scaled too small as well as one too
    // large.
    EXPECT_GT(metrics.gmptGlyphOrigin.y, text.tmAscent * 2 / 3);
    for (const auto& [type, points] : bar[0].records) {
        EXPECT_EQ(type, TT_PRIM_LINE);
        for (const POINTFX& p : points) {
            EXPECT_GE(toDouble(p.x), metrics.gmptGlyphOrigin.x);
            // The origin is the top left corner of the black box and y grows upwards, so the box
            // reaches right by gmBlackBoxX and down by gmBlackBoxY. Those two are unsigned, and
            // the cast to double keeps the subtraction for the bottom edge from wrapping.
            EXPECT_LE(toDouble(p.x), metrics.gmptGlyphOrigin.x + static_cast<double>(metrics.gmBlackBoxX));
            EXPECT_LE(toDouble(p.y), metrics.gmptGlyphOrigin.y);
            EXPECT_GE(toDouble(p.y), metrics.gmptGlyphOrigin.y - static_cast<double>(metrics.gmBlackBoxY));
        }
    }
}

// FreeType's own face at the em size of a font of ours, for comparison.
class ReferenceFace {
public:
    // Opens the same file as the font under test. Any step that fails leaves the face null, which
    // the tests assert on before use.
    explicit ReferenceFace(const ZsFontFace& ours) {
        if (FT_Init_FreeType(&mLibrary) != 0) return;
        if (FT_New_Face(mLibrary, ours.file().c_str(), 0, &mFace) != 0) return;
        // FreeType takes sizes in 1/64 point, and at 72 dots per inch a point is a pixel: an em of
        // 110 pixels is passed as 7040. The width of 0 means the same as the height.
        if (FT_Set_Char_Size(mFace, 0, std::lround(ours.emSize() * 64), 72, 72) != 0) {
            FT_Done_Face(mFace);
            // Cleared so that the destructor does not release the face a second time.
            mFace = nullptr;
        }
    }
    ~ReferenceFace() {
        // The face goes before its library, since FT_Done_FreeType destroys the faces it still
        // holds.
        if (mFace) FT_Done_Face(mFace);
        if (mLibrary) FT_Done_FreeType(mLibrary);
    }
    FT_Face face() const { return mFace; }

private:
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

// Gives the 16.16 number as one integer, so points can be compared exactly: 1.5 is 65536 + 32768 =
// 98304.
int32_t rawOf(FIXED f) { return static_cast<int32_t>(f.value) * 65536 + f.fract; }

// The native outline holds FreeType's own points, each contour turned to start on an
// on-curve point, with a closing curve ending on the start again.
TEST(ZsFont, OutlinePointsAreFreeTypesFromAnOnCurveStart) {
    HFONT font = makeFont("Times New Roman", 128);
    ASSERT_NE(font, nullptr);
    // The face is read from the handle while the test still owns it; the FontContext below takes
    // it over.
    ReferenceFace reference(*ZsGdiObject::getAs<ZsFont>(font)->face());
    FT_Face ftFace = reference.face();
    ASSERT_NE(ftFace, nullptr);
    FontContext context(font);
    for (UINT code : {UINT{'O'}, UINT{'S'}, UINT{'g'}, UINT{'&'}, UINT{0x20AC}}) {
        SCOPED_TRACE(code);
        // Without hinting the points stay where scaling puts them, which the native outline is
        // compared against.
        ASSERT_EQ(FT_Load_Char(ftFace, code, FT_LOAD_NO_HINTING), 0);
        const FT_Outline& outline = ftFace->glyph->outline;
        std::vector<Contour> contours = contoursOf(nativeOutline(context.dc(), code));
        ASSERT_EQ(contours.size(), static_cast<size_t>(outline.n_contours));
        int first = 0;
        for (size_t c = 0; c < contours.size(); ++c) {
            // FreeType stores the index of each contour's last point. If the ends are 11 and 23,
            // the second contour runs from 12 to 23 and n is 12.
            int last = outline.contours[c];
            int n = last - first + 1;
            std::vector<std::pair<int32_t, int32_t>> ours = {{rawOf(contours[c].start.x), rawOf(contours[c].start.y)}};
            for (const auto& record : contours[c].records)
                for (const POINTFX& p : record.second) ours.emplace_back(rawOf(p.x), rawOf(p.y));
            // One point too many is allowed only as the start repeated by a closing curve, and it
            // is dropped before the comparison.
            if (ours.size() == static_cast<size_t>(n) + 1) {
                EXPECT_EQ(contours[c].records.back().first, TT_PRIM_QSPLINE);
                EXPECT_EQ(ours.back(), ours.front()) << "a closing curve ends on the start";
                ours.pop_back();
            }
            // Equal counts also show that no midpoints were inserted between neighbouring control
            // points.
            ASSERT_EQ(ours.size(), static_cast<size_t>(n)) << "contour " << c;
            bool matched = false;
            // Tries each on-curve point as the start, because the test fixes that the contour
            // begins on the curve but not at which point.
            for (int r = 0; r < n && !matched; ++r) {
                if (FT_CURVE_TAG(outline.tags[first + r]) != FT_CURVE_TAG_ON) continue;
                matched = true;
                for (int i = 0; i < n && matched; ++i) {
                    // Wraps around inside the contour: with n = 4 and r = 3 the points are taken
                    // in the order 3, 0, 1, 2.
                    const FT_Vector& p = outline.points[first + (r + i) % n];
                    // FreeType's coordinates are in 1/64 pixel and the raw values in 1/65536,
                    // hence the factor 1024: one pixel is 64 * 1024 = 65536.
                    matched = ours[static_cast<size_t>(i)] ==
                              std::make_pair(static_cast<int32_t>(p.x * 1024), static_cast<int32_t>(p.y * 1024));
                }
            }
            EXPECT_TRUE(matched) << "contour " << c;
            first = last + 1;
        }
    }
}

TEST(ZsFont, AdvanceMatchesFreeType) {
    HFONT font = makeFont("Arial", 128);
    ASSERT_NE(font, nullptr);
    ReferenceFace reference(*ZsGdiObject::getAs<ZsFont>(font)->face());
    FT_Face ftFace = reference.face();
    ASSERT_NE(ftFace, nullptr);
    ASSERT_EQ(FT_Load_Char(ftFace, 'M', FT_LOAD_NO_HINTING), 0);
    double expected = ftFace->glyph->advance.x / 64.0;

    FontContext context(font);
    GLYPHMETRICS metrics{};
    ASSERT_EQ(GetGlyphOutlineW(context.dc(), 'M', GGO_METRICS, &metrics, 0, nullptr, &kIdentity), 0u);
    // The advance is reported in whole pixels, so rounding may move it by half a pixel; the extra
    // 1/64 is one unit of FreeType's own scale.
    EXPECT_NEAR(metrics.gmCellIncX, expected, 0.5 + 1.0 / 64);
    EXPECT_EQ(metrics.gmCellIncY, 0);
    EXPECT_GT(metrics.gmBlackBoxX, 0u);
}

TEST(ZsFont, MissingGlyphsAndShortBuffersFail) {
    FontContext context(makeFont("Arial", 128));
    GLYPHMETRICS metrics{};
    // DejaVu has no CJK ideographs.
    EXPECT_EQ(GetGlyphOutlineW(context.dc(), 0x4E00, GGO_METRICS, &metrics, 0, nullptr, &kIdentity), GDI_ERROR);
    // A missing glyph must fail for outlines too, and not return 0, which stands for a glyph
    // without contours.
    EXPECT_EQ(GetGlyphOutlineW(context.dc(), 0x4E00, GGO_NATIVE, &metrics, 0, nullptr, &kIdentity), GDI_ERROR);
    // Not a character of the UTF-8 code page on its own.
    EXPECT_EQ(GetGlyphOutlineA(context.dc(), 0xE9, GGO_METRICS, &metrics, 0, nullptr, &kIdentity), GDI_ERROR);
    DWORD size = GetGlyphOutlineW(context.dc(), 'O', GGO_NATIVE, &metrics, 0, nullptr, &kIdentity);
    ASSERT_NE(size, GDI_ERROR);
    // One byte short of the size just reported, the tightest case that must be refused.
    std::vector<unsigned char> small(size - 1);
    EXPECT_EQ(GetGlyphOutlineW(context.dc(), 'O', GGO_NATIVE, &metrics, size - 1, small.data(), &kIdentity),
              GDI_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A space has metrics and no contours.
    EXPECT_EQ(GetGlyphOutlineW(context.dc(), ' ', GGO_NATIVE, &metrics, 0, nullptr, &kIdentity), 0u);
    // The metrics are filled in even though no outline bytes are needed.
    EXPECT_GT(metrics.gmCellIncX, 0);
}

TEST(ZsFont, StockFontsHaveAFace) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A stock font belongs to the system, so it is selected and put back but not deleted.
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
    TEXTMETRICA metrics{};
    EXPECT_TRUE(GetTextMetricsA(dc, &metrics));
    EXPECT_GT(metrics.tmHeight, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
}

}  // namespace
