#pragma once
// Clips polygons and lines in homogeneous screen space against w > 0, the depth range and,
// only where a vertex leaves it, the guard band around the viewport; the scissor cuts the
// rest at the viewport's pixels. Every attribute is interpolated at the cuts.

#include "ZxRasterVertex.h"

class ZxClipStage {
public:
    // At most this many vertices come out of a clipped triangle.
    static constexpr int kMaxPolygon = 12;
    // Pixels beyond the viewport that need no geometric clipping.
    static constexpr double kGuardBand = 2048.0;

    // Viewport rectangle in pixels.
    void setViewport(double x0, double y0, double x1, double y1);

    // Clips the polygon in place; answers the vertex count left (0 when nothing is left).
    int clipPolygon(ZxHomogeneousVertex* vertices, int count) const;
    // Clips the segment in place; false when nothing is left.
    bool clipLine(ZxHomogeneousVertex& a, ZxHomogeneousVertex& b) const;
    // True when a point lies inside the viewport's volume.
    bool pointInside(const ZxHomogeneousVertex& p) const;

    static void project(const ZxHomogeneousVertex& in, ZxScreenPoint& out);

private:
    static constexpr int kPlanes = 7;
    double distance(const ZxHomogeneousVertex& v, int plane) const;
    void onPlane(ZxHomogeneousVertex& v, int plane) const;

    double guard_[4] = {0, 0, 0, 0}; // x0, y0, x1, y1
    double viewport_[4] = {0, 0, 0, 0};
};
