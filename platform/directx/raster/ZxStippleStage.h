#pragma once
// Screen-door transparency: the stipple pattern, or an ordered threshold of the alpha.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

class ZxStippleStage : public ZxPixelStage {
public:
    explicit ZxStippleStage(const ZxDerivedState& state) : state_(state) {}
    void run(ZxSpan& span) const override;

private:
    const ZxDerivedState& state_;
};
