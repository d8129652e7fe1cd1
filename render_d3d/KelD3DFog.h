#pragma once
// The bound fog. Attaching it makes it the view's fog; the view sends it to the device at
// the start of each frame and takes its active flag at the end, so it is attached (or
// refreshed) again for every frame.
#include "KelFog.h"

class KelD3DFog : public KelFog {
public:
    static constexpr int kLinear = 0;
    static constexpr int kExponential = 1;

    KelD3DFog() = default;

    void setType(int type) override;
    // Ranges of 0 or less (and NaN) become 0, which keeps the fog off.
    void setVisibilityRange(float range) override;
    void setColor(const float* rgb) override;
    void attach(KelView* view) override;
    void detach(KelView* view) override;
    void refresh() override { active_ = range_ > 0.0f; }
    bool takeActive() override;
    int getType() override { return type_; }
    float getRange() override { return range_; }
    const float* getColor() override { return color_; }
    bool isDirty() override { return dirty_; }
    bool isActive() override { return active_; }

private:
    bool dirty_ = true;
    bool active_ = false;
    int type_ = kLinear;
    float range_ = 0.0f;
    float color_[3] = {1.0f, 1.0f, 1.0f};
};
