#pragma once
// A light of this back-end. Enabling it on a view lists it there and computes, with the
// view's matrices of that moment, the eye-space terms the per-vertex lighting reads.
#include "KelEyeSpaceLight.h"

class KelVertexPipeline;

class KelD3DLight : public KelEyeSpaceLight {
public:
    static constexpr int kDirectional = 0;
    static constexpr int kPoint = 1;
    static constexpr int kSpot = 2;

    KelD3DLight();

    void setType(int type) override;
    void setIntensity(float value) override { intensity_ = value; }
    void setColor(const float* rgb) override;
    void setDirection(const float* xyz) override;
    void setLocation(const float* xyz) override;
    void setCutOffAngle(float radians) override { cutOffAngle_ = radians; }
    void setRadius(float value) override;
    void setAmbientIntensity(float value) override;
    void setBeamWidth(float radians) override { beamWidth_ = radians; }
    void setAttenuation(const float* terms) override;
    // Another back-end's view gets nothing.
    void enable(KelView* view) override;
    void disable(KelView* view) override;

    // The eye-space terms under the pipeline's current matrices; spot tables come from
    // its cache.
    void computeTerms(KelVertexPipeline& pipeline);

    int getType() const { return type_; }
    int getViewIndex() const { return viewIndex_; }
    float getIntensity() const { return intensity_; }
    float getAmbientIntensity() const { return ambientIntensity_; }
    const float* getAttenuation() const { return attenuation_; }
    float getSpotExponent() const { return spotExponent_; }
    float getCutOffDegrees() const { return cutOffDegrees_; }

private:
    int type_ = kDirectional;
    int viewIndex_ = -1;
    float cutOffAngle_ = 0.785398f;
    float attenuation_[3] = {1.0f, 0.0f, 0.0f};
    float intensity_ = 1.0f;
    float ambientIntensity_ = 0.0f;
    float beamWidth_ = 1.570796f;
    float radius_ = 100.0f;
    float color_[3] = {1.0f, 1.0f, 1.0f};
    float location_[3] = {0.0f, 0.0f, 0.0f};
    float direction_[3] = {0.0f, 0.0f, -1.0f};
    float spotExponent_ = 0.0f;
    float cutOffDegrees_ = 180.0f;
};
