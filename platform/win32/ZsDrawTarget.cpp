/*
 * Works out which pixels one drawing call may touch and where the context's origin falls on them,
 * then holds them until the object dies. A screen context is valid but has no pixels, a memory
 * context uses its bitmap, and a window context uses the surface of its top-level window, kept
 * locked throughout. Drawing code reports what it drew through touched, and the destructor passes
 * the joined rectangle to the surface.
 */
#include "ZsDrawTarget.h"

#include <algorithm>

#include "ZsWindowTree.h"

ZsDrawTarget::ZsDrawTarget(ZsDeviceContext& dc) {
    if (dc.target == ZsDeviceContext::Target::Screen) {
        mValid = true;  // answers questions, draws nowhere
        return;
    }
    if (dc.target == ZsDeviceContext::Target::Memory) {
        mBitmap = dc.bitmap;
        if (!mBitmap) return;
        mValid = true;
        mWidth = mBitmap->width();
        mHeight = mBitmap->height();
        mClip = ZsRegion(RECT{0, 0, mWidth, mHeight});
        if (dc.clip) mClip.intersect(*dc.clip);
        return;
    }
    auto window = ZsWindowTree::get(dc.window);
    if (!window) return;
    auto top = ZsWindowTree::topLevelOf(*window);
    std::shared_ptr<ZsSurface> surface;
    {
        std::lock_guard<std::recursive_mutex> treeLock(ZsWindowTree::mutex());
        if (top) surface = top->surface;
    }
    if (!surface) return;
    // The surface lock first, then the tree's: the geometry read under both stays true
    // while drawing.
    mLock = std::unique_lock<std::recursive_mutex>(surface->mutex());
    // The window may have gone between the first lookup and getting the surface lock, so it is
    // looked up again; returning here leaves the target not valid.
    if (!ZsWindowTree::get(dc.window)) {
        mLock.unlock();
        return;
    }
    mSurface = surface;
    mValid = true;
    mWidth = surface->width();
    mHeight = surface->height();
    ZsRegion visible = ZsWindowTree::visibleRegion(*window);
    if (dc.paintClip) visible.intersect(*dc.paintClip);
    if (dc.clip) visible.intersect(*dc.clip);
    mOrigin = ZsWindowTree::clientOnSurface(*window);
    // The region is in client coordinates up to here: with the client area at (20, 30) on the
    // surface, client pixel (5, 5) becomes (25, 35).
    visible.offset(mOrigin.x, mOrigin.y);
    visible.intersect(RECT{0, 0, mWidth, mHeight});
    mClip = visible;
}

ZsDrawTarget::~ZsDrawTarget() {
    // Runs before the members are destroyed, so the surface is still locked during changed; mLock
    // is then released before mSurface lets its reference go.
    if (mSurface && !ZsRegion::isEmpty(mChanged)) mSurface->changed(mChanged);
}

uint32_t ZsDrawTarget::read(int x, int y) {
    // x and y must lie within the target: they index the surface row by row without a check.
    if (mSurface) return mSurface->pixels()[static_cast<size_t>(y) * mWidth + x] & 0xffffff;
    return mBitmap ? mBitmap->read(x, y) : 0;
}

void ZsDrawTarget::write(int x, int y, uint32_t rgb) {
    if (mSurface)
        mSurface->pixels()[static_cast<size_t>(y) * mWidth + x] = rgb & 0xffffff;
    else if (mBitmap)
        mBitmap->write(x, y, rgb);
}

void ZsDrawTarget::touched(const RECT& rect) {
    if (!mSurface || ZsRegion::isEmpty(rect)) return;
    if (ZsRegion::isEmpty(mChanged)) {
        mChanged = rect;
        return;
    }
    // One box around both: (0, 0, 10, 10) and (20, 20, 30, 30) join to (0, 0, 30, 30).
    mChanged = RECT{std::min(mChanged.left, rect.left), std::min(mChanged.top, rect.top),
                    std::max(mChanged.right, rect.right), std::max(mChanged.bottom, rect.bottom)};
}
