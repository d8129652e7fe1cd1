#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A folder of the target's process for the files each input is written to, removed at exit:
// in shared memory when there is some to write to, since an input's file is written and
// synced many times a second, unless TMPDIR names another place.
inline const std::string& fuzzScratchFolder(const char* target) {
  // Never destroyed: the removal at exit runs after the static objects are gone.
  static const std::string* made = [target] {
    if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 0);
    std::string pattern = std::filesystem::temp_directory_path().string() + "/" + target + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "%s: no temporary folder\n", target);
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*made, ignored);
    });
    return new std::string(pattern);
  }();
  return *made;
}
