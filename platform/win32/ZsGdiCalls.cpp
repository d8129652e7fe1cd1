// GDI calls: device contexts, bitmaps and blits, brushes, pens and lines, clip regions,
// palettes and device capabilities. Text drawing is in ZsTextDrawCalls.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZsBitmap.h"
#include "ZsDisplay.h"
#include "ZsDrawTarget.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

// COLORREF keeps red in the low byte, while drawing targets take red in the high one: RGB(255,
// 128, 0) is 0x0080FF and becomes 0xFF8000. GetPixel makes the opposite swap.
uint32_t rgbOf(COLORREF c) { return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// The shared pointer keeps the context alive for the whole call, even once its handle is removed.
// Callers test it for null before use.
std::shared_ptr<ZsDeviceContext> dcOf(HDC dc) { return ZsGdiObject::getAs<ZsDeviceContext>(dc); }

// System colours a brush argument may name as index + 1.
COLORREF systemColour(int index) {
    // Takes the index itself, with the added 1 already removed by FillRect. An index without a
    // case of its own comes out mid grey.
    switch (index) {
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_BTNFACE:
            return RGB(192, 192, 192);
        default:
            return RGB(128, 128, 128);
    }
}

// Coordinates are the target's own, with the origin already added. The clip is tested for each
// pixel because LineTo walks its line without clipping it first. A mode without a case here writes
// the pen colour as it is.
void putPixel(ZsDrawTarget& t, int x, int y, uint32_t colour, int rop) {
    if (!t.clip().contains(x, y)) return;
    uint32_t out;
    switch (rop) {
        case R2_XORPEN:
            // Applying the same colour twice brings the old pixel back: 0x00FF00 ^ 0xFFFFFF is
            // 0xFF00FF, and a second pass gives 0x00FF00 again.
            out = t.read(x, y) ^ colour;
            break;
        case R2_NOT:
            out = ~t.read(x, y);
            break;
        case R2_BLACK:
            out = 0;
            break;
        case R2_WHITE:
            out = 0xffffff;
            break;
        default:
            out = colour;
            break;
    }
    t.write(x, y, out);
    t.touched(RECT{x, y, x + 1, y + 1});
}

}  // namespace

HDC GetDC(HWND window) {
    // A null window is a valid request and means the whole screen, so only a non-null handle is
    // looked up in the window tree.
    if (window && !ZsWindowTree::get(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto dc = ZsDeviceContext::create(window ? ZsDeviceContext::Target::Window : ZsDeviceContext::Target::Screen,
                                      window);
    // ReleaseDC accepts only contexts carrying this mark, so one made by CreateCompatibleDC has to
    // go through DeleteDC.
    dc->fromGetDC = true;
    return dc->handle();
}

int ReleaseDC(HWND, HDC dc) {
    auto context = dcOf(dc);
    if (!context || !context->fromGetDC) return 0;
    ZsGdiObject::remove(dc);
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    // The argument is only checked for being a context or null. Nothing is copied from it, so the
    // new memory context is the same whichever context it is made for.
    if (dc && !dcOf(dc)) return nullptr;
    return ZsDeviceContext::create(ZsDeviceContext::Target::Memory, nullptr)->handle();
}

BOOL DeleteDC(HDC dc) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    ZsGdiObject::remove(dc);
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared before any check, so a caller that looks only at the pointer sees null on every
    // failing path.
    if (bits) *bits = nullptr;
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const DWORD* masks = nullptr;
    // The three channel masks of a BI_BITFIELDS bitmap sit straight after the 40-byte header,
    // where bmiColors begins. If one of them is zero all three are dropped, and the bitmap is
    // created as if none had been given.
    if (h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)) {
        masks = reinterpret_cast<const DWORD*>(info->bmiColors);
        if (!masks[0] || !masks[1] || !masks[2]) masks = nullptr;
    } else if (h.biCompression != BI_RGB) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<RGBQUAD> colours;
    if (h.biBitCount == 8) {
        // A count of 0 or above 256 is read as a full table: 16 copies 16 entries, while 0 and 300
        // both copy 256. The caller's structure must really hold that many entries after the
        // header.
        DWORD count = h.biClrUsed && h.biClrUsed <= 256 ? h.biClrUsed : 256;
        colours.assign(info->bmiColors, info->bmiColors + count);
    }
    // A negative height marks rows stored from the top. The sign is passed on as a flag and the
    // size as a positive number, so -480 becomes 480 rows, top first.
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    auto bitmap = ZsBitmap::create(h.biWidth, height, h.biBitCount, h.biHeight < 0, masks, std::move(colours));
    if (!bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The caller writes pixels straight through this pointer. It belongs to the bitmap and must
    // not be used after the bitmap is gone.
    if (bits) *bits = bitmap->data();
    return static_cast<HBITMAP>(ZsGdiObject::add(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    auto context = dcOf(dc);
    if (!context) return nullptr;
    std::shared_ptr<ZsBitmap> bitmap;
    // The depth, masks and colours are copied only from a bitmap the program itself selected into
    // a memory context. A window, the screen or a stock bitmap leads to 32 bits with rows from the
    // top.
    const ZsBitmap* like = context->target == ZsDeviceContext::Target::Memory && context->bitmap &&
                                   !context->bitmap->stock
                               ? context->bitmap.get()
                               : nullptr;
    if (like)
        bitmap = ZsBitmap::create(width, height, like->bits(), true, like->masks(), like->colours());
    else
        bitmap = ZsBitmap::create(width, height, 32, true, nullptr, {});
    if (!bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HBITMAP>(ZsGdiObject::add(bitmap));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto context = dcOf(dc);
    auto o = ZsGdiObject::get(object);
    if (!context || !o) return nullptr;
    // For a region the result is the region type cast to a handle, not the previously selected
    // object, so it must not be selected back or deleted.
    if (o->kind == ZsGdiObject::Kind::Region)
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(object))));
    return context->select(object, o);
}

BOOL DeleteObject(HGDIOBJ object) {
    auto o = ZsGdiObject::get(object);
    // Contexts are refused here; they end through DeleteDC or ReleaseDC.
    if (!o || o->kind == ZsGdiObject::Kind::DC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock objects are shared, so deleting one reports success and leaves it in place. Code that
    // deletes whatever it had selected keeps working.
    if (o->stock) return TRUE;
    // An object still selected into a context stays.
    if (o->selections > 0) return FALSE;
    ZsGdiObject::remove(object);
    return TRUE;
}

HGDIOBJ GetStockObject(int index) { return ZsGdiObject::stockObject(index); }

// Works in two passes: the source rectangle is copied into a block, then each destination pixel
// inside the clip looks up its nearest source pixel there. Mirrored blits, with a negative width
// or height, are refused together with empty ones.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop) {
    auto d = dcOf(dest);
    auto s = dcOf(source);
    if (!d || !s) return FALSE;
    if ((rop != SRCCOPY && rop != SRCAND && rop != SRCPAINT && rop != NOTSRCCOPY) || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read the source first, so a blit within one surface sees the pixels as they were.
    std::vector<uint32_t> block(static_cast<size_t>(sourceWidth) * sourceHeight);
    // Marks the block's pixels that lie inside the source. With sourceX -2 on an origin of 0,
    // columns 0 and 1 stay unmarked, and the destination pixels that map to them keep their colour
    // instead of turning black.
    std::vector<char> present(block.size(), 0);
    {
        // This target ends with the enclosing block, before the destination's is made, so the two
        // never overlap even when both contexts draw on one surface.
        ZsDrawTarget from(*s);
        if (!from.valid()) return FALSE;
        POINT o = from.origin();
        for (int j = 0; j < sourceHeight; ++j)
            for (int i = 0; i < sourceWidth; ++i) {
                int px = sourceX + i + o.x, py = sourceY + j + o.y;
                if (!from.inside(px, py)) continue;
                size_t k = static_cast<size_t>(j) * sourceWidth + i;
                block[k] = from.read(px, py);
                present[k] = 1;
            }
    }
    ZsDrawTarget to(*d);
    if (!to.valid()) return FALSE;
    POINT o = to.origin();
    // The destination in target coordinates, right and bottom excluded. Scaling below is measured
    // from this rectangle and not from the clipped one, so a partly covered blit keeps its pixels
    // in place.
    RECT area{x + o.x, y + o.y, x + o.x + width, y + o.y + height};
    for (const RECT& clip : to.clip().rects()) {
        RECT r = ZsRegion::intersect(clip, area);
        for (int ty = r.top; ty < r.bottom; ++ty) {
            // Doubling 2 rows to 4 reads rows 0, 0, 1, 1; halving 4 rows to 2 reads rows 0 and 2.
            // Since ty - area.top stays below height, the result stays below sourceHeight. The
            // product is taken in 64 bits so that large sizes cannot overflow it.
            int j = static_cast<int>(static_cast<long long>(ty - area.top) * sourceHeight / height);
            for (int tx = r.left; tx < r.right; ++tx) {
                int i = static_cast<int>(static_cast<long long>(tx - area.left) * sourceWidth / width);
                size_t k = static_cast<size_t>(j) * sourceWidth + i;
                if (!present[k]) continue;
                uint32_t out = block[k];
                // SRCAND keeps the destination where the source is white, and SRCPAINT keeps it
                // where the source is black. The two in turn draw a masked picture.
                if (rop == SRCAND)
                    out &= to.read(tx, ty);
                else if (rop == SRCPAINT)
                    out |= to.read(tx, ty);
                else if (rop == NOTSRCCOPY)
                    out = ~out & 0xffffff;
                to.write(tx, ty, out);
            }
        }
        to.touched(r);
    }
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    // With equal sizes the scaling in StretchBlt maps each pixel to itself, so this is a plain
    // copy with the same limits on rop and size.
    return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, HBITMAP mask,
             int maskX, int maskY, DWORD rop) {
    // Only the form that keeps the destination where the mask is black and copies the
    // source where it is white.
    if (rop != 0xAACC0020u) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The mask is read directly from its bitmap, not through a context, so maskX and maskY are not
    // shifted by an origin.
    auto bits = ZsGdiObject::getAs<ZsBitmap>(mask);
    auto d = dcOf(dest);
    auto s = dcOf(source);
    if (!bits || !d || !s || width <= 0 || height <= 0) return FALSE;
    std::vector<uint32_t> block(static_cast<size_t>(width) * height);
    std::vector<char> present(block.size(), 0);
    {
        ZsDrawTarget from(*s);
        if (!from.valid()) return FALSE;
        POINT o = from.origin();
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                int px = sourceX + i + o.x, py = sourceY + j + o.y;
                int mx = maskX + i, my = maskY + j;
                // A pixel beyond the mask's edges counts as masked out, just like one outside the
                // source: it stays unmarked and the destination is kept.
                if (!from.inside(px, py) || mx < 0 || my < 0 || mx >= bits->width() || my >= bits->height()) continue;
                // Only pure black holds the source back; a mask pixel of any other colour lets it
                // through.
                if ((bits->read(mx, my) & 0xffffff) == 0) continue;
                size_t k = static_cast<size_t>(j) * width + i;
                block[k] = from.read(px, py);
                present[k] = 1;
            }
    }
    ZsDrawTarget to(*d);
    if (!to.valid()) return FALSE;
    POINT o = to.origin();
    RECT area{x + o.x, y + o.y, x + o.x + width, y + o.y + height};
    for (const RECT& clip : to.clip().rects()) {
        RECT r = ZsRegion::intersect(clip, area);
        for (int ty = r.top; ty < r.bottom; ++ty)
            for (int tx = r.left; tx < r.right; ++tx) {
                // There is no scaling here, so the offset within the area is also the index into
                // the block.
                size_t k = static_cast<size_t>(ty - area.top) * width + (tx - area.left);
                if (present[k]) to.write(tx, ty, block[k]);
            }
        to.touched(r);
    }
    return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    auto context = dcOf(dc);
    if (!context) return CLR_INVALID;
    ZsDrawTarget from(*context);
    if (!from.valid()) return CLR_INVALID;
    POINT o = from.origin();
    if (!from.inside(x + o.x, y + o.y)) return CLR_INVALID;
    uint32_t rgb = from.read(x + o.x, y + o.y);
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// The product is formed in double, where it cannot overflow an int. Halves round away from zero: 5
// * 1 / 2 gives 3 and -5 * 1 / 2 gives -3. The -1 for a zero denominator can also be a genuine
// result, so callers that care must test the denominator themselves.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    return static_cast<int>(std::llround(static_cast<double>(number) * numerator / denominator));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return static_cast<HBRUSH>(ZsGdiObject::add(std::make_shared<ZsBrush>(colour & 0xffffff, false)));
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto context = dcOf(dc);
    if (!context || !rect) return 0;
    COLORREF colour;
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    // Values 1 to 31 are colour indices plus one, not handles: COLOR_WINDOW is 5, arrives as 6 and
    // fills white. This must be tested before the handle lookup, and it relies on no brush handle
    // being that small.
    if (value > 0 && value <= 31) {
        colour = systemColour(static_cast<int>(value) - 1);
    } else {
        auto b = ZsGdiObject::getAs<ZsBrush>(brush);
        if (!b) return 0;
        // A hollow brush paints nothing, yet the call still counts as a success.
        if (b->hollow) return 1;
        colour = b->colour;
    }
    ZsDrawTarget t(*context);
    if (!t.valid()) return 0;
    POINT o = t.origin();
    RECT area{rect->left + o.x, rect->top + o.y, rect->right + o.x, rect->bottom + o.y};
    uint32_t rgb = rgbOf(colour);
    for (const RECT& clip : t.clip().rects()) {
        RECT r = ZsRegion::intersect(clip, area);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) t.write(x, y, rgb);
        t.touched(r);
    }
    return 1;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    return static_cast<HPEN>(ZsGdiObject::add(std::make_shared<ZsPen>(style, width, colour & 0xffffff)));
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    if (previous) *previous = context->position;
    // Kept in the context's coordinates, without the origin, which LineTo adds when it draws.
    context->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    POINT from = context->position;
    // Moved before the pen and the target are checked, so a null pen or an unusable target still
    // leaves the position at the end of the line.
    context->position = POINT{x, y};
    if (!context->pen || context->pen->style == PS_NULL) return TRUE;
    ZsDrawTarget t(*context);
    if (!t.valid()) return FALSE;
    POINT o = t.origin();
    uint32_t colour = rgbOf(context->pen->colour);
    // Bresenham, the end point left out.
    int x0 = from.x + o.x, y0 = from.y + o.y, x1 = x + o.x, y1 = y + o.y;
    // dx is zero or more and dy zero or less, and error weighs one against the other. From (0,0)
    // to (3,1), dx is 3, dy is -1 and error starts at 2; the pixels drawn are (0,0), (1,0) and
    // (2,1).
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    // Leaving out the end point keeps joined lines from drawing their shared pixel twice, which
    // under R2_XORPEN would erase it. A line of no length draws nothing.
    while (x0 != x1 || y0 != y1) {
        putPixel(t, x0, y0, colour, context->rop2);
        // Taken once, before either step changes error, so both tests judge the same position.
        // Both can pass, which gives a diagonal step.
        int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
    return TRUE;
}

int SetROP2(HDC dc, int mode) {
    auto context = dcOf(dc);
    // Zero is not a drawing mode, so a caller can tell this failure from a previous mode. The
    // context keeps its old mode.
    if (!context || mode < R2_BLACK || mode > R2_WHITE) return 0;
    int previous = context->rop2;
    context->rop2 = mode;
    return previous;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Corners may come in any order; sorting them gives the region a proper left, top, right and
    // bottom.
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return static_cast<HRGN>(ZsGdiObject::add(std::make_shared<ZsRegionObject>(ZsRegion(r))));
}

int SelectClipRgn(HDC dc, HRGN region) {
    auto context = dcOf(dc);
    if (!context) return RGN_ERROR;
    if (!region) {
        // A null region removes the context's clip altogether, whereas a bad handle further down
        // is an error and leaves the present clip untouched.
        context->clip.reset();
        return SIMPLEREGION;
    }
    auto r = ZsGdiObject::getAs<ZsRegionObject>(region);
    if (!r) return RGN_ERROR;
    // The context keeps its own copy; the region object may be deleted.
    context->clip = r->region;
    return r->region.type();
}

int SetBkMode(HDC dc, int mode) {
    auto context = dcOf(dc);
    if (!context || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = context->bkMode;
    context->bkMode = mode;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    auto context = dcOf(dc);
    if (!context) return 0xFFFFFFFFu;
    COLORREF previous = context->bkColour;
    context->bkColour = colour;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    auto context = dcOf(dc);
    if (!context) return 0xFFFFFFFFu;
    COLORREF previous = context->textColour;
    context->textColour = colour;
    return previous;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!dcOf(dc)) return 0;
    // Apart from the handle check the answers depend on the display mode alone, so a memory
    // context reports the screen's values whatever bitmap it holds.
    ZsScreenMode mode = ZsDisplay::mode();
    bool palette = mode.bits <= 8;
    switch (index) {
        case BITSPIXEL:
            return mode.bits;
        case PLANES:
            return 1;
        case HORZRES:
            return mode.width;
        case VERTRES:
            return mode.height;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_DIBTODEV | (palette ? RC_PALETTE : 0);
        case SIZEPALETTE:
            // An 8-bit mode has 1 << 8, that is 256, entries. Deeper modes have no palette and
            // give 0 here, but -1 for NUMCOLORS.
            return palette ? 1 << mode.bits : 0;
        case NUMCOLORS:
            return palette ? 1 << mode.bits : -1;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        default:
            return 0;
    }
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 1024) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The entries are copied, so the caller may free its LOGPALETTE afterwards. They follow the
    // structure's header, and the caller must have provided palNumEntries of them.
    std::vector<PALETTEENTRY> entries(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(ZsGdiObject::add(std::make_shared<ZsPaletteObject>(std::move(entries))));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto p = ZsGdiObject::getAs<ZsPaletteObject>(palette);
    if (!p || start >= p->entries.size()) return 0;
    // start is known to be below the size, so the subtraction cannot wrap. With 256 entries, start
    // 250 and count 10, 6 are copied. A null entries pointer asks for the palette's total size
    // instead.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
    if (entries) std::copy(p->entries.begin() + start, p->entries.begin() + start + n, entries);
    return entries ? n : static_cast<UINT>(p->entries.size());
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    auto context = dcOf(dc);
    auto p = ZsGdiObject::getAs<ZsPaletteObject>(palette);
    if (!context || !p) return nullptr;
    return static_cast<HPALETTE>(context->select(palette, p));
}

UINT RealizePalette(HDC dc) {
    auto context = dcOf(dc);
    if (!context || !context->palette || ZsDisplay::mode().bits > 8) return 0;
    // Capped at 256, the number of colours an 8-bit screen can show at once, although
    // CreatePalette accepts up to 1024 entries.
    return static_cast<UINT>(std::min<size_t>(context->palette->entries.size(), 256));
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!dcOf(dc) || ZsDisplay::mode().bits > 8) return 0;
    // A null buffer asks for the table's size and is answered before start is looked at.
    if (!entries) return 256;
    if (start >= 256) return 0;
    UINT n = std::min<UINT>(count, 256 - start);
    std::memcpy(entries, ZsDisplay::systemPalette() + start, n * sizeof(PALETTEENTRY));
    return n;
}

namespace {

// Takes the area in the context's coordinates and adds the origin itself, so callers must not add
// it beforehand. It overwrites pixels whatever the context's drawing mode.
void fillArea(ZsDrawTarget& t, RECT area, uint32_t rgb) {
    POINT o = t.origin();
    area = RECT{area.left + o.x, area.top + o.y, area.right + o.x, area.bottom + o.y};
    for (const RECT& clip : t.clip().rects()) {
        RECT r = ZsRegion::intersect(clip, area);
        // Rectangle may pass an area with nothing in it, such as the interior of a figure one
        // pixel wide, and an empty overlap must not be reported as touched.
        if (ZsRegion::isEmpty(r)) continue;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) t.write(x, y, rgb);
        t.touched(r);
    }
}

}  // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    auto context = dcOf(dc);
    if (!context) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    ZsDrawTarget t(*context);
    if (!t.valid()) return FALSE;
    // The interior is painted first, so that the inner part of a wide pen lies on top of it.
    if (context->brush && !context->brush->hollow)
        fillArea(t, RECT{left + 1, top + 1, right - 1, bottom - 1}, rgbOf(context->brush->colour));
    if (!context->pen || context->pen->style == PS_NULL || right - left < 1 || bottom - top < 1) return TRUE;
    // The pen runs along the outermost pixels of the figure: a band of its width centred
    // there, so that an even width stays inside.
    int w = std::max(1, context->pen->width);
    // out pixels fall outside the edge and in pixels inside it, and with the edge pixel itself
    // they add up to w. A width of 4 gives 1 and 2, covering left - 1 to left + 2; a width of 3
    // gives 1 and 1.
    int out = (w - 1) / 2, in = w / 2;
    uint32_t rgb = rgbOf(context->pen->colour);
    // right and bottom are excluded from the figure, so its last column and row are one less: a
    // rectangle from 0 to 10 has its right edge on column 9.
    int r = right - 1, b = bottom - 1;
    // Each of the four bands runs the full length of its side, so the corners are painted twice.
    // That does no harm, because fillArea only overwrites with the same colour.
    fillArea(t, RECT{left - out, top - out, r + out + 1, top + in + 1}, rgb);
    fillArea(t, RECT{left - out, b - in, r + out + 1, b + out + 1}, rgb);
    fillArea(t, RECT{left - out, top - out, left + in + 1, b + out + 1}, rgb);
    fillArea(t, RECT{r - in, top - out, r + out + 1, b + out + 1}, rgb);
    return TRUE;
}

// Logical and device units are the same here, so the points are checked and left unchanged. A null
// array is accepted when count is 0.
BOOL DPtoLP(HDC dc, POINT* points, int count) {
    if (!dcOf(dc) || count < 0 || (count > 0 && !points)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
