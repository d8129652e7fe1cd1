#include "ZpEnvSetting.h"

#include <mutex>
#include <set>
#include <string>

#include "ZpLog.h"
#include "ZpLogWithoutContext.h"

bool ZpEnvSetting::first(const char* name, const char* value) {
  // Settings are read again by every device, download or script; the mistake is one.
  // Never destroyed: a setting may be read while the process ends.
  static auto* const mutex = new std::mutex;
  static auto* const told = new std::set<std::string>;
  std::lock_guard<std::mutex> const lock(*mutex);
  return told->insert(std::string(name) + "=" + value).second;
}

void ZpEnvSetting::warnBad(const char* name, const char* value, const char* problem, const char* fallback) {
  if (!first(name, value)) return;
  ZpLogWithoutContext const plain;
  ZpLog::postWarn(0x800004cbu, "%s='%s' %s; the default, %s, is used", name, value, problem, fallback);
}

void ZpEnvSetting::warnUnusable(const char* name, const char* value, const char* outcome) {
  if (!first(name, value)) return;
  ZpLogWithoutContext const plain;
  ZpLog::postWarn(0x800004cbu, "%s='%s' %s", name, value, outcome);
}
