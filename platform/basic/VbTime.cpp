#include "VbTime.h"

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kTensMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kTensMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kUnits = VbTime::kUnitsPerTen;

} // namespace

void VbTime::setValue(double seconds)
{
    if (std::isnan(seconds)) {
        mTens = 0;
        mUnits = 0;
        return;
    }
    double tens = std::floor(seconds * 0.1);
    if (tens >= static_cast<double>(kTensMax) + 1.0) {
        *this = largest();
        return;
    }
    if (tens < static_cast<double>(kTensMin)) {
        *this = smallest();
        return;
    }
    int64_t t = static_cast<int64_t>(tens);
    // Rest in 1e-8 s, rounded, then to a multiple of 64 so that one time has one form.
    int64_t units = std::llround((seconds - tens * 10.0) * 1e8);
    units = (units + 31) & ~int64_t{63};
    // floor(seconds * 0.1) can be off by one near a multiple of ten.
    while (units < 0) {
        units += kUnits;
        --t;
    }
    while (units >= kUnits) {
        units -= kUnits;
        ++t;
    }
    if (t > kTensMax) {
        *this = largest();
        return;
    }
    if (t < kTensMin) {
        *this = smallest();
        return;
    }
    mTens = static_cast<int32_t>(t);
    mUnits = static_cast<uint32_t>(units);
}
