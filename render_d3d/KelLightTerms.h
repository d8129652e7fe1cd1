#pragma once
// What the lighting reads of one active light, all in eye space. A light computes these
// when it is enabled on a view.

class KelSpecularTable;

struct KelLightTerms {
    float radius = 0.0f;
    float ambientTerm[3] = {0.0f, 0.0f, 0.0f};
    float diffuseTerm[3] = {0.0f, 0.0f, 0.0f};
    float specularTerm[3] = {0.0f, 0.0f, 0.0f};
    // w = 0: directional; otherwise a point or spot light.
    float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Directional lights: unit direction towards the light and the half vector.
    float directionToLight[3] = {0.0f, 0.0f, 1.0f};
    float halfVector[3] = {0.0f, 0.0f, 1.0f};
    bool isSpot = false;
    float spotDirection[3] = {0.0f, 0.0f, -1.0f};
    float cosCutOff = 0.0f;
    // Fall-off within the cone, borrowed from the view's cache.
    const KelSpecularTable* spotTable = nullptr;
    float constantAttenuation = 1.0f;
    float inverseConstantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
};
