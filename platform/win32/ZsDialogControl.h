#pragma once
// The controls of dialogs: child windows of a dialog page that keep their kind, check
// state and list items here, their text as window text and their enabled state as the
// WS_DISABLED style. They draw themselves as plain controls.
#include <string>
#include <vector>

#include "ZsDialogTemplate.h"
#include "ZsWin32Types.h"

class ZsDialogControl {
public:
    // Creates the control's window inside dialog.
    static HWND create(HWND dialog, const ZsControlTemplate& control);
    static bool isControl(HWND control);
    static ZsControlKind kind(HWND control);
    static bool checked(HWND control);
    static void setChecked(HWND control, bool checked);
    static int group(HWND control);
    // The list box's items and selection (-1 none).
    static std::vector<std::string> items(HWND control);
    static int selection(HWND control);
    // What a user's click does to the control (toggle, check within its group), then the
    // notification to the dialog; false for a hidden or disabled control.
    static bool click(HWND control);
    // Replaces an edit box's text as typing would, then notifies the dialog.
    static bool type(HWND control, const std::string& text);
    // Selects a list item as the user would, then notifies the dialog.
    static bool choose(HWND control, int index);

    static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
