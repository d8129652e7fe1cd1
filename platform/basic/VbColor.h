#pragma once

// Three floats: red, green, blue. HSV values use hue, saturation and value all in
// 0..1 (hue is a fraction of the colour circle).
class VbColor {
public:
    VbColor() = default;
    VbColor(float r, float g, float b) : mRgb{r, g, b} {}
    explicit VbColor(const float rgb[3]) : mRgb{rgb[0], rgb[1], rgb[2]} {}

    void setValue(float r, float g, float b)
    {
        mRgb[0] = r;
        mRgb[1] = g;
        mRgb[2] = b;
    }
    void setValue(const float rgb[3]) { setValue(rgb[0], rgb[1], rgb[2]); }
    const float* getValue() const { return mRgb; }
    void getValue(float& r, float& g, float& b) const
    {
        r = mRgb[0];
        g = mRgb[1];
        b = mRgb[2];
    }
    float& operator[](int i) { return mRgb[i]; }
    float operator[](int i) const { return mRgb[i]; }

    void getHSVValue(float& h, float& s, float& v) const;
    void getHSVValue(float hsv[3]) const { getHSVValue(hsv[0], hsv[1], hsv[2]); }
    // Hue outside 0..1 wraps round; saturation and value are clamped to 0..1.
    void setHSVValue(float h, float s, float v);
    void setHSVValue(const float hsv[3]) { setHSVValue(hsv[0], hsv[1], hsv[2]); }

    bool operator==(const VbColor& o) const
    {
        return mRgb[0] == o.mRgb[0] && mRgb[1] == o.mRgb[1] && mRgb[2] == o.mRgb[2];
    }

private:
    float mRgb[3] = {0.0f, 0.0f, 0.0f};
};
