// Window classes, creation and destruction, showing, moving and the window's own data.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "ZsDisplay.h"
#include "ZsMessageQueue.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

// The returned pointer keeps the object alive even if the window is destroyed meanwhile, so
// callers can finish with it; its fields still need the tree lock. A missing window sets the last
// error here, which lets each caller just return its failure value.
std::shared_ptr<ZsWindow> windowOrFail(HWND window) {
    auto w = ZsWindowTree::get(window);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// The part of the parent's client area a child covers (null parent: nothing to do).
void invalidateUnder(const std::shared_ptr<ZsWindow>& w, const RECT& rect) {
    auto parent = w->parent.lock();
    if (parent) ZsWindowTree::invalidate(parent, &rect, true);
}

// Called without the tree lock, since SendMessageA runs window procedures that may wait for other
// threads. Both values are packed as 16-bit halves, so a size of 640 by 480 travels as 0x01E00280.
void sendSizeAndMove(HWND window, bool moved, bool sized, const RECT& r) {
    if (moved) SendMessageA(window, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    if (sized) SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto c = std::make_shared<ZsWindowClass>();
    c->name = windowClass->lpszClassName;
    c->style = windowClass->style;
    c->proc = windowClass->lpfnWndProc;
    c->instance = windowClass->hInstance;
    c->cursor = windowClass->hCursor;
    c->background = windowClass->hbrBackground;
    if (!ZsWindowTree::addClass(c)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // fetch_add returns the value before the increment, so the first class gets 0xC000 and the
    // next 0xC001. A refused registration has returned above and uses no number.
    static std::atomic<ATOM> nextAtom{0xC000};
    return nextAtom.fetch_add(1);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    DWORD error = ZsWindowTree::removeClass(className);
    if (error == ERROR_SUCCESS) return TRUE;
    SetLastError(error);
    return FALSE;
}

// Builds the window hidden, publishes it under a handle, then lets its procedure answer WM_CREATE
// before WM_SIZE, WM_MOVE and the optional show. The creating thread becomes the owner, the only
// one DestroyWindow accepts.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto windowClass = ZsWindowTree::findClass(className);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::shared_ptr<ZsWindow> parentWindow;
    // Only WS_CHILD links the window to the parent argument. Without it the window is top-level,
    // needs a ready display and gets a surface of its own; the argument then reaches just the
    // CREATESTRUCTA.
    if (style & WS_CHILD) {
        if (!parent) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        parentWindow = ZsWindowTree::get(parent);
        if (!parentWindow) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    } else if (!ZsDisplay::current().ready()) {
        SetLastError(ERROR_NOT_READY);
        return nullptr;
    }
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    if (width < 0) width = 0;
    if (height < 0) height = 0;

    auto queue = ZsMessageQueue::current();
    auto w = std::make_shared<ZsWindow>();
    w->windowClass = windowClass;
    w->proc = windowClass->proc;
    // WS_VISIBLE is held back so that the style agrees with the visible flag, which is still
    // false. ShowWindow sets both at the end; if the flag were already true, it would return early
    // and send no WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->text = windowName ? windowName : "";
    w->parent = parentWindow;
    w->rect = RECT{x, y, x + width, y + height};
    w->thread = queue->thread();
    w->id = reinterpret_cast<LONG_PTR>(menu);
    // Set before the window is published and never changed: read without the lock after.
    if (!parentWindow) w->surface = std::make_shared<ZsSurface>(width, height);
    HWND handle = ZsWindowTree::add(w);
    if (w->surface) ZsDisplay::current().createWindow(handle, w->surface, RECT{x, y, x + width, y + height},
                                                      windowName ? windowName : "");

    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!ZsWindowTree::get(handle)) return nullptr;  // destroyed while being created
    sendSizeAndMove(handle, false, true, RECT{x, y, x + width, y + height});
    sendSizeAndMove(handle, true, false, RECT{x, y, x + width, y + height});
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

// Works in passes over a snapshot of the subtree: mark and release focus and capture, send
// WM_DESTROY, then remove. The lock is dropped around each message because handlers may call back,
// even to destroy a child. The snapshot's pointers keep such a child alive, and the destroyed and
// removed flags stop it from being handled twice.
BOOL DestroyWindow(HWND window) {
    auto w = windowOrFail(window);
    if (!w) return FALSE;
    bool shown;
    RECT rect;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Marked destroying by an ancestor's destruction still in progress, it goes now.
        if (w->destroyed) return TRUE;
        w->destroying = true;
        // Only a visible child leaves a hole in its parent; a top-level window has its own surface
        // and is dropped from the display at the end.
        shown = ZsWindowTree::isVisible(*w) && w->isChild();
        rect = w->rect;
    }
    if (shown) invalidateUnder(w, rect);
    std::vector<std::shared_ptr<ZsWindow>> all = ZsWindowTree::subtree(w);
    for (const auto& sub : all) {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        sub->destroying = true;
        if (ZsWindowTree::capture() == sub->handle) ZsWindowTree::setCapture(nullptr);
        if (ZsWindowTree::focus() == sub->handle) ZsWindowTree::setFocus(nullptr);
    }
    // Parents hear WM_DESTROY before their children; handles go children first.
    for (const auto& sub : all) {
        {
            std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
            if (sub->destroyed) continue;
            sub->destroyed = true;
        }
        SendMessageA(sub->handle, WM_DESTROY, 0, 0);
    }
    // subtree lists a parent before its descendants, so walking it backwards removes each child
    // while its parent is still linked.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const auto& sub = *it;
        DWORD thread;
        {
            std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
            if (sub->removed) continue;
            sub->removed = true;
            thread = sub->thread;
        }
        ZsWindowTree::remove(sub);
        // Descendants may belong to other threads, so timers and sends are dealt with in the queue
        // of each window's own thread, if there still is one.
        if (auto queue = ZsMessageQueue::forThread(thread)) {
            queue->killTimers(sub->handle);
            queue->failSendsTo(sub->handle);
        }
        if (sub->surface) ZsDisplay::current().destroyWindow(sub->handle);
    }
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    auto w = windowOrFail(window);
    if (!w) return FALSE;
    bool show = command != SW_HIDE;
    bool was;
    RECT rect;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        was = w->visible;
        if (was == show) return was ? TRUE : FALSE;
        w->visible = show;
        if (show)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        rect = w->rect;
    }
    SendMessageA(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // Showing repaints the window itself; hiding repaints the part of the parent it covered. A
    // top-level window has no parent, so hiding it comes down to the display call below.
    if (show)
        ZsWindowTree::invalidate(w, nullptr, true);
    else
        invalidateUnder(w, rect);
    if (w->surface) ZsDisplay::current().showWindow(window, show);
    return was ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    auto w = windowOrFail(window);
    if (!w) return FALSE;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    RECT old, now{x, y, x + width, y + height};
    UINT classStyle = 0;
    bool child;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        old = w->rect;
        w->rect = now;
        classStyle = w->windowClass ? w->windowClass->style : 0;
        child = w->isChild();
    }
    bool moved = old.left != now.left || old.top != now.top;
    bool sized = old.right - old.left != width || old.bottom - old.top != height;
    if (!moved && !sized) return TRUE;
    // The surface gets its new size before the repaint requests and WM_SIZE, so what the handlers
    // draw goes to pixels of the new size.
    if (w->surface) {
        w->surface->resize(width, height);
        ZsDisplay::current().moveWindow(window, now);
    }
    if (repaint) {
        if (child && ZsWindowTree::isVisible(*w)) invalidateUnder(w, old);
        // A child draws on its top-level window's surface, so moving it leaves its pixels behind
        // and it must be redrawn whole. A top-level window carries its surface along and needs no
        // full redraw for a move alone.
        bool redrawAll = (sized && (classStyle & (CS_HREDRAW | CS_VREDRAW))) || (moved && child);
        if (redrawAll) {
            ZsWindowTree::invalidate(w, nullptr, true);
        } else {
            // Only the newly exposed strips need painting. Growing from 100x50 to 120x70 gives
            // wide {100, 0, 120, 70} and tall {0, 50, 120, 70}; an unchanged width would leave
            // wide empty.
            RECT wide{old.right - old.left, 0, width, height};
            RECT tall{0, old.bottom - old.top, width, height};
            ZsWindowTree::invalidate(w, &wide, true);
            ZsWindowTree::invalidate(w, &tall, true);
        }
    } else if (sized && (classStyle & (CS_HREDRAW | CS_VREDRAW))) {
        ZsWindowTree::invalidate(w, nullptr, true);
    }
    sendSizeAndMove(window, moved, sized, now);
    return TRUE;
}

BOOL IsWindow(HWND window) { return ZsWindowTree::get(window) ? TRUE : FALSE; }

HWND GetParent(HWND window) {
    auto w = windowOrFail(window);
    if (!w) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    auto parent = w->parent.lock();
    return parent ? parent->handle : nullptr;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    auto w = windowOrFail(window);
    if (!w) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        w->text = text ? text : "";
    }
    if (w->surface) ZsDisplay::current().setTitle(window, text ? text : "");
    return TRUE;
}

// Truncates to fit: with size 5 the text "Notepad" is returned as "Note" and 4, the terminator
// taking the fifth byte. The buffer is emptied first, so a missing window still leaves a valid
// string.
int GetWindowTextA(HWND window, LPSTR text, int size) {
    if (!text || size <= 0) return 0;
    text[0] = '\0';
    auto w = windowOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, w->text.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

int GetWindowTextLengthA(HWND window) {
    auto w = windowOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    return static_cast<int>(w->text.size());
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    auto w = windowOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    switch (index) {
        case GWLP_USERDATA:
            return w->userData;
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_ID:
            return w->id;
        case 0:  // DWLP_MSGRESULT
            return w->dialogResult;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

// Returns the value being replaced, so a caller can restore it later or chain to the old
// procedure. A result of 0 may mean a failure or a previous value of 0.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    auto w = windowOrFail(window);
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            break;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            // Visibility changes through ShowWindow only.
            w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
            break;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exStyle);
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            // A null procedure is ignored: ZsWindowTree::call would otherwise answer every message
            // to this window with 0, WM_CLOSE and WM_PAINT included.
            if (value) w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_ID:
            old = w->id;
            w->id = value;
            break;
        case 0:  // DWLP_MSGRESULT
            old = w->dialogResult;
            w->dialogResult = value;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
    return old;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Beginning and ending without drawing clears the update region; left in place, it
            // would make paintCandidate pick this window again and again.
            if (BeginPaint(window, &ps)) EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            auto w = ZsWindowTree::get(window);
            HBRUSH brush = nullptr;
            if (w) {
                std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
                brush = w->windowClass ? w->windowClass->background : nullptr;
            }
            // 0 says that nothing was erased, the answer for a class without a background brush.
            // The lock covers only the reading of the brush, not the fill.
            if (!brush) return 0;
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            return 1;
        }
        default:
            return 0;
    }
}

BOOL GetClientRect(HWND window, RECT* rect) {
    auto w = windowOrFail(window);
    if (!w || !rect) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    *rect = RECT{0, 0, w->width(), w->height()};
    return TRUE;
}

// Windows have no frame here: the client area's origin and size also make up the window's outer
// rectangle, so this differs from GetClientRect only in position.
BOOL GetWindowRect(HWND window, RECT* rect) {
    auto w = windowOrFail(window);
    if (!w || !rect) return FALSE;
    POINT p = ZsWindowTree::clientOnScreen(*w);
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    *rect = RECT{p.x, p.y, p.x + w->width(), p.y + w->height()};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    auto w = windowOrFail(window);
    if (!w || !point) return FALSE;
    POINT p = ZsWindowTree::clientOnScreen(*w);
    point->x += p.x;
    point->y += p.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    auto w = windowOrFail(window);
    if (!w || !point) return FALSE;
    POINT p = ZsWindowTree::clientOnScreen(*w);
    point->x -= p.x;
    point->y -= p.y;
    return TRUE;
}

// A null window stands for the screen, whose origin is (0, 0). With from at (100, 50) and to at
// (30, 20) on the screen, the offset is (70, 30), so the point (5, 5) becomes (75, 35).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) {
        auto w = windowOrFail(from);
        if (!w) return 0;
        a = ZsWindowTree::clientOnScreen(*w);
    }
    if (to) {
        auto w = windowOrFail(to);
        if (!w) return 0;
        b = ZsWindowTree::clientOnScreen(*w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Windows with the same origin give a result of 0, the same as failure; clearing the last
    // error lets the caller tell them apart.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(dx, dy);
}
