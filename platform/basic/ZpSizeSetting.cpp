/*
 * Turns the text of an environment variable into a byte count, and a byte count back into the same
 * kind of text, which get() uses to name the fallback in its warning.
 */
#include "ZpSizeSetting.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ZpEnvSetting.h"

uint64_t ZpSizeSetting::get() const {
  char const* value = std::getenv(name_);
  if (!value || !*value) return fallback_;
  char* end = nullptr;
  errno = 0;
  unsigned long long number = std::strtoull(value, &end, 10);
  int shift = 0;
  if (end && (*end == 'K' || *end == 'k')) shift = 10;
  if (end && (*end == 'M' || *end == 'm')) shift = 20;
  if (end && (*end == 'G' || *end == 'g')) shift = 30;
  if (shift) ++end;
  // strtoull itself skips blanks and takes a sign, so "-1" would become a huge number; hence the
  // digit test on the first character. The last test keeps the shift from losing bits: with G,
  // number may be at most 2^34 - 1.
  bool valid = std::isdigit(static_cast<unsigned char>(value[0])) && errno == 0 && end && *end == '\0' &&
               number > 0 && number <= (~0ull >> shift);
  if (!valid) {
    char fallback[32];
    ZpEnvSetting::warnBad(name_, value, "is not a size such as 500M", text(fallback_, fallback));
    return fallback_;
  }
  return uint64_t(number) << shift;
}

char const* ZpSizeSetting::text(uint64_t bytes, char (&out)[32]) {
  static constexpr struct {
    int shift;
    char suffix;
  } kScales[] = {{30, 'G'}, {20, 'M'}, {10, 'K'}};
  // Largest scale first, so 1073741824 gives "1G" and not "1024M"; 1536 divides by no scale and
  // stays "1536".
  for (auto const& s : kScales) {
    uint64_t const scale = uint64_t{1} << s.shift;
    if (bytes >= scale && bytes % scale == 0) {
      std::snprintf(out, sizeof out, "%llu%c", static_cast<unsigned long long>(bytes / scale), s.suffix);
      return out;
    }
  }
  std::snprintf(out, sizeof out, "%llu", static_cast<unsigned long long>(bytes));
  return out;
}
