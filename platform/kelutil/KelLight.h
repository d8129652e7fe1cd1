/*
 * Declares the settings a render back-end takes for one light, with enabling and disabling done
 * per view. Nothing is stored here: the base adds just the type id and the reference count, which
 * starts at one and belongs to the creator.
 */
#pragma once
// One light of the engine's light manager.
#include "KelObject.h"

class KelView;

class KelLight : public KelObject {
public:
    // 0 directional, 1 point, 2 spot.
    virtual void setType(int type) = 0;
    virtual void setIntensity(float value) = 0;
    virtual void setColor(const float* rgb) = 0;
    virtual void setDirection(const float* xyz) = 0;
    virtual void setLocation(const float* xyz) = 0;
    virtual void setCutOffAngle(float radians) = 0;
    virtual void setRadius(float value) = 0;
    virtual void setAmbientIntensity(float value) = 0;
    virtual void setBeamWidth(float radians) = 0;
    // Constant, linear, quadratic.
    virtual void setAttenuation(const float* terms) = 0;
    virtual void enable(KelView* view) = 0;
    virtual void disable(KelView* view) = 0;

protected:
    KelLight() : KelObject(KelObjectType::Light) {}
};
