#include "ZxClipStage.h"

namespace {

constexpr double kMinW = 1e-6;

void interpolate(const ZxHomogeneousVertex& a, const ZxHomogeneousVertex& b, double t, ZxHomogeneousVertex& out)
{
    out.x = a.x + (b.x - a.x) * t;
    out.y = a.y + (b.y - a.y) * t;
    out.z = a.z + (b.z - a.z) * t;
    out.w = a.w + (b.w - a.w) * t;
    for (int k = 0; k < ZxAttributeCount; ++k)
        out.attr[k] = float(double(a.attr[k]) + (double(b.attr[k]) - double(a.attr[k])) * t);
    out.flags = 0;
}

} // namespace

void ZxClipStage::setViewport(double x0, double y0, double x1, double y1)
{
    viewport_[0] = x0;
    viewport_[1] = y0;
    viewport_[2] = x1;
    viewport_[3] = y1;
    guard_[0] = x0 - kGuardBand;
    guard_[1] = y0 - kGuardBand;
    guard_[2] = x1 + kGuardBand;
    guard_[3] = y1 + kGuardBand;
}

double ZxClipStage::distance(const ZxHomogeneousVertex& v, int plane) const
{
    switch (plane) {
    case 0: return v.w - kMinW;
    case 1: return v.z;
    case 2: return v.w - v.z;
    case 3: return v.x - guard_[0] * v.w;
    case 4: return guard_[2] * v.w - v.x;
    case 5: return v.y - guard_[1] * v.w;
    default: return guard_[3] * v.w - v.y;
    }
}

int ZxClipStage::clipPolygon(ZxHomogeneousVertex* vertices, int count) const
{
    ZxHomogeneousVertex scratch[kMaxPolygon];
    ZxHomogeneousVertex* in = vertices;
    ZxHomogeneousVertex* out = scratch;
    for (int plane = 0; plane < kPlanes && count >= 3; ++plane) {
        double d[kMaxPolygon];
        bool anyOut = false;
        for (int i = 0; i < count; ++i) {
            d[i] = distance(in[i], plane);
            anyOut |= !(d[i] >= 0.0);
        }
        if (!anyOut)
            continue;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            int j = i + 1 == count ? 0 : i + 1;
            bool insideI = d[i] >= 0.0, insideJ = d[j] >= 0.0;
            if (insideI)
                out[n++] = in[i];
            if (insideI != insideJ && n < kMaxPolygon) {
                // Always cut from the inside vertex so both polygons sharing an edge agree.
                const ZxHomogeneousVertex& a = insideI ? in[i] : in[j];
                const ZxHomogeneousVertex& b = insideI ? in[j] : in[i];
                double da = insideI ? d[i] : d[j], db = insideI ? d[j] : d[i];
                interpolate(a, b, da / (da - db), out[n]);
                // Leaving: the next edge runs along the plane. Entering: part of edge i.
                out[n].flags = insideI ? 0 : uint8_t(in[i].flags & 2);
                ++n;
            }
        }
        count = n;
        ZxHomogeneousVertex* swap = in;
        in = out;
        out = swap;
    }
    if (count < 3)
        return 0;
    if (in != vertices) {
        for (int i = 0; i < count; ++i)
            vertices[i] = in[i];
    }
    return count;
}

bool ZxClipStage::clipLine(ZxHomogeneousVertex& a, ZxHomogeneousVertex& b) const
{
    double t0 = 0.0, t1 = 1.0;
    for (int plane = 0; plane < kPlanes; ++plane) {
        double da = distance(a, plane), db = distance(b, plane);
        if (!(da >= 0.0) && !(db >= 0.0))
            return false;
        if (da >= 0.0 && db >= 0.0)
            continue;
        double t = da / (da - db);
        if (!(da >= 0.0))
            t0 = t > t0 ? t : t0;
        else
            t1 = t < t1 ? t : t1;
    }
    if (!(t0 < t1))
        return false;
    ZxHomogeneousVertex start = a, end = b;
    if (t0 > 0.0)
        interpolate(start, end, t0, a);
    if (t1 < 1.0)
        interpolate(start, end, t1, b);
    return true;
}

bool ZxClipStage::pointInside(const ZxHomogeneousVertex& p) const
{
    return p.w >= kMinW && p.z >= 0.0 && p.z <= p.w && p.x >= viewport_[0] * p.w &&
           p.x < viewport_[2] * p.w && p.y >= viewport_[1] * p.w && p.y < viewport_[3] * p.w;
}

void ZxClipStage::project(const ZxHomogeneousVertex& in, ZxScreenPoint& out)
{
    double rhw = 1.0 / in.w;
    out.x = float(in.x * rhw);
    out.y = float(in.y * rhw);
    out.z = float(in.z * rhw);
    out.rhw = float(rhw);
    for (int k = 0; k < ZxAttributeCount; ++k)
        out.attr[k] = in.attr[k];
}
