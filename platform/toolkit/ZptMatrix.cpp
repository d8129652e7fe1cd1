/*
 * Builds, combines and inverts 4x4 float matrices for row vectors. The translate and scale setters
 * start from the identity and then fill in their own elements, and the two transform setters start
 * with one factor and append the others with multRight, so the order of the calls is the order in
 * which a point meets them. Both determinant and inverse of the full matrix rest on one cofactor
 * routine that works in double. Results are narrowed to float only when they are handed back.
 */
#include "ZptMatrix.h"

#include <cmath>
#include <cstring>

#include "ZptRotation.h"

ZptMatrix::ZptMatrix() { makeIdentity(); }

ZptMatrix::ZptMatrix(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
                     float a20, float a21, float a22, float a23, float a30, float a31, float a32, float a33)
    : m_{a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33} {}

ZptMatrix::ZptMatrix(const float* sixteen) { setValue(sixteen); }

// The pointer carries no length, so the caller must supply at least sixteen readable floats, in
// the same memory order as m_.
ZptMatrix& ZptMatrix::setValue(const float* sixteen) {
    std::memcpy(m_, sixteen, sizeof m_);
    return *this;
}

void ZptMatrix::getValue(float* sixteen) const { std::memcpy(sixteen, m_, sizeof m_); }

ZptMatrix& ZptMatrix::makeIdentity() {
    // The diagonal sits at indices 0, 5, 10 and 15, which are the multiples of 5 below 16.
    for (int i = 0; i < 16; ++i) m_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

// The test is exact, so a matrix that is off by rounding, such as a product with its own inverse,
// may fail it; equals() takes a tolerance.
bool ZptMatrix::isIdentity() const { return *this == ZptMatrix(); }

ZptMatrix& ZptMatrix::setTranslate(const ZptVec3f& t) {
    makeIdentity();
    m_[12] = t[0];
    m_[13] = t[1];
    m_[14] = t[2];
    return *this;
}

ZptMatrix& ZptMatrix::setRotate(const ZptRotation& r) {
    // The rotation writes all sixteen elements, so no makeIdentity() is needed first.
    r.getValue(*this);
    return *this;
}

ZptMatrix& ZptMatrix::setScale(float s) { return setScale(ZptVec3f(s, s, s)); }

ZptMatrix& ZptMatrix::setScale(const ZptVec3f& s) {
    makeIdentity();
    m_[0] = s[0];
    m_[5] = s[1];
    m_[10] = s[2];
    return *this;
}

// With centre (1,0,0), scale 2 and nothing else, the point (2,0,0) moves to (1,0,0), doubles to
// (2,0,0) and moves back to (3,0,0), while the centre itself stays put.
ZptMatrix& ZptMatrix::setTransform(const ZptVec3f& translation, const ZptRotation& rotation, const ZptVec3f& scale,
                                   const ZptRotation& scaleOrientation, const ZptVec3f& centre) {
    // One scratch matrix serves every factor, because each setter overwrites it completely.
    ZptMatrix step;
    setTranslate(-centre);
    // The scale acts along the coordinate axes, so the scale orientation is undone before it and
    // put back after it. Swapping the two would stretch along the wrong axes.
    multRight(step.setRotate(scaleOrientation.inverse()));
    multRight(step.setScale(scale));
    multRight(step.setRotate(scaleOrientation));
    multRight(step.setRotate(rotation));
    multRight(step.setTranslate(centre));
    multRight(step.setTranslate(translation));
    return *this;
}

// Same result as the long form with a zero centre and no scale orientation, for two products
// instead of six.
ZptMatrix& ZptMatrix::setTransform(const ZptVec3f& translation, const ZptRotation& rotation, const ZptVec3f& scale) {
    ZptMatrix step;
    setScale(scale);
    multRight(step.setRotate(rotation));
    multRight(step.setTranslate(translation));
    return *this;
}

ZptMatrix operator*(const ZptMatrix& a, const ZptMatrix& b) {
    // The product is collected in its own matrix, so a and b stay intact while they are read.
    // multLeft and multRight rely on this when they assign the result over one of the factors.
    ZptMatrix c;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            c.m_[r * 4 + col] = a.m_[r * 4] * b.m_[col] + a.m_[r * 4 + 1] * b.m_[4 + col] +
                                a.m_[r * 4 + 2] * b.m_[8 + col] + a.m_[r * 4 + 3] * b.m_[12 + col];
    return c;
}

ZptMatrix& ZptMatrix::multLeft(const ZptMatrix& m) { return *this = m * *this; }

ZptMatrix& ZptMatrix::multRight(const ZptMatrix& m) { return *this = *this * m; }

void ZptMatrix::multVecMatrix(const ZptVec3f& src, ZptVec3f& dst) const {
    // The source is copied out first, so src and dst may be the same vector.
    float x = src[0], y = src[1], z = src[2];
    float out[4];
    for (int i = 0; i < 4; ++i) out[i] = x * m_[i] + y * m_[4 + i] + z * m_[8 + i] + m_[12 + i];
    // A w of 1, as translations, rotations and scales give, needs no division. With an identity
    // whose last element is 2, the point (4,0,0) gets w 2 and ends as (2,0,0).
    if (out[3] != 0.0f && out[3] != 1.0f) {
        out[0] /= out[3];
        out[1] /= out[3];
        out[2] /= out[3];
    }
    dst.setValue(out[0], out[1], out[2]);
}

// Translation and w play no part here, but scale still changes the length of the direction.
void ZptMatrix::multDirMatrix(const ZptVec3f& src, ZptVec3f& dst) const {
    float x = src[0], y = src[1], z = src[2];
    dst.setValue(x * m_[0] + y * m_[4] + z * m_[8], x * m_[1] + y * m_[5] + z * m_[9], x * m_[2] + y * m_[6] + z * m_[10]);
}

// A mirroring matrix gives a negative value, and a scale of (2,3,4) gives 24.
float ZptMatrix::det3() const {
    return m_[0] * (m_[5] * m_[10] - m_[6] * m_[9]) - m_[1] * (m_[4] * m_[10] - m_[6] * m_[8]) +
           m_[2] * (m_[4] * m_[9] - m_[5] * m_[8]);
}

namespace {

// Cofactor inverse in double; answers the determinant.
double invert(const float* m, double* inv) {
    // Cofactors multiply three elements and the determinant four; in double such products of
    // finite floats cannot overflow.
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    // The signed 3x3 minors are stored in transposed position, so the matrix times inv is the
    // determinant times the identity. They stay undivided because the caller has to judge the
    // determinant first.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expansion along the first row; the cofactors of a[0] to a[3] lie in inv[0], inv[4], inv[8]
    // and inv[12] because of the transposed storage.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

float ZptMatrix::det4() const {
    double inv[16];
    return float(invert(m_, inv));
}

bool ZptMatrix::inverse(ZptMatrix& out) const {
    double inv[16];
    double det = invert(m_, inv);
    // Multiplying every element by k multiplies the determinant by k to the fourth power, so the
    // limit is built from the fourth power of the largest element.
    double largest = 0.0;
    for (float e : m_) largest = std::fmax(largest, std::fabs(e));
    // Relative test, so that small but genuine scales still invert.
    double scale4 = largest * largest * largest * largest;
    // A NaN determinant would slip through the comparison, so isfinite has to catch it; fmax
    // passes over NaN elements, so largest would not reveal them. A uniform scale of 0.001 has
    // determinant 1e-9 and largest element 1, well above the limit of 1e-24.
    if (!std::isfinite(det) || largest == 0.0 || std::fabs(det) <= 1e-24 * scale4) {
        out.makeIdentity();
        return false;
    }
    // Nothing is written to out until inv is complete, so out may be this matrix itself.
    for (int i = 0; i < 16; ++i) out.m_[i] = float(inv[i] / det);
    return true;
}

ZptMatrix ZptMatrix::inverse() const {
    ZptMatrix out;
    // The success flag is dropped here; a caller that must tell a singular matrix from a true
    // identity needs the other overload.
    inverse(out);
    return out;
}

ZptMatrix ZptMatrix::transpose() const {
    ZptMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m_[c * 4 + r] = m_[r * 4 + c];
    return t;
}

// The tolerance is an absolute difference per element, the same for rotation terms and
// translations, and a difference equal to it still passes.
bool ZptMatrix::equals(const ZptMatrix& o, float tolerance) const {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m_[i] - o.m_[i]) > tolerance) return false;
    return true;
}

bool operator==(const ZptMatrix& a, const ZptMatrix& b) {
    for (int i = 0; i < 16; ++i)
        if (a.m_[i] != b.m_[i]) return false;
    return true;
}
