#pragma once
// Modal message boxes. A test driver answers them; without one a headless run answers
// Cancel at once, so that nothing waits for a user who is not there.
#include <functional>
#include <string>

#include "ZsWin32Types.h"

class ZsMessageBox {
public:
    static int run(HWND owner, const std::string& text, const std::string& caption, UINT type);
    // Called with the box's text, caption and type; answers the button (IDOK, IDCANCEL).
    static void setDriver(std::function<int(const std::string&, const std::string&, UINT)> driver);
};
