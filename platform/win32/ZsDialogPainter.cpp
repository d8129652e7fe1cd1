/*
 * Draws sheets, pages and controls with GDI from fixed colours, one shared font and pixel
 * arithmetic. Small helpers for fills, lines, edges and text carry the drawing, and paintControl()
 * picks their combination by the control's kind, reading its state through ZsDialogControl and its
 * caption from the window tree. The geometry of tabs, buttons and list rows is exposed, so code
 * that handles clicks can use the same numbers; changing a size here moves what is drawn and what
 * is hit together.
 */
#include "ZsDialogPainter.h"

#include <string>

#include "ZsDialogControl.h"
#include "ZsPropertySheet.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

constexpr COLORREF kFace = RGB(212, 208, 200);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kDark = RGB(64, 64, 64);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kSelection = RGB(10, 36, 106);

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// LineTo leaves out the end pixel, so (x1, y1) itself stays unpainted; the callers' coordinates
// count on that. The old pen goes back before the delete because a pen still selected into a DC
// must not be deleted.
void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// A raised (or sunken) 3D edge inside r.
void edge(HDC dc, const RECT& r, bool raised) {
    // Right and bottom are exclusive, hence the - 1. The lines run around the corners in turn, and
    // the last one goes to left - 1 so that it also covers the bottom left pixel in the bottom
    // colour.
    COLORREF topLeft = raised ? kLight : kShadow, bottomRight = raised ? kDark : kLight;
    line(dc, r.left, r.bottom - 1, r.left, r.top, topLeft);
    line(dc, r.left, r.top, r.right - 1, r.top, topLeft);
    line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, bottomRight);
    line(dc, r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1, bottomRight);
}

HFONT dialogFont() { return ZsDialogPainter::dialogFont(); }

// A caption without its mnemonic marks ("&&" stays one "&").
std::string withoutMnemonics(const std::string& caption) {
    std::string out;
    // An '&' is skipped and the character after it copied unseen: "&Apply" gives "Apply" and "A &&
    // B" gives "A & B". A single '&' at the very end has nothing to mark and is kept.
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

void text(HDC dc, const std::string& s, RECT r, UINT format, COLORREF colour) {
    HGDIOBJ old = SelectObject(dc, dialogFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    // DT_NOPREFIX makes DrawTextA print '&' as it stands; otherwise a caption already reduced to
    // "A & B" would be interpreted a second time.
    DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &r, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

// Copies the text under the tree lock, so drawing goes on without it; a window the tree does not
// know gives an empty string.
std::string windowText(HWND window) {
    auto w = ZsWindowTree::get(window);
    if (!w) return std::string();
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    return w->text;
}

bool enabled(HWND window) { return (GetWindowLongPtrA(window, GWL_STYLE) & WS_DISABLED) == 0; }

// A disabled button differs only in its grey caption; the raised edge stays.
void button(HDC dc, const RECT& r, const std::string& caption, bool on) {
    fill(dc, r, kFace);
    edge(dc, r, true);
    text(dc, withoutMnemonics(caption), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, on ? kText : kGrey);
}

// A round button of radius 6 centred on (cx, cy): a sunken rim, a light inside and,
// when checked, a dot.
void radio(HDC dc, int cx, int cy, bool on, bool checked, COLORREF ink) {
    static const int half[] = {2, 4, 5, 5, 6, 6, 6, 6, 6, 5, 5, 4, 2};  // row half-widths, top to bottom
    for (int row = 0; row < 13; ++row) {
        // Row 0 has half-width 2 and covers cx - 2 to cx + 2, 5 pixels; row 6 has 6 and covers 13.
        int y = cy - 6 + row, w = half[row];
        RECT inside{cx - w, y, cx + w + 1, y + 1};
        fill(dc, inside, on ? kLight : kFace);
        // Shadow on the upper rows and light on the lower ones make the rim look sunken.
        COLORREF rimLeft = row < 7 ? kShadow : kLight, rimRight = row < 6 ? kShadow : kLight;
        // The first and last rows are rim over their full width; the others get one rim pixel at
        // each end.
        if (row == 0 || row == 12) {
            RECT rim{cx - w, y, cx + w + 1, y + 1};
            fill(dc, rim, row == 0 ? kShadow : kLight);
        } else {
            RECT left{cx - w, y, cx - w + 1, y + 1}, right{cx + w, y, cx + w + 1, y + 1};
            fill(dc, left, rimLeft);
            fill(dc, right, rimRight);
        }
    }
    if (checked) {
        for (int row = -2; row <= 2; ++row) {
            // Rows 3, 5, 5, 5 and 3 pixels wide form the dot.
            int w = (row == -2 || row == 2) ? 1 : 2;
            RECT dot{cx - w, cy + row, cx + w + 1, cy + row + 1};
            fill(dc, dot, ink);
        }
    }
}

}  // namespace

// Created on first use and shared by all later calls, so callers must not delete it. The negative
// height asks for characters 11 units high rather than a cell of that height.
HFONT ZsDialogPainter::dialogFont() {
    static HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                                    CLIP_EMBEDDED, DEFAULT_QUALITY, DEFAULT_PITCH, "DejaVu Sans");
    return font;
}

RECT ZsDialogPainter::tabRect(const ZsPropertySheet& sheet, int index) {
    int x = ZsPropertySheet::kMargin;
    auto widthOf = [&](int i) {
        // Width is estimated at 6.5 pixels per byte plus 12, without measuring, so no DC is
        // needed. "&General" counts 7 characters: 12 + 91 / 2 = 57, and the next tab starts 57
        // pixels further right.
        return 12 + (13 * static_cast<int>(withoutMnemonics(sheet.pageTitle(i)).size())) / 2;
    };
    for (int i = 0; i < index; ++i) x += widthOf(i);
    int width = widthOf(index);
    return RECT{x, ZsPropertySheet::kMargin, x + width, ZsPropertySheet::kMargin + ZsPropertySheet::kTabHeight};
}

RECT ZsDialogPainter::buttonRect(const RECT& client, int which, int count) {
    // Counted from the right: the last button touches the margin and each earlier one sits a
    // button width plus 6 further left. With count 3, OK is two such steps from the edge; with 2,
    // one.
    int right = client.right - ZsPropertySheet::kMargin - (count - 1 - which) * (ZsPropertySheet::kButtonWidth + 6);
    int bottom = client.bottom - ZsPropertySheet::kMargin;
    return RECT{right - ZsPropertySheet::kButtonWidth, bottom - ZsPropertySheet::kButtonHeight, right, bottom};
}

void ZsDialogPainter::paintSheet(const ZsPropertySheet& sheet, HDC dc) {
    RECT client;
    GetClientRect(sheet.window(), &client);
    fill(dc, client, kFace);
    // The bottom leaves room for the button row with a margin above and below it. The top shares
    // its pixel row with the last row of the tabs, which are drawn afterwards and cover it.
    RECT frame{ZsPropertySheet::kMargin, ZsPropertySheet::kMargin + ZsPropertySheet::kTabHeight - 1,
               client.right - ZsPropertySheet::kMargin,
               client.bottom - 2 * ZsPropertySheet::kMargin - ZsPropertySheet::kButtonHeight};
    edge(dc, frame, true);
    for (int i = 0; i < sheet.pageCount(); ++i) {
        RECT tab = tabRect(sheet, i);
        bool active = i == sheet.activePage();
        // Inactive tabs start 2 pixels lower, so the active one stands out.
        if (!active) tab.top += 2;
        fill(dc, tab, kFace);
        line(dc, tab.left, tab.bottom - 1, tab.left, tab.top, kLight);
        line(dc, tab.left, tab.top, tab.right - 1, tab.top, kLight);
        line(dc, tab.right - 1, tab.top, tab.right - 1, tab.bottom, kDark);
        if (active) line(dc, tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom - 1, kFace);
        text(dc, withoutMnemonics(sheet.pageTitle(i)), tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE, kText);
    }
    int count = sheet.buttonCount();
    // Both rectangles depend on count, so OK and Cancel move left when a third button joins the
    // row.
    button(dc, buttonRect(client, 0, count), "OK", true);
    button(dc, buttonRect(client, 1, count), "Cancel", true);
    if (sheet.hasApply()) button(dc, buttonRect(client, 2, count), "&Apply", sheet.applyEnabled());
}

void ZsDialogPainter::paintPage(HWND page, HDC dc) {
    RECT client;
    GetClientRect(page, &client);
    fill(dc, client, kFace);
}

void ZsDialogPainter::paintControl(HWND control, HDC dc) {
    RECT r;
    GetClientRect(control, &r);
    bool on = enabled(control);
    COLORREF ink = on ? kText : kGrey;
    std::string caption = windowText(control);
    switch (ZsDialogControl::kind(control)) {
        case ZsControlKind::CheckBox:
        case ZsControlKind::AutoRadio: {
            fill(dc, r, kFace);
            // Centres the 13-pixel mark: a height of 20 gives top 3, rows 3 to 15. The radio's
            // centre at top + 6 fills the same rows.
            int top = (r.bottom - 13) / 2;
            bool isCheck = ZsDialogControl::kind(control) == ZsControlKind::CheckBox;
            if (isCheck) {
                RECT box{0, top, 13, top + 13};
                fill(dc, box, on ? kLight : kFace);
                edge(dc, box, false);
                if (ZsDialogControl::checked(control)) {
                    // The tick is drawn twice, one pixel apart, to make it thicker.
                    for (int d = 0; d < 2; ++d) {
                        line(dc, 3, top + 6 + d, 5, top + 8 + d, ink);
                        line(dc, 5, top + 8 + d, 10, top + 3 + d, ink);
                    }
                }
            } else {
                radio(dc, 6, top + 6, on, ZsDialogControl::checked(control), ink);
            }
            RECT label{18, 0, r.right, r.bottom};
            text(dc, caption, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
            break;
        }
        case ZsControlKind::Edit: {
            fill(dc, r, on ? kLight : kFace);
            edge(dc, r, false);
            RECT inner{r.left + 3, r.top, r.right - 2, r.bottom};
            text(dc, caption, inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
            break;
        }
        case ZsControlKind::ListBox: {
            fill(dc, r, kLight);
            edge(dc, r, false);
            auto items = ZsDialogControl::items(control);
            int selected = ZsDialogControl::selection(control);
            for (size_t i = 0; i < items.size(); ++i) {
                // Must match the row arithmetic for WM_LBUTTONUP in ZsDialogControl::proc, which
                // uses the same two constants.
                RECT row{2, kListTop + static_cast<int>(i) * kListRow, r.right - 2,
                         kListTop + static_cast<int>(i + 1) * kListRow};
                // Only rows that fit whole are drawn: at height 50 the third ends at 47 and the
                // fourth, ending at 62, stops the loop.
                if (row.bottom > r.bottom - 2) break;
                bool sel = static_cast<int>(i) == selected;
                if (sel) fill(dc, row, kSelection);
                row.left += 2;
                text(dc, items[i], row, DT_LEFT | DT_VCENTER | DT_SINGLELINE, sel ? kLight : ink);
            }
            break;
        }
        case ZsControlKind::Static:
            fill(dc, r, kFace);
            // Without DT_SINGLELINE, line breaks in the caption start new lines.
            text(dc, caption, r, DT_LEFT | DT_TOP, ink);
            break;
        case ZsControlKind::GroupBox: {
            // A sunken frame with a raised one a pixel inside it reads as an etched groove. The
            // interior is not filled, so what lies there stays visible.
            RECT frame{0, 6, r.right, r.bottom};
            edge(dc, frame, false);
            RECT inner{1, 7, r.right - 1, r.bottom - 1};
            edge(dc, inner, true);
            SIZE size{0, 0};
            std::u16string wide(caption.begin(), caption.end());
            // The extent is measured with the font selected in the DC, so it has to be the one
            // text() draws with.
            HGDIOBJ old = SelectObject(dc, dialogFont());
            GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
            SelectObject(dc, old);
            // This patch interrupts the groove behind the caption: a 40-pixel text gives 8 to 52,
            // with the text from 10 to 50.
            RECT label{8, 0, 8 + size.cx + 4, 14};
            fill(dc, label, kFace);
            label.left += 2;
            text(dc, caption, label, DT_LEFT | DT_TOP | DT_SINGLELINE, ink);
            break;
        }
        case ZsControlKind::PushButton: button(dc, r, caption, on); break;
    }
}
