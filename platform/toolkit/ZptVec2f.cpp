/*
 * Out-of-line length, scaling and comparison of float pairs.
 */
#include "ZptVec2f.h"

#include <cmath>

float ZptVec2f::length() const { return std::sqrt(v_[0] * v_[0] + v_[1] * v_[1]); }

float ZptVec2f::normalize() {
    float len = length();
    // Keeps a zero vector from being divided by 0; (3, 4) becomes (0.6, 0.8) and 5 is returned.
    if (len > 0.0f) {
        v_[0] /= len;
        v_[1] /= len;
    }
    return len;
}

bool ZptVec2f::equals(const ZptVec2f& o, float tolerance) const {
    return std::fabs(v_[0] - o.v_[0]) <= tolerance && std::fabs(v_[1] - o.v_[1]) <= tolerance;
}
