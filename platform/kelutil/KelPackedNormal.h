#pragma once
// A unit normal in 32 bits: its octahedral projection, 16 bits an axis. A large mesh keeps
// its generated normals so, a third of three floats; the direction comes back within about
// 1e-4 radians, far below what a lit colour of 8 bits a channel shows. The same normal
// always packs to the same word, and no normal packs to ~0u, which is free for "none".
#include <cmath>
#include <cstdint>

namespace KelPackedNormal {

inline uint32_t pack(const float* normal) {
    double x = normal[0], y = normal[1], z = normal[2];
    const double sum = std::fabs(x) + std::fabs(y) + std::fabs(z);
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        x = 0.0, y = 0.0, z = 1.0;
    } else {
        x /= sum, y /= sum, z /= sum;
    }
    if (z < 0.0) {
        const double u = (1.0 - std::fabs(y)) * (x < 0.0 ? -1.0 : 1.0);
        const double v = (1.0 - std::fabs(x)) * (y < 0.0 ? -1.0 : 1.0);
        x = u, y = v;
    }
    // -1..1 to 0..65534: the top code stays unused.
    auto code = [](double a) { return uint32_t(std::lround((a + 1.0) * 32767.0)); };
    return code(x) << 16 | code(y);
}

inline void unpack(uint32_t word, float* normal) {
    double x = double(word >> 16) / 32767.0 - 1.0;
    double y = double(word & 0xFFFFu) / 32767.0 - 1.0;
    double z = 1.0 - std::fabs(x) - std::fabs(y);
    if (z < 0.0) {
        const double u = (1.0 - std::fabs(y)) * (x < 0.0 ? -1.0 : 1.0);
        const double v = (1.0 - std::fabs(x)) * (y < 0.0 ? -1.0 : 1.0);
        x = u, y = v;
    }
    const double length = std::sqrt(x * x + y * y + z * z);
    normal[0] = float(x / length);
    normal[1] = float(y / length);
    normal[2] = float(z / length);
}

}  // namespace KelPackedNormal
