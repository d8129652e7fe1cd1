/*
 * Sorts a registry entry's library path into one problem, and turns that problem into a clause for
 * a message. Finding and comparing library copies is left to ZptLibraryResolver.
 */
#include "ZpRendererEntryCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ZptLibraryResolver.h"

ZpRendererEntryCheck::Problem ZpRendererEntryCheck::check(const char* path, const std::string& installed)
{
  if (!path || !*path) return Problem::NoPath;
  // errno must be read straight after access fails. A denied path, for example, gives EACCES and
  // so Unreadable, not Missing.
  if (access(path, R_OK) != 0) return errno == ENOENT ? Problem::Missing : Problem::Unreadable;
  struct stat status {};
  // access also succeeds on a readable folder, so the file type needs its own test.
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return Problem::Unreadable;
  // With an empty installed there is no copy to compare with, and a readable file passes.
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
  return ZptLibraryResolver::installedCopy(library);
}

bool ZpRendererEntryCheck::sameLibrary(const std::string& a, const std::string& b)
{
  return ZptLibraryResolver::sameLibrary(a, b);
}
