#include "ZpCountSetting.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "ZpLog.h"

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
  bool const valid = std::isdigit(static_cast<unsigned char>(text[0])) && errno == 0 && end != nullptr &&
                     *end == '\0' && number > 0 && number <= static_cast<unsigned long long>(INT64_MAX / scale);
  if (valid) return static_cast<int64_t>(number) * scale;
  static std::mutex mutex;
  static std::set<std::string> warned;
  std::lock_guard<std::mutex> const lock(mutex);
  if (warned.insert(std::string(name_) + "=" + text).second)
    ZpLog::postWarn(0x800004cdu, "%s '%s' is not a count such as 4M; %lld is used", name_, text,
                    static_cast<long long>(fallback_));
  return fallback_;
}
