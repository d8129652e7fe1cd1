#include "ZpRendererEntryCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ZptLibraryResolver.h"

namespace fs = std::filesystem;

ZpRendererEntryCheck::Problem ZpRendererEntryCheck::check(const char* path, const std::string& installed)
{
  if (!path || !*path) return Problem::NoPath;
  if (access(path, R_OK) != 0) return errno == ENOENT ? Problem::Missing : Problem::Unreadable;
  struct stat status {};
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return Problem::Unreadable;
  if (!installed.empty() && !sameLibrary(path, installed)) return Problem::NotInstalledCopy;
  return Problem::None;
}

std::string ZpRendererEntryCheck::describe(Problem problem, const char* path, const std::string& installed)
{
  const std::string file = path ? path : "";
  switch (problem) {
  case Problem::None: break;
  case Problem::NoPath: return "its registry entry names no library";
  case Problem::Missing: return "its library '" + file + "' does not exist";
  case Problem::Unreadable: return "its library '" + file + "' is not a file that can be read";
  case Problem::NotInstalledCopy:
    return "its library '" + file + "' is not the one installed with this player ('" + installed + "')";
  }
  return "";
}

std::string ZpRendererEntryCheck::installedCopy(const char* library)
{
  for (const std::string& candidate : ZptLibraryResolver::candidatePaths(library)) {
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return candidate;
  }
  return "";
}

bool ZpRendererEntryCheck::sameLibrary(const std::string& a, const std::string& b)
{
  const fs::path first = fs::path(a).lexically_normal();
  const fs::path second = fs::path(b).lexically_normal();
  if (first == second) return true;
  if (first.filename() != second.filename()) return false;
  // Another build's folder may hold a file of the same name, or even the same file
  // through a link: only the folder decides.
  std::error_code error;
  const fs::path folder = fs::canonical(first.parent_path(), error);
  if (error) return false;
  const fs::path other = fs::canonical(second.parent_path(), error);
  return !error && folder == other;
}
