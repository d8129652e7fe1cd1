#include "ZpDecimal.h"

#include <charconv>
#include <cmath>

char const* ZpDecimal::readLong(char const* p, char const* const end, ZpDecimal& decimal) {
  constexpr int maxDigits = 19;
  constexpr int64_t exponentLimit = 1000000;
  decimal = ZpDecimal{};
  if (p != end && (*p == '-' || *p == '+')) decimal.negative = *p++ == '-';
  uint64_t digits = 0;
  int kept = 0;
  int64_t exponent = 0;
  // Leading zeros are not significant; digits beyond the kept ones count only in the
  // exponent, and make the value inexact unless they are zeros.
  auto const take = [&](unsigned d, bool fraction) {
    if (kept < maxDigits) {
      if (digits != 0 || d != 0) {
        digits = digits * 10 + d;
        ++kept;
      }
      if (fraction) --exponent;
    } else {
      if (!fraction) ++exponent;
      if (d != 0) decimal.exact = false;
    }
  };
  for (; p != end && isDigit(*p); ++p) take(static_cast<unsigned char>(*p - '0'), false);
  if (p != end && *p == '.')
    for (++p; p != end && isDigit(*p); ++p) take(static_cast<unsigned char>(*p - '0'), true);
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p == end || !isDigit(*p)) return nullptr;
    int64_t power = 0;
    for (; p != end && isDigit(*p); ++p)
      if (power < exponentLimit) power = power * 10 + (*p - '0');
    exponent += negative ? -power : power;
  }
  decimal.digits = digits;
  decimal.exponent = static_cast<int32_t>(exponent < -exponentLimit ? -exponentLimit
                                          : exponent > exponentLimit ? exponentLimit
                                                                     : exponent);
  return p;
}

double ZpDecimal::readSlowly(char const* begin, char const* end) const {
  // from_chars takes no plus sign.
  char const* const text = begin != end && *begin == '+' ? begin + 1 : begin;
  double value = 0.0;
  auto const [stop, error] = std::from_chars(text, end, value);
  if (error == std::errc() && stop == end) return value;
  // Beyond double's range, far above or far below 1: infinity or zero, as strtod gives.
  double const magnitude = exponent > 0 ? HUGE_VAL : 0.0;
  return negative ? -magnitude : magnitude;
}
