#pragma once
// Direct access, from any thread, to the XRGB8888 pixels under a window's client area:
// lock, write within the visible rectangles, unlock with the rectangle changed. While
// locked, no other thread draws into the window's top-level surface.
#include <memory>
#include <mutex>
#include <vector>

#include "ZsWin32Types.h"

class ZsSurface;

class ZsWindowPixels {
public:
    ZsWindowPixels() = default;
    ~ZsWindowPixels();
    ZsWindowPixels(const ZsWindowPixels&) = delete;
    ZsWindowPixels& operator=(const ZsWindowPixels&) = delete;

    // A copy of the client area's pixels (0x00RRGGBB, rows top down) with its size: whatever
    // the surface holds there, visible or covered. Empty, with size 0x0, for a missing window.
    static std::vector<uint32_t> readClient(HWND window, int& width, int& height);

    // False for a window that does not exist.
    bool lock(HWND window);
    // changed: client coordinates, null when nothing changed.
    void unlock(const RECT* changed);

    // Valid while locked:
    int width() const { return mWidth; }    // client size
    int height() const { return mHeight; }
    // The parts of the client area that may be written, client coordinates.
    const std::vector<RECT>& visible() const { return mVisible; }
    // The pixel at a client point; only inside a visible rectangle.
    uint32_t* pixel(int x, int y) { return mBits + static_cast<ptrdiff_t>(y + mOriginY) * mStride + (x + mOriginX); }
    // Row length of the surface, in pixels.
    int stride() const { return mStride; }
    // Whether a client point lies on the top-level surface at all.
    bool inSurface(int x, int y) const {
        return x + mOriginX >= 0 && y + mOriginY >= 0 && x + mOriginX < mStride && y + mOriginY < mSurfaceHeight;
    }

private:
    std::shared_ptr<ZsSurface> mSurface;
    std::unique_lock<std::recursive_mutex> mLock;
    uint32_t* mBits = nullptr;
    int mStride = 0;
    int mSurfaceHeight = 0;
    int mOriginX = 0;
    int mOriginY = 0;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<RECT> mVisible;
};
