#include "ZpFieldText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include "VbString.h"
#include "ZpDecimal.h"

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
  if (base == 10) {
    // Nearly every integer of a world: digits only, so no digit values by base.
    for (; static_cast<unsigned char>(*p) - unsigned{'0'} < 10u; ++p) {
      value = value * 10 + static_cast<unsigned char>(*p - '0');
      if (value > limit) {
        value = limit;
        while (static_cast<unsigned char>(*p) - unsigned{'0'} < 10u) ++p;
        break;
      }
    }
    return value;
  }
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

}  // namespace

double ZpFieldText::parseDouble(char const* text) {
  if (text == nullptr) return 0.0;
  // Plain decimal text, which is nearly every number of a world, is read without the
  // locale machinery. Blanks, hexadecimal, inf, nan and trailing text take the full path.
  char const* const end = text + std::strlen(text);
  if (ZpDecimal decimal; ZpDecimal::read(text, end, decimal) == end) return decimal.toDouble(text, end);
  return strtod_l(text, nullptr, cLocale());
}

float ZpFieldText::parseFloat(char const* text) { return ZpDecimal::narrow(parseDouble(text)); }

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

int32_t parseInt32(VbString const& text) { return parseInt32(text.getString()); }

int32_t parseInt32(char const* p) {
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
