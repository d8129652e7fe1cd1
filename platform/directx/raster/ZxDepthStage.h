#pragma once
// Compares each pixel's depth with the depth buffer under ZFUNC; writing waits for the write stage, since later stages may still reject the pixel.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

class ZxDepthStage : public ZxPixelStage {
public:
    explicit ZxDepthStage(const ZxDerivedState& state) : state_(state) {}
    void run(ZxSpan& span) const override;

private:
    const ZxDerivedState& state_;
};
