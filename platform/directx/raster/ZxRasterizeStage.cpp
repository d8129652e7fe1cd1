/*
 * Walks triangles, lines and points that are already set up, restricts each to one tile, and fills
 * a caller-owned span with live flags, depth, w and attributes for the pipeline to shade.
 * Triangles give one span per row, while lines and points give spans of a single pixel. The
 * derived state decides which attributes are computed and which need perspective correction; the
 * others are left stale in the span. Coverage is worked out from the primitive and pixel position,
 * not from the tile, so neighbouring tiles agree on it.
 */
#include "ZxRasterizeStage.h"

#include <algorithm>
#include <cmath>

namespace {

// Relies on the attribute order: diffuse and specular indices come first, up to ZxSpecBlue. Flat
// colours are constant, so they skip the correction. Triangle set-up must make the same choice,
// because a corrected plane already holds values times rhw.
bool perspectiveAttribute(const ZxDerivedState& st, int k)
{
    if (k <= ZxSpecBlue)
        return !st.flat;
    if (k == ZxU || k == ZxV)
        return st.perspectiveUV;
    return true;
}

bool needed(const ZxDerivedState& st, int k)
{
    if (k <= ZxAlpha)
        return st.needColor;
    if (k <= ZxSpecBlue)
        return st.needSpecular;
    if (k == ZxFog)
        return st.needFog;
    return st.needUV;
}

float clampUnit(float z)
{
    return z > 1.0f ? 1.0f : (z > 0.0f ? z : 0.0f);
}

// The first k >= 0 with e + step * k >= 0, and the last; count when the row is empty.
void edgeRange(int64_t e, int64_t step, int64_t& first, int64_t& last)
{
    // Rounds up to the first pixel inside: e = -20 with step 16 gives 35 / 16 = 2, and -20 + 32 is
    // the first value not below zero.
    if (step > 0) {
        if (e < 0)
            first = std::max(first, (-e + step - 1) / step);
    } else if (step < 0) {
        // A falling edge that starts outside never comes back inside, so the row is empty.
        // Otherwise the division rounds down: e = 40 with step -16 leaves k = 2 as the last pixel.
        if (e < 0)
            last = -1;
        else
            last = std::min(last, e / -step);
    } else if (e < 0) {
        last = -1;
    }
}

void finishLinePixel(const ZxLineSetup& ln, float t, int32_t x, int32_t y, const ZxPixelPipeline& pipeline, ZxSpan& span)
{
    const ZxDerivedState& st = pipeline.state();
    const ZxScreenPoint& a = ln.from;
    const ZxScreenPoint& b = ln.to;
    // The centre of the start pixel can lie before the line's start: from 2.7, column 2 has its
    // centre at 2.5 and t is negative. Clamping keeps attributes between the end values.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float rhw = a.rhw + (b.rhw - a.rhw) * t;
    float w = 1.0f / rhw;
    span.x = x;
    span.y = y;
    span.count = 1;
    span.bilinear = ln.bilinear;
    span.live[0] = 1;
    span.z[0] = clampUnit(a.z + (b.z - a.z) * t);
    span.w[0] = w;
    for (int k = 0; k < ZxAttributeCount; ++k) {
        if (!needed(st, k))
            continue;
        if (perspectiveAttribute(st, k)) {
            // Value times rhw is linear on screen, the value itself is not. So the products are
            // interpolated and then multiplied by w at this pixel.
            float pa = a.attr[k] * a.rhw, pb = b.attr[k] * b.rhw;
            span.attr[k][0] = (pa + (pb - pa) * t) * w;
        } else {
            span.attr[k][0] = a.attr[k] + (b.attr[k] - a.attr[k]) * t;
        }
    }
    pipeline.shade(span);
}

// The diamond is open: (2.7, 4.6) gives 0.2 + 0.1 and is inside, while the corner (2.0, 4.5) gives
// exactly 0.5 and is outside.
bool inDiamond(float x, float y)
{
    float cx = std::floor(x) + 0.5f, cy = std::floor(y) + 0.5f;
    return std::fabs(x - cx) + std::fabs(y - cy) < 0.5f;
}

} // namespace

// The tile must not be wider than ZxSpan::kMax, since a row's pixels go into fixed arrays of that
// size.
void ZxRasterizeStage::triangle(const ZxTriangleSetup& tri, const ZxTileRect& tile, const ZxPixelPipeline& pipeline, ZxSpan& span)
{
    const ZxDerivedState& st = pipeline.state();
    int32_t x0 = std::max(tri.minX, tile.x0), x1 = std::min(tri.maxX, tile.x1);
    int32_t y0 = std::max(tri.minY, tile.y0), y1 = std::min(tri.maxY, tile.y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    span.bilinear = tri.bilinear;
    bool perspective[ZxAttributeCount], need[ZxAttributeCount];
    for (int k = 0; k < ZxAttributeCount; ++k) {
        perspective[k] = perspectiveAttribute(st, k);
        need[k] = needed(st, k);
    }
    // Pixel centres in 1/16 pixel: x0 = 3 gives 56, which is 3.5 * 16. One pixel to the right adds
    // 16, hence the step of a * 16 below.
    int64_t X = int64_t(x0) * 16 + 8;
    for (int32_t y = y0; y < y1; ++y) {
        int64_t Y = int64_t(y) * 16 + 8;
        // Offsets count from x0. Each edge can only narrow this range, so what remains after three
        // is inside all of them.
        int64_t first = 0, last = x1 - x0 - 1;
        for (int e = 0; e < 3; ++e)
            edgeRange(tri.a[e] * X + tri.b[e] * Y + tri.c[e], tri.a[e] * 16, first, last);
        if (first > last)
            continue;
        int32_t xs = x0 + int32_t(first);
        int32_t n = int32_t(last - first + 1);
        span.x = xs;
        span.y = y;
        span.count = n;
        float fy = float(y) + 0.5f - tri.oy;
        float fx[ZxSpan::kMax];
        for (int i = 0; i < n; ++i) {
            fx[i] = float(xs + i) + 0.5f - tri.ox;
            // Set again for every row, because the stages clear the flags of rejected pixels in
            // this same span.
            span.live[i] = 1;
        }
        float rhwRow = tri.rhw.base + tri.rhw.dy * fy;
        float zRow = tri.z.base + tri.z.dy * fy;
        for (int i = 0; i < n; ++i) {
            // Must precede the attribute loop, which multiplies by this w to undo the rhw factor
            // in the corrected planes.
            span.w[i] = 1.0f / (rhwRow + tri.rhw.dx * fx[i]);
            span.z[i] = clampUnit(zRow + tri.z.dx * fx[i]);
        }
        for (int k = 0; k < ZxAttributeCount; ++k) {
            if (!need[k])
                continue;
            const ZxPlane& p = tri.attr[k];
            float row = p.base + p.dy * fy;
            float* out = span.attr[k];
            if (perspective[k]) {
                for (int i = 0; i < n; ++i)
                    out[i] = (row + p.dx * fx[i]) * span.w[i];
            } else {
                for (int i = 0; i < n; ++i)
                    out[i] = row + p.dx * fx[i];
            }
        }
        pipeline.shade(span);
    }
}

void ZxRasterizeStage::line(const ZxLineSetup& ln, const ZxTileRect& tile, const ZxPixelPipeline& pipeline, ZxSpan& span)
{
    int32_t bx0 = std::max(ln.minX, tile.x0), bx1 = std::min(ln.maxX, tile.x1);
    int32_t by0 = std::max(ln.minY, tile.y0), by1 = std::min(ln.maxY, tile.y1);
    if (bx0 >= bx1 || by0 >= by1)
        return;
    float ax = ln.from.x, ay = ln.from.y, bx = ln.to.x, by = ln.to.y;
    bool xMajor = std::fabs(bx - ax) >= std::fabs(by - ay);
    // Work along the major axis: (major, minor) coordinates.
    float ma = xMajor ? ax : ay, na = xMajor ? ay : ax;
    float mb = xMajor ? bx : by, nb = xMajor ? by : bx;
    float length = mb - ma;
    int32_t dir = length > 0.0f ? 1 : -1;
    bool startIn = inDiamond(ax, ay), endIn = inDiamond(bx, by);
    // A line that stays within one diamond never exits it and draws nothing.
    if (startIn && endIn && std::floor(ax) == std::floor(bx) && std::floor(ay) == std::floor(by))
        return;
    // Diamond exit: the start pixel counts when the line begins inside its diamond, the end
    // pixel never when the line ends inside its diamond; between them each column whose
    // centre the line crosses.
    int32_t firstCol, lastCol;
    // Without a diamond start, the first column is the one whose centre lies strictly past the
    // start. From 2.7 (inside) to 6.2 (outside its diamond), columns 2 to 5 are drawn.
    if (startIn)
        firstCol = int32_t(std::floor(ma));
    else
        firstCol = dir > 0 ? int32_t(std::floor(ma - 0.5f)) + 1 : int32_t(std::ceil(ma - 0.5f)) - 1;
    if (endIn)
        lastCol = int32_t(std::floor(mb)) - dir;
    else
        lastCol = dir > 0 ? int32_t(std::ceil(mb - 0.5f)) - 1 : int32_t(std::floor(mb - 0.5f)) + 1;
    // Also catches zero length: dir is then -1 and lastCol lies above firstCol, so the divisions
    // by length below are never reached with zero.
    if ((lastCol - firstCol) * dir < 0)
        return;
    float slope = (nb - na) / length;
    int32_t startMinor = int32_t(std::floor(na));
    // Only the columns inside the tile.
    int32_t lo = std::min(firstCol, lastCol), hi = std::max(firstCol, lastCol);
    lo = std::max(lo, xMajor ? bx0 : by0);
    hi = std::min(hi, (xMajor ? bx1 : by1) - 1);
    for (int32_t col = lo; col <= hi; ++col) {
        float centre = float(col) + 0.5f;
        float t = (centre - ma) / length;
        // The start pixel keeps its own row or column; following the slope to its centre could
        // land in a neighbour.
        int32_t minor = (startIn && col == firstCol) ? startMinor : int32_t(std::floor(na + (centre - ma) * slope));
        int32_t px = xMajor ? col : minor, py = xMajor ? minor : col;
        // The loop bounds limited only the major axis, so the minor one is tested here.
        if (px >= bx0 && px < bx1 && py >= by0 && py < by1)
            finishLinePixel(ln, t, px, py, pipeline, span);
    }
}

void ZxRasterizeStage::point(const ZxPointSetup& pt, const ZxTileRect& tile, const ZxPixelPipeline& pipeline, ZxSpan& span)
{
    if (pt.x < tile.x0 || pt.x >= tile.x1 || pt.y < tile.y0 || pt.y >= tile.y1)
        return;
    const ZxDerivedState& st = pipeline.state();
    span.x = pt.x;
    span.y = pt.y;
    span.count = 1;
    span.bilinear = pt.bilinear;
    span.live[0] = 1;
    span.z[0] = clampUnit(pt.point.z);
    span.w[0] = 1.0f / pt.point.rhw;
    // There is nothing to interpolate, so values are copied without any rhw weighting.
    for (int k = 0; k < ZxAttributeCount; ++k) {
        if (needed(st, k))
            span.attr[k][0] = pt.point.attr[k];
    }
    pipeline.shade(span);
}
