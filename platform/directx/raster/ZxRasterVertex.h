#pragma once
// Vertices between the stages: homogeneous screen space (x/w and y/w in pixels, z/w depth
// 0..1) for clipping, then divided by w for set-up.

#include "ZxSpan.h"

#include <cstdint>

struct ZxHomogeneousVertex {
    double x, y, z, w;
    float attr[ZxAttributeCount];
    // Bit 0: an input vertex (not made by clipping); bit 1: the edge to the next vertex of
    // the polygon is an input edge (drawn in wireframe).
    uint8_t flags;
};

struct ZxScreenPoint {
    float x, y, z, rhw;
    float attr[ZxAttributeCount];
};
