#pragma once
// Set-up primitives as the tiles consume them.

#include "ZxRasterVertex.h"

#include <cstdint>

// value(px, py) = base + dx * (px - ox) + dy * (py - oy) at pixel centres px, py.
struct ZxPlane {
    float base = 0, dx = 0, dy = 0;
};

struct ZxTriangleSetup {
    // Edge functions over pixel centres in 1/16 pixel: inside where a*X + b*Y + c >= 0
    // (c already carries the fill rule's bias).
    int64_t a[3], b[3], c[3];
    int32_t minX, minY, maxX, maxY; // pixels [min, max), inside the scissor
    float ox, oy;
    ZxPlane z, rhw;
    ZxPlane attr[ZxAttributeCount]; // times rhw where the attribute is perspective-correct
    uint32_t pipeline;
    bool bilinear;
};

struct ZxLineSetup {
    ZxScreenPoint from, to; // snapped to 1/16 pixel
    int32_t minX, minY, maxX, maxY;
    uint32_t pipeline;
    bool bilinear;
};

struct ZxPointSetup {
    ZxScreenPoint point;
    int32_t x, y;
    uint32_t pipeline;
    bool bilinear;
};
