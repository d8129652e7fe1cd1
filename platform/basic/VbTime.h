#pragma once

#include <compare>
#include <cstdint>

// A time in seconds held as two words: whole tens of seconds (signed) and the rest in
// 1e-8 s units (below 1e9). Set from seconds, the units are rounded and then to a
// multiple of 64, so equal times have equal words and compare exactly.
// The layout (tens, then units) is read directly by other components.
class VbTime {
public:
    static constexpr uint32_t kUnitsPerTen = 1000000000u;

    constexpr VbTime() = default;
    explicit VbTime(double seconds) { setValue(seconds); }
    // Units of 1e9 or more carry into the tens.
    VbTime(int32_t tens, uint32_t units) { setWords(tens, units); }

    // The largest time: (2147483647, 999999936).
    static VbTime largest() { return VbTime(INT32_MAX, 999999936u); }
    static VbTime smallest() { return VbTime(INT32_MIN, 0u); }

    // NaN gives 0; values beyond the range clamp to the smallest or largest time.
    void setValue(double seconds);
    double getValue() const { return static_cast<double>(mTens) * 10.0 + static_cast<double>(mUnits) * 1e-8; }
    void setWords(int32_t tens, uint32_t units)
    {
        int64_t const t = static_cast<int64_t>(tens) + units / kUnitsPerTen;
        if (t > INT32_MAX) {
            *this = largest();
            return;
        }
        mTens = static_cast<int32_t>(t);
        mUnits = units % kUnitsPerTen;
    }
    int32_t getTens() const { return mTens; }
    uint32_t getUnits() const { return mUnits; }

    // Word arithmetic with carry; results clamp to the representable range.
    // Inline: the time sensors do this arithmetic on every tick.
    VbTime operator+(const VbTime& other) const
    {
        return fromWide(static_cast<int64_t>(mTens) + other.mTens, static_cast<int64_t>(mUnits) + other.mUnits);
    }
    VbTime operator-(const VbTime& other) const
    {
        return fromWide(static_cast<int64_t>(mTens) - other.mTens, static_cast<int64_t>(mUnits) - other.mUnits);
    }
    VbTime& operator+=(const VbTime& other) { return *this = *this + other; }
    VbTime& operator-=(const VbTime& other) { return *this = *this - other; }

    // Tens first, then units.
    auto operator<=>(const VbTime&) const = default;
    bool operator==(const VbTime&) const = default;

private:
    static VbTime fromWide(int64_t tens, int64_t units)
    {
        while (units < 0) {
            units += kUnitsPerTen;
            --tens;
        }
        while (units >= kUnitsPerTen) {
            units -= kUnitsPerTen;
            ++tens;
        }
        if (tens > INT32_MAX)
            return largest();
        if (tens < INT32_MIN)
            return smallest();
        VbTime time;
        time.mTens = static_cast<int32_t>(tens);
        time.mUnits = static_cast<uint32_t>(units);
        return time;
    }

    int32_t mTens = 0;
    uint32_t mUnits = 0;
};

static_assert(sizeof(VbTime) == 8, "VbTime is two 32-bit words");
