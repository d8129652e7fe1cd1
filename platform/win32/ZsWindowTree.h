#pragma once
// The window tree: window handles, classes, the top-level stacking order, focus and capture,
// and the geometry the drawing and input paths ask for. One recursive lock guards it; no
// window procedure is ever called while holding it.
#include <memory>
#include <mutex>
#include <vector>

#include "ZsRegion.h"
#include "ZsWindow.h"

class ZsWindowTree {
public:
    static std::recursive_mutex& mutex();

    static std::shared_ptr<ZsWindow> get(HWND window);
    static HWND add(const std::shared_ptr<ZsWindow>& window);
    // Unlinks the window from its parent (or the top-level list) and frees its handle.
    static void remove(const std::shared_ptr<ZsWindow>& window);

    static std::shared_ptr<ZsWindowClass> findClass(const char* name);
    static bool addClass(const std::shared_ptr<ZsWindowClass>& windowClass);
    // ERROR_SUCCESS, ERROR_CLASS_DOES_NOT_EXIST or ERROR_CLASS_HAS_WINDOWS.
    static DWORD removeClass(const char* name);

    // Calls the window's procedure outside the lock; 0 when the window is gone.
    static LRESULT call(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Geometry; each takes the lock itself.
    static bool isVisible(const ZsWindow& window);  // it and all its ancestors shown
    static std::shared_ptr<ZsWindow> topLevelOf(const ZsWindow& window);
    static POINT clientOnScreen(const ZsWindow& window);
    static POINT clientOnSurface(const ZsWindow& window);
    // The parts of the client area that drawing may touch, in client coordinates.
    static ZsRegion visibleRegion(const ZsWindow& window);
    static bool isAncestor(HWND ancestor, HWND window);

    // The deepest shown window under a screen point, or null.
    static HWND windowAt(POINT screen);
    static std::vector<HWND> topLevels();
    // A shown window of the thread with a non-empty update region (parents first).
    static HWND paintCandidate(DWORD thread, HWND filter);
    // Adds a rectangle (client coordinates; null for all) to the update region; children
    // under it follow unless the window clips them. Wakes the owner's queue.
    static void invalidate(const std::shared_ptr<ZsWindow>& window, const RECT* rect, bool erase);
    // Unlinks every window of a thread that ended, without calling anything.
    static void dropThread(DWORD thread);
    // The windows under a window, itself included, parents first.
    static std::vector<std::shared_ptr<ZsWindow>> subtree(const std::shared_ptr<ZsWindow>& window);

    static HWND focus();
    static void setFocus(HWND window);
    static HWND capture();
    static void setCapture(HWND window);
};
