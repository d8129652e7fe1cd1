// GDI text output: glyphs of the selected font blended by their coverage onto the target,
// lines measured and placed within a rectangle.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZsDrawTarget.h"
#include "ZsFontFace.h"
#include "ZsWin32.h"

namespace {

// Swaps COLORREF's 0x00BBGGRR into the target's 0x00RRGGBB: red 255, green 128, blue 0 goes from
// 0x000080FF to 0x00FF8000.
uint32_t rgbOf(COLORREF c) { return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Mixes each eight-bit channel on its own; the 127 rounds to the nearest value. White over black
// at coverage 128 gives (255 * 128 + 127) / 255 = 128 in each channel.
uint32_t blend(uint32_t under, uint32_t over, unsigned coverage) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned a = (under >> shift) & 0xff, b = (over >> shift) & 0xff;
        out |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    }
    return out;
}

// A context with a font that has a face; null with the last error set otherwise.
std::shared_ptr<ZsDeviceContext> textContext(HDC dc, std::shared_ptr<ZsFontFace>* face) {
    auto context = ZsGdiObject::getAs<ZsDeviceContext>(dc);
    if (!context) return nullptr;
    *face = context->font ? context->font->face() : nullptr;
    if (!*face) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return context;
}

int lineWidth(const ZsFontFace& face, const WCHAR* text, size_t length) {
    int width = 0;
    for (size_t i = 0; i < length; ++i) width += face.advance(text[i]);
    return width;
}

int cellHeight(const ZsFontFace& face) {
    TEXTMETRICA metrics;
    face.textMetrics(&metrics);
    return metrics.tmHeight;
}

// Draws one line with its cell's top left at (x, y) in the context's coordinates, within
// limit (null: anywhere). Only glyphs whose box meets the clip are rasterized, and the line
// ends where its pen has passed the clip: a line of any length costs the glyphs it shows.
void drawLine(ZsDrawTarget& t, const ZsDeviceContext& context, const ZsFontFace& face, int x, int y,
              const WCHAR* text, size_t length, const RECT* limit) {
    TEXTMETRICA metrics;
    face.textMetrics(&metrics);
    POINT o = t.origin();
    ZsRegion clip = t.clip();
    // limit is in the context's coordinates and the clip in the target's, so the origin is added:
    // with origin x 10, a left of 5 becomes 15. clip is a local copy, so the narrowing ends with
    // this line of text.
    if (limit) clip.intersect(RECT{limit->left + o.x, limit->top + o.y, limit->right + o.x, limit->bottom + o.y});
    int penX = x + o.x;
    int baseline = y + o.y + metrics.tmAscent;
    // The whole line's background goes down before any glyph; filled glyph by glyph, a cell could
    // wipe out ink that its neighbour hangs over into it.
    if (context.bkMode == OPAQUE) {
        RECT cell{penX, y + o.y, penX + lineWidth(face, text, length), y + o.y + metrics.tmHeight};
        uint32_t background = rgbOf(context.bkColour);
        for (const RECT& part : clip.rects()) {
            RECT r = ZsRegion::intersect(part, cell);
            if (ZsRegion::isEmpty(r)) continue;
            for (int py = r.top; py < r.bottom; ++py)
                for (int px = r.left; px < r.right; ++px) t.write(px, py, background);
            t.touched(r);
        }
    }
    const RECT bounds = clip.bounds();
    // Offsets from the pen and baseline, with top and bottom counted upwards, which is why they
    // are subtracted from the baseline below.
    const RECT ink = face.inkBounds();
    // Above or below the clip: no glyph of the line shows.
    if (clip.empty() || baseline - ink.top >= bounds.bottom || baseline - ink.bottom <= bounds.top) return;
    uint32_t colour = rgbOf(context.textColour);
    ZsGlyphImage glyph;
    for (size_t i = 0; i < length; ++i) {
        // Even the leftmost possible ink starts past the clip, so the rest of the line is skipped.
        if (penX + ink.left >= bounds.right) break;
        // Still left of the clip: the pen has to move on, but the glyph need not be rasterized.
        if (penX + ink.right <= bounds.left) {
            penX += face.advance(text[i]);
            continue;
        }
        if (!face.glyphImage(text[i], &glyph)) continue;
        const RECT box{penX + glyph.left, baseline - glyph.top, penX + glyph.left + glyph.width,
                       baseline - glyph.top + glyph.rows};
        for (const RECT& part : clip.rects()) {
            const RECT r = ZsRegion::intersect(part, box);
            if (ZsRegion::isEmpty(r)) continue;
            for (int py = r.top; py < r.bottom; ++py) {
                // Indexed from the glyph's box and not from r, because the clip may cut off the
                // box's top rows and left columns.
                const unsigned char* row = glyph.coverage.data() + static_cast<size_t>(py - box.top) * glyph.width;
                for (int px = r.left; px < r.right; ++px) {
                    unsigned coverage = row[px - box.left];
                    if (coverage == 0) continue;
                    // Full coverage replaces the pixel outright and saves reading it back.
                    t.write(px, py, coverage == 255 ? colour : blend(t.read(px, py), colour, coverage));
                }
            }
            t.touched(r);
        }
        penX += glyph.advance;
    }
}

// Converts UTF-8 in two calls, the first for the size and the second to fill. A negative length is
// measured with strlen, which leaves out the closing zero; passing -1 on would convert the zero as
// well and have it drawn as a character.
std::u16string widen(LPCSTR text, int length) {
    if (length < 0) length = static_cast<int>(std::strlen(text));
    if (length == 0) return {};
    int units = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    std::u16string wide(static_cast<size_t>(std::max(units, 0)), u'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), units);
    return wide;
}

}  // namespace

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) {
    std::shared_ptr<ZsFontFace> face;
    auto context = textContext(dc, &face);
    if (!context) return FALSE;
    if (length < 0 || (length > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ZsDrawTarget target(*context);
    // A target that isn't valid draws nothing, yet the call still succeeds.
    if (target.valid()) drawLine(target, *context, *face, x, y, text, static_cast<size_t>(length), nullptr);
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    if (length < 0 || (length > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string wide = widen(text, length);
    // The length is taken again after widening, since bytes and UTF-16 units differ: "é" is two
    // bytes but one unit.
    return TextOutW(dc, x, y, wide.data(), static_cast<int>(wide.size()));
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
    std::shared_ptr<ZsFontFace> face;
    auto context = textContext(dc, &face);
    if (!context) return FALSE;
    if (!size || length < 0 || (length > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Measures a single line: a newline is not a break here but adds its own advance.
    size->cx = lineWidth(*face, text, static_cast<size_t>(length));
    size->cy = cellHeight(*face);
    return TRUE;
}

int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
    std::shared_ptr<ZsFontFace> face;
    auto context = textContext(dc, &face);
    if (!context) return 0;
    if (!rect || length < -1 || (length != 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t count = 0;
    if (length == -1)
        while (text[count]) ++count;
    else
        count = static_cast<size_t>(length);
    struct Line {
        size_t start, length;
        int width;
    };
    std::vector<Line> lines;
    // Empty text makes no lines, so the height answered is 0.
    if (count > 0) {
        size_t start = 0;
        // i runs up to count itself so that the last line closes without a newline. "ab\r\ncd"
        // gives start 0 length 2 and start 4 length 2; a newline at the very end adds an empty
        // line, which counts in the height.
        for (size_t i = 0; i <= count; ++i) {
            bool end = i == count;
            if (!end && (text[i] != u'\n' || (format & DT_SINGLELINE))) continue;
            size_t n = i - start;
            if (!end && n > 0 && text[i - 1] == u'\r') --n;
            lines.push_back(Line{start, n, 0});
            start = i + 1;
        }
    }
    int height = cellHeight(*face);
    int widest = 0;
    for (Line& line : lines) {
        line.width = lineWidth(*face, text + line.start, line.length);
        widest = std::max(widest, line.width);
    }
    int total = height * static_cast<int>(lines.size());
    // Measuring returns before a draw target is made, and changes only the right and bottom of
    // rect.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    // Only single-line text is placed vertically; the bottom flag wins over centring. In a rect 50
    // high, text 14 high starts (50 - 14) / 2 = 18 down.
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            y = rect->bottom - total;
        else if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - total) / 2;
    }
    const RECT* limit = (format & DT_NOCLIP) ? nullptr : rect;
    ZsDrawTarget target(*context);
    if (!target.valid()) return total;
    // Lines run downwards: those wholly above the clip (cell and glyphs) are passed over,
    // and the text ends below it.
    const RECT bounds = target.clip().bounds();
    TEXTMETRICA metrics;
    face->textMetrics(&metrics);
    const RECT ink = face->inkBounds();
    // Ink may reach beyond the cell, so lines are tested by the larger extent: an ascent of 12
    // with ink up to 15 gives -3, and a line starting 2 below the clip's end is still drawn.
    const int above = std::min(0, static_cast<int>(metrics.tmAscent - ink.top));
    const int below = std::max(height, static_cast<int>(metrics.tmAscent - ink.bottom));
    const int originY = target.origin().y;
    std::u16string shortened;
    // Taken by value, so shortening a line leaves its entry in lines as it was.
    for (Line line : lines) {
        if (target.clip().empty() || y + originY + above >= bounds.bottom) break;
        if (y + originY + below <= bounds.top) {
            // A skipped line still takes its height, or the lines after it would move up.
            y += height;
            continue;
        }
        const WCHAR* drawn = text + line.start;
        const int room = rect->right - rect->left;
        if ((format & DT_END_ELLIPSIS) && line.width > room) {
            // As many characters as fit before "...".
            const WCHAR dots[] = {u'.', u'.', u'.'};
            const int dotsWidth = lineWidth(*face, dots, 3);
            // With room 50, dots 9 wide and characters 8 wide, five characters fit (40 + 9 = 49)
            // and the sixth does not (57), so keep is 5. If not even the dots fit, keep is 0 and
            // they are drawn alone.
            size_t keep = 0;
            for (int width = 0; keep < line.length; ++keep) {
                width += face->advance(drawn[keep]);
                if (width + dotsWidth > room) break;
            }
            shortened.assign(reinterpret_cast<const char16_t*>(drawn), keep);
            shortened += u"...";
            // drawn now points into shortened, which is declared outside the loop and stays
            // unchanged until the next line that needs cutting.
            drawn = reinterpret_cast<const WCHAR*>(shortened.c_str());
            line.length = shortened.size();
            line.width = lineWidth(*face, drawn, line.length);
        }
        // Placed after any shortening, so the alignment uses the width really drawn: 40 wide in a
        // room of 100 starts 30 in when centred.
        int x = rect->left;
        if (format & DT_RIGHT)
            x = rect->right - line.width;
        else if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - line.width) / 2;
        drawLine(target, *context, *face, x, y, drawn, line.length, limit);
        y += height;
    }
    // The full height of the text, including lines that were skipped or clipped.
    return total;
}

int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format) {
    if (length < -1 || (length != 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // widen resolves a length of -1, so DrawTextW receives an exact count.
    std::u16string wide = widen(text, length);
    return DrawTextW(dc, wide.data(), static_cast<int>(wide.size()), rect, format);
}
