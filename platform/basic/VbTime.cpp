#include "VbTime.h"

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kTensMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kTensMin = std::numeric_limits<int32_t>::min();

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
    int64_t const t = static_cast<int64_t>(tens);
    // Rest in 1e-8 s, rounded, then to a multiple of 64 so that one time has one form.
    int64_t units = std::llround((seconds - tens * 10.0) * 1e8);
    units = (units + 31) & ~int64_t{63};
    // floor(seconds * 0.1) can be off by one near a multiple of ten: carried here.
    *this = fromWide(t, units);
}
