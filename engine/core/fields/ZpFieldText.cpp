#include "ZpFieldText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include "VbString.h"

namespace {

locale_t cLocale() {
  // Made once and kept: newlocale for "C" cannot fail short of memory exhaustion.
  static locale_t const loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return loc;
}

int digitValue(char c, int base) {
  int v;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else return -1;
  return v < base ? v : -1;
}

// Reads the digits of an unsigned number (after any sign) and saturates at limit.
uint64_t readMagnitude(char const* p, uint64_t limit) {
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  uint64_t value = 0;
  for (int d; (d = digitValue(*p, base)) >= 0; ++p) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > limit) {
      value = limit;
      // Keep consuming digits without growing further.
      while (digitValue(*p, base) >= 0) ++p;
      break;
    }
  }
  return value;
}

// Short plain decimals ("-12.375"): at most 15 digits and no exponent. The digits
// and the power of ten are then exact doubles, so their one correctly rounded
// quotient is the value from_chars gives. False sends anything else to from_chars.
bool readShortDecimal(char const* text, double& value) {
  static constexpr double powersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  char const* p = text;
  bool const negative = *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0;
  int fraction = -1;
  for (;; ++p) {
    unsigned const d = static_cast<unsigned char>(*p) - '0';
    if (d < 10) {
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + d;
      if (fraction >= 0) ++fraction;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (*p != '\0' || digits == 0) return false;
  double const magnitude = static_cast<double>(mantissa) / powersOfTen[fraction > 0 ? fraction : 0];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

double ZpFieldText::parseDouble(char const* text) {
  if (text == nullptr) return 0.0;
  if (double value; readShortDecimal(text, value)) return value;
  // Plain decimal text, which is nearly every number of a world, is read without the
  // locale machinery; from_chars rounds exactly as strtod does. Blanks, a plus sign,
  // hexadecimal, inf, nan and out-of-range values take the full path.
  char const* digits = text[0] == '-' ? text + 1 : text;
  bool const hexadecimal = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (((*digits >= '0' && *digits <= '9') || *digits == '.') && !hexadecimal) {
    double value = 0.0;
    auto const [end, error] = std::from_chars(text, text + std::strlen(text), value);
    if (error == std::errc() && end != text) return value;
  }
  return strtod_l(text, nullptr, cLocale());
}

float ZpFieldText::parseFloat(char const* text) {
  double const d = parseDouble(text);
  constexpr double maxFloat = std::numeric_limits<float>::max();
  // Narrowing an out-of-range double is undefined; say what we mean instead.
  if (d > maxFloat) return std::numeric_limits<float>::infinity();
  if (d < -maxFloat) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

int ZpFieldText::formatG(char (&buf)[32], double value) {
  // to_chars with a precision is printf's %g in the "C" locale.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::general, 6);
  if (ec != std::errc()) end = buf;
  *end = '\0';
  return static_cast<int>(end - buf);
}

int ZpFieldText::writeG(FILE* file, double value) {
  char buf[32];
  int const n = formatG(buf, value);
  std::fwrite(buf, 1, static_cast<size_t>(n), file);
  return n;
}

int ZpFieldText::writeInt(FILE* file, int32_t value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  std::fwrite(buf, 1, static_cast<size_t>(end - buf), file);
  return static_cast<int>(end - buf);
}

void ZpFieldText::writeQuoted(FILE* file, char const* text, size_t length) {
  std::fputc('"', file);
  for (size_t i = 0; i < length; ++i) {
    char const c = text[i];
    if (c == '"' || c == '\\') std::fputc('\\', file);
    std::fputc(c, file);
  }
  std::fputc('"', file);
}

void ZpFieldText::writeBlanks(FILE* file, int count) {
  static char const blanks[] = "                                ";
  constexpr int chunk = sizeof blanks - 1;
  while (count > 0) {
    int const n = count < chunk ? count : chunk;
    std::fwrite(blanks, 1, static_cast<size_t>(n), file);
    count -= n;
  }
}

int32_t parseInt32(VbString const& text) {
  char const* p = text.getString();
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // The negative side reaches one further than the positive one.
  uint64_t const limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  uint64_t const magnitude = readMagnitude(p, limit);
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                  : static_cast<int32_t>(magnitude);
}

uint32_t parseUint32(VbString const& text) {
  char const* p = text.getString();
  if (*p == '-') return 0;
  if (*p == '+') ++p;
  return static_cast<uint32_t>(readMagnitude(p, std::numeric_limits<uint32_t>::max()));
}
