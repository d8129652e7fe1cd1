// Preloaded into a player run to kill it in the middle of a registry hive write, as a
// crash or a power cut would: HALVORN_TEST_KILL_HIVE=NAME:N lets the N-th write into the
// temporary file of hive NAME (e.g. "classes_root.hive:1") store half its bytes, then the
// process is killed at once.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);

std::atomic<int> gWrites{0};

// Whether fd is the temporary file of the hive the environment names, and the write
// that is to be cut.
bool cutsHere(int fd) {
  char const* setting = std::getenv("HALVORN_TEST_KILL_HIVE");
  char const* colon = setting != nullptr ? std::strrchr(setting, ':') : nullptr;
  if (colon == nullptr) return false;
  std::string const wanted = "/" + std::string(setting, colon) + ".tmp";
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t const length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  std::string const file(target, static_cast<size_t>(length));
  if (file.size() < wanted.size() || file.compare(file.size() - wanted.size(), wanted.size(), wanted) != 0)
    return false;
  return ++gWrites == std::atoi(colon + 1);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static WriteCall const next = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
  if (size > 1 && cutsHere(fd)) {
    next(fd, data, size / 2);
    raise(SIGKILL);
  }
  return next(fd, data, size);
}
