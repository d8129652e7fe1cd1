#pragma once
// Draws property sheets, dialog pages and their controls as plain controls, the same way
// on every display.
#include "ZsWin32Types.h"

class ZsPropertySheet;

class ZsDialogPainter {
public:
    // A list box's rows: the first one's top and their height.
    static constexpr int kListTop = 2;
    static constexpr int kListRow = 15;

    static void paintSheet(const ZsPropertySheet& sheet, HDC dc);
    static void paintPage(HWND page, HDC dc);
    static void paintControl(HWND control, HDC dc);
    // The tab of page index, in the sheet's client area.
    static RECT tabRect(const ZsPropertySheet& sheet, int index);
    // OK (0), Cancel (1) and Apply (2) of count buttons, in a row at the bottom right of
    // the client area.
    static RECT buttonRect(const RECT& client, int which, int count = 2);
    // The font dialogs draw their texts with.
    static HFONT dialogFont();
};
