#pragma once
// Samples the texture for each pixel (nearest or bilinear, per-axis addressing) and rejects texels in the colour-key range.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

class ZxTextureStage : public ZxPixelStage {
public:
    explicit ZxTextureStage(const ZxDerivedState& state) : state_(state) {}
    void run(ZxSpan& span) const override;

private:
    const ZxDerivedState& state_;
};
