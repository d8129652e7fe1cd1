#pragma once
// Rounding to the nearest integer (ties to even) for the colour and table lookups of the
// vertex work, without a library call per value.

class KelRounding {
public:
    // Exactly std::nearbyint(x) under the current rounding mode, for 0 <= x < 2^22: adding
    // 2^23 leaves no fraction bits, and taking it away again is exact.
    static float nearest(float x) {
        constexpr float kShift = 8388608.0f;
        return (x + kShift) - kShift;
    }
};
