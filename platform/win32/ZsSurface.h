#pragma once
// The pixels of one top-level window: XRGB8888, rows top to bottom. Its child windows draw
// into it at their offsets. The lock serialises every drawer, from any thread; it is always
// taken before the window tree's lock, never while holding it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ZsWin32Types.h"

class ZsSurface {
public:
    ZsSurface(int width, int height);

    std::recursive_mutex& mutex() { return mMutex; }
    HWND window() const { return mWindow.load(); }
    // Given once the window has its handle.
    void setWindow(HWND window) { mWindow.store(window); }
    // Under the lock:
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // Made black on first use: a window nothing draws into (a console run's hidden window
    // for the sound device) never fills its pixels.
    uint32_t* pixels();
    // Keeps the pixels that still fit; new parts are black.
    void resize(int width, int height);
    // Tells the display that a rectangle (surface coordinates) changed.
    void changed(const RECT& rect);

private:
    std::recursive_mutex mMutex;
    std::atomic<HWND> mWindow{nullptr};
    int mWidth;
    int mHeight;
    std::vector<uint32_t> mPixels;
};
