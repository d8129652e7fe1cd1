#pragma once
// Dialog windows: a window of the dialog class built from a template, its controls made
// from the template's table and its dialog procedure called for every message the window
// gets (WM_INITDIALOG first). Property sheet pages, child dialogs and modal dialogs are
// all such windows.
#include "ZsDialogTemplate.h"
#include "ZsDialogTypes.h"

class ZsDialogWindow {
public:
    // A dialog window of the template's controls at (x, y) in parent (or on the screen),
    // width by height; proc hears WM_INITDIALOG with init. Null when a window cannot be made.
    static HWND create(const ZsDialogTemplate& dialog, HINSTANCE module, HWND parent, DWORD style, int x, int y,
                       int width, int height, DLGPROC proc, LPARAM init);
    // Stops calling the window's dialog procedure (before a teardown it should not hear).
    static void forget(HWND window);

    static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
