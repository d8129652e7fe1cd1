/*
 * Drives a clock by hand: set the rate and media time, start at a reference time, advance the
 * manual source, then read or stop. The clock takes reference time from the time base, which reads
 * the manual source, so no test has to wait for real time and the expected values are exact. While
 * the clock runs, media time is the set time plus the rate times the reference time since the
 * start.
 */
#include <gtest/gtest.h>

#include "ZmBasicClock.h"
#include "ZmManualTimeSource.h"
#include "ZmWin32TimeBase.h"

namespace {

// A clock on a time base that reads a manual time of day; reference time = time of day.
class ZmBasicClockTest : public ::testing::Test {
protected:
    ZmBasicClockTest() : source_(1000.0), timeBase_(nullptr, &source_) {
        clock_.setTimeBase(&timeBase_);
    }

    ZmTime ref() { return timeBase_.getRefTime(); }

    // Declaration order matters: the clock is destroyed first, then the time base it points to,
    // then the source that one reads.
    ZmManualTimeSource source_;
    ZmWin32TimeBase timeBase_;
    ZmBasicClock clock_;
};

TEST_F(ZmBasicClockTest, RunsAtItsRateFromTheStartTime) {
    float rate = 2.0f;
    ASSERT_EQ(clock_.setRate(&rate), ZM_OK);
    ASSERT_EQ(clock_.setMediaTime(ZmTime(10, 0)), ZM_OK);
    ASSERT_EQ(clock_.startAtTime(ref()), ZM_OK);
    source_.advance(1.5);
    // 10 + 2.0 * 1.5 = 13.
    EXPECT_TRUE(clock_.getMediaTime() == ZmTime(13, 0));
    EXPECT_TRUE(clock_.getSyncTime() == ZmTime(13, 0));
}

TEST_F(ZmBasicClockTest, FutureStartHoldsTheMediaTimeUntilItArrives) {
    clock_.setMediaTime(ZmTime(5, 0));
    clock_.startAtTime(ref() + ZmTime(10, 0));
    source_.advance(4);
    EXPECT_TRUE(clock_.getMediaTime() == ZmTime(5, 0));
    // Sync time does not wait for the start: 5 + (4 - 10) = -1.
    EXPECT_TRUE(clock_.getSyncTime() == ZmTime(-1, 0));  // unclamped
    source_.advance(8);
    // 4 + 8 = 12 is 2 past the start, so 5 + 2 = 7.
    EXPECT_TRUE(clock_.getMediaTime() == ZmTime(7, 0));
}

TEST_F(ZmBasicClockTest, StoppedBeforeItsStartKeepsItsMediaTime) {
    clock_.setMediaTime(ZmTime(5, 0));
    clock_.startAtTime(ref() + ZmTime(10, 0));
    source_.advance(4);
    clock_.stop();
    EXPECT_FALSE(clock_.isRunning());
    // Reference time passes the planned start here; a start left pending would move the media time
    // to 5 + 14 = 19.
    source_.advance(20);
    EXPECT_TRUE(clock_.getMediaTime() == ZmTime(5, 0));
}

TEST_F(ZmBasicClockTest, StopTimeInThePastStopsAtOnceWithTheCurrentMediaTime) {
    ZmTime start = ref();
    clock_.startAtTime(start);
    source_.advance(3);
    // The stop time is 2 before now; the clock keeps the 3 already reached rather than going back
    // to 1.
    EXPECT_EQ(clock_.stopAtTime(start + ZmTime(1, 0)), ZM_OK);
    EXPECT_FALSE(clock_.isRunning());
    EXPECT_TRUE(clock_.getMediaTime() == ZmTime(3, 0));
}

TEST_F(ZmBasicClockTest, FutureStopTimeReadsAsTheMediaTimeAtThatMoment) {
    ZmTime start = ref();
    clock_.startAtTime(start);
    clock_.stopAtTime(start + ZmTime(2, 0));
    source_.advance(1);
    EXPECT_TRUE(clock_.isRunning());
    source_.advance(4);
    EXPECT_TRUE(clock_.getMediaTime() == ZmTime(2, 0));
    EXPECT_FALSE(clock_.isRunning());
    EXPECT_TRUE(clock_.getStopTime() == start + ZmTime(2, 0));
}

TEST_F(ZmBasicClockTest, SettersRefuseWhileRunningUnlessADueStopEndedIt) {
    ZmTime start = ref();
    clock_.startAtTime(start);
    float rate = 0.5f;
    EXPECT_EQ(clock_.setRate(&rate), ZM_CLOCK_RUNNING);
    EXPECT_EQ(clock_.setMediaTime(ZmTime(1, 0)), ZM_CLOCK_RUNNING);
    EXPECT_EQ(clock_.setTimeBase(nullptr), ZM_CLOCK_RUNNING);
    EXPECT_EQ(clock_.startAtTime(start), ZM_CLOCK_RUNNING);
    // "Never" leaves a running clock as it is.
    EXPECT_EQ(clock_.stopAtTime(ZmTime::maxTime()), ZM_OK);
    EXPECT_TRUE(clock_.isRunning());

    clock_.stopAtTime(start + ZmTime(1, 0));
    source_.advance(2);
    // No getter is called after the advance, so the setter itself must notice that the stop time
    // has passed.
    EXPECT_EQ(clock_.setRate(&rate), ZM_OK);
    EXPECT_EQ(clock_.getRate(), 0.5f);
}

TEST_F(ZmBasicClockTest, StopNeverMovesTheMediaTimeAgainstTheRate) {
    float rate = -1.0f;
    clock_.setRate(&rate);
    clock_.setMediaTime(ZmTime(10, 0));
    clock_.startAtTime(ref());
    source_.advance(3);
    EXPECT_TRUE(clock_.getMediaTime() == ZmTime(7, 0));
    clock_.stop();
    EXPECT_TRUE(clock_.getMediaTime() == ZmTime(7, 0));
}

TEST(ZmBasicClock, WithoutATimeBaseItReadsWithoutFailing) {
    ZmBasicClock clock;
    float rate = 1.0f;
    EXPECT_EQ(clock.setRate(nullptr), ZM_FAIL);
    EXPECT_EQ(clock.setRate(&rate), ZM_OK);
    clock.setMediaTime(ZmTime(4, 0));
    EXPECT_TRUE(clock.getMediaTime() == ZmTime(4, 0));
    clock.startAtTime(ZmTime::zero());
    // Started, but with no reference time to read, so the media time stays as set.
    EXPECT_TRUE(clock.getMediaTime() == ZmTime(4, 0));
    EXPECT_EQ(clock.getTimeBase(), nullptr);
}

}  // namespace
