#pragma once
// The texture blend of the vertex colour with the texel, then the specular colour added.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

class ZxCombineStage : public ZxPixelStage {
public:
    explicit ZxCombineStage(const ZxDerivedState& state) : state_(state) {}
    void run(ZxSpan& span) const override;

private:
    const ZxDerivedState& state_;
};
