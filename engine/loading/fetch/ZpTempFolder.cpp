/*
 * Hands out numbered temporary files in a folder named after the process, and deletes such
 * folders: its own when sweeping, and those that ended runs left behind. create makes the folder
 * on demand through ensureFolder, and sweep empties it and clears the state so that a later create
 * starts afresh. The mutex guards folder_, ownerFd_ and next_, and ensureFolder counts on create
 * already holding it. The name and the lock work as a pair: removeStale picks candidates by the
 * process id in the name, then removeUnowned takes the owner lock before it deletes anything.
 */
#include "ZpTempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZpLog.h"

namespace {

constexpr char const* kPrefix = "halvorn-";
constexpr char const* kOwnerFile = ".owner";
constexpr size_t kRandomPart = 6;  // mkdtemp's XXXXXX

// The first variable that is set and not empty wins. Whether the folder exists is not checked
// here, so a bad value shows up when mkdtemp or open fails.
std::string baseFolder() {
  for (char const* name : {"TMPDIR", "TMP", "TEMP"}) {
    char const* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/tmp";
}

// The process id in "halvorn-<pid>-XXXXXX", else 0.
pid_t ownerOf(std::string const& name) {
  size_t const prefix = std::strlen(kPrefix);
  // The prefix has 8 characters, so the shortest name accepted has 16: the prefix, one digit, the
  // dash and the 6 random ones.
  if (name.compare(0, prefix, kPrefix) != 0 || name.size() < prefix + 2 + kRandomPart) return 0;
  // The random part has a fixed length, so the dash is found from the end: "halvorn-4321-aB3xYz"
  // has 19 characters, which puts it at index 12 and the digits at 8 to 11.
  size_t const dash = name.size() - kRandomPart - 1;
  // Nine digits at most keep the id within a 32-bit pid_t, as 999999999 is below 2^31.
  if (name[dash] != '-' || dash == prefix || dash - prefix > 9) return 0;
  long pid = 0;
  for (size_t i = prefix; i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  for (size_t i = dash + 1; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
  }
  return pid_t(pid);
}

// Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but belongs
// to another user, so it counts as alive.
bool isAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Empties and removes base/name when it is this user's folder and its owner lock is free.
bool removeUnowned(int base, std::string const& name) {
  // O_NOFOLLOW makes a symbolic link of this name fail to open. The checks and the file deletions
  // then go through this descriptor, so they concern the same folder even if the name changes
  // meanwhile.
  int folder = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  struct stat info;
  int owner = -1;
  bool removed = false;
  if (::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
    owner = ::openat(folder, kOwnerFile, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // A live process anywhere (even one whose id this process cannot see) holds the lock.
    if (owner >= 0 && ::flock(owner, LOCK_EX | LOCK_NB) == 0) {
      std::vector<std::string> names;
      // closedir closes the descriptor given to fdopendir, so a duplicate is listed and folder
      // stays usable for the unlinkat calls.
      int listing = ::dup(folder);
      if (DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (dirent* entry = ::readdir(dir)) {
          if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
              std::strcmp(entry->d_name, kOwnerFile) != 0)
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
      } else if (listing >= 0) {
        ::close(listing);
      }
      // Files only: a folder inside is none of ours, and keeps this one.
      for (std::string const& file : names) ::unlinkat(folder, file.c_str(), 0);
      ::unlinkat(folder, kOwnerFile, 0);
      // AT_REMOVEDIR works like rmdir and fails on a folder that is not empty, so anything that
      // could not be unlinked makes the result false.
      removed = ::unlinkat(base, name.c_str(), AT_REMOVEDIR) == 0;
    }
  }
  // Closing the descriptor gives up the lock, so it comes after the deletions.
  if (owner >= 0) ::close(owner);
  ::close(folder);
  return removed;
}

}  // namespace

int32_t ZpTempFolder::removeStale() {
  std::string base = baseFolder();
  int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return 0;
  std::vector<std::string> stale;
  int listing = ::dup(baseFd);
  if (DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      pid_t pid = ownerOf(name);
      // An ended run's id may since have gone to another process. Its folder then counts as in use
      // and stays until a later run.
      if (pid > 0 && pid != ::getpid() && !isAlive(pid)) stale.push_back(name);
    }
    ::closedir(dir);
  } else if (listing >= 0) {
    ::close(listing);
  }
  int32_t removed = 0;
  for (std::string const& name : stale) {
    if (!removeUnowned(baseFd, name)) continue;
    ++removed;
    ZpLog::postTrace("Removed the temp folder of an ended run: %s/%s", base.c_str(), name.c_str());
  }
  ::close(baseFd);
  return removed;
}

ZpTempFolder::~ZpTempFolder() { sweep(); }

std::string ZpTempFolder::getPath() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return folder_;
}

// The caller holds mutex_, which cannot be locked twice by one thread. On failure folder_ stays
// empty, so the next create tries again.
bool ZpTempFolder::ensureFolder() {
  if (!folder_.empty()) return true;
  std::string pattern = baseFolder();
  if (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  // mkdtemp writes the random characters over the X's in place, so pattern is the real path
  // afterwards.
  if (!mkdtemp(pattern.data())) {
    ZpLog::postError(0xc00004c4u, "Unable to make a temporary folder under '%s': %s", baseFolder().c_str(),
                     std::strerror(errno));
    return false;
  }
  folder_ = pattern;
  next_ = 1;
  // Without the lock the folder still works; only a later run will not remove it.
  std::string owner = folder_ + "/" + kOwnerFile;
  // The descriptor stays open until sweep because the lock lives as long as it does; the system
  // drops it however the process ends. O_CLOEXEC keeps a program started by exec from inheriting
  // it and holding the lock longer.
  ownerFd_ = ::open(owner.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (ownerFd_ >= 0 && ::flock(ownerFd_, LOCK_EX | LOCK_NB) != 0)
    ZpLog::postTrace("Temp folder '%s' could not be locked: %s", folder_.c_str(), std::strerror(errno));
  return true;
}

// On success the caller owns the descriptor and must close it. path is written only then.
int ZpTempFolder::create(std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!ensureFolder()) return -1;
  // The folder is ours alone, so a name is only taken by an earlier file of this folder.
  for (int tries = 0; tries < 1000; ++tries) {
    // next_ advances even when the name is taken, so a retry never repeats a name. Errors other
    // than EEXIST end the loop, as another number would not help.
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
    // The owner file goes last, so a process killed halfway through leaves a folder that
    // removeStale can still recognise.
    if (name == kOwnerFile) continue;
    std::string path = folder_ + "/" + name;
    if (::unlink(path.c_str()) == 0) ZpLog::postTrace("Removed lost TEMP file %s", path.c_str());
  }
  ::unlink((folder_ + "/" + kOwnerFile).c_str());
  ::rmdir(folder_.c_str());
  if (ownerFd_ >= 0) ::close(ownerFd_);
  ownerFd_ = -1;
  // An empty folder_ stands for "no folder": a second sweep returns early, and create makes a new
  // one.
  folder_.clear();
}
