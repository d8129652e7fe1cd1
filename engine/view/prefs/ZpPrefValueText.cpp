/*
 * Turns floats and counts into field text and back. The parsers take the whole text or refuse it,
 * and leave the caller's variable untouched on refusal.
 */
#include "ZpPrefValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Strips spaces only: a tab stays and makes both parsers refuse the text.
std::string trimmed(const std::string& text)
{
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string ZpPrefValueText::formatFactor(float factor)
{
  // to_chars never looks at the locale; %g's shortest form is what it gives for general.
  char buffer[64];
  // Six significant digits hide the float's rounding: 0.1f shows as 0.1.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(factor),
                                 std::chars_format::general, 6);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

bool ZpPrefValueText::parseFactor(const std::string& text, float& factor)
{
  // Measured before trimming, so spaces count too.
  if (text.size() > kMaxFactorLength) return false;
  std::string t = trimmed(text);
  // The sign is refused here because -0 would pass the range test below.
  if (t.empty() || t[0] == '+' || t[0] == '-') return false;
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  // from_chars also reads inf and nan, and 1e39 fits a double but not a float.
  if (!std::isfinite(value) || value < 0 || value > std::numeric_limits<float>::max()) return false;
  factor = static_cast<float>(value);
  return true;
}

// A held -1 shows as 4294967295, which parseCount refuses.
std::string ZpPrefValueText::formatCount(int32_t count) { return std::to_string(static_cast<uint32_t>(count)); }

bool ZpPrefValueText::parseCount(const std::string& text, int32_t& count)
{
  std::string t = trimmed(text);
  // Ten digits fit easily in 64 bits, so 9999999999 is read in full and refused by the limit
  // below.
  if (t.empty() || t.size() > 10) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || value > std::numeric_limits<int32_t>::max()) return false;
  count = static_cast<int32_t>(value);
  return true;
}
