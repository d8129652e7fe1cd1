/*
 * Keeps a rotation as an axis and an angle, and turns it into a unit quaternion in double whenever
 * it has to be applied, combined, blended or compared. Computed quaternions come back through
 * setQuaternion, which normalises them and restores axis and angle. Cases without a usable
 * direction become axis (0,0,1) with angle 0. Matrices are read and written in row-vector form, so
 * they fit the products of ZptMatrix.
 */
#include "ZptRotation.h"

#include <cmath>
#include <numbers>

#include "ZptMatrix.h"

namespace {

// x, y and z hold the axis times the sine of half the angle, w the cosine of half the angle.
struct Quat {
    double x, y, z, w;
};

// The axis may have any length, since it is divided out here; a zero or non-finite one gives no
// rotation. Axis (0,0,2) with angle pi has length 2 and s 0.5, which gives (0,0,1,0).
Quat toQuat(const float* r) {
    double len = std::sqrt(double(r[0]) * r[0] + double(r[1]) * r[1] + double(r[2]) * r[2]);
    if (len == 0.0 || !std::isfinite(len)) return {0.0, 0.0, 0.0, 1.0};
    double half = 0.5 * r[3], s = std::sin(half) / len;
    return {r[0] * s, r[1] * s, r[2] * s, std::cos(half)};
}

// Hamilton product: turning by b first and then by a.
Quat mul(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

// Values are stored as given, without normalising, so the axis and angle read back are those that
// were set.
ZptRotation& ZptRotation::setValue(float x, float y, float z, float radians) {
    r_[0] = x;
    r_[1] = y;
    r_[2] = z;
    r_[3] = radians;
    return *this;
}

ZptRotation& ZptRotation::setValue(const ZptVec3f& axis, float radians) {
    return setValue(axis[0], axis[1], axis[2], radians);
}

ZptRotation& ZptRotation::setValue(const float* xyzAngle) {
    return setValue(xyzAngle[0], xyzAngle[1], xyzAngle[2], xyzAngle[3]);
}

ZptRotation& ZptRotation::setQuaternion(float x, float y, float z, float w) {
    double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (len == 0.0 || !std::isfinite(len)) return setValue(0.0f, 0.0f, 1.0f, 0.0f);
    double qx = x / len, qy = y / len, qz = z / len, qw = w / len;
    double s = std::sqrt(qx * qx + qy * qy + qz * qz);
    // With almost no vector part the turn is none or a full circle, and dividing by s would give a
    // meaningless axis.
    if (s < 1e-12) return setValue(0.0f, 0.0f, 1.0f, 0.0f);
    // atan2 stays accurate for small angles, where the arc cosine of a w near 1 loses digits. s is
    // never negative, so the angle lies between 0 and two pi; a negative w gives more than half a
    // circle.
    double angle = 2.0 * std::atan2(s, qw);
    return setValue(float(qx / s), float(qy / s), float(qz / s), float(angle));
}

// Finds the shortest turn from one direction to the other; the lengths do not matter. From (1,0,0)
// to (0,1,0) the cross product is (0,0,1), sine 1 and cosine 0, so the angle is a quarter circle.
ZptRotation& ZptRotation::setValue(const ZptVec3f& from, const ZptVec3f& to) {
    ZptVec3f a = from, b = to;
    if (a.normalize() == 0.0f || b.normalize() == 0.0f) return setValue(0.0f, 0.0f, 1.0f, 0.0f);
    ZptVec3f axis = a.cross(b);
    float sine = axis.length();
    float cosine = a.dot(b);
    // Nearly parallel vectors have a cross product too short to give an axis; the sign of the
    // cosine then tells equal from opposite directions.
    if (sine < 1e-6f) {
        if (cosine > 0.0f) return setValue(0.0f, 0.0f, 1.0f, 0.0f);
        // Opposite: any axis perpendicular to from turns it onto to by half a circle.
        axis = a.cross(std::fabs(a[0]) < 0.9f ? ZptVec3f(1, 0, 0) : ZptVec3f(0, 1, 0));
        // The helper axis is chosen to be well away from a, so the product is not zero, but it can
        // be shorter than 1.
        axis.normalize();
        return setValue(axis, std::numbers::pi_v<float>);
    }
    axis /= sine;
    return setValue(axis, std::atan2(sine, cosine));
}

ZptRotation& ZptRotation::setValue(const ZptMatrix& m) {
    // Column-form rotation R[i][j] = m(j, i), rows normalised to drop any scale.
    double rows[3][3];
    for (int r = 0; r < 3; ++r) {
        double len = std::sqrt(double(m.at(r, 0)) * m.at(r, 0) + double(m.at(r, 1)) * m.at(r, 1) +
                               double(m.at(r, 2)) * m.at(r, 2));
        // A row of zeros, as a scale of 0 leaves, stays zero instead of being divided by zero.
        if (len == 0.0) len = 1.0;
        for (int c = 0; c < 3; ++c) rows[r][c] = m.at(r, c) / len;
    }
    auto R = [&](int i, int j) { return rows[j][i]; };
    double trace = R(0, 0) + R(1, 1) + R(2, 2);
    double x, y, z, w;
    // For a rotation the trace is 4w² - 1, so a positive trace means that w is large enough to
    // divide by. Otherwise the largest diagonal element points to the largest of x, y and z, and
    // that one is computed from the root. A half turn about z has diagonal -1, -1, 1 and takes the
    // last branch: s is 4, z is 1 and w is 0.
    if (trace > 0.0) {
        double s = 0.5 / std::sqrt(trace + 1.0);
        w = 0.25 / s;
        x = (R(2, 1) - R(1, 2)) * s;
        y = (R(0, 2) - R(2, 0)) * s;
        z = (R(1, 0) - R(0, 1)) * s;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
        double s = 2.0 * std::sqrt(1.0 + R(0, 0) - R(1, 1) - R(2, 2));
        w = (R(2, 1) - R(1, 2)) / s;
        x = 0.25 * s;
        y = (R(0, 1) + R(1, 0)) / s;
        z = (R(0, 2) + R(2, 0)) / s;
    } else if (R(1, 1) > R(2, 2)) {
        double s = 2.0 * std::sqrt(1.0 + R(1, 1) - R(0, 0) - R(2, 2));
        w = (R(0, 2) - R(2, 0)) / s;
        x = (R(0, 1) + R(1, 0)) / s;
        y = 0.25 * s;
        z = (R(1, 2) + R(2, 1)) / s;
    } else {
        double s = 2.0 * std::sqrt(1.0 + R(2, 2) - R(0, 0) - R(1, 1));
        w = (R(1, 0) - R(0, 1)) / s;
        x = (R(0, 2) + R(2, 0)) / s;
        y = (R(1, 2) + R(2, 1)) / s;
        z = 0.25 * s;
    }
    return setQuaternion(float(x), float(y), float(z), float(w));
}

void ZptRotation::getValue(ZptVec3f& axis, float& radians) const {
    axis.setValue(r_[0], r_[1], r_[2]);
    radians = r_[3];
}

// These four values are a quaternion, not the stored axis and angle.
void ZptRotation::getValue(float& x, float& y, float& z, float& w) const {
    Quat q = toQuat(r_);
    x = float(q.x);
    y = float(q.y);
    z = float(q.z);
    w = float(q.w);
}

void ZptRotation::getValue(ZptMatrix& m) const {
    // For a quarter turn about z, z and w are both about 0.7071, so e[1] is 1 and e[4] is -1, and
    // the row vector (1,0,0) goes to (0,1,0).
    Quat q = toQuat(r_);
    double x = q.x, y = q.y, z = q.z, w = q.w;
    // Row-vector form: the transpose of the usual column-form rotation.
    const float e[16] = {float(1 - 2 * (y * y + z * z)), float(2 * (x * y + w * z)), float(2 * (x * z - w * y)), 0.0f,
                         float(2 * (x * y - w * z)), float(1 - 2 * (x * x + z * z)), float(2 * (y * z + w * x)), 0.0f,
                         float(2 * (x * z + w * y)), float(2 * (y * z - w * x)), float(1 - 2 * (x * x + y * y)), 0.0f,
                         0.0f, 0.0f, 0.0f, 1.0f};
    m.setValue(e);
}

void ZptRotation::multVec(const ZptVec3f& src, ZptVec3f& dst) const {
    Quat q = toQuat(r_);
    // Copied before dst is written, so a vector can be turned in place.
    double vx = src[0], vy = src[1], vz = src[2];
    // v' = v + 2w (u x v) + 2 u x (u x v), u the vector part.
    double cx = q.y * vz - q.z * vy, cy = q.z * vx - q.x * vz, cz = q.x * vy - q.y * vx;
    double ccx = q.y * cz - q.z * cy, ccy = q.z * cx - q.x * cz, ccz = q.x * cy - q.y * cx;
    dst.setValue(float(vx + 2 * (q.w * cx + ccx)), float(vy + 2 * (q.w * cy + ccy)), float(vz + 2 * (q.w * cz + ccz)));
}

ZptRotation::Quaternion ZptRotation::toQuaternion() const {
    Quat const q = toQuat(r_);
    return {q.x, q.y, q.z, q.w};
}

ZptRotation ZptRotation::slerp(const ZptRotation& a, const ZptRotation& b, float t) {
    // The ends return the given rotation itself, free of the rounding of a trip through
    // quaternions.
    if (t == 0.0f) return a;
    if (t == 1.0f) return b;
    return slerp(a, a.toQuaternion(), b, b.toQuaternion(), t);
}

// Takes ready-made quaternions, so a caller that blends the same pair repeatedly need not derive
// them each time. They must be the unit quaternions of a and b. t is not clamped, and qb is a copy
// because its sign may be flipped.
ZptRotation ZptRotation::slerp(const ZptRotation& a, const Quaternion& qa, const ZptRotation& b, Quaternion qb,
                               float t) {
    if (t == 0.0f) return a;
    if (t == 1.0f) return b;
    double cosine = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // A quaternion and its negative are the same rotation. A dot product of -0.5 becomes 0.5, so
    // the blend covers an arc of 60 degrees instead of 120.
    if (cosine < 0.0) {  // the shorter way round
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        cosine = -cosine;
    }
    double wa, wb;
    // Near 1 the sine below approaches 0, and rounding could even push the cosine past what acos
    // accepts. Plain linear weights serve here, and setQuaternion corrects the length.
    if (cosine > 0.9999) {
        wa = 1.0 - t;
        wb = t;
    } else {
        double theta = std::acos(cosine), sine = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / sine;
        wb = std::sin(t * theta) / sine;
    }
    ZptRotation r;
    r.setQuaternion(float(wa * qa.x + wb * qb.x), float(wa * qa.y + wb * qb.y), float(wa * qa.z + wb * qb.z),
                    float(wa * qa.w + wb * qb.w));
    return r;
}

// The tolerance applies to quaternion components, not to radians. Both signs are tried, so 90
// degrees about z equals 270 degrees about -z.
bool ZptRotation::equals(const ZptRotation& o, float tolerance) const {
    Quat a = toQuat(r_), b = toQuat(o.r_);
    auto near = [&](double s) {
        return std::fabs(a.x - s * b.x) <= tolerance && std::fabs(a.y - s * b.y) <= tolerance &&
               std::fabs(a.z - s * b.z) <= tolerance && std::fabs(a.w - s * b.w) <= tolerance;
    };
    return near(1.0) || near(-1.0);
}

ZptRotation& ZptRotation::operator*=(const ZptRotation& o) {
    // mul applies its second argument first, so this rotation acts before o, the same order as in
    // a matrix product.
    Quat q = mul(toQuat(o.r_), toQuat(r_));
    return setQuaternion(float(q.x), float(q.y), float(q.z), float(q.w));
}
