/*
 * Holds the files and bytes a world reads to two limits, looked up anew on each call. Both checks
 * add to an atomic counter first and judge the sum afterwards, so two threads cannot both take the
 * last place. The first refusal sets told_, which silences later ones until newWorld clears it.
 */
#include "ZpWorldFiles.h"

#include "VbString.h"
#include "ZpCountSetting.h"
#include "ZpLog.h"
#include "ZpLogOwner.h"
#include "ZpSizeSetting.h"

char const* const ZpWorldFiles::kCountSetting = "HALVORN_FILES_LIMIT";
char const* const ZpWorldFiles::kBytesSetting = "HALVORN_FILES_SIZE";

void ZpWorldFiles::newWorld() {
  files_.store(0, std::memory_order_release);
  bytes_.store(0, std::memory_order_release);
  told_.store(false, std::memory_order_release);
}

bool ZpWorldFiles::admitFile(VbString const& url, std::string const& owner) {
  int64_t const bound = ZpCountSetting(kCountSetting, kDefaultCount).get();
  // fetch_add gives the count before this file: with a bound of 4000, the 4000th sees 3999 and
  // passes, the next sees 4000 and is refused.
  if (files_.fetch_add(1, std::memory_order_acq_rel) < bound) return true;
  refuse(url, "The files the world reads besides its own come to more than " + std::to_string(bound) + " files (" +
                  kCountSetting + ")", owner);
  return false;
}

bool ZpWorldFiles::admitBytes(VbString const& url, int64_t length, std::string const& owner, bool world) {
  uint64_t const bound = ZpSizeSetting(kBytesSetting, kDefaultBytes).get();
  int64_t const total = bytes_.fetch_add(length, std::memory_order_acq_rel) + length;
  // A total equal to the bound still passes. A refused length stays counted, so later files are
  // refused too.
  if (total >= 0 && static_cast<uint64_t>(total) <= bound) return true;
  char size[32];
  std::string const most = std::string(ZpSizeSetting::text(bound, size)) + " bytes (" + kBytesSetting + ")";
  if (world) {
    // Without its own file there is no world: an error, told once.
    if (!told_.exchange(true, std::memory_order_acq_rel))
      ZpLog::postError(0xc000076bu, "The world's file '%s' holds more than %s, the most the files of a world may "
                       "hold together; the world is refused", url.getString(), most.c_str());
    return false;
  }
  refuse(url, "The files of the world come to more than " + most, owner);
  return false;
}

void ZpWorldFiles::refuse(VbString const& url, std::string const& what, std::string const& owner) {
  // Of several threads refused together, one gets false here and logs. The world's own error
  // shares this flag.
  if (told_.exchange(true, std::memory_order_acq_rel)) return;
  // The node that wanted it, unless the log names the work's owner itself.
  bool const named = owner.empty() || ZpLogOwner::current() != nullptr;
  ZpLog::postWarn(0x8000076au, "%s: '%s' and the files after it are not read%s%s", what.c_str(), url.getString(),
                  named ? "" : ", in ", named ? "" : owner.c_str());
}
