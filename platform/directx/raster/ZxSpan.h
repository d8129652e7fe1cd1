#pragma once
// A run of horizontally adjacent pixels of one primitive in one row, with every attribute the
// pixel stages read, one array per attribute so that the stage loops stay simple.

#include <cstdint>

// Interpolated vertex attributes: diffuse, specular colour, vertex fog, texture coordinates.
enum ZxAttribute : int { ZxRed, ZxGreen, ZxBlue, ZxAlpha, ZxSpecRed, ZxSpecGreen, ZxSpecBlue,
                         ZxFog, ZxU, ZxV, ZxAttributeCount };

struct ZxSpan {
    static constexpr int kMax = 64;

    int32_t x = 0;
    int32_t y = 0;
    int32_t count = 0;
    // The primitive's texture filter for this span (minification and magnification differ).
    bool bilinear = false;
    uint8_t live[kMax];
    float z[kMax];     // depth 0..1
    float w[kMax];     // eye distance, for table fog
    float attr[ZxAttributeCount][kMax]; // colours 0..255; after combine: the result colour
    float texel[4][kMax];
    uint32_t depth[kMax]; // quantized depth, kept for the write stage
};
