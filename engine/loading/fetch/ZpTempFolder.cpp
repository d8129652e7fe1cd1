#include "ZpTempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZpLog.h"

namespace {

std::string baseFolder() {
  for (char const* name : {"TMPDIR", "TMP", "TEMP"}) {
    char const* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/tmp";
}

}  // namespace

ZpTempFolder::~ZpTempFolder() { sweep(); }

std::string ZpTempFolder::getPath() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return folder_;
}

bool ZpTempFolder::ensureFolder() {
  if (!folder_.empty()) return true;
  std::string pattern = baseFolder();
  if (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/halvorn-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    ZpLog::postError(0xc00004c4u, "Unable to make a temporary folder under '%s': %s", baseFolder().c_str(),
                     std::strerror(errno));
    return false;
  }
  folder_ = pattern;
  next_ = 1;
  return true;
}

int ZpTempFolder::create(std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!ensureFolder()) return -1;
  // The folder is ours alone, so a name is only taken by an earlier file of this folder.
  for (int tries = 0; tries < 1000; ++tries) {
    std::string candidate = folder_ + "/zp" + std::to_string(next_++);
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    if (errno != EEXIST) {
      ZpLog::postWarn(0x8000068cu, "Unable to create temporary file '%s': %s", candidate.c_str(), std::strerror(errno));
      return -1;
    }
  }
  ZpLog::postWarn(0x8000068cu, "Unable to create a temporary file in '%s'", folder_.c_str());
  return -1;
}

void ZpTempFolder::sweep() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (folder_.empty()) return;
  ZpLog::postTrace("** Looking for lost TEMP files **");
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  for (std::string const& name : names) {
    std::string path = folder_ + "/" + name;
    if (::unlink(path.c_str()) == 0) ZpLog::postTrace("Removed lost TEMP file %s", path.c_str());
  }
  ::rmdir(folder_.c_str());
  folder_.clear();
}
