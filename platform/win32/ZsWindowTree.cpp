/*
 * Holds the process's windows, classes, focus and capture in one state behind one recursive mutex.
 * Windows enter through add and leave through remove, which keep the handle table, the sibling
 * lists and the class counts in step. Positions and visibility are worked out on demand by walking
 * the parent links. For painting, invalidate collects update regions and wakes the owning thread,
 * and paintCandidate picks the next window with something to paint.
 */
#include "ZsWindowTree.h"

#include <algorithm>
#include <map>

#include "ZsDisplay.h"
#include "ZsHandleTable.h"
#include "ZsMessageQueue.h"
#include "ZsRegistryHive.h"

namespace {

struct State {
    std::recursive_mutex mutex;
    ZsHandleTable<ZsWindow> windows;
    std::map<std::string, std::shared_ptr<ZsWindowClass>> classes;  // by name without case
    std::vector<std::shared_ptr<ZsWindow>> topLevels;                // bottom to top
    HWND focus = nullptr;
    HWND capture = nullptr;
};

// Created on first use and never deleted, so threads and static destructors still running at exit
// can take the mutex.
State& state() {
    static State* s = new State();
    return *s;
}

RECT clientRect(const ZsWindow& w) { return RECT{0, 0, w.width(), w.height()}; }

// Lists a parent before its descendants, and siblings bottom to top. DestroyWindow, dropThread and
// paintCandidate depend on that order. The tree lock must be held.
void collect(const std::shared_ptr<ZsWindow>& w, std::vector<std::shared_ptr<ZsWindow>>& out) {
    out.push_back(w);
    for (const auto& child : w->children) collect(child, out);
}

// The right and bottom edges lie outside, and a hidden child hides its whole branch. A point (50,
// 40) inside a child at {30, 20, 90, 80} becomes (20, 20) for the next level.
HWND deepestAt(const std::shared_ptr<ZsWindow>& w, POINT p) {
    // p is in w's client coordinates; topmost children first.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        const ZsWindow& c = **it;
        if (!c.visible) continue;
        if (p.x >= c.rect.left && p.x < c.rect.right && p.y >= c.rect.top && p.y < c.rect.bottom)
            return deepestAt(*it, POINT{p.x - c.rect.left, p.y - c.rect.top});
    }
    return w->handle;
}

}  // namespace

std::recursive_mutex& ZsWindowTree::mutex() { return state().mutex; }

std::shared_ptr<ZsWindow> ZsWindowTree::get(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return state().windows.get(reinterpret_cast<uintptr_t>(window));
}

HWND ZsWindowTree::add(const std::shared_ptr<ZsWindow>& window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    State& s = state();
    window->handle = reinterpret_cast<HWND>(s.windows.add(window));
    if (window->surface) window->surface->setWindow(window->handle);
    if (auto parent = window->parent.lock())
        parent->children.push_back(window);
    else
        s.topLevels.push_back(window);
    if (window->windowClass) ++window->windowClass->windows;
    return window->handle;
}

void ZsWindowTree::remove(const std::shared_ptr<ZsWindow>& window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    State& s = state();
    auto& siblings = window->parent.lock() ? window->parent.lock()->children : s.topLevels;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    // The count drops only if the table reports the handle as removed, so a second removal does
    // not lower it again.
    if (s.windows.remove(reinterpret_cast<uintptr_t>(window->handle)) && window->windowClass)
        --window->windowClass->windows;
    if (s.focus == window->handle) s.focus = nullptr;
    if (s.capture == window->handle) s.capture = nullptr;
}

std::shared_ptr<ZsWindowClass> ZsWindowTree::findClass(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    auto it = state().classes.find(ZsRegistryHive::lower(name));
    return it == state().classes.end() ? nullptr : it->second;
}

// emplace leaves an existing entry alone and reports false, so with the lowercase key "Edit"
// cannot replace "EDIT".
bool ZsWindowTree::addClass(const std::shared_ptr<ZsWindowClass>& windowClass) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return state().classes.emplace(ZsRegistryHive::lower(windowClass->name), windowClass).second;
}

DWORD ZsWindowTree::removeClass(const char* name) {
    if (!name) return ERROR_CLASS_DOES_NOT_EXIST;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    auto it = state().classes.find(ZsRegistryHive::lower(name));
    if (it == state().classes.end()) return ERROR_CLASS_DOES_NOT_EXIST;
    if (it->second->windows > 0) return ERROR_CLASS_HAS_WINDOWS;
    state().classes.erase(it);
    return ERROR_SUCCESS;
}

// The procedure is read under the lock but runs without it, because it may send messages to other
// threads that need the lock to answer. A missing window gives 0.
LRESULT ZsWindowTree::call(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex());
        if (auto w = state().windows.get(reinterpret_cast<uintptr_t>(window))) proc = w->proc;
    }
    return proc ? proc(window, message, wParam, lParam) : 0;
}

bool ZsWindowTree::isVisible(const ZsWindow& window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    if (!window.visible) return false;
    for (auto p = window.parent.lock(); p; p = p->parent.lock())
        if (!p->visible) return false;
    return true;
}

std::shared_ptr<ZsWindow> ZsWindowTree::topLevelOf(const ZsWindow& window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    std::shared_ptr<ZsWindow> top = state().windows.get(reinterpret_cast<uintptr_t>(window.handle));
    while (top) {
        auto p = top->parent.lock();
        if (!p) break;
        top = p;
    }
    return top;
}

POINT ZsWindowTree::clientOnScreen(const ZsWindow& window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    POINT p{window.rect.left, window.rect.top};
    for (auto a = window.parent.lock(); a; a = a->parent.lock()) {
        p.x += a->rect.left;
        p.y += a->rect.top;
    }
    return p;
}

// Like clientOnScreen, but stops below the top-level window, whose client area starts at the
// surface's origin. With a top-level window at (100, 50), a child at (10, 20) and a grandchild at
// (5, 5), the grandchild is at (15, 25) on the surface and (115, 75) on the screen.
POINT ZsWindowTree::clientOnSurface(const ZsWindow& window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    if (!window.isChild()) return POINT{0, 0};
    POINT p{window.rect.left, window.rect.top};
    for (auto a = window.parent.lock(); a && a->isChild(); a = a->parent.lock()) {
        p.x += a->rect.left;
        p.y += a->rect.top;
    }
    return p;
}

// A hidden window gives an empty region. A visible 100x50 child at (10, 20) in an 80x60 top-level
// window covers {10, 20, 110, 70} on the surface, is cut to {10, 20, 80, 60} and comes back as {0,
// 0, 70, 40} in its own coordinates.
ZsRegion ZsWindowTree::visibleRegion(const ZsWindow& window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    if (!isVisible(window)) return {};
    auto top = topLevelOf(window);
    if (!top || !top->surface) return {};
    POINT origin = clientOnSurface(window);
    // In surface coordinates: the client area cut by every ancestor's client area.
    RECT r{origin.x, origin.y, origin.x + window.width(), origin.y + window.height()};
    for (auto a = window.parent.lock(); a; a = a->parent.lock()) {
        POINT o = clientOnSurface(*a);
        r = ZsRegion::intersect(r, RECT{o.x, o.y, o.x + a->width(), o.y + a->height()});
    }
    r = ZsRegion::intersect(r, RECT{0, 0, top->width(), top->height()});
    ZsRegion region(r);
    if (window.style & WS_CLIPCHILDREN)
        for (const auto& c : window.children)
            if (c->visible)
                region.subtract(RECT{origin.x + c->rect.left, origin.y + c->rect.top, origin.x + c->rect.right,
                                     origin.y + c->rect.bottom});
    region.offset(-origin.x, -origin.y);
    return region;
}

// A window is not its own ancestor, which is why paintCandidate compares the filter with the
// handle first.
bool ZsWindowTree::isAncestor(HWND ancestor, HWND window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    auto w = get(window);
    for (auto p = w ? w->parent.lock() : nullptr; p; p = p->parent.lock())
        if (p->handle == ancestor) return true;
    return false;
}

HWND ZsWindowTree::windowAt(POINT screen) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    const auto& tops = state().topLevels;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        const ZsWindow& t = **it;
        if (!t.visible) continue;
        if (screen.x >= t.rect.left && screen.x < t.rect.right && screen.y >= t.rect.top && screen.y < t.rect.bottom)
            return deepestAt(*it, POINT{screen.x - t.rect.left, screen.y - t.rect.top});
    }
    return nullptr;
}

std::vector<HWND> ZsWindowTree::topLevels() {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    std::vector<HWND> out;
    for (const auto& t : state().topLevels) out.push_back(t->handle);
    return out;
}

// Changes nothing: the same window can be returned until its update region is emptied. Parents
// come before their children, so what a parent paints over its children is drawn first.
HWND ZsWindowTree::paintCandidate(DWORD thread, HWND filter) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    for (const auto& top : state().topLevels) {
        if (!top->visible) continue;
        std::vector<std::shared_ptr<ZsWindow>> all;
        collect(top, all);
        for (const auto& w : all) {
            if (w->thread != thread || w->update.empty() || w->destroying || !isVisible(*w)) continue;
            if (filter && w->handle != filter && !isAncestor(filter, w->handle)) continue;
            return w->handle;
        }
    }
    return nullptr;
}

void ZsWindowTree::invalidate(const std::shared_ptr<ZsWindow>& window, const RECT* rect, bool erase) {
    DWORD thread;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex());
        RECT client = clientRect(*window);
        RECT r = rect ? ZsRegion::intersect(*rect, client) : client;
        if (ZsRegion::isEmpty(r)) return;
        window->update.add(r);
        if (erase) window->erase = true;
        // Without WS_CLIPCHILDREN the parent paints over its children, so they must repaint too.
        // Invalidating {0, 0, 50, 50} reaches a child at {30, 30, 90, 90} as {-30, -30, 20, 20},
        // which the recursive call cuts to {0, 0, 20, 20}.
        if (!(window->style & WS_CLIPCHILDREN))
            for (const auto& c : window->children) {
                RECT inChild{r.left - c->rect.left, r.top - c->rect.top, r.right - c->rect.left,
                             r.bottom - c->rect.top};
                if (c->visible) invalidate(c, &inChild, erase);
            }
        thread = window->thread;
    }
    // A child may belong to another thread, so each call wakes the queue of its own window's
    // thread.
    if (auto queue = ZsMessageQueue::forThread(thread)) queue->wake();
}

// Takes out the thread's windows with their subtrees, including descendants that other threads
// own. No WM_DESTROY is sent; the windows simply leave the tree.
void ZsWindowTree::dropThread(DWORD thread) {
    std::vector<std::shared_ptr<ZsWindow>> gone;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex());
        std::vector<std::shared_ptr<ZsWindow>> all;
        for (const auto& top : state().topLevels) collect(top, all);
        for (const auto& w : all)
            if (w->thread == thread) {
                // A window and its child on the same thread are both visited, so the search keeps
                // the child from being listed twice.
                for (const auto& sub : subtree(w))
                    if (std::find(gone.begin(), gone.end(), sub) == gone.end()) gone.push_back(sub);
            }
        // Children first, so each parent is still linked while its children leave.
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
            (*it)->destroying = true;
            remove(*it);
        }
    }
    // remove leaves the handle field as it was, so it can still name the window to the display,
    // now outside the lock.
    for (const auto& w : gone)
        if (w->surface) ZsDisplay::current().destroyWindow(w->handle);
}

std::vector<std::shared_ptr<ZsWindow>> ZsWindowTree::subtree(const std::shared_ptr<ZsWindow>& window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    std::vector<std::shared_ptr<ZsWindow>> out;
    collect(window, out);
    return out;
}

HWND ZsWindowTree::focus() {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return state().focus;
}

// Only stores the handle: no message is sent and the handle is not checked.
void ZsWindowTree::setFocus(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    state().focus = window;
}

HWND ZsWindowTree::capture() {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return state().capture;
}

void ZsWindowTree::setCapture(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    state().capture = window;
}
