/*
 * Drops its settings without storing them. enable and disable leave the view alone, so this light
 * does not enter itself in the view's light slots.
 */
#pragma once
// A light that lights nothing.
#include "KelLight.h"

class KelNoRenderLight final : public KelLight {
public:
    void setType(int) override {}
    void setIntensity(float) override {}
    void setColor(const float*) override {}
    void setDirection(const float*) override {}
    void setLocation(const float*) override {}
    void setCutOffAngle(float) override {}
    void setRadius(float) override {}
    void setAmbientIntensity(float) override {}
    void setBeamWidth(float) override {}
    void setAttenuation(const float*) override {}
    void enable(KelView*) override {}
    void disable(KelView*) override {}
};
