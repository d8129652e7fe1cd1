/*
 * Checks ZmTime arithmetic on its two fields, seconds and microseconds. Tests read sec() and
 * usec() where the stored form matters, and use comparisons or getValue() where just the instant
 * does. A negative time has two forms: the double constructor leaves the microseconds
 * non-negative, while setValue gives both fields the sign of the value. The later tests cover
 * rounding, times past 32-bit seconds and saturation at maxTime(). No state is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZmTime.h"

namespace {

// Compares the stored form, not the instant: {-2, 500000} and {-1, -500000} are equal as times but
// differ here.
void expectFields(const ZmTime& t, int64_t sec, int64_t usec) {
    EXPECT_EQ(t.sec(), sec);
    EXPECT_EQ(t.usec(), usec);
}

TEST(ZmTime, NegativeTimesFromDoublesKeepAPositiveMicrosecondField) {
    ZmTime t(-1.5);
    // -1.5 goes down to -2 whole seconds, and the 0.5 s left over is stored as +500000.
    expectFields(t, -2, 500000);
    EXPECT_DOUBLE_EQ(t.getValue(), -1.5);
    expectFields(-ZmTime(3, 0), -3, 0);
}

// The same -1.5 that the constructor stores as {-2, 500000} is cut toward zero here: -1 second,
// with -500000 left over.
TEST(ZmTime, SetValueTruncatesAndKeepsTheSignInBothFields) {
    ZmTime t;
    t.setValue(-1.5);
    expectFields(t, -1, -500000);
    EXPECT_DOUBLE_EQ(t.getValue(), -1.5);
}

struct BinaryCase {
    ZmTime a, b;
    int64_t sec, usec;
    double value;
};

// For 1.2 - 0.5 the microseconds give -300000, and the one whole second is borrowed: {0, 700000}.
// For 0.2 - 0.5 there is no second to borrow, so {0, -300000} stays negative.
TEST(ZmTime, SubtractionBorrowsOnlyWhileWholeSecondsRemain) {
    const BinaryCase cases[] = {
        {ZmTime(0, 200000), ZmTime(0, 500000), 0, -300000, -0.3},
        {ZmTime(1, 200000), ZmTime(0, 500000), 0, 700000, 0.7},
        {ZmTime(5, 0), ZmTime(2, 250000), 2, 750000, 2.75},
        {ZmTime(0, 0), ZmTime(1, 0), -1, 0, -1.0},
    };
    for (const auto& c : cases) {
        ZmTime d = c.a - c.b;
        expectFields(d, c.sec, c.usec);
        EXPECT_NEAR(d.getValue(), c.value, 1e-9);
    }
}

TEST(ZmTime, AdditionCarriesOneSecond) {
    expectFields(ZmTime(0, 600000) + ZmTime(0, 600000), 1, 200000);
    expectFields(ZmTime(1, 0) + ZmTime(-2, 500000), -1, 500000);
}

TEST(ZmTime, MillisecondValueTruncates) {
    EXPECT_EQ(ZmTime(2, 999999).getMsecValue(), 2999u);
    // 1999 microseconds are 1.999 ms; rounding would give 2.
    EXPECT_EQ(ZmTime(0, 1999).getMsecValue(), 1u);
    // "Never" reads as the toolkit's wait without limit.
    EXPECT_EQ(ZmTime::maxTime().getMsecValue(), 0xffffffffu);
    // 5,000,000 s are 5,000,000,000 ms, above the 32-bit maximum of 4,294,967,295, so the value
    // must saturate and not wrap.
    EXPECT_EQ(ZmTime(5'000'000, 0).getMsecValue(), 0xffffffffu);
}

TEST(ZmTime, BothStorageFormsOfOneTimeCompareEqualAndOrderAlike) {
    const ZmTime pairs[][2] = {
        {ZmTime(-2, 500000), ZmTime(-1, -500000)},
        {ZmTime(2, 500000), ZmTime(1, 1500000)},
        {ZmTime(0, -300000), ZmTime(-1, 700000)},
        {ZmTime(7, 0), ZmTime(8, -1000000)},
    };
    for (const auto& p : pairs) {
        EXPECT_TRUE(p[0] == p[1]);
        EXPECT_FALSE(p[0] != p[1]);
        EXPECT_TRUE(p[0] <= p[1] && p[0] >= p[1]);
        EXPECT_FALSE(p[0] < p[1] || p[0] > p[1]);
        // One microsecond must be enough to tip the order, even when the two sides are stored in
        // different forms.
        EXPECT_TRUE(p[0] < p[1] + ZmTime(0, 1));
        EXPECT_TRUE(p[1] - ZmTime(0, 1) < p[0]);
    }
    // {-1, -500000} is -1.5 s: before -1 s even though its seconds field is the same.
    EXPECT_TRUE(ZmTime(-1, -500000) < ZmTime(-1, 0));
    EXPECT_TRUE(ZmTime(0, -300000) < ZmTime::zero());
}

TEST(ZmTime, DoubleConstructorRoundsAndCarriesAFullSecond) {
    expectFields(ZmTime(0.0000004), 0, 0);
    expectFields(ZmTime(0.0000006), 0, 1);
    // The fraction is 999999.7 microseconds and rounds to 1000000, which has to carry into the
    // seconds instead of staying in the field.
    expectFields(ZmTime(1.9999997), 2, 0);
    expectFields(ZmTime(-0.25), -1, 750000);
}

TEST(ZmTime, ScalingGoesThroughSecondsAndNormalises) {
    expectFields(ZmTime(1, 500000) * 2.0, 3, 0);
    expectFields(2.0 * ZmTime(1, 500000), 3, 0);
    expectFields(ZmTime(1, 500000) / 4.0, 0, 375000);
    // A negative product comes back in the constructor's form, so -1.5 is {-2, 500000}.
    expectFields(ZmTime(1, 500000) * -1.0, -2, 500000);
}

TEST(ZmTime, ReferenceTimesPast2038AreExact) {
    // Above 2147483647, the largest signed 32-bit second count; the half second is exact in a
    // double, so the fields can be compared exactly.
    ZmTime year2100(4102444800.5);
    expectFields(year2100, 4102444800LL, 500000);
    EXPECT_TRUE(year2100 > ZmTime(2147483647, 999999));
    EXPECT_TRUE(year2100 < ZmTime::maxTime());
    expectFields(year2100 - ZmTime(4102444800LL, 0), 0, 500000);
}

TEST(ZmTime, ValuesOutsideTheRangeSaturateAtNever) {
    const ZmTime never = ZmTime::maxTime();
    EXPECT_TRUE(never + ZmTime(1, 0) == never);
    EXPECT_TRUE(never + never == never);
    EXPECT_TRUE(ZmTime(1e300) == never);
    EXPECT_TRUE(ZmTime(std::numeric_limits<double>::infinity()) == never);
    EXPECT_TRUE(ZmTime(never.getValue()) == never);
    // The lower bound mirrors the upper one: going below -never stays at -never.
    EXPECT_TRUE(-never - ZmTime(1, 0) == -never);
    EXPECT_TRUE(ZmTime(-1e300) == -never);
    EXPECT_TRUE(ZmTime(std::numeric_limits<int64_t>::max(), 0) == never);
    // Dividing by 0.0 gives infinity in floating point, which saturates like any other value too
    // large.
    EXPECT_TRUE(ZmTime(1, 0) / 0.0 == never);
    EXPECT_TRUE(ZmTime(std::nan("")) == ZmTime::zero());
    // Starts away from zero, so the zero below can come only from setValue.
    ZmTime t(5, 5);
    t.setValue(std::nan(""));
    EXPECT_TRUE(t == ZmTime::zero());
}

TEST(ZmTime, WildMicrosecondFieldsAreFoldedIntoSeconds) {
    // Fields beyond 32 bits of microseconds are normalised on the way in.
    expectFields(ZmTime(0, 5'000'000'000LL), 5000, 0);
    // A huge borrow is done at once, not a second at a time.
    ZmTime d = ZmTime(5, 0) - ZmTime(0, 2'000'000'000LL);
    // 5 - 2000 = -1995 seconds. The instant is compared, which leaves the stored form open.
    EXPECT_TRUE(d == ZmTime(-1995.0));
    EXPECT_DOUBLE_EQ(d.getValue(), -1995.0);
}

// The three cases are a carry (2500000 is 2 s and 500000), a borrow (-1.5 s becomes -2 s plus
// 500000) and a time that is already normal.
TEST(ZmTime, NormalizedKeepsTheTime) {
    expectFields(ZmTime(0, 2500000).normalized(), 2, 500000);
    expectFields(ZmTime(-1, -500000).normalized(), -2, 500000);
    expectFields(ZmTime(3, 0).normalized(), 3, 0);
}

}  // namespace
