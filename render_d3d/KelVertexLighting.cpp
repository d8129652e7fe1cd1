/*
 * Lights one eye-space vertex at a time, summing the light slots into a diffuse and a specular
 * colour. Directional lights use their precomputed direction and half vector; positional ones
 * derive both per vertex and must pass range, cone and facing tests before adding anything. Cosine
 * powers come from the tables of the material and the spot light, and the sums are clamped to 0..1
 * only at the end.
 */
#include "KelVertexLighting.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "KelSpecularTable.h"

namespace {

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Kept here so the equation inlines it rather than calling through the library.
float rsqrt(float q) {
    // Halving the bits gives a rough first guess; the return line folds two Newton steps into one
    // expression. For an exact guess t is 1 and a is 2, so y0 * 2 * 8 / 16 returns y0. q must be
    // positive.
    float y0 = std::bit_cast<float>(0x5F375A00u - (std::bit_cast<uint32_t>(q) >> 1));
    float t = y0 * y0 * q;
    float a = 3.0f - t;
    return y0 * a * (12.0f - t * a * a) / 16.0f;
}

void normalizeSquared(float* v, float q) {
    // Written as a negation so that NaN also ends as a zero vector, which then fails the facing
    // test.
    if (!(q > 0.0f)) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    if (q == 1.0f) return;
    float r = rsqrt(q);
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
}

float clampUnit(float x) {
    if (!(x > 0.0f)) return 0.0f;
    return x >= 1.0f ? 1.0f : x;
}

// Lights add 1 / max(a0 + a1 d + a2 d^2, 1): a fall-off never brightens a light.
float attenuation(const KelLightTerms& light, float d2) {
    // Terms 1, 0 and 0.25 at squared distance 4 sum to 2 and give 0.5.
    float sum = light.constantAttenuation;
    if (light.linearAttenuation != 0.0f || light.quadraticAttenuation != 0.0f)
        sum += light.linearAttenuation * std::sqrt(d2) + light.quadraticAttenuation * d2;
    return sum > 1.0f ? 1.0f / sum : 1.0f;
}

}  // namespace

float KelVertexLighting::reciprocalSqrt(float q) { return rsqrt(q); }

void KelVertexLighting::normalize(float* v) { normalizeSquared(v, dot(v, v)); }

void KelVertexLighting::lightVertex(bool flip, const float* position, const float* normal,
                                    const KelMaterialBlock& material, const KelLightTerms* const* lights,
                                    int slotCount, float* diffuse, float* specular) {
    const float n[3] = {flip ? -normal[0] : normal[0], flip ? -normal[1] : normal[1], flip ? -normal[2] : normal[2]};
    const KelSpecularTable* table = material.specularTable;
    float d[3] = {0.0f, 0.0f, 0.0f};
    // Emissive colour starts the specular sum, so it shows even with no lights.
    float s[3] = {material.emissive[0], material.emissive[1], material.emissive[2]};
    float factor = 0.0f;

    for (int slot = 0; slot < slotCount; ++slot) {
        const KelLightTerms* light = lights[slot];
        if (!light) continue;
        if (light->position[3] == 0.0f) {
            // Added before the facing test, so surfaces turned away still receive it.
            for (int i = 0; i < 3; ++i) d[i] += light->ambientTerm[i] * material.ambient[i];
            float nl = dot(n, light->directionToLight);
            if (!(nl > 0.0f)) continue;
            if (table && table->lookup(dot(n, light->halfVector), factor))
                for (int i = 0; i < 3; ++i) s[i] += light->specularTerm[i] * material.specular[i] * factor;
            for (int i = 0; i < 3; ++i) d[i] += light->diffuseTerm[i] * material.diffuse[i] * nl;
            continue;
        }
        float l[3] = {light->position[0] - position[0], light->position[1] - position[1],
                      light->position[2] - position[2]};
        float d2 = dot(l, l);
        if (!(d2 <= light->radius * light->radius)) continue;
        normalizeSquared(l, d2);
        // Adding 1 to z takes the eye direction as +z for every vertex.
        float h[3] = {l[0], l[1], l[2] + 1.0f};
        normalizeSquared(h, dot(h, h));
        float att = attenuation(*light, d2);
        if (light->isSpot) {
            float c = -dot(l, light->spotDirection);
            const KelSpecularTable* spot = light->spotTable;
            // indexOf holds only from the table's cutoff up, so c must pass both limits.
            float cutoff = spot ? spot->getCutoff() : 0.0f;
            if (!(c >= cutoff) || !(c >= light->cosCutOff)) continue;
            if (spot) {
                int k = spot->indexOf(c);
                // Index kSamples stands for a factor of 1, so att stays as it is.
                if (k < KelSpecularTable::kSamples) att *= spot->getSample(k);
            }
        }
        float nl = dot(n, l);
        if (att == 0.0f || !(nl > 0.0f)) continue;
        if (table && table->lookup(dot(n, h), factor))
            for (int i = 0; i < 3; ++i) s[i] += light->specularTerm[i] * material.specular[i] * factor * att;
        for (int i = 0; i < 3; ++i) d[i] += light->diffuseTerm[i] * material.diffuse[i] * (nl * att);
    }

    for (int i = 0; i < 3; ++i) {
        diffuse[i] = clampUnit(d[i]);
        specular[i] = clampUnit(s[i]);
    }
    diffuse[3] = material.alpha;
}
