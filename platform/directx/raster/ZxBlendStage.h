#pragma once
// Mixes the colour with the target's pixel by the source and destination blend factors.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

class ZxBlendStage : public ZxPixelStage {
public:
    explicit ZxBlendStage(const ZxDerivedState& state) : state_(state) {}
    void run(ZxSpan& span) const override;

private:
    const ZxDerivedState& state_;
};
