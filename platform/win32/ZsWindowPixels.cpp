/*
 * Holds the mutex of a top-level window's surface while a caller works on the pixels. lock finds
 * the surface through the tree and caches the geometry that pixel and inSurface use; unlock
 * reports the changed area and clears the pointer. The lock order is surface first, tree second,
 * so do not call lock with the tree lock held.
 */
#include "ZsWindowPixels.h"

#include "ZsSurface.h"
#include "ZsWindowTree.h"

ZsWindowPixels::~ZsWindowPixels() {
    if (mLock.owns_lock()) unlock(nullptr);
}

bool ZsWindowPixels::lock(HWND window) {
    if (mLock.owns_lock()) unlock(nullptr);
    auto w = ZsWindowTree::get(window);
    if (!w) return false;
    auto top = ZsWindowTree::topLevelOf(*w);
    {
        std::lock_guard<std::recursive_mutex> treeLock(ZsWindowTree::mutex());
        mSurface = top ? top->surface : nullptr;
    }
    if (!mSurface) return false;
    mLock = std::unique_lock<std::recursive_mutex>(mSurface->mutex());
    // Waiting for the surface may take long enough for the window to be destroyed, so it is looked
    // up again before its geometry is read.
    if (!ZsWindowTree::get(window)) {
        mLock.unlock();
        mSurface.reset();
        return false;
    }
    POINT origin = ZsWindowTree::clientOnSurface(*w);
    mOriginX = origin.x;
    mOriginY = origin.y;
    {
        std::lock_guard<std::recursive_mutex> treeLock(ZsWindowTree::mutex());
        mWidth = w->width();
        mHeight = w->height();
    }
    mVisible = ZsWindowTree::visibleRegion(*w).rects();
    mBits = mSurface->pixels();
    mStride = mSurface->width();
    mSurfaceHeight = mSurface->height();
    return true;
}

void ZsWindowPixels::unlock(const RECT* changed) {
    if (!mLock.owns_lock()) return;
    if (changed) {
        RECT r{changed->left + mOriginX, changed->top + mOriginY, changed->right + mOriginX,
               changed->bottom + mOriginY};
        r = ZsRegion::intersect(r, RECT{0, 0, mSurface->width(), mSurface->height()});
        mSurface->changed(r);
    }
    mLock.unlock();
    mSurface.reset();
    mVisible.clear();
    mBits = nullptr;
}

std::vector<uint32_t> ZsWindowPixels::readClient(HWND window, int& width, int& height) {
    width = height = 0;
    ZsWindowPixels pixels;
    if (!pixels.lock(window)) return {};
    width = pixels.width();
    height = pixels.height();
    // Starts at 0, so parts of the client area that lie off the surface read as black.
    std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels.inSurface(x, y)) out[static_cast<size_t>(y) * width + x] = *pixels.pixel(x, y) & 0xffffff;
    pixels.unlock(nullptr);
    return out;
}
