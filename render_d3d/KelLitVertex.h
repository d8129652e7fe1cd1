#pragma once
// The finished vertex the view hands to the device: eye-space position, lit colours and
// texture coordinates, in the layout of the device's pre-lit vertex.
#include <cstddef>
#include <cstdint>

struct KelLitVertex {
    float x;
    float y;
    float z;
    uint32_t reserved;
    // ARGB; alpha is the material alpha.
    uint32_t diffuse;
    // ARGB; RGB is specular light plus emissive, alpha the vertex fog factor.
    uint32_t specular;
    float tu;
    float tv;
};

static_assert(sizeof(KelLitVertex) == 32);
static_assert(offsetof(KelLitVertex, diffuse) == 16 && offsetof(KelLitVertex, tu) == 24);
