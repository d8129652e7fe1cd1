#pragma once
// Two floats; a plain value type (arrays of it are arrays of float pairs).

class ZptVec2f {
public:
    ZptVec2f() : v_{0.0f, 0.0f} {}
    ZptVec2f(float x, float y) : v_{x, y} {}
    explicit ZptVec2f(const float* xy) : v_{xy[0], xy[1]} {}

    ZptVec2f& setValue(float x, float y) { v_[0] = x; v_[1] = y; return *this; }
    ZptVec2f& setValue(const float* xy) { v_[0] = xy[0]; v_[1] = xy[1]; return *this; }
    const float* getValue() const { return v_; }
    void getValue(float& x, float& y) const { x = v_[0]; y = v_[1]; }

    float& operator[](int i) { return v_[i]; }
    float operator[](int i) const { return v_[i]; }

    float dot(const ZptVec2f& o) const { return v_[0] * o.v_[0] + v_[1] * o.v_[1]; }
    // z component of the 3D cross product of (x, y, 0) with (o.x, o.y, 0).
    float cross(const ZptVec2f& o) const { return v_[0] * o.v_[1] - v_[1] * o.v_[0]; }
    float length() const;
    // Scales to length 1 and answers the length before; a zero vector stays zero (answers 0).
    float normalize();
    void negate() { v_[0] = -v_[0]; v_[1] = -v_[1]; }
    // Every component within tolerance.
    bool equals(const ZptVec2f& o, float tolerance) const;

    ZptVec2f& operator+=(const ZptVec2f& o) { v_[0] += o.v_[0]; v_[1] += o.v_[1]; return *this; }
    ZptVec2f& operator-=(const ZptVec2f& o) { v_[0] -= o.v_[0]; v_[1] -= o.v_[1]; return *this; }
    ZptVec2f& operator*=(float s) { v_[0] *= s; v_[1] *= s; return *this; }
    ZptVec2f& operator/=(float s) { v_[0] /= s; v_[1] /= s; return *this; }
    ZptVec2f operator-() const { return ZptVec2f(-v_[0], -v_[1]); }

    friend ZptVec2f operator+(ZptVec2f a, const ZptVec2f& b) { return a += b; }
    friend ZptVec2f operator-(ZptVec2f a, const ZptVec2f& b) { return a -= b; }
    friend ZptVec2f operator*(ZptVec2f a, float s) { return a *= s; }
    friend ZptVec2f operator*(float s, ZptVec2f a) { return a *= s; }
    friend ZptVec2f operator/(ZptVec2f a, float s) { return a /= s; }
    friend bool operator==(const ZptVec2f& a, const ZptVec2f& b) { return a.v_[0] == b.v_[0] && a.v_[1] == b.v_[1]; }
    friend bool operator!=(const ZptVec2f& a, const ZptVec2f& b) { return !(a == b); }

private:
    float v_[2];
};
