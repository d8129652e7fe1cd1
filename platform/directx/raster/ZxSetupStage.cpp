/*
 * Turns screen points into the edge functions, attribute planes and pixel bounds of triangles,
 * lines and points, and returns false when nothing is left to draw. Triangles and lines first move
 * their vertices onto a 1/16 pixel grid, and the edges and gradients of a triangle both come from
 * those snapped positions. Nothing is kept between calls; the derived state supplies cull mode,
 * scissor and filters.
 */
#include "ZxSetupStage.h"

#include <algorithm>
#include <cmath>

namespace {

// Clipping keeps positions within the guard band; the clamp only guards the conversion.
int32_t snap(float v)
{
    // Counts sixteenths of a pixel, so 2.53 becomes 40. The comparisons are arranged so that NaN
    // ends up at -1e8 instead of reaching the integer conversion, and the limit keeps the 64-bit
    // products in triangle from overflowing.
    double s = double(v) * 16.0;
    s = s > 1e8 ? 1e8 : (s > -1e8 ? s : -1e8);
    return int32_t(std::nearbyint(s));
}

bool isColor(int k)
{
    // Relies on the enum order: fog and the texture coordinates come after specular blue and stay
    // interpolated under flat shading.
    return k <= ZxSpecBlue;
}

} // namespace

bool ZxSetupStage::culled(const ZxScreenPoint* polygon, int count, uint32_t cullMode)
{
    // Shoelace sum, twice the signed area: (0,0), (4,0), (4,4) gives 16. NaN coordinates make the
    // sum NaN, which the self-comparison below catches.
    double area = 0.0;
    for (int i = 0; i < count; ++i) {
        const ZxScreenPoint& p = polygon[i];
        const ZxScreenPoint& q = polygon[i + 1 == count ? 0 : i + 1];
        area += double(p.x) * double(q.y) - double(q.x) * double(p.y);
    }
    if (area == 0.0 || area != area)
        return true;
    // Positive area is clockwise on the screen (y grows downwards).
    return (cullMode == ZxValue::CullCW && area > 0.0) || (cullMode == ZxValue::CullCCW && area < 0.0);
}

bool ZxSetupStage::triangle(const ZxScreenPoint& v0, const ZxScreenPoint& v1In, const ZxScreenPoint& v2In,
                            const float* flat, const ZxDerivedState& st, ZxTriangleSetup& out)
{
    int64_t X[3] = {snap(v0.x), snap(v1In.x), snap(v2In.x)};
    int64_t Y[3] = {snap(v0.y), snap(v1In.y), snap(v2In.y)};
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return false;
    if ((st.cullMode == ZxValue::CullCW && area > 0) || (st.cullMode == ZxValue::CullCCW && area < 0))
        return false;
    const ZxScreenPoint* v[3] = {&v0, &v1In, &v2In};
    // Swapping two vertices makes the winding clockwise, so that inside is the positive side of
    // all three edges. v0 stays first because the planes start from it.
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    int64_t minX16 = std::min({X[0], X[1], X[2]}), maxX16 = std::max({X[0], X[1], X[2]});
    int64_t minY16 = std::min({Y[0], Y[1], Y[2]}), maxY16 = std::max({Y[0], Y[1], Y[2]});
    // The shift rounds down for negative values too, and the maxima are exclusive: a right edge at
    // 64 sixteenths gives maxX 5 before the scissor.
    out.minX = std::max<int32_t>(int32_t(minX16 >> 4), st.scissorX0);
    out.minY = std::max<int32_t>(int32_t(minY16 >> 4), st.scissorY0);
    out.maxX = std::min<int32_t>(int32_t(maxX16 >> 4) + 1, st.scissorX1);
    out.maxY = std::min<int32_t>(int32_t(maxY16 >> 4) + 1, st.scissorY1);
    if (out.minX >= out.maxX || out.minY >= out.maxY)
        return false;

    for (int e = 0; e < 3; ++e) {
        int i = e, j = e == 2 ? 0 : e + 1;
        int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
        // a*x + b*y + c, with x and y in sixteenths, is zero on the edge and grows towards the
        // inside.
        out.a[e] = -dy;
        out.b[e] = dx;
        out.c[e] = dy * X[i] - dx * Y[i];
        // Top edges (horizontal, running right) and left edges (running up) own their pixels.
        bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        // The values are integers, so taking off 1 turns the 0 on the edge into -1 and leaves
        // points inside at 0 or more. Only one of two triangles sharing the edge then has 0 there.
        if (!topLeft)
            out.c[e] -= 1;
    }

    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = double(X[i]) / 16.0;
        y[i] = double(Y[i]) / 16.0;
    }
    double area2 = double(area) / 256.0;
    double ex1 = x[1] - x[0], ex2 = x[2] - x[0], ey1 = y[1] - y[0], ey2 = y[2] - y[0];
    // Solves for the change per pixel from v0: values 0, 8, 8 at (0,0), (4,0), (4,4) give dx =
    // (8*4 - 8*0) / 16 = 2 and dy = 0.
    auto plane = [&](double a0, double a1, double a2) {
        ZxPlane p;
        p.base = float(a0);
        p.dx = float(((a1 - a0) * ey2 - (a2 - a0) * ey1) / area2);
        p.dy = float(((a2 - a0) * ex1 - (a1 - a0) * ex2) / area2);
        return p;
    };
    out.ox = float(x[0]);
    out.oy = float(y[0]);
    out.z = plane(v[0]->z, v[1]->z, v[2]->z);
    double r[3] = {v[0]->rhw, v[1]->rhw, v[2]->rhw};
    out.rhw = plane(r[0], r[1], r[2]);
    for (int k = 0; k < ZxAttributeCount; ++k) {
        if (flat && isColor(k)) {
            out.attr[k] = ZxPlane{flat[k], 0.0f, 0.0f};
            continue;
        }
        // An attribute times rhw is linear across the screen where the attribute itself is not;
        // texture coordinates skip the product when perspective is off.
        bool perspective = (k != ZxU && k != ZxV) || st.perspectiveUV;
        double a[3];
        for (int i = 0; i < 3; ++i)
            a[i] = perspective ? double(v[i]->attr[k]) * r[i] : double(v[i]->attr[k]);
        out.attr[k] = plane(a[0], a[1], a[2]);
    }

    out.bilinear = st.magBilinear;
    if (st.textured && st.magBilinear != st.minBilinear) {
        // Texels per pixel over the triangle decide between minification and magnification.
        ZxPlane u = plane(v[0]->attr[ZxU], v[1]->attr[ZxU], v[2]->attr[ZxU]);
        ZxPlane w = plane(v[0]->attr[ZxV], v[1]->attr[ZxV], v[2]->attr[ZxV]);
        // Texels under one pixel: u and v each running 0 to 1 over 64 pixels of a 128 by 128
        // texture give 4, which picks the minification filter.
        double texels = std::fabs(double(u.dx) * w.dy - double(u.dy) * w.dx) *
                        double(st.texture.width) * double(st.texture.height);
        out.bilinear = texels > 1.0 ? st.minBilinear : st.magBilinear;
    }
    return true;
}

bool ZxSetupStage::line(const ZxScreenPoint& from, const ZxScreenPoint& to, const float* flat,
                        const ZxDerivedState& st, ZxLineSetup& out)
{
    out.from = from;
    out.to = to;
    out.from.x = float(snap(from.x)) / 16.0f;
    out.from.y = float(snap(from.y)) / 16.0f;
    out.to.x = float(snap(to.x)) / 16.0f;
    out.to.y = float(snap(to.y)) / 16.0f;
    if (out.from.x == out.to.x && out.from.y == out.to.y)
        return false;
    if (flat) {
        for (int k = 0; k <= ZxSpecBlue; ++k)
            out.from.attr[k] = out.to.attr[k] = flat[k];
    }
    // Leaves one pixel of margin on each side, with exclusive maxima: x from 2.5 to 6.25 covers
    // pixels 1 to 7.
    out.minX = std::max<int32_t>(int32_t(std::floor(std::min(out.from.x, out.to.x))) - 1, st.scissorX0);
    out.minY = std::max<int32_t>(int32_t(std::floor(std::min(out.from.y, out.to.y))) - 1, st.scissorY0);
    out.maxX = std::min<int32_t>(int32_t(std::floor(std::max(out.from.x, out.to.x))) + 2, st.scissorX1);
    out.maxY = std::min<int32_t>(int32_t(std::floor(std::max(out.from.y, out.to.y))) + 2, st.scissorY1);
    out.bilinear = st.magBilinear;
    return out.minX < out.maxX && out.minY < out.maxY;
}

bool ZxSetupStage::point(const ZxScreenPoint& p, const ZxDerivedState& st, ZxPointSetup& out)
{
    out.point = p;
    out.x = int32_t(std::floor(p.x));
    out.y = int32_t(std::floor(p.y));
    out.bilinear = st.magBilinear;
    return out.x >= st.scissorX0 && out.x < st.scissorX1 && out.y >= st.scissorY0 && out.y < st.scissorY1;
}
