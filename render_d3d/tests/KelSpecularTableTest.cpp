/*
 * Checks a table of samples of x^exponent, with x the N.H cosine of a highlight, and the cache
 * that hands out one table per exponent. A table covers only cosines from its cutoff, where the
 * power has fallen to 0.0007, up to 1. A lookup turns the cosine into an index and returns false
 * below the cutoff. The cache tests compare pointers, so asking again must return the same object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KelSpecularTable.h"
#include "KelSpecularTableCache.h"

namespace {

TEST(KelSpecularTable, SamplesRunFromTheCutoffPowerToOne) {
    KelSpecularTable table(64.0f);
    EXPECT_NEAR(table.getCutoff(), 0.893f, 0.0005f);
    // Solves c^64 = 0.0007 for c, so sample 0 is 0.0007 whatever positive exponent is used.
    EXPECT_FLOAT_EQ(table.getCutoff(), float(std::pow(0.0007, 1.0 / 64.0)));
    EXPECT_FLOAT_EQ(table.getScale(), float(255.0 / (1.0 - std::pow(0.0007, 1.0 / 64.0))));
    EXPECT_NEAR(table.getSample(0), 0.0007f, 1e-7f);
    EXPECT_NEAR(table.getSample(255), 1.0f, 1e-4f);
    for (int k = 1; k < KelSpecularTable::kSamples; ++k) EXPECT_GT(table.getSample(k), table.getSample(k - 1));
}

TEST(KelSpecularTable, LookupAtTheEdgesOfTheTable) {
    KelSpecularTable table(64.0f);
    const float c0 = table.getCutoff();
    const float step = 1.0f / table.getScale();
    float f = -1.0f;
    // At the cutoff the index is round(0.5) = 0; a little above it, 1.
    EXPECT_EQ(table.indexOf(c0), 0);
    ASSERT_TRUE(table.lookup(c0, f));
    EXPECT_EQ(f, table.getSample(0));
    // 0.2 of a step plus the rounding offset 0.5 is 0.7, which rounds to 1.
    EXPECT_EQ(table.indexOf(c0 + 0.2f * step), 1);
    // N.H = 1 lands on 256 (ties to even) and gives exactly 1.
    EXPECT_EQ(table.indexOf(1.0f), 256);
    ASSERT_TRUE(table.lookup(1.0f, f));
    EXPECT_EQ(f, 1.0f);
    // Below the cutoff and NaN add nothing.
    EXPECT_FALSE(table.lookup(std::nextafter(c0, 0.0f), f));
    EXPECT_FALSE(table.lookup(std::numeric_limits<float>::quiet_NaN(), f));
    // Scaled, this cosine far exceeds the range of an int index, yet it must still give 1.
    EXPECT_TRUE(table.lookup(1e30f, f));
    EXPECT_EQ(f, 1.0f);
}

TEST(KelSpecularTable, ExponentZeroIsOneFromZeroUp) {
    KelSpecularTable table(0.0f);
    EXPECT_EQ(table.getCutoff(), 0.0f);
    EXPECT_FLOAT_EQ(table.getScale(), 255.0f);
    float f = 0.0f;
    EXPECT_TRUE(table.lookup(0.3f, f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_FALSE(table.lookup(-0.01f, f));
}

TEST(KelSpecularTableCache, OneTablePerExponent) {
    KelSpecularTableCache cache;
    KelSpecularTable* a = cache.getTable(25.6f);
    EXPECT_EQ(cache.getTable(25.6f), a);
    EXPECT_EQ(cache.getCount(), 1);
    EXPECT_EQ(cache.find(25.6f), 0);
    // The next float above 25.6f: exponents match by exact equality, with no tolerance.
    EXPECT_EQ(cache.find(25.600002f), -1);
    KelSpecularTable* b = cache.getTable(64.0f);
    EXPECT_NE(a, b);
    EXPECT_EQ(cache.find(64.0f), 1);
    EXPECT_EQ(cache.get(1), b);
    EXPECT_EQ(cache.get(2), nullptr);
    EXPECT_EQ(cache.get(-1), nullptr);
    // NaN never equals itself: it shares the table of 0 instead of adding one each time.
    KelSpecularTable* n = cache.getTable(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(cache.getTable(std::numeric_limits<float>::quiet_NaN()), n);
    EXPECT_EQ(n->getExponent(), 0.0f);
    EXPECT_EQ(cache.getCount(), 3);
}

}  // namespace
