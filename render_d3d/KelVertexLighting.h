#pragma once
// The per-vertex lighting equation of the view, in eye space with an infinite viewer
// looking down -z, over the view's active lights.
#include "KelLightTerms.h"
#include "KelMaterialBlock.h"

class KelVertexLighting {
public:
    // lights: slotCount entries, null for empty slots, visited in order. flip negates the
    // normal (back faces of two-sided face sets). diffuse gets r, g, b, a and specular
    // r, g, b, each clamped to 0..1 (NaN becomes 0).
    static void lightVertex(bool flip, const float* position, const float* normal, const KelMaterialBlock& material,
                            const KelLightTerms* const* lights, int slotCount, float* diffuse, float* specular);

    // 1 / sqrt(q) from a bit-pattern guess and two Newton steps, for q > 0.
    static float reciprocalSqrt(float q);
    // v scaled to unit length by reciprocalSqrt; zero when its squared length is not above 0,
    // untouched when it is exactly 1.
    static void normalize(float* v);
};
