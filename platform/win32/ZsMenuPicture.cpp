#include "ZsMenuPicture.h"

#include <algorithm>
#include <cstring>

#include "ZsWin32.h"

namespace {

constexpr int kBorder = 1;
constexpr int kCheckSpace = 18;
constexpr int kRightSpace = 14;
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
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<uint32_t*>(pixels);
        if (bitmap) oldBitmap = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        if (oldBitmap) SelectObject(dc, oldBitmap);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
    }
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> out(static_cast<size_t>(width) * height);
        if (bits) {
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

void drawItems(Canvas& canvas, HFONT font, const std::vector<ZsMenuItem>& items, const std::vector<RECT>& rects,
               bool highlighted) {
    HGDIOBJ oldFont = SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    canvas.fill(RECT{0, 0, canvas.width, canvas.height}, kEdge);
    canvas.fill(RECT{kBorder, kBorder, canvas.width - kBorder, canvas.height - kBorder}, kFace);
    for (size_t i = 0; i < items.size(); ++i) {
        const RECT& r = rects[i];
        if (highlighted) canvas.fill(r, kSelected);
        const COLORREF ink = highlighted ? kSelectedText : kText;
        SetTextColor(canvas.dc, ink);
        if (items[i].checked) {
            // A dot for a radio item, a tick-like bar pair otherwise.
            const int cx = r.left + kCheckSpace / 2, cy = (r.top + r.bottom) / 2;
            if (items[i].radio) {
                canvas.fill(RECT{cx - 2, cy - 2, cx + 3, cy + 3}, ink);
            } else {
                canvas.fill(RECT{cx - 4, cy, cx - 1, cy + 3}, ink);
                canvas.fill(RECT{cx - 1, cy - 4, cx + 2, cy + 3}, ink);
            }
        }
        RECT text{r.left + kCheckSpace, r.top, r.right - kRightSpace / 2, r.bottom};
        DrawTextA(canvas.dc, items[i].text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        // Columns are parted by a line.
        if (items[i].columnBreak && i > 0)
            canvas.fill(RECT{r.left - 1, kBorder, r.left, canvas.height - kBorder}, kEdge);
    }
    SelectObject(canvas.dc, oldFont);
}

}  // namespace

ZsMenuPicture ZsMenuPicture::draw(const std::vector<ZsMenuItem>& items) {
    ZsMenuPicture picture;
    HFONT font = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Arial");
    int rowHeight = 20;
    // Column widths from the widest text of each column.
    std::vector<int> columnOf(items.size(), 0);
    std::vector<int> columnWidths{kMinColumn};
    std::vector<int> rowsIn{0};
    {
        Canvas measure(1, 1);
        HGDIOBJ old = SelectObject(measure.dc, font);
        TEXTMETRICA metrics{};
        if (GetTextMetricsA(measure.dc, &metrics) && metrics.tmHeight > 0) rowHeight = metrics.tmHeight + 6;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].columnBreak && i > 0) {
                columnWidths.push_back(kMinColumn);
                rowsIn.push_back(0);
            }
            columnOf[i] = static_cast<int>(columnWidths.size()) - 1;
            ++rowsIn.back();
            RECT size{0, 0, 0, 0};
            DrawTextA(measure.dc, items[i].text.c_str(), -1, &size, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
            columnWidths.back() = std::max<int>(columnWidths.back(), size.right + kCheckSpace + kRightSpace);
        }
        SelectObject(measure.dc, old);
    }
    std::vector<int> columnLeft;
    int x = kBorder;
    for (size_t c = 0; c < columnWidths.size(); ++c) {
        columnLeft.push_back(x);
        x += columnWidths[c] + (c + 1 < columnWidths.size() ? 1 : 0);
    }
    picture.width = x + kBorder;
    picture.height = 2 * kBorder + std::max(1, *std::max_element(rowsIn.begin(), rowsIn.end())) * rowHeight;
    std::vector<int> row(columnWidths.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        const int c = columnOf[i];
        const int top = kBorder + row[static_cast<size_t>(c)]++ * rowHeight;
        picture.items.push_back(RECT{columnLeft[static_cast<size_t>(c)], top,
                                     columnLeft[static_cast<size_t>(c)] + columnWidths[static_cast<size_t>(c)],
                                     top + rowHeight});
    }
    for (bool highlighted : {false, true}) {
        Canvas canvas(picture.width, picture.height);
        drawItems(canvas, font, items, picture.items, highlighted);
        (highlighted ? picture.highlighted : picture.normal) = canvas.pixels();
    }
    DeleteObject(font);
    return picture;
}

int ZsMenuPicture::itemAt(int x, int y) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (x >= items[i].left && x < items[i].right && y >= items[i].top && y < items[i].bottom)
            return static_cast<int>(i);
    return -1;
}

POINT ZsMenuPicture::place(int x, int y, unsigned flags, int screenWidth, int screenHeight) const {
    POINT at{x, (flags & TPM_BOTTOMALIGN) ? y - height : y};
    at.x = std::max(0, std::min<int>(at.x, screenWidth - width));
    at.y = std::max(0, std::min<int>(at.y, screenHeight - height));
    return at;
}
