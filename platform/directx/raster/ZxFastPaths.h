#pragma once
// Fused loops for the common cases (a 32-bit XRGB or ARGB target, no blending, alpha test,
// stipple or fog, no texture or an unkeyed 8888 one under MODULATE). They do exactly the
// general stages' arithmetic, so either gives the same pixels.

#include "ZxPixelPipeline.h"

class ZxFastPaths {
public:
    // The fast path for these states, or null when only the general stages apply.
    static ZxPixelPipeline::FastPath choose(const ZxDerivedState& state);
};
