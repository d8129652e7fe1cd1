/*
 * Cuts homogeneous primitives against seven planes in a fixed order: w, near and far depth, then
 * the four guard-band edges. The sign of a distance tells which side a vertex lies on, and each
 * new vertex is interpolated in double and then put exactly on its plane. setViewport has to run
 * first, because the guard planes and the point test read what it stores. Projection comes after
 * clipping, which has by then kept w above zero for the division.
 */
#include "ZxClipStage.h"

namespace {

// The smallest w that passes the clip, which holds 1 / w to about a million.
constexpr double kMinW = 1e-6;

// Weighted from both ends, so that a cut next to a small vertex does not vanish in the
// rounding of an enormous one.
void interpolate(const ZxHomogeneousVertex& a, const ZxHomogeneousVertex& b, double t, ZxHomogeneousVertex& out)
{
    double s = 1.0 - t;
    out.x = a.x * s + b.x * t;
    out.y = a.y * s + b.y * t;
    out.z = a.z * s + b.z * t;
    out.w = a.w * s + b.w * t;
    for (int k = 0; k < ZxAttributeCount; ++k)
        out.attr[k] = float(double(a.attr[k]) * s + double(b.attr[k]) * t);
    // Only the caller knows which edge the cut starts, so it sets any flags afterwards.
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

// Expects a vertex just interpolated for this plane. It overwrites the one coordinate the plane
// bounds, so that distance to the same plane comes out as zero.
void ZxClipStage::onPlane(ZxHomogeneousVertex& v, int plane) const
{
    // Cuts of enormous coordinates lose precision; placing the cut exactly on its plane keeps
    // every later cut, and so the result, inside the planes already passed.
    switch (plane) {
    case 0: v.w = kMinW; break;
    case 1: v.z = 0.0; break;
    case 2: v.z = v.w; break;
    case 3: v.x = guard_[0] * v.w; break;
    case 4: v.x = guard_[2] * v.w; break;
    case 5: v.y = guard_[1] * v.w; break;
    default: v.y = guard_[3] * v.w; break;
    }
}

// Zero or more means inside. The guard edges are multiplied by w instead of dividing the vertex,
// so this works before projection: a viewport edge at 640 puts the guard at 2688, and with w 2 x
// may reach 5376.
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

// Each cutting pass reads one buffer and writes the other, so the caller's array also serves as
// output and needs room for kMaxPolygon vertices. A triangle gains at most one vertex per plane, 3
// + 7 = 10, which fits.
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
            // The negated comparison makes a NaN distance count as outside.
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
                // An inside vertex at distance 3 and an outside one at -1 give t = 3 / 4, measured
                // from the inside end.
                interpolate(a, b, da / (da - db), out[n]);
                onPlane(out[n], plane);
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
    // An odd number of cutting passes leaves the result in scratch, which ends with this call.
    if (in != vertices) {
        for (int i = 0; i < count; ++i)
            vertices[i] = in[i];
    }
    return count;
}

// The ends are replaced as the planes go by, so a and b may have moved even when a later plane
// rejects the segment.
bool ZxClipStage::clipLine(ZxHomogeneousVertex& a, ZxHomogeneousVertex& b) const
{
    for (int plane = 0; plane < kPlanes; ++plane) {
        double da = distance(a, plane), db = distance(b, plane);
        bool insideA = da >= 0.0, insideB = db >= 0.0;
        if (!insideA && !insideB)
            return false;
        if (insideA && insideB)
            continue;
        ZxHomogeneousVertex cut;
        if (insideA) {
            interpolate(a, b, da / (da - db), cut);
            onPlane(cut, plane);
            b = cut;
        } else {
            interpolate(b, a, db / (db - da), cut);
            onPlane(cut, plane);
            a = cut;
        }
    }
    return true;
}

// Uses the viewport itself, not the guard band. The right and bottom edges are excluded, so x =
// 640 is outside a viewport that ends at 640.
bool ZxClipStage::pointInside(const ZxHomogeneousVertex& p) const
{
    return p.w >= kMinW && p.z >= 0.0 && p.z <= p.w && p.x >= viewport_[0] * p.w &&
           p.x < viewport_[2] * p.w && p.y >= viewport_[1] * p.w && p.y < viewport_[3] * p.w;
}

// Needs a nonzero w. Attributes are passed on undivided, with 1 / w beside them in rhw.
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
