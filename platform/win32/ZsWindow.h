#pragma once
// One window of the tree. Every field is read and written under ZsWindowTree's lock.
#include <memory>
#include <string>
#include <vector>

#include "ZsRegion.h"
#include "ZsSurface.h"
#include "ZsWindowClass.h"
#include "ZsWin32Types.h"

class ZsWindow {
public:
    HWND handle = nullptr;
    std::shared_ptr<ZsWindowClass> windowClass;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    std::weak_ptr<ZsWindow> parent;                  // empty for a top-level window
    std::vector<std::shared_ptr<ZsWindow>> children;  // bottom to top
    RECT rect{};                                      // in the parent's client area; on the screen when top-level
    DWORD thread = 0;                                 // the creating thread owns it
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    LONG_PTR dialogResult = 0;  // a dialog procedure's answer to a notification
    bool visible = false;
    ZsRegion update;  // client coordinates
    bool erase = false;
    bool destroying = false;
    // WM_DESTROY sent, and taken out of the tree: a child destroyed from its parent's
    // WM_DESTROY is done at once and skipped by the parent's destruction.
    bool destroyed = false;
    bool removed = false;
    std::shared_ptr<ZsSurface> surface;  // top-level windows only; fixed before the window is published

    bool isChild() const { return (style & WS_CHILD) != 0; }
    int width() const { return rect.right - rect.left; }
    int height() const { return rect.bottom - rect.top; }
};
