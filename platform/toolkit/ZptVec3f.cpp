/*
 * Out-of-line length, scaling and comparison of float triples.
 */
#include "ZptVec3f.h"

#include <cmath>

float ZptVec3f::length() const { return std::sqrt(v_[0] * v_[0] + v_[1] * v_[1] + v_[2] * v_[2]); }

float ZptVec3f::normalize() {
    float len = length();
    if (len > 0.0f) {
        v_[0] /= len;
        v_[1] /= len;
        v_[2] /= len;
    }
    return len;
}

// Not a distance test: with tolerance 1, (0, 0, 0) equals (1, 1, 1). A NaN component makes the
// answer false.
bool ZptVec3f::equals(const ZptVec3f& o, float tolerance) const {
    return std::fabs(v_[0] - o.v_[0]) <= tolerance && std::fabs(v_[1] - o.v_[1]) <= tolerance &&
           std::fabs(v_[2] - o.v_[2]) <= tolerance;
}
