#pragma once

#include <cstdint>
#include <limits>

// A plain decimal number as written: digits x 10^exponent with its sign, read without
// the locale machinery. Only the first 19 significant digits are kept; with more, the
// text itself is read again for the value.
struct ZpDecimal {
  uint64_t digits = 0;
  int32_t exponent = 0;
  bool negative = false;
  bool exact = true;

  // Reads a plain decimal number at text, no further than end: an optional sign, digits
  // with an optional point (at least one digit), and an optional exponent with its
  // digits. Answers where the number stops, or null when the text there is no such
  // number.
  static char const* read(char const* text, char const* end, ZpDecimal& decimal);

  // The double from_chars gives for the text [begin, end) this was read from; out of
  // double's range, infinity or zero.
  double toDouble(char const* begin, char const* end) const;
  // toDouble narrowed to float; magnitudes beyond float's range become infinite.
  float toFloat(char const* begin, char const* end) const { return narrow(toDouble(begin, end)); }

  static float narrow(double value);

private:
  static bool isDigit(char c) { return static_cast<unsigned char>(c) - unsigned{'0'} < 10u; }
  // Digits and a power of ten that are both exact doubles: their one correctly rounded
  // product or quotient is the double the text names.
  bool exactInDouble() const {
    return exact && digits <= (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22;
  }
  // Reads the digits one by one, for text with more of them than the quick reading holds.
  static char const* readLong(char const* text, char const* end, ZpDecimal& decimal);
  double readSlowly(char const* begin, char const* end) const;

  static constexpr double powersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};

// Inlined into the loops that read lists of numbers, where it is most of the work.
[[gnu::always_inline]] inline char const* ZpDecimal::read(char const* const text, char const* const end, ZpDecimal& decimal) {
  char const* p = text;
  bool const negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  // Up to 19 digits fit the 64 bits whatever they are; more go the long way.
  uint64_t digits = 0;
  char const* const first = p;
  for (; p != end && isDigit(*p); ++p) digits = digits * 10 + static_cast<unsigned char>(*p - '0');
  auto count = p - first;
  int32_t exponent = 0;
  if (p != end && *p == '.') {
    char const* const point = ++p;
    for (; p != end && isDigit(*p); ++p) digits = digits * 10 + static_cast<unsigned char>(*p - '0');
    exponent = static_cast<int32_t>(point - p);
    count += p - point;
  }
  if (count == 0) return nullptr;
  if (count > 19) return readLong(text, end, decimal);
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool const below = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    int32_t power = 0;
    // Far beyond any double's exponent, and far from overflowing.
    for (; p != end && isDigit(*p); ++p)
      if (power < 100000) power = power * 10 + (*p - '0');
    exponent += below ? -power : power;
  }
  decimal.digits = digits;
  decimal.exponent = exponent;
  decimal.negative = negative;
  decimal.exact = true;
  return p;
}

inline double ZpDecimal::toDouble(char const* begin, char const* end) const {
  if (exact && digits == 0) return negative ? -0.0 : 0.0;
  if (!exactInDouble()) return readSlowly(begin, end);
  auto const value = static_cast<double>(digits);
  double const scaled = exponent < 0 ? value / powersOfTen[-exponent] : value * powersOfTen[exponent];
  return negative ? -scaled : scaled;
}

inline float ZpDecimal::narrow(double value) {
  // Narrowing an out-of-range double is undefined; say what we mean instead.
  constexpr double maxFloat = std::numeric_limits<float>::max();
  if (value > maxFloat) return std::numeric_limits<float>::infinity();
  if (value < -maxFloat) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}
