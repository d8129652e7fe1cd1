/*
 * Stores a light's settings as given and turns them into the terms the vertex lighting uses.
 * Enabling claims a slot in the view, then computes the terms from the pipeline's matrices at that
 * moment. The three types share the colour terms and part ways after that: directional lights need
 * a direction, point lights a position, and spots both, with a cone. Settings changed later do not
 * reach the terms until they are computed again.
 */
#include "KelD3DLight.h"

#include <cmath>

#include "KelD3DTrace.h"
#include "KelD3DView.h"
#include "KelVertexPipeline.h"
#include "KelView.h"
#include "ZptVec3f.h"

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.01745329f;

void normalize3(float* v) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero or NaN length leaves the vector as it is instead of dividing by it.
    if (!(length > 0.0f)) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// cos(beamWidth)^e = 0.7071: half the light at the beam's edge.
float spotExponentFor(float beamWidth) {
    // From a right angle on, the cosine is no longer positive and has no usable logarithm;
    // exponent 0 means no fall-off across the cone.
    if (beamWidth >= kHalfPi) return 0.0f;
    // Solved for e by logarithms, where half of log 0.5 is log 0.7071. A beam of 45 degrees gives
    // 1, one of 60 degrees gives 0.5.
    float e = float(0.5 * std::log(0.5) / std::log(std::cos(double(beamWidth))));
    if (!(e > 0.0f)) return 0.01f;
    return e > 128.0f ? 128.0f : e;
}

}  // namespace

KelD3DLight::KelD3DLight() = default;

void KelD3DLight::setType(int type) {
    if (type < kDirectional || type > kSpot) {
        warnD3D("KelD3DLight::setType : Invalid light type");
        return;
    }
    type_ = type;
}

void KelD3DLight::setColor(const float* rgb) {
    for (int i = 0; i < 3; ++i) color_[i] = rgb[i];
}

void KelD3DLight::setDirection(const float* xyz) {
    for (int i = 0; i < 3; ++i) direction_[i] = xyz[i];
}

void KelD3DLight::setLocation(const float* xyz) {
    for (int i = 0; i < 3; ++i) location_[i] = xyz[i];
}

void KelD3DLight::setRadius(float value) { radius_ = value; }

void KelD3DLight::setAmbientIntensity(float value) {
    // Written as a negation so that NaN also becomes 0.
    if (!(value >= 0.0f)) value = 0.0f;
    ambientIntensity_ = value > 1.0f ? 1.0f : value;
}

// Takes the three terms together or not at all: 0, 1, 0 is kept, while 0, 0, 0 or a set with a
// negative or NaN term becomes 1, 0, 0, which is no fall-off.
void KelD3DLight::setAttenuation(const float* terms) {
    bool valid = terms[0] >= 0.0f && terms[1] >= 0.0f && terms[2] >= 0.0f;
    if (valid && (terms[0] > 0.0f || terms[1] > 0.0f || terms[2] > 0.0f)) {
        for (int i = 0; i < 3; ++i) attenuation_[i] = terms[i];
        return;
    }
    attenuation_[0] = 1.0f;
    attenuation_[1] = attenuation_[2] = 0.0f;
}

void KelD3DLight::enable(KelView* view) {
    auto* d3d = dynamic_cast<KelD3DView*>(view);
    if (!d3d) return;
    viewIndex_ = d3d->addLight(this);
    // With no slot in the view the terms stay as they were, and a later disable does nothing.
    if (viewIndex_ == -1) return;
    computeTerms(d3d->getPipeline());
}

void KelD3DLight::disable(KelView* view) {
    if (viewIndex_ == -1 || !view) return;
    view->removeLight(viewIndex_);
    // Forgotten so that a second disable cannot remove another light that has since been given the
    // slot.
    viewIndex_ = -1;
}

void KelD3DLight::computeTerms(KelVertexPipeline& pipeline) {
    // Must come first: the model-view and normal matrices are read below.
    pipeline.refreshMatrices();
    KelLightTerms& t = terms_;
    t.radius = radius_;
    for (int i = 0; i < 3; ++i) {
        t.diffuseTerm[i] = t.specularTerm[i] = intensity_ * color_[i];
        t.ambientTerm[i] = ambientIntensity_ * color_[i];
    }

    // The lighting divides by max(a0 + a1 r + a2 r^2, 1), so a0 of 0 keeps its fall-off.
    if (type_ == kDirectional) {
        t.constantAttenuation = t.inverseConstantAttenuation = 1.0f;
        t.linearAttenuation = t.quadraticAttenuation = 0.0f;
    } else {
        t.constantAttenuation = attenuation_[0];
        // A zero constant term gets 1 here, which avoids a division by zero.
        t.inverseConstantAttenuation = attenuation_[0] > 0.0f ? 1.0f / attenuation_[0] : 1.0f;
        t.linearAttenuation = attenuation_[1];
        t.quadraticAttenuation = attenuation_[2];
    }

    const ZptMatrix& modelView = pipeline.getModelView();
    const ZptVec3f direction(direction_[0], direction_[1], direction_[2]);
    if (type_ == kDirectional) {
        ZptVec3f d = modelView.multDirMatrix(direction);
        t.isSpot = false;
        for (int i = 0; i < 3; ++i) {
            t.spotDirection[i] = d[i];
            // The light's direction points away from it, so it is negated to lead from the surface
            // to the light. The fourth component 0 marks a position at infinity.
            t.position[i] = -d[i];
            t.directionToLight[i] = -d[i];
        }
        t.position[3] = 0.0f;
        normalize3(t.directionToLight);
        // Half way between the light and a viewer along +z, the same for every vertex. A light
        // direction of 1, 0, 0 gives about 0.707, 0, 0.707.
        float h[3] = {t.directionToLight[0], t.directionToLight[1], t.directionToLight[2] + 1.0f};
        normalize3(h);
        for (int i = 0; i < 3; ++i) t.halfVector[i] = h[i];
        spotExponent_ = 0.0f;
        cutOffDegrees_ = 180.0f;
        // The cosine of 180 degrees: no angle falls outside such a cone.
        t.cosCutOff = -1.0f;
        return;
    }

    ZptVec3f p = modelView.multVecMatrix(ZptVec3f(location_[0], location_[1], location_[2]));
    for (int i = 0; i < 3; ++i) t.position[i] = p[i];
    t.position[3] = 1.0f;
    if (type_ == kPoint) {
        t.isSpot = false;
        t.spotDirection[0] = t.spotDirection[1] = 0.0f;
        t.spotDirection[2] = -1.0f;
        spotExponent_ = 0.0f;
        cutOffDegrees_ = 180.0f;
        t.cosCutOff = -1.0f;
        return;
    }

    t.isSpot = true;
    // Turned by the normal matrix, unlike the directional case, and then brought to unit length so
    // that its dot product with another unit vector is a cosine.
    ZptVec3f s = pipeline.getNormalMatrix().multDirMatrix(direction);
    for (int i = 0; i < 3; ++i) t.spotDirection[i] = s[i];
    normalize3(t.spotDirection);
    spotExponent_ = spotExponentFor(beamWidth_);
    // The table belongs to the exponent, so it is fetched after the exponent is computed.
    t.spotTable = pipeline.getSpecularTable(spotExponent_);
    float degrees = cutOffAngle_ * kDegreesPerRadian;
    if (!(degrees > 0.0f)) degrees = 0.0f;
    // Held between 0 and 90 degrees: an angle of 0.7854 radians gives 45 degrees and a cosine of
    // about 0.707, while 3 radians is cut to 90 degrees and a cosine of about 0.
    cutOffDegrees_ = degrees > 90.0f ? 90.0f : degrees;
    t.cosCutOff = std::cos(cutOffDegrees_ * kRadiansPerDegree);
}
