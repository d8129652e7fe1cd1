#pragma once
// Modal dialogs: a top-level dialog window built from a template (in pixels), run on the
// calling thread until EndDialog. A test driver may act on it while it is open; without
// one a headless run ends it at once with the caller's "unanswered" result, so that nothing
// waits for a user who is not there.
#include <functional>

#include "ZsDialogTemplate.h"
#include "ZsDialogTypes.h"

class ZsModalDialog {
public:
    static INT_PTR run(const ZsDialogTemplate& dialog, HINSTANCE module, HWND owner, DLGPROC proc, LPARAM init,
                       INT_PTR unanswered);
    // The innermost modal dialog open on the calling thread, or null.
    static HWND current();
    // Ends the open dialog window with result; false when window is no open dialog.
    static bool end(HWND window, INT_PTR result);
    // Called with the dialog's window while it is open (tests); null restores the default.
    static void setDriver(std::function<void(HWND dialog)> driver);
};
