/*
 * Accepts each call and drops its arguments, so no image pointer is read or kept.
 */
#pragma once
// A bitmap that shows nothing.
#include "KelBitmap.h"

class KelNoRenderBitmap final : public KelBitmap {
public:
    void setImage(const uint8_t*, int, int) override {}
    void setSizeStep(int) override {}
    void setValue(int) override {}
    void setOffsets(float, float, float, float) override {}
    void draw(KelView*) override {}
};
