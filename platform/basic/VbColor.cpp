/*
 * Converts between the stored red, green and blue and hue, saturation and value. Hue is a fraction
 * of a full turn, so red is 0 and green is one third.
 */
#include "VbColor.h"

#include <algorithm>
#include <cmath>

void VbColor::getHSVValue(float& h, float& s, float& v) const
{
    const float r = mRgb[0], g = mRgb[1], b = mRgb[2];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    v = max;
    s = max > 0.0f ? delta / max : 0.0f;
    // Greys have no hue; returning 0 also avoids dividing by zero.
    if (delta <= 0.0f) {
        h = 0.0f;
        return;
    }
    float sixths;
    if (max == r)
        sixths = (g - b) / delta;
    else if (max == g)
        sixths = 2.0f + (b - r) / delta;
    else
        sixths = 4.0f + (r - g) / delta;
    // Red 1, green 0, blue 0.5 gives -0.5 sixths, or -0.083, which wraps to 0.917.
    h = sixths / 6.0f;
    if (h < 0.0f)
        h += 1.0f;
}

void VbColor::setHSVValue(float h, float s, float v)
{
    if (!std::isfinite(h))
        h = 0.0f;
    s = std::clamp(std::isfinite(s) ? s : 0.0f, 0.0f, 1.0f);
    v = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
    h -= std::floor(h);
    if (s <= 0.0f) {
        setValue(v, v, v);
        return;
    }
    const float sixths = h * 6.0f;
    int sector = static_cast<int>(std::floor(sixths));
    const float f = sixths - static_cast<float>(sector);
    // A tiny negative hue can round to exactly 1 after wrapping, giving sector 6; this takes it
    // back to red.
    sector %= 6;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (sector) {
    case 0: setValue(v, t, p); break;
    case 1: setValue(q, v, p); break;
    case 2: setValue(p, v, t); break;
    case 3: setValue(p, q, v); break;
    case 4: setValue(t, p, v); break;
    default: setValue(v, p, q); break;
    }
}
