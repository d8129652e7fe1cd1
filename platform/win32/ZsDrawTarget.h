#pragma once
// The pixels a drawing call may touch, held for the length of the call: a window's part of
// its top-level surface (under the surface lock) or a memory bitmap. Coordinates here are
// the target's own; origin maps the context's coordinates onto them.
#include <memory>
#include <mutex>

#include "ZsDeviceContext.h"
#include "ZsSurface.h"

class ZsDrawTarget {
public:
    explicit ZsDrawTarget(ZsDeviceContext& dc);
    // Tells the display what changed, then lets the surface go.
    ~ZsDrawTarget();
    ZsDrawTarget(const ZsDrawTarget&) = delete;
    ZsDrawTarget& operator=(const ZsDrawTarget&) = delete;

    // False when the window is gone.
    bool valid() const { return mValid; }
    POINT origin() const { return mOrigin; }
    const ZsRegion& clip() const { return mClip; }
    uint32_t read(int x, int y);
    void write(int x, int y, uint32_t rgb);
    // Whether a pixel exists in the target (drawn or not).
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < mWidth && y < mHeight; }
    void touched(const RECT& rect);

private:
    bool mValid = false;
    POINT mOrigin{};
    ZsRegion mClip;
    int mWidth = 0;
    int mHeight = 0;
    std::shared_ptr<ZsSurface> mSurface;
    std::unique_lock<std::recursive_mutex> mLock;
    std::shared_ptr<ZsBitmap> mBitmap;
    RECT mChanged{0, 0, 0, 0};
};
