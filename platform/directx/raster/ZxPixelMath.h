#pragma once
// Per-pixel arithmetic shared by the general stages and the fast paths, so that both give
// the same bits.

#include "ZxDerivedState.h"
#include "ZxPixelCodec.h"

#include <cmath>
#include <cstdint>

namespace zx {

constexpr float kInv255 = 1.0f / 255.0f;

inline float clamp255(float c)
{
    return c > 255.0f ? 255.0f : (c > 0.0f ? c : 0.0f); // NaN becomes 0
}

inline uint32_t toByte(float c)
{
    return uint32_t(clamp255(c) + 0.5f);
}

// Depth 0..1 into 32 bits: 24 significant bits, repeated into the low byte so that 1 is
// exactly the cleared far value.
inline uint32_t quantizeDepth(float z)
{
    float clamped = z > 1.0f ? 1.0f : (z > 0.0f ? z : 0.0f);
    // In double: 16777215.5 has no float form and would round past 24 bits.
    uint32_t d24 = uint32_t(double(clamped) * 16777215.0 + 0.5);
    return d24 << 8 | d24 >> 16;
}

template <typename T>
inline bool compare(uint32_t func, T incoming, T stored)
{
    switch (func) {
    case 1: return false;
    case 2: return incoming < stored;
    case 3: return incoming == stored;
    case 4: return incoming <= stored;
    case 5: return incoming > stored;
    case 6: return incoming != stored;
    case 7: return incoming >= stored;
    default: return true;
    }
}

// The texel index for a coordinate in texels, under an addressing mode. Large and odd
// coordinates are folded into range before any conversion to an integer.
inline int32_t address(float s, int32_t size, uint32_t mode)
{
    if (!(std::fabs(s) < 4194304.0f)) {
        if (s != s) {
            s = 0.0f;
        } else if (mode != ZxValue::AddressClamp) {
            float period = float(2 * size);
            s = s - std::floor(s / period) * period;
        }
        if (!(std::fabs(s) < 4194304.0f))
            s = s > 0.0f ? 4194304.0f : -4194304.0f;
    }
    int32_t i = int32_t(std::floor(s));
    switch (mode) {
    case ZxValue::AddressMirror: {
        int32_t period = 2 * size;
        int32_t m = i % period;
        if (m < 0)
            m += period;
        return m < size ? m : period - 1 - m;
    }
    case ZxValue::AddressClamp:
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    default: {
        int32_t m = i % size;
        return m < 0 ? m + size : m;
    }
    }
}

// Fraction of a filter coordinate, in 0..1 (0 for odd values).
inline float fraction(float s)
{
    if (!(std::fabs(s) < 4194304.0f))
        return 0.0f;
    return s - std::floor(s);
}

struct TexelReader {
    const ZxRasterTexture* texture;
    const ZxPixelCodec* codec;

    uint32_t raw(int32_t x, int32_t y) const
    {
        return codec->read(texture->pixels + ptrdiff_t(y) * texture->pitch +
                           ptrdiff_t(x) * codec->bytesPerPixel());
    }

    template <bool Is8888>
    void fetch(int32_t x, int32_t y, float out[4]) const
    {
        uint32_t value = raw(x, y);
        if constexpr (Is8888) {
            out[0] = float((value >> 16) & 0xFF);
            out[1] = float((value >> 8) & 0xFF);
            out[2] = float(value & 0xFF);
            out[3] = codec->hasAlpha() ? float(value >> 24) : 255.0f;
        } else {
            uint8_t c[4];
            codec->decode(value, c);
            for (int k = 0; k < 4; ++k)
                out[k] = float(c[k]);
        }
    }
};

template <bool Is8888>
inline void sampleNearest(const ZxDerivedState& st, float u, float v, float out[4])
{
    TexelReader reader{&st.texture, &st.textureCodec};
    int32_t w = int32_t(st.texture.width), h = int32_t(st.texture.height);
    int32_t x = address(u * float(w), w, st.addressU);
    int32_t y = address(v * float(h), h, st.addressV);
    reader.fetch<Is8888>(x, y, out);
}

template <bool Is8888>
inline void sampleBilinear(const ZxDerivedState& st, float u, float v, float out[4])
{
    TexelReader reader{&st.texture, &st.textureCodec};
    int32_t w = int32_t(st.texture.width), h = int32_t(st.texture.height);
    float s = u * float(w) - 0.5f;
    float t = v * float(h) - 0.5f;
    int32_t x0 = address(s, w, st.addressU);
    int32_t x1 = address(s + 1.0f, w, st.addressU);
    int32_t y0 = address(t, h, st.addressV);
    int32_t y1 = address(t + 1.0f, h, st.addressV);
    float fs = fraction(s), ft = fraction(t);
    float t00[4], t10[4], t01[4], t11[4];
    reader.fetch<Is8888>(x0, y0, t00);
    reader.fetch<Is8888>(x1, y0, t10);
    reader.fetch<Is8888>(x0, y1, t01);
    reader.fetch<Is8888>(x1, y1, t11);
    for (int k = 0; k < 4; ++k) {
        float top = t00[k] + (t10[k] - t00[k]) * fs;
        float bottom = t01[k] + (t11[k] - t01[k]) * fs;
        out[k] = top + (bottom - top) * ft;
    }
}

// True when the texel under (u, v) lies in the texture's colour-key range.
inline bool keyed(const ZxDerivedState& st, float u, float v)
{
    TexelReader reader{&st.texture, &st.textureCodec};
    int32_t w = int32_t(st.texture.width), h = int32_t(st.texture.height);
    int32_t x = address(u * float(w), w, st.addressU);
    int32_t y = address(v * float(h), h, st.addressV);
    uint32_t value = reader.raw(x, y) & st.textureCodec.usedBits();
    return value >= st.texture.keyLow && value <= st.texture.keyHigh;
}

// Texture blend of vertex colour c (r, g, b, a) with texel t into out.
inline void combine(uint32_t mode, bool textureAlpha, const float c[4], const float t[4],
                    float out[4])
{
    switch (mode) {
    case ZxValue::TexDecal:
        out[0] = t[0];
        out[1] = t[1];
        out[2] = t[2];
        out[3] = t[3];
        break;
    case ZxValue::TexDecalAlpha: {
        float a = t[3] * kInv255;
        for (int k = 0; k < 3; ++k)
            out[k] = c[k] + (t[k] - c[k]) * a;
        out[3] = c[3];
        break;
    }
    case ZxValue::TexModulateAlpha:
        for (int k = 0; k < 4; ++k)
            out[k] = c[k] * t[k] * kInv255;
        break;
    default:
        for (int k = 0; k < 3; ++k)
            out[k] = c[k] * t[k] * kInv255;
        out[3] = textureAlpha ? t[3] : c[3];
        break;
    }
}

inline float addSpecular(float c, float s)
{
    float sum = c + s;
    return sum > 255.0f ? 255.0f : sum;
}

// Mixes towards the fog colour; f is the share of the pixel's own colour (0..1).
inline float fogMix(float c, float fogColor, float f)
{
    return fogColor + (c - fogColor) * f;
}

inline float fogShare(float fog255)
{
    float f = fog255 * kInv255;
    return f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f);
}

} // namespace zx
