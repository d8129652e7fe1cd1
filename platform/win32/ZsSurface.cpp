/*
 * Keeps a window's pixels, allocated on first use and carried over on a change of size, and passes
 * changed rectangles to the current display.
 */
#include "ZsSurface.h"

#include <algorithm>

#include "ZsDisplay.h"

ZsSurface::ZsSurface(int width, int height) : mWidth(std::max(width, 0)), mHeight(std::max(height, 0)) {}

// The pointer holds until resize swaps in another vector, so fetch it again after a size change.
uint32_t* ZsSurface::pixels() {
    if (mPixels.empty()) mPixels.assign(static_cast<size_t>(mWidth) * mHeight, 0);
    return mPixels.data();
}

void ZsSurface::resize(int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == mWidth && height == mHeight) return;
    if (mPixels.empty()) {
        mWidth = width;
        mHeight = height;
        return;
    }
    std::vector<uint32_t> next(static_cast<size_t>(width) * height, 0);
    int w = std::min(width, mWidth), h = std::min(height, mHeight);
    // Copied row by row because the row length may change: from 4 to 6 wide, row 1 moves from
    // index 4 to index 6.
    for (int y = 0; y < h; ++y)
        std::copy_n(mPixels.begin() + static_cast<size_t>(y) * mWidth, w, next.begin() + static_cast<size_t>(y) * width);
    mPixels.swap(next);
    mWidth = width;
    mHeight = height;
}

void ZsSurface::changed(const RECT& rect) {
    if (rect.right > rect.left && rect.bottom > rect.top) ZsDisplay::current().present(mWindow.load(), rect);
}
