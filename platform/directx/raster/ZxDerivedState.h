#pragma once
// Everything the stages read, worked out once from the render states, target, texture and
// viewport when they changed, never per pixel.

#include "ZxNearestColorTable.h"
#include "ZxPixelCodec.h"
#include "ZxRasterTypes.h"

#include <array>
#include <cstdint>
#include <memory>

struct ZxDerivedState {
    // Target and the pixels the viewport lets us touch.
    ZxRasterTarget target;
    ZxPixelCodec targetCodec;
    std::shared_ptr<const ZxNearestColorTable> nearest;
    int32_t scissorX0 = 0, scissorY0 = 0, scissorX1 = 0, scissorY1 = 0;

    bool depthTest = false;
    bool depthWrite = false;
    uint32_t zFunc = 4;

    bool textured = false;
    ZxRasterTexture texture;
    ZxPixelCodec textureCodec;
    bool colorKey = false;
    uint32_t addressU = 1, addressV = 1;
    bool magBilinear = false, minBilinear = false;
    bool perspectiveUV = true;
    uint32_t textureBlend = 2;

    bool flat = false;
    uint32_t fillMode = 3;
    uint32_t cullMode = 3;

    bool specular = true;
    bool vertexFog = false;
    uint32_t tableFog = 0; // fog table mode when table fog is on, else 0
    float fogColor[3] = {0, 0, 0};
    float fogStart = 0, fogEnd = 1, fogDensity = 1;

    bool alphaTest = false;
    uint32_t alphaFunc = 8;
    uint32_t alphaRef = 0; // 16.16

    bool stipple = false;
    bool stippledAlpha = false;
    std::array<uint32_t, 32> stipplePattern{};

    bool blend = false;
    uint32_t srcBlend = 2, destBlend = 1;

    // What the rasterize stage must interpolate.
    bool needColor = true;
    bool needSpecular = false;
    bool needFog = false;
    bool needUV = false;
    bool needW = false;
};
