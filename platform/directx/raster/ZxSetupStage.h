#pragma once
// Snaps vertices to 1/16 pixel, culls by winding and builds edge functions with the top-left
// fill rule and the attribute planes that the rasterize stage evaluates per pixel.

#include "ZxDerivedState.h"
#include "ZxPrimitives.h"

class ZxSetupStage {
public:
    // flat: the provoking vertex's attributes when shading is flat, else null. False when
    // the triangle is culled, has no area or touches no pixel of the scissor.
    static bool triangle(const ZxScreenPoint& v0, const ZxScreenPoint& v1, const ZxScreenPoint& v2,
                         const float* flat, const ZxDerivedState& state, ZxTriangleSetup& out);
    static bool line(const ZxScreenPoint& from, const ZxScreenPoint& to, const float* flat,
                     const ZxDerivedState& state, ZxLineSetup& out);
    static bool point(const ZxScreenPoint& p, const ZxDerivedState& state, ZxPointSetup& out);
    // True when a polygon of this winding is culled (or has no area) under the cull mode.
    static bool culled(const ZxScreenPoint* polygon, int count, uint32_t cullMode);
};
