#pragma once
// One step of the per-pixel pipeline. A stage reads and changes a span and clears the live
// flag of pixels it rejects; later stages skip dead pixels.

#include "ZxSpan.h"

class ZxPixelStage {
public:
    virtual ~ZxPixelStage() = default;
    virtual void run(ZxSpan& span) const = 0;
};
