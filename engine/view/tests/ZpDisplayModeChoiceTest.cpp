// The full-screen mode nearest the requested size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ZpDisplayModeChoice.h"

namespace {

struct Mode {
  int32_t width;
  int32_t height;
  int32_t bits;
};

// One list of modes, the requested size and the expected choice. When found is false, the chosen
// size and depth are not compared.
struct ChoiceCase {
  const char* what;
  std::vector<Mode> modes;
  int32_t width;
  int32_t height;
  bool found;
  int32_t chosenWidth;
  int32_t chosenHeight;
  int32_t depth;
  // True when the log must name the requested size because another size was taken; it is also the
  // opposite of the expected exact flag.
  bool inexactTrace;
};

class DisplayModeChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DisplayModeChoiceTest, ChoosesTheNearestUsableMode)
{
  const ChoiceCase& c = GetParam();
  ZpDisplayModeChoice modes;
  for (const Mode& m : c.modes) modes.addMode(m.width, m.height, m.bits);
  // Capturing starts after the modes are added, so the text holds what choose() logs.
  LogCapture log;
  const ZpDisplayModeChoice::Choice choice = modes.choose(c.width, c.height);
  const std::string text = log.text();
  ASSERT_EQ(choice.found, c.found) << c.what;
  if (c.found) {
    EXPECT_EQ(choice.width, c.chosenWidth) << c.what;
    EXPECT_EQ(choice.height, c.chosenHeight) << c.what;
    EXPECT_EQ(choice.depth, c.depth) << c.what;
    EXPECT_EQ(choice.exact, !c.inexactTrace) << c.what;
  } else {
    // Finding no usable mode is logged with this marker, but without the line that names the
    // requested size.
    EXPECT_NE(text.find("####"), std::string::npos) << c.what;
  }
  const std::string request = "support a resolution of " + std::to_string(c.width) + "x" + std::to_string(c.height);
  EXPECT_EQ(text.find(request) != std::string::npos, c.inexactTrace) << text;
}

// The cost of a mode is the width difference plus the height difference: 1152x864 against 1024x768
// gives 128 + 96 = 224, and 640x480 gives 384 + 288 = 672. Size is settled before depth, so in the
// last case, where both sizes cost 24, the earlier 32-bit mode beats the later 16-bit one. Tests
// are named by index because the descriptions hold characters that a gtest name can't.
INSTANTIATE_TEST_SUITE_P(
    Modes, DisplayModeChoiceTest,
    ::testing::Values(
        ChoiceCase{"exact size, the 8-bit mode is not usable",
                   {{640, 480, 8}, {800, 600, 16}, {1024, 768, 32}}, 1024, 768, true, 1024, 768, 32, false},
        ChoiceCase{"nearest size (224 against 672), 16 bits preferred",
                   {{640, 480, 16}, {1152, 864, 16}, {1152, 864, 32}}, 1024, 768, true, 1152, 864, 16, true},
        ChoiceCase{"only 8-bit modes stay windowed", {{640, 480, 8}, {1024, 768, 8}}, 1024, 768, false, 0, 0, 0, false},
        ChoiceCase{"no modes at all stay windowed", {}, 1024, 768, false, 0, 0, 0, false},
        ChoiceCase{"24 bits when nothing else", {{800, 600, 24}}, 800, 600, true, 800, 600, 24, false},
        ChoiceCase{"the first of equal costs wins", {{1000, 768, 32}, {1048, 768, 16}}, 1024, 768, true, 1000, 768, 32,
                   true}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return "case" + std::to_string(info.index); });

TEST(DisplayModeChoice, OneRecordPerSizeCollectsItsDepths)
{
  ZpDisplayModeChoice modes;
  // Four additions of one size merge into a single record. The 8-bit depth is recorded too,
  // although choose() doesn't use it.
  for (int32_t bits : {8, 16, 24, 32}) modes.addMode(800, 600, bits);
  modes.addMode(640, 480, 16);
  // Records keep the order in which their sizes were first added, which the indexes below rely on.
  ASSERT_EQ(modes.records().size(), 2u);
  const ZpDisplayModeChoice::Record& first = modes.records()[0];
  EXPECT_EQ(first.width, 800);
  EXPECT_TRUE(first.has8 && first.has16 && first.has24 && first.has32);
  EXPECT_TRUE(modes.records()[1].has16);
  EXPECT_FALSE(modes.records()[1].has32);
}

}  // namespace
