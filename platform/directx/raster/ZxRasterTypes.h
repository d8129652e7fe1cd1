#pragma once
// The rasterizer's inputs: targets, textures, viewport, vertices and the DirectX 5 numbers of
// primitive types, render states and their values. The device objects wrap these.

#include <cstddef>
#include <cstdint>

enum class ZxPrimitiveType : uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

// Render-state numbers.
namespace ZxState {
constexpr uint32_t TextureHandle = 1;
constexpr uint32_t TexturePerspective = 4;
constexpr uint32_t WrapU = 5;
constexpr uint32_t WrapV = 6;
constexpr uint32_t ZEnable = 7;
constexpr uint32_t FillMode = 8;
constexpr uint32_t ShadeMode = 9;
constexpr uint32_t ZWriteEnable = 14;
constexpr uint32_t AlphaTestEnable = 15;
constexpr uint32_t TextureMag = 17;
constexpr uint32_t TextureMin = 18;
constexpr uint32_t SrcBlend = 19;
constexpr uint32_t DestBlend = 20;
constexpr uint32_t TextureMapBlend = 21;
constexpr uint32_t CullMode = 22;
constexpr uint32_t ZFunc = 23;
constexpr uint32_t AlphaRef = 24;
constexpr uint32_t AlphaFunc = 25;
constexpr uint32_t DitherEnable = 26;
constexpr uint32_t AlphaBlendEnable = 27;
constexpr uint32_t FogEnable = 28;
constexpr uint32_t SpecularEnable = 29;
constexpr uint32_t StippledAlpha = 33;
constexpr uint32_t FogColor = 34;
constexpr uint32_t FogTableMode = 35;
constexpr uint32_t FogTableStart = 36;
constexpr uint32_t FogTableEnd = 37;
constexpr uint32_t FogTableDensity = 38;
constexpr uint32_t StippleEnable = 39;
constexpr uint32_t ColorKeyEnable = 41;
constexpr uint32_t TextureAddressU = 44;
constexpr uint32_t TextureAddressV = 45;
constexpr uint32_t StipplePattern00 = 64;
constexpr uint32_t StipplePattern31 = 95;
constexpr uint32_t Count = 96;
} // namespace ZxState

// Render-state values.
namespace ZxValue {
constexpr uint32_t FillPoint = 1, FillWireframe = 2, FillSolid = 3;
constexpr uint32_t ShadeFlat = 1, ShadeGouraud = 2;
constexpr uint32_t CullNone = 1, CullCW = 2, CullCCW = 3;
constexpr uint32_t CmpNever = 1, CmpLess = 2, CmpEqual = 3, CmpLessEqual = 4, CmpGreater = 5,
                   CmpNotEqual = 6, CmpGreaterEqual = 7, CmpAlways = 8;
constexpr uint32_t BlendZero = 1, BlendOne = 2, BlendSrcColor = 3, BlendSrcAlpha = 5,
                   BlendInvSrcAlpha = 6;
constexpr uint32_t TexDecal = 1, TexModulate = 2, TexDecalAlpha = 3, TexModulateAlpha = 4;
constexpr uint32_t AddressWrap = 1, AddressMirror = 2, AddressClamp = 3;
constexpr uint32_t FilterNearest = 1, FilterLinear = 2;
constexpr uint32_t FogNone = 0, FogExp = 1, FogExp2 = 2, FogLinear = 3;
} // namespace ZxValue

struct ZxPaletteEntry {
    uint8_t red, green, blue, flags;
};

// A pixel layout: 8 bits through a 256-entry palette, or 16, 24 or 32 bits split by masks.
struct ZxPixelFormat {
    uint32_t bitsPerPixel = 32;
    uint32_t redMask = 0x00FF0000u;
    uint32_t greenMask = 0x0000FF00u;
    uint32_t blueMask = 0x000000FFu;
    uint32_t alphaMask = 0;
    const ZxPaletteEntry* palette = nullptr; // 8-bit formats only
};

// Where pixels go. The depth buffer (32 bits per value, 0 near, 0xFFFFFFFF far) is optional.
struct ZxRasterTarget {
    uint8_t* pixels = nullptr;
    ptrdiff_t pitch = 0; // bytes between rows
    uint32_t width = 0;
    uint32_t height = 0;
    ZxPixelFormat format;
    uint32_t* depth = nullptr;
    ptrdiff_t depthPitch = 0; // bytes between rows
};

struct ZxRasterTexture {
    const uint8_t* pixels = nullptr;
    ptrdiff_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    ZxPixelFormat format;
    // Raw texel values from keyLow to keyHigh (inclusive) are transparent under COLORKEYENABLE.
    bool hasColorKey = false;
    uint32_t keyLow = 0;
    uint32_t keyHigh = 0;
};

// The clip volume and its place on the target, as the device's viewport gives them.
struct ZxRasterViewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float clipX = -1.0f, clipY = 1.0f, clipWidth = 2.0f, clipHeight = 2.0f;
    float minZ = 0.0f, maxZ = 1.0f;
};

// A vertex in homogeneous clip space; colours are ARGB words, the specular alpha is the
// vertex fog factor (255 = no fog).
struct ZxClipVertex {
    float x, y, z, w;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};

// A vertex already in pixels: depth 0..1 and the reciprocal of w.
struct ZxScreenVertex {
    float sx, sy, sz, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};

// Rectangle clear flags.
namespace ZxClear {
constexpr uint32_t Target = 1;
constexpr uint32_t Depth = 2;
} // namespace ZxClear

struct ZxRect {
    int32_t left, top, right, bottom;
};
