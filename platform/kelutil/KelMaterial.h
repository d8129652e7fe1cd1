#pragma once
// The back-end side of an appearance: colours, shininess, transparency, texture and
// whether it is lit. The view asks it for a lighting-state key and lets it load itself.
#include <cstdint>

#include "KelObject.h"

class KelTexture;
class KelView;

class KelMaterial : public KelObject {
public:
    virtual void setTexture(KelTexture* texture) = 0;
    virtual void setAmbientIntensity(float value) = 0;
    virtual void setDiffuseColor(const float* rgb) = 0;
    virtual void setSpecularColor(const float* rgb) = 0;
    virtual void setEmissiveColor(const float* rgb) = 0;
    virtual void setShininess(float value) = 0;
    virtual void setTransparency(float value) = 0;
    virtual void resetDefaults() = 0;
    virtual bool unsupportedMaterialQuery(int value) = 0;
    virtual void setLighting(int value) = 0;
    virtual int getKey(uint8_t texturesOff, uint8_t bothFlags) = 0;
    virtual int getStateMask(uint8_t texturesOff, uint8_t bothFlags) = 0;
    virtual void setAmbientColor(const float* rgb) = 0;
    virtual int getLighting() = 0;
    virtual KelTexture* getTexture() = 0;
    virtual void apply(KelView* view, int key, int flags) = 0;
    virtual const float* getAppliedAmbient() = 0;
    virtual float getAmbientIntensity() = 0;
    virtual const float* getAppliedDiffuse() = 0;
    virtual const float* getSpecularColor() = 0;
    virtual const float* getEmissiveColor() = 0;
    // r, g, b, a.
    virtual const float* getUnlitColor() = 0;
    virtual float getShininess() = 0;
    virtual float getAlpha() = 0;
    virtual void bindTexture(KelView* view) = 0;
    virtual void updateDrawable() = 0;

protected:
    KelMaterial() : KelObject(KelObjectType::Material) {}
};
