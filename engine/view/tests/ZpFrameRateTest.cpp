// The frame rate over the last ten frame ends, on a clock given by hand.
#include <gtest/gtest.h>

#include <vector>

#include "ZpFrameRate.h"

namespace {

struct RateCase {
  const char* what;
  std::vector<uint64_t> frameEnds;
  float expected;
};

class FrameRateTest : public ::testing::TestWithParam<RateCase> {};

// Feeds the whole list and checks the rate after the last end. The rate is 1000 times the gaps
// between stored ends, divided by the milliseconds from oldest to newest: 5000, 5010, 5050 gives 2
// * 1000 / 50 = 40.
TEST_P(FrameRateTest, AveragesOverTheStoredFrameEnds)
{
  ZpFrameRate rate;
  for (uint64_t end : GetParam().frameEnds) rate.frameEnded(end);
  EXPECT_FLOAT_EQ(rate.rate(), GetParam().expected) << GetParam().what;
}

std::vector<uint64_t> everyMs(uint64_t first, uint64_t step, int count)
{
  std::vector<uint64_t> ends;
  for (int i = 0; i < count; ++i) ends.push_back(first + step * i);
  return ends;
}

// In the case that forgets older ends, ten gaps over 900 to 1000 give 100; still counting the end
// at 0 would give 11. The clock that goes back matters because the ends are unsigned, and 4000 -
// 5000 would wrap to a huge span.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameRateTest,
    ::testing::Values(RateCase{"the first frame leaves the rate", {5000}, 0.0f},
                      RateCase{"the second gives 1000 / ms between", {5000, 5040}, 25.0f},
                      RateCase{"three frames average over both gaps", {5000, 5010, 5050}, 40.0f},
                      // Ten stored ends: the eleventh measures from the one ten frames ago.
                      RateCase{"a full ring", everyMs(1000, 20, 11), 50.0f},
                      RateCase{"the ring forgets older ends", {0, 900, 910, 920, 930, 940, 950, 960, 970, 980, 990, 1000},
                               100.0f},
                      RateCase{"two ends in one millisecond keep the last rate", {5000, 5000}, 0.0f},
                      RateCase{"a repeated end still counts its frame", {5000, 5040, 5040}, 50.0f},
                      RateCase{"a clock that went back keeps the last rate", {5000, 5040, 4000}, 25.0f}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return "case" + std::to_string(info.index); });

TEST(FrameRate, ClearingStartsTheAverageAgain)
{
  ZpFrameRate rate;
  rate.frameEnded(1000);
  rate.frameEnded(1100);
  EXPECT_FLOAT_EQ(rate.rate(), 10.0f);
  rate.clear();
  rate.frameEnded(2000);
  // Clearing drops the stored ends but not the last rate, which stands until a second new end
  // arrives. Had the old ends stayed, this would read 2 * 1000 / 1000 = 2.
  EXPECT_FLOAT_EQ(rate.rate(), 10.0f);
  rate.frameEnded(2020);
  EXPECT_FLOAT_EQ(rate.rate(), 50.0f);
}

}  // namespace
