/*
 * Checks that the version test accepts exactly 1.11 and that the version query reports that same
 * pair.
 */
#include <gtest/gtest.h>

#include "ZmVersion.h"

namespace {

TEST(ZmVersion, OnlyExactly1Point11IsAccepted) {
    struct Case {
        int32_t major, minor;
        uint32_t expected;
    };
    // Each rejected pair but the last has one correct field, so comparing a single field would not
    // pass.
    const Case cases[] = {{1, 11, 1}, {1, 10, 0}, {1, 12, 0}, {2, 11, 0}, {0, 11, 0}, {-1, -1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZmCheckVersion(c.major, c.minor), c.expected) << c.major << "." << c.minor;
    }
}

TEST(ZmVersion, GetVersionAnswers1Point11) {
    int32_t major = 0, minor = 0;
    ZmGetVersion(major, minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 11);
}

}  // namespace
