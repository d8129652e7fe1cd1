#pragma once
// Stores the colour through the target's masks (or its nearest palette entry) and the depth.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

class ZxWriteStage : public ZxPixelStage {
public:
    explicit ZxWriteStage(const ZxDerivedState& state) : state_(state) {}
    void run(ZxSpan& span) const override;

private:
    const ZxDerivedState& state_;
};
