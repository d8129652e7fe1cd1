/*
 * Kinds 0 and 1 pass by default and an unknown kind fails; a forced result touches only its own
 * kind until -1 lifts it.
 */
#include "checkPlatform.h"

#include <gtest/gtest.h>

namespace {

TEST(checkPlatform, PassesHereAndCanBeForcedForCallers)
{
    EXPECT_EQ(checkPlatform(0), 1);
    EXPECT_EQ(checkPlatform(1), 1);
    EXPECT_EQ(checkPlatform(7), 0) << "an unknown kind is not a pass";

    setCheckPlatformResult(0, 0);
    EXPECT_EQ(checkPlatform(0), 0);
    EXPECT_EQ(checkPlatform(1), 1);
    setCheckPlatformResult(0, -1);
    EXPECT_EQ(checkPlatform(0), 1);
}

} // namespace
