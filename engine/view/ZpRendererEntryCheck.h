#pragma once

#include <string>

// Whether the library a renderer's registry entry names can serve this player. The
// registry is shared by every build and install of one user, so the entry of a back-end
// this player carries is only good when it names the copy the player would load by name.
class ZpRendererEntryCheck {
public:
  enum class Problem {
    None,
    NoPath,            // the entry has no `path`
    Missing,           // no file at the path
    Unreadable,        // a path that cannot be opened for reading, or not a file
    NotInstalledCopy,  // a file, but not the copy beside this player
  };

  // path: the entry's `path`, null when it has none. installed: the file the back-end's
  // library resolves to by name, "" for a back-end this player does not carry.
  static Problem check(const char* path, const std::string& installed);
  // The reason as a user reads it.
  static std::string describe(Problem problem, const char* path, const std::string& installed);
  // The first existing file the library's name resolves to: HALVORN_LIBRARY_PATH first,
  // then beside the running engine; "" when there is none.
  static std::string installedCopy(const char* library);
  // The same file name in the same folder, whichever way the folder is spelled.
  static bool sameLibrary(const std::string& a, const std::string& b);
};
