/*
 * Set operations on pixels, done by cutting rectangles into pieces. The list stays disjoint: add()
 * inserts only what is not yet covered, and the other operations cut, shrink or move rectangles
 * that were disjoint before. type() depends on this when it sums areas. Right and bottom edges lie
 * outside a rectangle.
 */
#include "ZsRegion.h"

#include <algorithm>

namespace {

// Appends the parts of a that lie outside b.
void cut(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    RECT i = ZsRegion::intersect(a, b);
    if (ZsRegion::isEmpty(i)) {
        out.push_back(a);
        return;
    }
    // Full-width strips above and below the overlap, then the sides at its height, so that no
    // pieces overlap. Cutting (2,3,6,7) from (0,0,10,10) leaves areas 30, 30, 8 and 16, which is
    // 100 - 16 = 84.
    if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

}  // namespace

RECT ZsRegion::intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (isEmpty(r)) return RECT{0, 0, 0, 0};
    return r;
}

RECT ZsRegion::bounds() const {
    if (mRects.empty()) return RECT{0, 0, 0, 0};
    RECT b = mRects.front();
    for (const RECT& r : mRects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

int ZsRegion::type() const {
    if (mRects.empty()) return NULLREGION;
    if (mRects.size() == 1) return SIMPLEREGION;
    // Pieces that tile their bounds still form one rectangle.
    RECT b = bounds();
    // The halves (0,0,5,10) and (5,0,10,10) sum to 100, the area of their bounds, so they are
    // simple; a gap would make the sum smaller.
    long long area = 0;
    for (const RECT& r : mRects) area += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
    return area == static_cast<long long>(b.right - b.left) * (b.bottom - b.top) ? SIMPLEREGION : COMPLEXREGION;
}

bool ZsRegion::contains(int x, int y) const {
    for (const RECT& r : mRects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

void ZsRegion::add(const RECT& r) {
    if (isEmpty(r)) return;
    std::vector<RECT> pieces{r};
    for (const RECT& existing : mRects) {
        std::vector<RECT> next;
        for (const RECT& p : pieces) cut(p, existing, next);
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    // Only the uncovered remainder goes in, after the loop, since inserting earlier would
    // invalidate its iterators.
    mRects.insert(mRects.end(), pieces.begin(), pieces.end());
}

void ZsRegion::add(const ZsRegion& other) {
    for (const RECT& r : other.mRects) add(r);
}

void ZsRegion::subtract(const RECT& r) {
    if (isEmpty(r)) return;
    std::vector<RECT> out;
    for (const RECT& existing : mRects) cut(existing, r, out);
    mRects.swap(out);
}

void ZsRegion::subtract(const ZsRegion& other) {
    for (const RECT& r : other.mRects) subtract(r);
}

void ZsRegion::intersect(const RECT& r) {
    std::vector<RECT> out;
    for (const RECT& existing : mRects) {
        RECT i = intersect(existing, r);
        if (!isEmpty(i)) out.push_back(i);
    }
    mRects.swap(out);
}

void ZsRegion::intersect(const ZsRegion& other) {
    std::vector<RECT> out;
    for (const RECT& a : mRects)
        for (const RECT& b : other.mRects) {
            RECT i = intersect(a, b);
            if (!isEmpty(i)) out.push_back(i);
        }
    mRects.swap(out);
}

void ZsRegion::offset(int dx, int dy) {
    for (RECT& r : mRects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}
