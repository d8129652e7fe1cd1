#pragma once
// Mixes the colour towards the fog colour: by the vertex fog factor, or per pixel from w with table fog.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

class ZxFogStage : public ZxPixelStage {
public:
    explicit ZxFogStage(const ZxDerivedState& state) : state_(state) {}
    void run(ZxSpan& span) const override;

private:
    const ZxDerivedState& state_;
};
