#pragma once
// A set of pixels kept as disjoint rectangles: update regions, clip regions and the visible
// parts of windows.
#include <vector>

#include "ZsWin32Types.h"

class ZsRegion {
public:
    ZsRegion() = default;
    explicit ZsRegion(const RECT& r) { add(r); }

    static bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
    static RECT intersect(const RECT& a, const RECT& b);

    bool empty() const { return mRects.empty(); }
    const std::vector<RECT>& rects() const { return mRects; }
    RECT bounds() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int type() const;
    bool contains(int x, int y) const;

    void clear() { mRects.clear(); }
    void add(const RECT& r);
    void add(const ZsRegion& other);
    void subtract(const RECT& r);
    void subtract(const ZsRegion& other);
    void intersect(const RECT& r);
    void intersect(const ZsRegion& other);
    void offset(int dx, int dy);

private:
    std::vector<RECT> mRects;
};
