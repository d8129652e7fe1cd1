#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ZpDecimal.h"

namespace {

// The same bits, so that -0 and 0 differ.
template <typename T>
bool same(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The double the text names: strtod in the "C" locale rounds correctly and gives
// infinity or zero out of range.
double expectedDouble(std::string const& text) { return std::strtod(text.c_str(), nullptr); }

// Stored as float the way atof's result is: narrowed, infinite beyond float's range.
float expectedFloat(std::string const& text) {
  double const wide = expectedDouble(text);
  constexpr double maxFloat = std::numeric_limits<float>::max();
  if (wide > maxFloat) return std::numeric_limits<float>::infinity();
  if (wide < -maxFloat) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(wide);
}

void expectReadsAsStrtod(std::string const& text) {
  ZpDecimal decimal;
  char const* const end = text.data() + text.size();
  ASSERT_EQ(ZpDecimal::read(text.data(), end, decimal), end) << '"' << text << '"';
  EXPECT_TRUE(same(decimal.toDouble(text.data(), end), expectedDouble(text))) << '"' << text << '"';
  EXPECT_TRUE(same(decimal.toFloat(text.data(), end), expectedFloat(text))) << '"' << text << '"';
}

TEST(ZpDecimal, ReadStopsWhereThePlainNumberStops) {
  struct Case {
    char const* text;
    int stop;  // -1: no plain decimal there
  } const cases[] = {
      {"12", 2},       {"-12", 3},     {"+12", 3},     {"1.5", 3},    {"5.", 2},     {".5", 2},
      {"-.5", 3},      {"1e5", 3},     {"1E+5", 4},    {"2e-3", 4},   {"5.e3", 4},   {"1.5.2", 3},
      {"1e5.3", 3},    {"1-2", 1},     {"1.5abc", 3},  {"12,3", 2},   {"7]", 1},
      // Hexadecimal is no plain decimal: the reading stops at the x.
      {"0x1F", 1},     {"-0X10", 2},
      {"", -1},        {".", -1},      {"-", -1},      {"+.", -1},    {"-.", -1},    {"- 5", -1},
      {"e5", -1},      {"1e", -1},     {"1e+", -1},    {"1ex", -1},   {".e5", -1},   {"abc", -1},
      // Past 19 digits the long reading takes over, with the same rules.
      {"123456789012345678901234567890", 30}, {"0.12345678901234567890123e5x", 27},
      {"1234567890123456789012345e", -1},
  };
  for (auto const& c : cases) {
    ZpDecimal decimal;
    char const* const end = c.text + std::strlen(c.text);
    char const* const stop = ZpDecimal::read(c.text, end, decimal);
    EXPECT_EQ(stop == nullptr ? -1 : static_cast<int>(stop - c.text), c.stop) << '"' << c.text << '"';
  }
}

TEST(ZpDecimal, ReadsNoFurtherThanItsEnd) {
  std::string const text = "12345e5";
  for (size_t length : {size_t{3}, size_t{6}}) {
    ZpDecimal decimal;
    char const* const end = text.data() + length;
    char const* const stop = ZpDecimal::read(text.data(), end, decimal);
    if (length == 3) {
      ASSERT_EQ(stop, end);
      EXPECT_EQ(decimal.toDouble(text.data(), end), 123.0);
    } else {
      // The exponent mark is the last character it may read: no digits follow it.
      EXPECT_EQ(stop, nullptr);
    }
  }
}

// The numbers where a quick reading goes wrong: more digits than 64 bits or a double's
// mantissa hold, powers of ten that are no longer exact, the ends of double's and
// float's ranges, and values that fall beside a float boundary once rounded to double.
TEST(ZpDecimal, HardCasesReadAsStrtod) {
  std::vector<std::string> const texts = {
      "0", "-0", "0.000", "-0.0e-5", "0e99999999999", "000000000000000000000000001.5",
      "1.50000000000000000000000000", "9007199254740992", "9007199254740993", "-9007199254740993",
      "18446744073709551615", "18446744073709551616", "9999999999999999999", "99999999999999999999",
      "0.1", "0.30000000000000004", "3.14159265358979323846264338327950288", "1.00000005960464477550",
      "1.000000059604644775390625", "0.000000000000000000000000000000000001",
      "123456789012345678901234567890e-30", "1e22", "1e23", "1e-22", "1e-23", "9007199254740992e22",
      "4503599627370497e-22", "7.088996483162191e-07", "5.455768175809397e+18",
      "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "-1e309", "1e400",
      "1e99999999999", "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9e-324", "3e-324",
      "2.4703282292062328e-324", "2e-324", "-1e-400", "1e-99999999999",
      "3.4028234663852886e38", "3.4028235e38", "3.40282357e38", "-3.4028236e38", "1e39",
      "1.17549435e-38", "1.1754942e-38", "1e-40", "1.4e-45", "7e-46", "-7.1e-46", "1e-50",
  };
  for (auto const& text : texts) expectReadsAsStrtod(text);
}

TEST(ZpDecimal, RandomDecimalsReadAsStrtod) {
  std::mt19937_64 random(83);
  for (int sample = 0; sample < 20000; ++sample) {
    std::string text = random() % 2 ? "-" : "";
    int const digits = 1 + static_cast<int>(random() % 24);
    int const point = static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
    for (int i = 0; i < digits; ++i) {
      if (i == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    // Exponents near 1, and near the ends of the float and double ranges.
    switch (random() % 4) {
      case 0: break;
      case 1: text += "e" + std::to_string(static_cast<int>(random() % 61) - 30); break;
      case 2: text += "e" + std::to_string(static_cast<int>(random() % 21) + (random() % 2 ? 28 : -55)); break;
      default: text += "E" + std::to_string(static_cast<int>(random() % 41) + (random() % 2 ? 290 : -340)); break;
    }
    expectReadsAsStrtod(text);
  }
}

}  // namespace
