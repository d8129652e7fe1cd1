/*
 * Does component-wise arithmetic on one array of three floats. The compound operators change the
 * vector in place and return it for chaining, and the binary operators are built on them. Pointers
 * passed in must lead to three readable floats, which are copied.
 */
#pragma once
// Three floats; a plain value type (arrays of it are arrays of float triples).

class ZptVec3f {
public:
    ZptVec3f() : v_{0.0f, 0.0f, 0.0f} {}
    ZptVec3f(float x, float y, float z) : v_{x, y, z} {}
    // Explicit, so a bare float pointer never turns into a vector unnoticed.
    explicit ZptVec3f(const float* xyz) : v_{xyz[0], xyz[1], xyz[2]} {}

    ZptVec3f& setValue(float x, float y, float z) { v_[0] = x; v_[1] = y; v_[2] = z; return *this; }
    ZptVec3f& setValue(const float* xyz) { v_[0] = xyz[0]; v_[1] = xyz[1]; v_[2] = xyz[2]; return *this; }
    // Points into this object: later changes show through it, and it must not outlive the vector.
    const float* getValue() const { return v_; }
    void getValue(float& x, float& y, float& z) const { x = v_[0]; y = v_[1]; z = v_[2]; }

    // i must be 0, 1 or 2.
    float& operator[](int i) { return v_[i]; }
    float operator[](int i) const { return v_[i]; }

    float dot(const ZptVec3f& o) const { return v_[0] * o.v_[0] + v_[1] * o.v_[1] + v_[2] * o.v_[2]; }
    // Order matters: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping the operands flips the
    // sign. Parallel vectors give zero.
    ZptVec3f cross(const ZptVec3f& o) const {
        return ZptVec3f(v_[1] * o.v_[2] - v_[2] * o.v_[1], v_[2] * o.v_[0] - v_[0] * o.v_[2],
                        v_[0] * o.v_[1] - v_[1] * o.v_[0]);
    }
    float length() const;
    // Scales to length 1 and answers the length before; a zero vector stays zero (answers 0).
    float normalize();
    void negate() { v_[0] = -v_[0]; v_[1] = -v_[1]; v_[2] = -v_[2]; }
    // Every component within tolerance.
    bool equals(const ZptVec3f& o, float tolerance) const;

    ZptVec3f& operator+=(const ZptVec3f& o) { v_[0] += o.v_[0]; v_[1] += o.v_[1]; v_[2] += o.v_[2]; return *this; }
    ZptVec3f& operator-=(const ZptVec3f& o) { v_[0] -= o.v_[0]; v_[1] -= o.v_[1]; v_[2] -= o.v_[2]; return *this; }
    ZptVec3f& operator*=(float s) { v_[0] *= s; v_[1] *= s; v_[2] *= s; return *this; }
    ZptVec3f& operator/=(float s) { v_[0] /= s; v_[1] /= s; v_[2] /= s; return *this; }
    ZptVec3f operator-() const { return ZptVec3f(-v_[0], -v_[1], -v_[2]); }

    // The left operand is taken by value, so the compound operator changes a copy and the caller's
    // vector stays as it was.
    friend ZptVec3f operator+(ZptVec3f a, const ZptVec3f& b) { return a += b; }
    friend ZptVec3f operator-(ZptVec3f a, const ZptVec3f& b) { return a -= b; }
    friend ZptVec3f operator*(ZptVec3f a, float s) { return a *= s; }
    friend ZptVec3f operator*(float s, ZptVec3f a) { return a *= s; }
    friend ZptVec3f operator/(ZptVec3f a, float s) { return a /= s; }
    // Exact comparison: 0 and -0 are equal, NaN equals nothing; use equals for computed values.
    friend bool operator==(const ZptVec3f& a, const ZptVec3f& b) {
        return a.v_[0] == b.v_[0] && a.v_[1] == b.v_[1] && a.v_[2] == b.v_[2];
    }
    friend bool operator!=(const ZptVec3f& a, const ZptVec3f& b) { return !(a == b); }

private:
    float v_[3];
};
