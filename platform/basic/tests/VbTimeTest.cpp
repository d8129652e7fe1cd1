/*
 * Checks VbTime, which holds a time as two words: whole tens of seconds and the rest in units of
 * 1e-8 seconds. The rest is kept as a multiple of 64 below 1000000000. The tests cover rounding
 * into these words, the way back to double, clamping at both ends, arithmetic and order.
 */
#include "VbTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct WordsCase {
    double seconds;
    int32_t tens;
    uint32_t units;
};

TEST(VbTime, SecondsToWords)
{
    // In the first row 2.345678 s is 234567800 units, and the nearest multiple of 64 is 234567808.
    // For -1234569 the tens are floored to -123457, which leaves 1 s, or 100000000 units.
    const WordsCase cases[] = {
        {12.345678, 1, 234567808}, // rounded to 1e-8, then to a multiple of 64
        {0.0, 0, 0},
        {-1.0, -1, 900000000},     // tens are floored, the rest is positive
        {10.0, 1, 0},
        {-10.0, -1, 0},
        {9.9999999999, 1, 0},      // the rounding carries into the tens
        {-1234569.0, -123457, 100000000},
        {21474836479.99999936, INT32_MAX, 999999936}, // the largest time
    };
    for (const auto& c : cases) {
        VbTime t(c.seconds);
        EXPECT_EQ(t.getTens(), c.tens) << c.seconds;
        EXPECT_EQ(t.getUnits(), c.units) << c.seconds;
        EXPECT_EQ(t.getUnits() % 64, 0u);
    }
}

TEST(VbTime, RoundTrips)
{
    for (double s : {-1.0, 0.0, 1.5, 12.345678, -1234569.0, 86400.25}) {
        VbTime t(s);
        VbTime again(t.getValue());
        EXPECT_EQ(again, t) << s;
        // One step of 64 units is 6.4e-7 s, so rounding stays within this tolerance.
        EXPECT_NEAR(t.getValue(), s, 1e-6) << s;
    }
    VbTime largest = VbTime::largest();
    EXPECT_EQ(VbTime(largest.getValue()), largest);
    EXPECT_EQ(largest.getTens(), INT32_MAX);
    EXPECT_EQ(largest.getUnits(), 999999936u);
}

TEST(VbTime, EqualTimesHaveEqualWords)
{
    // Different doubles that name the same time once rounded.
    VbTime a(5.0), b(5.00000001), c(4.9999999999);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a.getTens(), c.getTens());
    EXPECT_EQ(a.getUnits(), c.getUnits());
}

TEST(VbTime, OutOfRangeClampsAndNanIsZero)
{
    EXPECT_EQ(VbTime(1e30), VbTime::largest());
    EXPECT_EQ(VbTime(std::numeric_limits<double>::infinity()), VbTime::largest());
    EXPECT_EQ(VbTime(-1e30), VbTime::smallest());
    EXPECT_EQ(VbTime(std::nan("")), VbTime());
    EXPECT_EQ(VbTime(0, 2500000000u), VbTime(2, 500000000u)) << "units carry into tens";
    // The carry of 2 would overflow the tens word, so the time clamps instead.
    EXPECT_EQ(VbTime(INT32_MAX, 2000000000u), VbTime::largest());
}

TEST(VbTime, ArithmeticAndOrder)
{
    VbTime a(7.5), b(5.0);
    EXPECT_EQ(a + b, VbTime(12.5));
    EXPECT_EQ(b - a, VbTime(-2.5));
    EXPECT_EQ(a - b, VbTime(2.5));
    EXPECT_LT(b, a);
    EXPECT_LT(VbTime(-1.0), VbTime(0.0));
    // 9.99 has 999000000 units and 10.0 has none, so comparing units first would turn the order
    // round.
    EXPECT_LT(VbTime(9.99), VbTime(10.0)) << "tens first, then units";
    EXPECT_EQ(VbTime::largest() + VbTime(100.0), VbTime::largest());
    EXPECT_EQ(VbTime::smallest() - VbTime(100.0), VbTime::smallest());
    VbTime c = b;
    c += a;
    c -= a;
    EXPECT_EQ(c, b);
}

} // namespace
