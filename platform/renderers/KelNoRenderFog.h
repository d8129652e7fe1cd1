/*
 * The setters store type, range and colour, and the getters hand them back. The view is ignored,
 * and the active and dirty queries answer false whatever was set.
 */
#pragma once
// Fog that keeps its settings for whoever asks and fogs nothing.
#include <cstring>

#include "KelFog.h"

class KelNoRenderFog final : public KelFog {
public:
    void setType(int type) override { type_ = type; }
    void setVisibilityRange(float range) override { range_ = range; }
    void setColor(const float* rgb) override {
        // Null leaves the previous colour, white at first; otherwise three floats are read.
        if (rgb) std::memcpy(color_, rgb, sizeof color_);
    }
    void attach(KelView*) override {}
    void detach(KelView*) override {}
    void refresh() override {}
    bool takeActive() override { return false; }
    int getType() override { return type_; }
    float getRange() override { return range_; }
    const float* getColor() override { return color_; }
    bool isDirty() override { return false; }
    bool isActive() override { return false; }

private:
    int type_ = 0;
    float range_ = 0.0f;
    float color_[3] = {1.0f, 1.0f, 1.0f};
};
