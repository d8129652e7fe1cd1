#pragma once
// Rejects pixels whose alpha fails ALPHAFUNC against ALPHAREF.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

class ZxAlphaTestStage : public ZxPixelStage {
public:
    explicit ZxAlphaTestStage(const ZxDerivedState& state) : state_(state) {}
    void run(ZxSpan& span) const override;

private:
    const ZxDerivedState& state_;
};
