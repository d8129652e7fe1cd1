// Text output, text boxes and rectangles on memory DIBs: where the ink lands, what the
// background mode leaves, and the sizes the measuring calls answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ZsWin32.h"

namespace {

// Pixels read back as 0xRRGGBB while RGB() packs red into the low byte, so RGB(255, 0, 0) is found
// as 0xff0000 in the canvas.
constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kBlack = 0x000000;

// A white top-down 32-bit DIB selected into a memory context, with an Arial font of the
// given character height.
class Canvas {
public:
    Canvas(int width, int height, int fontHeight = -16) : mWidth(width), mHeight(height) {
        BITMAPINFO info{};
        // The negative height puts row 0 at the top, so y grows downwards as it does in the
        // drawing calls. At 32 bits a pixel the rows carry no padding, which lets at() index with
        // y * width + x.
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        mBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&mBits), nullptr, 0);
        mDC = CreateCompatibleDC(nullptr);
        mOldBitmap = SelectObject(mDC, mBitmap);
        mFont = CreateFontA(fontHeight, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_EMBEDDED,
                            DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
        mOldFont = SelectObject(mDC, mFont);
        clear(kWhite);
    }
    // The original objects go back into the context first, because GDI does not properly free a
    // bitmap or font that is still selected.
    ~Canvas() {
        SelectObject(mDC, mOldFont);
        SelectObject(mDC, mOldBitmap);
        DeleteDC(mDC);
        DeleteObject(mFont);
        DeleteObject(mBitmap);
    }
    HDC dc() const { return mDC; }
    // The top byte of a 32-bit BI_RGB pixel carries no colour and is masked off before comparing.
    // Coordinates are not checked, so they must lie on the canvas.
    uint32_t at(int x, int y) const { return mBits[static_cast<size_t>(y) * mWidth + x] & 0xffffff; }
    void clear(uint32_t rgb) {
        for (int i = 0; i < mWidth * mHeight; ++i) mBits[i] = rgb;
    }
    // The box of pixels that differ from rgb; empty when there are none.
    RECT inkBox(uint32_t background) const {
        // The box starts inside out and each differing pixel widens it. Right and bottom are
        // exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}. With no ink the box keeps left
        // at the width and right at 0.
        RECT box{mWidth, mHeight, 0, 0};
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                if (at(x, y) != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    int count(uint32_t rgb) const {
        int n = 0;
        for (int i = 0; i < mWidth * mHeight; ++i) n += (mBits[i] & 0xffffff) == rgb;
        return n;
    }

private:
    int mWidth, mHeight;
    uint32_t* mBits = nullptr;
    HBITMAP mBitmap;
    HDC mDC;
    HFONT mFont;
    HGDIOBJ mOldBitmap, mOldFont;
};

TEXTMETRICA metricsOf(HDC dc) {
    TEXTMETRICA metrics{};
    EXPECT_TRUE(GetTextMetricsA(dc, &metrics));
    return metrics;
}

// Measures the word first, then draws it in both background modes at the same spot. The opaque box
// must equal the measured cell exactly, while the transparent one can only be bounded, since the
// ink depends on the glyph shapes.
TEST(ZsTextDraw, OpaqueTextFillsItsCellsTransparentTextOnlyInks) {
    Canvas canvas(200, 40);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"Hello", 5, &extent));
    TEXTMETRICA metrics = metricsOf(canvas.dc());
    EXPECT_EQ(extent.cy, metrics.tmHeight);
    EXPECT_GT(extent.cx, 20);

    SetBkMode(canvas.dc(), OPAQUE);
    SetBkColor(canvas.dc(), RGB(0, 0, 255));
    SetTextColor(canvas.dc(), RGB(255, 0, 0));
    ASSERT_TRUE(TextOutW(canvas.dc(), 10, 5, u"Hello", 5));
    RECT box = canvas.inkBox(kWhite);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.right, 10 + extent.cx);
    EXPECT_EQ(box.bottom, 5 + extent.cy);
    // Only pixels of pure red are counted, so blended edge pixels do not help reach the limit.
    EXPECT_GT(canvas.count(0xff0000), 20) << "solid ink in the text colour";
    EXPECT_EQ(canvas.at(10, 5), 0x0000ffu) << "the cell's corner is background";

    canvas.clear(kWhite);
    SetBkMode(canvas.dc(), TRANSPARENT);
    ASSERT_TRUE(TextOutW(canvas.dc(), 10, 5, u"Hello", 5));
    // The blue background colour is still set on the context here; only the mode keeps it from
    // being painted.
    EXPECT_EQ(canvas.count(0x0000ff), 0);
    box = canvas.inkBox(kWhite);
    EXPECT_GE(box.left, 10);
    EXPECT_GT(box.top, 5) << "the ink starts below the cell's internal leading";
    // The bottom is exclusive, so ink resting on the baseline ends at 5 + tmAscent. One further
    // row is tolerated.
    EXPECT_LE(box.bottom, 5 + metrics.tmAscent + 1) << "no descenders in Hello";

    // The UTF-8 form draws the same.
    Canvas narrow(200, 40);
    SetBkMode(narrow.dc(), TRANSPARENT);
    SetTextColor(narrow.dc(), RGB(255, 0, 0));
    ASSERT_TRUE(TextOutA(narrow.dc(), 10, 5, "Hello", 5));
    RECT narrowBox = narrow.inkBox(kWhite);
    // At this point box holds the transparent result, so both forms are compared in the same mode.
    // RECT is four LONGs without padding, so comparing the bytes compares the fields.
    EXPECT_EQ(std::memcmp(&narrowBox, &box, sizeof box), 0);
}

TEST(ZsTextDraw, MeasuredLinesAndMissingGlyphs) {
    Canvas canvas(10, 10);
    TEXTMETRICA metrics = metricsOf(canvas.dc());
    SIZE one{}, two{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"ab", 2, &one));
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"abab", 4, &two));
    // Repeating the pair must double the width exactly, so advances have to add up with no
    // rounding or adjustment between the pairs.
    EXPECT_EQ(two.cx, 2 * one.cx);

    struct Row {
        const char16_t* text;
        UINT format;
        int lines;
        const char16_t* widest;
    };
    // Each row gives the line count and the text whose width sets the right edge. A trailing
    // newline opens a second, empty line, \r\n is one break, and DT_SINGLELINE keeps the newline
    // within the one line, so the whole string is measured.
    const Row rows[] = {
        {u"abab", DT_LEFT, 1, u"abab"},
        {u"ab\nabab", DT_CENTER, 2, u"abab"},
        {u"abab\r\nab", DT_RIGHT, 2, u"abab"},
        {u"ab\n", DT_LEFT, 2, u"ab"},
        {u"ab\nab", DT_SINGLELINE, 1, u"ab\nab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text)));
        // An origin away from zero shows that DT_CALCRECT keeps left and top, whatever the
        // alignment, and derives the other two edges from them. For "ab\nabab" the bottom becomes
        // 3 + 2 * tmHeight and the right edge 7 plus the width of "abab".
        RECT rect{7, 3, 0, 0};
        int height = DrawTextW(canvas.dc(), row.text, -1, &rect, DT_CALCRECT | row.format);
        SIZE widest{};
        GetTextExtentPoint32W(canvas.dc(), row.widest, static_cast<int>(std::char_traits<char16_t>::length(row.widest)),
                              &widest);
        EXPECT_EQ(height, row.lines * metrics.tmHeight);
        EXPECT_EQ(rect.left, 7);
        EXPECT_EQ(rect.top, 3);
        EXPECT_EQ(rect.right, 7 + widest.cx);
        EXPECT_EQ(rect.bottom, 3 + height);
    }
    RECT empty{5, 5, 0, 0};
    // Empty text has no lines at all, so the height is 0 and the right edge moves from 0 to the
    // left edge, 5.
    EXPECT_EQ(DrawTextW(canvas.dc(), u"", 0, &empty, DT_CALCRECT), 0);
    EXPECT_EQ(empty.right, 5);

    // A code no face has still advances, as the font's missing-glyph box.
    SIZE missing{};
    // This code lies above U+FFFF and takes two UTF-16 units, hence a length of 2 for one
    // character.
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"\U000F0000", 2, &missing));
    EXPECT_GT(missing.cx, 0);

    RECT rect{0, 0, 10, 10};
    EXPECT_EQ(DrawTextW(canvas.dc(), nullptr, 3, &rect, 0), 0);
    EXPECT_EQ(DrawTextW(canvas.dc(), u"a", 1, nullptr, 0), 0);
    EXPECT_FALSE(TextOutW(nullptr, 0, 0, u"a", 1));
    HDC bare = CreateCompatibleDC(nullptr);
    SelectObject(bare, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(GetTextExtentPoint32W(bare, u"a", 1, &one)) << "the stock font has a face";
    DeleteDC(bare);
}

// Draws the lines with DrawTextW on one canvas and places them by hand with TextOutW on the other,
// then compares every pixel. That checks the alignment without knowing any glyph's shape.
TEST(ZsTextDraw, LinesAlignWithinTheRectangleAndClipToIt) {
    Canvas canvas(300, 80);
    Canvas expected(300, 80);
    for (HDC dc : {canvas.dc(), expected.dc()}) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
    }
    TEXTMETRICA metrics = metricsOf(canvas.dc());
    SIZE wide{}, narrow{};
    GetTextExtentPoint32W(canvas.dc(), u"WWWWWW", 6, &wide);
    GetTextExtentPoint32W(canvas.dc(), u"Wi", 2, &narrow);
    const RECT area{20, 10, 220, 70};
    struct Row {
        UINT format;
        int wideLeft, narrowLeft;  // where each line's cell starts
    };
    const Row rows[] = {
        {DT_LEFT, 20, 20},
        {DT_CENTER, 20 + (200 - wide.cx) / 2, 20 + (200 - narrow.cx) / 2},
        {DT_RIGHT, 220 - wide.cx, 220 - narrow.cx},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        canvas.clear(kWhite);
        expected.clear(kWhite);
        RECT rect = area;
        EXPECT_EQ(DrawTextW(canvas.dc(), u"WWWWWW\nWi", -1, &rect, row.format), 2 * metrics.tmHeight);
        TextOutW(expected.dc(), row.wideLeft, 10, u"WWWWWW", 6);
        // The second line sits exactly tmHeight below the first, so no external leading is
        // expected between lines.
        TextOutW(expected.dc(), row.narrowLeft, 10 + metrics.tmHeight, u"Wi", 2);
        int differing = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 300; ++x) differing += canvas.at(x, y) != expected.at(x, y);
        EXPECT_EQ(differing, 0);
        // Two blank canvases would also match, so this makes sure that something was drawn.
        EXPECT_GT(canvas.count(kBlack), 50);
    }

    // Clipped to the rectangle unless DT_NOCLIP.
    canvas.clear(kWhite);
    // Only 10 pixels wide, so that six letters overrun it. The ink box's right edge is exclusive:
    // 30 means the last inked column is 29.
    RECT small{20, 10, 30, 70};
    DrawTextW(canvas.dc(), u"IIIIII", 6, &small, DT_LEFT);
    EXPECT_LE(canvas.inkBox(kWhite).right, 30);
    canvas.clear(kWhite);
    DrawTextW(canvas.dc(), u"IIIIII", 6, &small, DT_LEFT | DT_NOCLIP);
    EXPECT_GT(canvas.inkBox(kWhite).right, 30);
}

TEST(ZsTextDraw, RectanglesWithPensAndBrushes) {
    Canvas canvas(40, 40);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(canvas.dc(), pen);
    HGDIOBJ oldBrush = SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Rectangle(canvas.dc(), 5, 5, 15, 12));
    RECT box = canvas.inkBox(kWhite);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.right, 15);
    EXPECT_EQ(box.bottom, 12);
    EXPECT_EQ(canvas.at(10, 8), kWhite) << "a hollow brush leaves the inside";
    // The figure is 10 by 7, as right and bottom are exclusive. Two full rows give 2 * 10, and the
    // two sides add 7 - 2 = 5 each, 30 in all, with no corner counted twice.
    EXPECT_EQ(canvas.count(0xff0000), 2 * 10 + 2 * 5);

    // Even widths stay inside the figure, two pixels deep.
    canvas.clear(kWhite);
    HPEN thick = CreatePen(PS_SOLID, 2, RGB(0, 255, 0));
    SelectObject(canvas.dc(), thick);
    // The red pen can go only now that the thick one has taken its place in the context.
    DeleteObject(pen);
    SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Rectangle(canvas.dc(), 5, 5, 15, 15));
    box = canvas.inkBox(kWhite);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 15);
    EXPECT_EQ(canvas.at(6, 10), 0x00ff00u);
    EXPECT_EQ(canvas.at(7, 10), kBlack) << "the brush fills inside the pen";
    // The figure covers 10 * 10 = 100 pixels, and a two-pixel frame leaves a 6 * 6 inside, so 64
    // are green.
    EXPECT_EQ(canvas.count(0x00ff00), 100 - 36);

    // The canvas's own pen and brush return before the thick pen is deleted. The black brush is a
    // stock object and needs no deletion.
    SelectObject(canvas.dc(), oldPen);
    SelectObject(canvas.dc(), oldBrush);
    DeleteObject(thick);

    POINT points[2] = {{3, 4}, {-5, 6}};
    // A new context maps logical units one to one to device pixels, so the points come back
    // unchanged, negative ones included.
    ASSERT_TRUE(DPtoLP(canvas.dc(), points, 2));
    EXPECT_EQ(points[1].x, -5);
    EXPECT_EQ(points[1].y, 6);
    EXPECT_FALSE(DPtoLP(nullptr, points, 2));
}

}  // namespace
