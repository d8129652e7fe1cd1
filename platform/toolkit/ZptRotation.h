#pragma once
// A rotation held as four floats: axis x, y, z and the angle in radians (the order of an
// SFRotation value; arrays of it are arrays of float quadruples). The axis is kept as given
// (it need not be unit length; (0, 0, 0.1) with angle 0 is a valid "no rotation"); a zero axis
// means no rotation.
// Composition follows the matrix convention of ZptMatrix: a * b turns by a first, then by b.
#include "ZptVec3f.h"

class ZptMatrix;

class ZptRotation {
public:
    ZptRotation() : r_{0.0f, 0.0f, 1.0f, 0.0f} {}
    ZptRotation(float x, float y, float z, float radians) : r_{x, y, z, radians} {}
    ZptRotation(const ZptVec3f& axis, float radians) : r_{axis[0], axis[1], axis[2], radians} {}
    explicit ZptRotation(const float* xyzAngle) : r_{xyzAngle[0], xyzAngle[1], xyzAngle[2], xyzAngle[3]} {}
    // The rotation that turns direction from into direction to.
    ZptRotation(const ZptVec3f& from, const ZptVec3f& to) { setValue(from, to); }

    ZptRotation& setValue(float x, float y, float z, float radians);
    ZptRotation& setValue(const ZptVec3f& axis, float radians);
    ZptRotation& setValue(const float* xyzAngle);
    // The shortest rotation turning direction from into direction to. Opposite directions turn
    // half a circle about an axis perpendicular to from; a zero direction gives no rotation.
    ZptRotation& setValue(const ZptVec3f& from, const ZptVec3f& to);
    // The rotation part of a matrix (rows normalised first, so a scaled matrix works too).
    ZptRotation& setValue(const ZptMatrix& m);
    // From a unit quaternion (x, y, z, w).
    ZptRotation& setQuaternion(float x, float y, float z, float w);

    // The four stored floats: axis x, y, z, angle.
    const float* getValue() const { return r_; }
    void getValue(ZptVec3f& axis, float& radians) const;
    // Unit quaternion (x, y, z, w) = (unit axis * sin(angle/2), cos(angle/2)).
    void getValue(float& x, float& y, float& z, float& w) const;
    // The rotation matrix in row-vector form (v * m rotates v); overwrites all 16 elements.
    void getValue(ZptMatrix& m) const;

    float& operator[](int i) { return r_[i]; }
    float operator[](int i) const { return r_[i]; }

    // Rotates a vector.
    void multVec(const ZptVec3f& src, ZptVec3f& dst) const;
    ZptVec3f multVec(const ZptVec3f& src) const { ZptVec3f d; multVec(src, d); return d; }

    // The same axis with the angle negated.
    ZptRotation inverse() const { return ZptRotation(r_[0], r_[1], r_[2], -r_[3]); }
    ZptRotation& invert() { r_[3] = -r_[3]; return *this; }

    // Spherical interpolation along the shorter arc: t = 0 gives a, t = 1 gives b.
    static ZptRotation slerp(const ZptRotation& a, const ZptRotation& b, float t);
    // The unit quaternion slerp turns by, in doubles.
    struct Quaternion {
        double x, y, z, w;
    };
    Quaternion toQuaternion() const;
    // slerp(a, b, t) given a's and b's quaternions (toQuaternion), the same to the bit, for
    // callers that turn between the same two rotations again and again.
    static ZptRotation slerp(const ZptRotation& a, const Quaternion& qa, const ZptRotation& b, Quaternion qb,
                             float t);

    // Same rotation (by quaternion, q and -q alike) within tolerance per quaternion component.
    bool equals(const ZptRotation& o, float tolerance) const;

    // this followed by o.
    ZptRotation& operator*=(const ZptRotation& o);
    friend ZptRotation operator*(ZptRotation a, const ZptRotation& b) { return a *= b; }
    // Exact comparison of the four stored floats.
    friend bool operator==(const ZptRotation& a, const ZptRotation& b) {
        return a.r_[0] == b.r_[0] && a.r_[1] == b.r_[1] && a.r_[2] == b.r_[2] && a.r_[3] == b.r_[3];
    }
    friend bool operator!=(const ZptRotation& a, const ZptRotation& b) { return !(a == b); }

private:
    float r_[4];
};
