#pragma once
// Media time: whole seconds and microseconds. Reference times count seconds since
// 1970-01-01 UTC, the VRML time scale.
//
// Seconds are 64-bit so that reference times survive 2038 and "never" (maxTime) lies far
// beyond any real time. Every value is kept within [-maxTime, maxTime]; arithmetic saturates
// there instead of wrapping. Two storage forms of one time exist (-1.5 s is {-2, 500000} or
// {-1, -500000}); comparisons compare the times they stand for, not the fields.
#include <cstdint>

class ZmTime {
public:
    ZmTime() = default;
    ZmTime(int64_t sec, int64_t usec);
    explicit ZmTime(double seconds);  // microseconds rounded to nearest, usec kept in [0, 1e6)

    void setValue(int64_t sec, int64_t usec);
    void setValue(double seconds);  // truncates; a negative time keeps a negative usec

    double getValue() const;
    // Milliseconds (sec * 1000 + usec / 1000, truncating) as a 32-bit word. Times beyond
    // 0xffffffff ms give 0xffffffff, the toolkit's "no limit"; negative times wrap as
    // 32-bit arithmetic would.
    uint32_t getMsecValue() const;

    int64_t sec() const { return sec_; }
    int64_t usec() const { return usec_; }

    // The same time with usec in [0, 1000000).
    ZmTime normalized() const;

    static ZmTime zero() { return ZmTime(); }
    static ZmTime maxTime() { return ZmTime(kMaxSec, 999999); }

    ZmTime operator-() const;

    int operator==(const ZmTime& other) const;
    int operator!=(const ZmTime& other) const;
    bool operator<(const ZmTime& other) const;
    bool operator>(const ZmTime& other) const;
    bool operator<=(const ZmTime& other) const;
    bool operator>=(const ZmTime& other) const;

    friend ZmTime operator+(const ZmTime& a, const ZmTime& b);
    friend ZmTime operator-(const ZmTime& a, const ZmTime& b);

    // About 285,000 years: far beyond any reference time, and small enough that a time in
    // microseconds never overflows 64 bits.
    static constexpr int64_t kMaxSec = 9'000'000'000'000LL;

private:
    // Keeps the fields as given when they describe an in-range time and usec fits the
    // 32 bits it always had; otherwise stores the saturated or normalised equivalent.
    void assign(__int128 sec, __int128 usec);
    __int128 totalUsec() const;

    int64_t sec_ = 0;
    int64_t usec_ = 0;
};

ZmTime operator*(const ZmTime& t, double k);
ZmTime operator*(double k, const ZmTime& t);
ZmTime operator/(const ZmTime& t, double k);
