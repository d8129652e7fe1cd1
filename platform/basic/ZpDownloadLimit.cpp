#include "ZpDownloadLimit.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "ZpEnvSetting.h"

uint64_t ZpDownloadLimit::fromEnvironment() {
  char const* value = std::getenv("HALVORN_DOWNLOAD_LIMIT");
  if (!value || !*value) return kDefault;
  char* end = nullptr;
  errno = 0;
  unsigned long long number = std::strtoull(value, &end, 10);
  int shift = 0;
  if (end && (*end == 'K' || *end == 'k')) shift = 10;
  if (end && (*end == 'M' || *end == 'm')) shift = 20;
  if (end && (*end == 'G' || *end == 'g')) shift = 30;
  if (shift) ++end;
  bool valid = std::isdigit(static_cast<unsigned char>(value[0])) && errno == 0 && end && *end == '\0' &&
               number > 0 && number <= (~0ull >> shift);
  if (!valid) {
    ZpEnvSetting::warnBad("HALVORN_DOWNLOAD_LIMIT", value, "is not a size such as 500M", "1G");
    return kDefault;
  }
  return uint64_t(number) << shift;
}
