/*
 * Reads a positive count from an environment variable, with an optional K, M or G suffix in powers
 * of 1000. An unset or empty variable gives the fallback silently, while bad text gives it with a
 * warning.
 */
#include "ZpCountSetting.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "ZpEnvSetting.h"

namespace {

// 4000000 as "4M": the form the user writes.
std::string countText(int64_t count) {
  static constexpr struct {
    int64_t scale;
    char suffix;
  } kScales[] = {{1000 * 1000 * 1000, 'G'}, {1000 * 1000, 'M'}, {1000, 'K'}};
  // Largest scale first: 1500000 is not a whole number of millions, so it becomes 1500K.
  for (auto const& s : kScales)
    if (count >= s.scale && count % s.scale == 0) return std::to_string(count / s.scale) + s.suffix;
  return std::to_string(count);
}

}  // namespace

int64_t ZpCountSetting::get() const {
  char const* const text = std::getenv(name_);
  if (text == nullptr || *text == '\0') return fallback_;
  char* end = nullptr;
  errno = 0;
  unsigned long long const number = std::strtoull(text, &end, 10);
  long long scale = 1;
  if (end != nullptr && (*end == 'K' || *end == 'k')) scale = 1000;
  if (end != nullptr && (*end == 'M' || *end == 'm')) scale = 1000 * 1000;
  if (end != nullptr && (*end == 'G' || *end == 'g')) scale = 1000 * 1000 * 1000;
  if (scale != 1) ++end;
  // strtoull accepts leading spaces and signs, hence the test of the first character. The suffix
  // has been stepped over, so 4MB fails at the B. The INT64_MAX / scale bound keeps the product
  // below from overflowing.
  bool const valid = std::isdigit(static_cast<unsigned char>(text[0])) && errno == 0 && end != nullptr &&
                     *end == '\0' && number > 0 && number <= static_cast<unsigned long long>(INT64_MAX / scale);
  if (valid) return static_cast<int64_t>(number) * scale;
  ZpEnvSetting::warnBad(name_, text, "is not a count such as 4M", countText(fallback_).c_str());
  return fallback_;
}
