/*
 * Does time arithmetic on separate second and microsecond fields, with 128-bit intermediates so
 * that sums and products cannot overflow before they are clamped. Results built from integer
 * fields pass through assign, which saturates them; doubles are range-checked before they are
 * cast. Comparisons go through totalUsec, so both storage forms of a time compare equal.
 */
#include "ZmTime.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int64_t kMillion = 1'000'000;
constexpr __int128 kMaxTotal = static_cast<__int128>(ZmTime::kMaxSec) * kMillion + 999999;

// Rounds toward minus infinity where C++ division truncates: -1500000 by 1000000 truncates to -1
// with a remainder, so q becomes -2.
__int128 floorDiv(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

}  // namespace

ZmTime::ZmTime(int64_t sec, int64_t usec) {
    assign(sec, usec);
}

ZmTime::ZmTime(double seconds) {
    if (std::isnan(seconds)) {
        return;  // zero
    }
    // Negating the positive time keeps usec non-negative: -1.5 is built as {1, 500000} and stored
    // as {-2, 500000}.
    if (seconds < 0) {
        *this = -ZmTime(-seconds);
        return;
    }
    // Checked before the casts, because converting an out-of-range double to int64_t is undefined;
    // infinity ends here too.
    if (seconds >= static_cast<double>(kMaxSec) + 1.0) {
        *this = maxTime();
        return;
    }
    double whole = std::trunc(seconds);
    auto sec = static_cast<int64_t>(whole);
    auto usec = static_cast<int64_t>((seconds - whole) * 1e6 + 0.5);
    // Rounding can reach a full second; carry it so usec stays below one second.
    if (usec >= kMillion) {
        usec -= kMillion;
        ++sec;
    }
    assign(sec, usec);
}

void ZmTime::setValue(int64_t sec, int64_t usec) {
    assign(sec, usec);
}

void ZmTime::setValue(double seconds) {
    if (std::isnan(seconds)) {
        assign(0, 0);
        return;
    }
    double limit = static_cast<double>(kMaxSec) + 1.0;
    if (seconds >= limit) {
        *this = maxTime();
        return;
    }
    if (seconds <= -limit) {
        *this = -maxTime();
        return;
    }
    double whole = std::trunc(seconds);
    // Both parts carry the sign, so -1.5 gives {-1, -500000}, unlike the constructor.
    assign(static_cast<int64_t>(whole), static_cast<int64_t>((seconds - whole) * 1e6));
}

double ZmTime::getValue() const {
    return static_cast<double>(sec_) + static_cast<double>(usec_) * 1e-6;
}

uint32_t ZmTime::getMsecValue() const {
    // A C++ division truncates toward zero, as the millisecond value is defined.
    __int128 ms = static_cast<__int128>(sec_) * 1000 + usec_ / 1000;
    if (ms >= static_cast<__int128>(UINT32_MAX)) {
        return UINT32_MAX;
    }
    // Narrowing keeps the low 32 bits: {-1, 999000} is -1 ms and becomes 4294967295.
    return static_cast<uint32_t>(static_cast<int64_t>(ms));
}

ZmTime ZmTime::normalized() const {
    __int128 total = totalUsec();
    // {-1, -500000} totals -1500000; the floor is -2, which leaves usec at 500000.
    __int128 sec = floorDiv(total, kMillion);
    ZmTime t;
    t.sec_ = static_cast<int64_t>(sec);
    t.usec_ = static_cast<int64_t>(total - sec * kMillion);
    return t;
}

ZmTime ZmTime::operator-() const {
    ZmTime t;
    if (usec_ != 0) {
        // Takes one more second so that a usec within one second stays positive: {1, 500000}
        // becomes {-2, 500000}.
        t.assign(-static_cast<__int128>(sec_) - 1, kMillion - static_cast<__int128>(usec_));
    } else {
        t.assign(-static_cast<__int128>(sec_), 0);
    }
    return t;
}

int ZmTime::operator==(const ZmTime& other) const {
    return totalUsec() == other.totalUsec();
}

int ZmTime::operator!=(const ZmTime& other) const {
    return totalUsec() != other.totalUsec();
}

bool ZmTime::operator<(const ZmTime& other) const {
    return totalUsec() < other.totalUsec();
}

bool ZmTime::operator>(const ZmTime& other) const {
    return totalUsec() > other.totalUsec();
}

bool ZmTime::operator<=(const ZmTime& other) const {
    return totalUsec() <= other.totalUsec();
}

bool ZmTime::operator>=(const ZmTime& other) const {
    return totalUsec() >= other.totalUsec();
}

ZmTime operator+(const ZmTime& a, const ZmTime& b) {
    __int128 sec = static_cast<__int128>(a.sec_) + b.sec_;
    __int128 usec = static_cast<__int128>(a.usec_) + b.usec_;
    // One carry is enough for normalised operands, whose usec sum stays below 2000000.
    if (usec >= kMillion) {
        usec -= kMillion;
        ++sec;
    }
    ZmTime t;
    t.assign(sec, usec);
    return t;
}

ZmTime operator-(const ZmTime& a, const ZmTime& b) {
    __int128 sec = static_cast<__int128>(a.sec_) - b.sec_;
    __int128 usec = static_cast<__int128>(a.usec_) - b.usec_;
    // Borrow whole seconds while usec is negative and seconds remain; done in one step so a
    // wildly unnormalised operand cannot make this loop for long.
    if (usec < 0 && sec > 0) {
        // Rounds the shortfall up to whole seconds: {5, 200000} - {2, 700000} starts as {3,
        // -500000}, needs 1 and ends as {2, 500000}. Capping at sec keeps the seconds from turning
        // negative.
        __int128 need = (-usec + kMillion - 1) / kMillion;
        __int128 borrow = need < sec ? need : sec;
        usec += borrow * kMillion;
        sec -= borrow;
    }
    ZmTime t;
    t.assign(sec, usec);
    return t;
}

ZmTime operator*(const ZmTime& t, double k) {
    return ZmTime(t.getValue() * k);
}

ZmTime operator*(double k, const ZmTime& t) {
    return ZmTime(t.getValue() * k);
}

ZmTime operator/(const ZmTime& t, double k) {
    // With k = 0 the factor is infinite: a positive time saturates at maxTime, while a zero time
    // gives NaN, which the constructor turns into zero.
    return t * (1.0 / k);
}

void ZmTime::assign(__int128 sec, __int128 usec) {
    __int128 total = sec * kMillion + usec;
    if (total > kMaxTotal) {
        sec_ = kMaxSec;
        usec_ = 999999;
        return;
    }
    if (total < -kMaxTotal) {
        // -maxTime in the form unary minus gives it.
        sec_ = -kMaxSec - 1;
        usec_ = 1;
        return;
    }
    // The total is in range here, so only the split changes: {0, 3000000000} is stored as {3000,
    // 0}.
    if (usec > INT32_MAX || usec < INT32_MIN) {
        sec = floorDiv(total, kMillion);
        usec = total - sec * kMillion;
    }
    sec_ = static_cast<int64_t>(sec);
    usec_ = static_cast<int64_t>(usec);
}

__int128 ZmTime::totalUsec() const {
    return static_cast<__int128>(sec_) * kMillion + usec_;
}
