#pragma once
// Turns render states, target, texture and viewport into derived state and the ordered
// per-pixel stages: depth, texture, combine, fog, alpha test, stipple, blend, write.

#include "ZxPixelPipeline.h"
#include "ZxRenderStateBlock.h"

#include <memory>

class ZxPipelineBuilder {
public:
    // texture may be null (untextured); nearest is needed for 8-bit targets.
    static ZxDerivedState derive(const ZxRenderStateBlock& states, const ZxRasterTarget& target,
                                 const ZxRasterTexture* texture, const ZxRasterViewport& viewport,
                                 std::shared_ptr<const ZxNearestColorTable> nearest);
    static std::shared_ptr<const ZxPixelPipeline> build(const ZxDerivedState& state, bool allowFastPaths);
};
