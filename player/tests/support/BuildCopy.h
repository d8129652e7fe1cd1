#pragma once

#include <filesystem>
#include <system_error>

// The player's own files (program, libraries, data) of the build at from copied to to, as
// an install would hold them: another build of the same user. Hard links where the file
// system allows, so that a copy costs no space.
inline void copyBuild(std::filesystem::path const& from, std::filesystem::path const& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to / "bin");
  fs::copy_file(from / "bin" / "halvorn", to / "bin" / "halvorn");
  for (char const* folder : {"lib", "share"}) {
    if (!fs::exists(from / folder)) continue;
    for (auto const& entry : fs::recursive_directory_iterator(from / folder)) {
      // Static archives are build leftovers, not part of an install.
      if (entry.is_regular_file() && entry.path().extension() == ".a") continue;
      fs::path const target = to / folder / fs::relative(entry.path(), from / folder);
      if (entry.is_directory()) {
        fs::create_directories(target);
        continue;
      }
      fs::create_directories(target.parent_path());
      std::error_code error;
      fs::create_hard_link(entry.path(), target, error);
      if (error) fs::copy_file(entry.path(), target);
    }
  }
}
