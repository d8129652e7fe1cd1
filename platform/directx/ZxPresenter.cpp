/*
 * Copies source pixels into windows, clipped to what shows. Clipping is done in client
 * coordinates, while the source is asked in screen coordinates, so the client origin is subtracted
 * going in and added back for each span.
 */
#include "ZxPresenter.h"

#include <mutex>

#include "ZsRegion.h"
#include "ZsWin32.h"
#include "ZsWindowPixels.h"
#include "ZsWindowTree.h"

namespace {

// Parts of the client area (client coordinates) that siblings above the window, or above
// one of its ancestors, cover.
ZsRegion coveredBySiblings(HWND window) {
    // An empty region means nothing covers the window, and is also the answer for a window not in
    // the tree.
    ZsRegion covered;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    auto w = ZsWindowTree::get(window);
    if (!w) return covered;
    POINT origin = ZsWindowTree::clientOnSurface(*w);
    for (auto cur = w; cur && cur->isChild();) {
        auto parent = cur->parent.lock();
        if (!parent) break;
        POINT p = ZsWindowTree::clientOnSurface(*parent);
        bool above = false;
        // Children are walked from bottom to top, so only those listed after the current one can
        // cover it.
        for (const auto& sibling : parent->children) {
            if (sibling == cur) {
                above = true;
            } else if (above && sibling->visible) {
                // Moves the sibling from its parent's client coordinates to the window's: with the
                // parent at x 10, the window at 50 and the sibling's left at 70, the result is 70
                // + 10 - 50 = 30.
                const RECT& r = sibling->rect;
                covered.add(RECT{r.left + p.x - origin.x, r.top + p.y - origin.y, r.right + p.x - origin.x,
                                 r.bottom + p.y - origin.y});
            }
        }
        cur = parent;
    }
    return covered;
}

}  // namespace

HRESULT ZxPresenter::toWindow(HWND window, const RECT& screenArea, const Source& source) {
    ZsWindowPixels pixels;
    if (!pixels.lock(window)) return DDERR_INVALIDCLIPLIST;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    ZsRegion region;
    for (const RECT& r : pixels.visible()) region.add(r);
    region.subtract(coveredBySiblings(window));
    region.intersect(RECT{screenArea.left - origin.x, screenArea.top - origin.y, screenArea.right - origin.x,
                          screenArea.bottom - origin.y});
    for (const RECT& r : region.rects())
        for (int y = r.top; y < r.bottom; ++y)
            source.span(r.left + origin.x, r.right + origin.x, y + origin.y, pixels.pixel(r.left, y));
    RECT changed = region.bounds();
    // With nothing written, null is passed instead of an empty rectangle.
    pixels.unlock(region.empty() ? nullptr : &changed);
    return DD_OK;
}

void ZxPresenter::toTopLevels(const RECT& screenArea, const Source& source) {
    // Results are ignored, so a window that cannot be locked does not stop the others.
    for (HWND top : ZsWindowTree::topLevels()) toWindow(top, screenArea, source);
}
