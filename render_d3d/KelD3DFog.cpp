/*
 * Holds the fog's settings and hands the object itself to the view, which must drop it through
 * detach before it is destroyed. Setters mark it dirty and attaching clears that mark.
 */
#include "KelD3DFog.h"

#include "KelD3DTrace.h"
#include "KelView.h"

void KelD3DFog::setType(int type) {
    if (type != kLinear && type != kExponential) {
        warnD3D("Bad fog type set");
        return;
    }
    type_ = type;
    dirty_ = true;
}

void KelD3DFog::setVisibilityRange(float range) {
    range_ = range > 0.0f ? range : 0.0f;
    dirty_ = true;
}

void KelD3DFog::setColor(const float* rgb) {
    for (int i = 0; i < 3; ++i) color_[i] = rgb[i];
    dirty_ = true;
}

void KelD3DFog::attach(KelView* view) {
    if (!view) return;
    view->setFog(this);
    dirty_ = false;
    active_ = true;
}

void KelD3DFog::detach(KelView* view) {
    if (!view) return;
    view->setFog(nullptr);
    active_ = false;
}

// Reads and clears in one step, so a second call without a refresh or attach between gives false.
bool KelD3DFog::takeActive() {
    bool was = active_;
    active_ = false;
    return was;
}
