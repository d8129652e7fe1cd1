#pragma once
// A 4x4 matrix of sixteen floats in memory order, for row vectors: a point p maps to p * M,
// component i = sum over j of p[j] * m[j*4 + i] + m[12 + i]; the translation sits in elements
// 12 to 14. In a product a * b the left factor is applied first.
#include "ZptVec3f.h"

class ZptRotation;

class ZptMatrix {
public:
    ZptMatrix();  // identity
    ZptMatrix(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
              float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33);
    explicit ZptMatrix(const float* sixteen);

    static ZptMatrix identity() { return ZptMatrix(); }

    ZptMatrix& setValue(const float* sixteen);
    const float* getValue() const { return m_; }
    void getValue(float* sixteen) const;

    // Element by memory index 0..15.
    float& operator[](int i) { return m_[i]; }
    float operator[](int i) const { return m_[i]; }
    // Element at row r, column c (memory index r*4 + c).
    float& at(int r, int c) { return m_[r * 4 + c]; }
    float at(int r, int c) const { return m_[r * 4 + c]; }

    ZptMatrix& makeIdentity();
    bool isIdentity() const;
    // Each setter replaces the whole matrix.
    ZptMatrix& setTranslate(const ZptVec3f& t);
    ZptMatrix& setRotate(const ZptRotation& r);
    ZptMatrix& setScale(float s);
    ZptMatrix& setScale(const ZptVec3f& s);
    // The VRML97 Transform: a point P maps to P * (-C) * (-SO) * S * SO * R * C * T
    // (centre C, scale orientation SO, scale S, rotation R, translation T).
    ZptMatrix& setTransform(const ZptVec3f& translation, const ZptRotation& rotation, const ZptVec3f& scale,
                            const ZptRotation& scaleOrientation, const ZptVec3f& centre);
    ZptMatrix& setTransform(const ZptVec3f& translation, const ZptRotation& rotation, const ZptVec3f& scale);

    // this = m * this (m applied first).
    ZptMatrix& multLeft(const ZptMatrix& m);
    // this = this * m (m applied last).
    ZptMatrix& multRight(const ZptMatrix& m);
    ZptMatrix& operator*=(const ZptMatrix& m) { return multRight(m); }
    friend ZptMatrix operator*(const ZptMatrix& a, const ZptMatrix& b);

    // Point: p * M divided by w (w of 0 leaves the undivided result).
    void multVecMatrix(const ZptVec3f& src, ZptVec3f& dst) const;
    ZptVec3f multVecMatrix(const ZptVec3f& src) const { ZptVec3f d; multVecMatrix(src, d); return d; }
    // Direction: the 3x3 part only.
    void multDirMatrix(const ZptVec3f& src, ZptVec3f& dst) const;
    ZptVec3f multDirMatrix(const ZptVec3f& src) const { ZptVec3f d; multDirMatrix(src, d); return d; }

    float det3() const;  // of the upper-left 3x3
    float det4() const;
    // The inverse; a singular matrix (as a scale of 0 gives) answers the identity.
    ZptMatrix inverse() const;
    // The inverse into out; false (and out = identity) when the matrix is singular.
    bool inverse(ZptMatrix& out) const;
    ZptMatrix transpose() const;

    bool equals(const ZptMatrix& o, float tolerance) const;
    friend bool operator==(const ZptMatrix& a, const ZptMatrix& b);
    friend bool operator!=(const ZptMatrix& a, const ZptMatrix& b) { return !(a == b); }

private:
    float m_[16];
};
