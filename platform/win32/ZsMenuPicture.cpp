/*
 * Lays out a menu's items in columns and renders them with GDI into two pixel buffers, one normal
 * and one highlighted. Drawing first measures the texts, then settles columns, widths and rows
 * against the screen size, and at last paints both pictures from the same rectangles. Those
 * rectangles stay in the result, where hit testing reads them, while placement needs just the
 * final width and height. The font is shared by measuring and painting, so it must outlive both
 * and be deselected before it is deleted.
 */
#include "ZsMenuPicture.h"

#include <algorithm>
#include <cstring>

#include "ZsWin32.h"

namespace {

constexpr int kBorder = 1;
constexpr int kCheckSpace = 18;
constexpr int kRightSpace = 14;
// The floor for an item's room and for a column's width, also when columns are narrowed to fit the
// screen.
constexpr int kMinColumn = 60;
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kEdge = RGB(128, 128, 128);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kSelected = RGB(51, 102, 204);
constexpr COLORREF kSelectedText = RGB(255, 255, 255);

// A 32-bit picture to draw into, and its pixels.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;

    Canvas(int w, int h) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // top down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* pixels = nullptr;
        // If this fails, bitmap and pixels stay null; the destructor then skips the bitmap, and
        // pixels() returns a buffer of the right size filled with zeros.
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<uint32_t*>(pixels);
        if (bitmap) oldBitmap = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        if (oldBitmap) SelectObject(dc, oldBitmap);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
    }
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> out(static_cast<size_t>(width) * height);
        if (bits) {
            // The top byte of a 32-bit BI_RGB pixel carries no colour; clearing it leaves plain
            // 0x00RRGGBB values.
            for (size_t i = 0; i < out.size(); ++i) out[i] = bits[i] & 0xffffff;
        }
        return out;
    }
    void fill(const RECT& r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
};

// Expects one rectangle for each item, in the same order. The font that was selected before is put
// back at the end, so the caller can delete its own.
void drawItems(Canvas& canvas, HFONT font, const std::vector<ZsMenuItem>& items, const std::vector<RECT>& rects,
               bool highlighted) {
    HGDIOBJ oldFont = SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    // The whole area takes the edge colour and the face is then painted one pixel further in,
    // which leaves the border.
    canvas.fill(RECT{0, 0, canvas.width, canvas.height}, kEdge);
    canvas.fill(RECT{kBorder, kBorder, canvas.width - kBorder, canvas.height - kBorder}, kFace);
    for (size_t i = 0; i < items.size(); ++i) {
        const RECT& r = rects[i];
        // Every row is painted as selected, not just one, so this one picture holds the
        // highlighted look of whichever item is needed.
        if (highlighted) canvas.fill(r, kSelected);
        const COLORREF ink = highlighted ? kSelectedText : kText;
        SetTextColor(canvas.dc, ink);
        if (items[i].checked) {
            // A dot for a radio item, a tick-like bar pair otherwise.
            const int cx = r.left + kCheckSpace / 2, cy = (r.top + r.bottom) / 2;
            if (items[i].radio) {
                // The right and bottom edges of a RECT are exclusive, so this is a 5 by 5 dot:
                // with r.left 1, cx is 1 + 9 = 10 and the dot covers x from 8 to 12.
                canvas.fill(RECT{cx - 2, cy - 2, cx + 3, cy + 3}, ink);
            } else {
                canvas.fill(RECT{cx - 4, cy, cx - 1, cy + 3}, ink);
                canvas.fill(RECT{cx - 1, cy - 4, cx + 2, cy + 3}, ink);
            }
        }
        // The text starts after the space for the check mark; a text too long for a narrowed
        // column ends in an ellipsis.
        RECT text{r.left + kCheckSpace, r.top, r.right - kRightSpace / 2, r.bottom};
        DrawTextA(canvas.dc, items[i].text.c_str(), -1, &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT | DT_END_ELLIPSIS);
        // Columns are parted by a line.
        if (items[i].columnBreak && i > 0)
            canvas.fill(RECT{r.left - 1, kBorder, r.left, canvas.height - kBorder}, kEdge);
    }
    SelectObject(canvas.dc, oldFont);
}

}  // namespace

namespace {

// Which column each item goes in: a new one at each column break, or, with rowsPerColumn
// above 0, every rowsPerColumn items.
std::vector<int> columnsOf(const std::vector<ZsMenuItem>& items, int rowsPerColumn) {
    std::vector<int> column(items.size(), 0);
    int current = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // With rowsPerColumn above 0 the items' own breaks are ignored: 7 items at 3 rows go in
        // columns 0, 0, 0, 1, 1, 1, 2. The first item never starts a new column, so numbering
        // begins at 0 without a gap.
        const bool breaks = rowsPerColumn > 0 ? i > 0 && i % static_cast<size_t>(rowsPerColumn) == 0
                                              : items[i].columnBreak && i > 0;
        if (breaks) ++current;
        column[i] = current;
    }
    return column;
}

}  // namespace

ZsMenuPicture ZsMenuPicture::draw(const std::vector<ZsMenuItem>& items, int screenWidth, int screenHeight) {
    ZsMenuPicture picture;
    // A negative height asks for the character height rather than the cell height, so the row
    // height is taken from the font's metrics below.
    HFONT font = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Arial");
    int rowHeight = 20;
    // Each item's room: its text and the marks beside it.
    std::vector<int> itemWidths(items.size(), 0);
    {
        // One pixel is enough, since DT_CALCRECT computes the size of a text without drawing it.
        Canvas measure(1, 1);
        HGDIOBJ old = SelectObject(measure.dc, font);
        TEXTMETRICA metrics{};
        // Six pixels of air are added to the font's height; the default of 20 stands if the
        // metrics can't be read.
        if (GetTextMetricsA(measure.dc, &metrics) && metrics.tmHeight > 0) rowHeight = metrics.tmHeight + 6;
        for (size_t i = 0; i < items.size(); ++i) {
            RECT size{0, 0, 0, 0};
            DrawTextA(measure.dc, items[i].text.c_str(), -1, &size, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
            // A text 40 wide needs 40 + 18 + 14 = 72; one 20 wide would need 52 and is raised to
            // 60.
            itemWidths[i] = std::max<int>(kMinColumn, size.right + kCheckSpace + kRightSpace);
        }
        SelectObject(measure.dc, old);
    }
    // Column widths from the widest item of each column, rows from the longest column.
    std::vector<int> columnOf;
    std::vector<int> columnWidths;
    int rows = 1;
    // Replaces columnOf, columnWidths and rows together, so it can be run a second time with
    // another limit. An empty list still gets one column and one row, which keeps back() and
    // max_element off empty vectors.
    auto layOut = [&](int rowsPerColumn) {
        columnOf = columnsOf(items, rowsPerColumn);
        const size_t columns = items.empty() ? 1 : static_cast<size_t>(columnOf.back()) + 1;
        columnWidths.assign(columns, kMinColumn);
        std::vector<int> rowsIn(columns, 0);
        for (size_t i = 0; i < items.size(); ++i) {
            const size_t c = static_cast<size_t>(columnOf[i]);
            columnWidths[c] = std::max(columnWidths[c], itemWidths[i]);
            ++rowsIn[c];
        }
        rows = std::max(1, *std::max_element(rowsIn.begin(), rowsIn.end()));
    };
    auto widthOf = [&] {
        // Both borders, plus a one-pixel line between neighbouring columns.
        int width = 2 * kBorder + static_cast<int>(columnWidths.size()) - 1;
        for (int w : columnWidths) width += w;
        return width;
    };
    layOut(0);
    // With rows of 20 on a screen 600 high, 30 rows need 2 + 600 = 602 and do not fit; the second
    // layout then uses 598 / 20 = 29 rows a column.
    if (screenHeight > 0 && 2 * kBorder + rows * rowHeight > screenHeight) {
        // Too long for the screen: columns as high as it.
        layOut(std::max(1, (screenHeight - 2 * kBorder) / rowHeight));
    }
    if (screenWidth > 0 && widthOf() > screenWidth) {
        // Too wide: the widest columns give up room, their texts cut short, as far as they can.
        const int columns = static_cast<int>(columnWidths.size());
        // What is left for the columns themselves after borders and lines, but at least kMinColumn
        // for each column.
        const int room = std::max(kMinColumn * columns, screenWidth - 2 * kBorder - (columns - 1));
        int cap = room / columns;
        // The room narrow columns leave goes to the wide ones.
        for (int pass = 0; pass < columns; ++pass) {
            int spare = room, wide = 0;
            for (int w : columnWidths) {
                if (w <= cap) spare -= w;
                else ++wide;
            }
            if (wide == 0) break;
            const int widened = std::max(cap, spare / wide);
            if (widened == cap) break;
            cap = widened;
        }
        for (int& w : columnWidths) w = std::min(w, cap);
    }
    std::vector<int> columnLeft;
    int x = kBorder;
    for (size_t c = 0; c < columnWidths.size(); ++c) {
        columnLeft.push_back(x);
        // Between columns one pixel is left free for the parting line; the last column is followed
        // by the border instead.
        x += columnWidths[c] + (c + 1 < columnWidths.size() ? 1 : 0);
    }
    picture.width = x + kBorder;
    picture.height = 2 * kBorder + rows * rowHeight;
    // The picture knows its items' columns by where they start.
    std::vector<ZsMenuItem> laid = items;
    std::vector<int> row(columnWidths.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t c = static_cast<size_t>(columnOf[i]);
        // Breaks are set anew from the final columns, because drawItems draws its parting lines by
        // them and a second layout may have moved the columns.
        laid[i].columnBreak = i > 0 && columnOf[i] != columnOf[i - 1];
        // Each column counts its own rows, so an item goes below the previous one in the same
        // column.
        const int top = kBorder + row[c]++ * rowHeight;
        picture.items.push_back(RECT{columnLeft[c], top, columnLeft[c] + columnWidths[c], top + rowHeight});
    }
    for (bool highlighted : {false, true}) {
        Canvas canvas(picture.width, picture.height);
        drawItems(canvas, font, laid, picture.items, highlighted);
        (highlighted ? picture.highlighted : picture.normal) = canvas.pixels();
    }
    // Both canvases have put their old font back by now, so the font is no longer selected
    // anywhere.
    DeleteObject(font);
    return picture;
}

// Left and top edges count as inside, right and bottom ones do not, so a point between two rows
// belongs to one item. Points on the border, on a parting line or below a short column give -1.
int ZsMenuPicture::itemAt(int x, int y) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (x >= items[i].left && x < items[i].right && y >= items[i].top && y < items[i].bottom)
            return static_cast<int>(i);
    return -1;
}

POINT ZsMenuPicture::place(int x, int y, unsigned flags, int screenWidth, int screenHeight) const {
    POINT at{x, (flags & TPM_BOTTOMALIGN) ? y - height : y};
    // The upper limit is applied first and zero last, so a picture larger than the screen keeps
    // its top left corner visible. With width 200 on a screen 1000 wide, x 900 becomes 800.
    at.x = std::max(0, std::min<int>(at.x, screenWidth - width));
    at.y = std::max(0, std::min<int>(at.y, screenHeight - height));
    return at;
}
