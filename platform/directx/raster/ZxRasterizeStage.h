#pragma once
// Finds the pixels of a set-up primitive inside one tile, evaluates the attributes the
// pipeline needs at their centres and hands them to the pixel stages span by span.

#include "ZxPixelPipeline.h"
#include "ZxPrimitives.h"

struct ZxTileRect {
    int32_t x0, y0, x1, y1;
};

class ZxRasterizeStage {
public:
    static void triangle(const ZxTriangleSetup& tri, const ZxTileRect& tile, const ZxPixelPipeline& pipeline, ZxSpan& span);
    static void line(const ZxLineSetup& line, const ZxTileRect& tile, const ZxPixelPipeline& pipeline, ZxSpan& span);
    static void point(const ZxPointSetup& point, const ZxTileRect& tile, const ZxPixelPipeline& pipeline, ZxSpan& span);
};
