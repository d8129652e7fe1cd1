/*
 * Gives a test its own config folder and reads and writes section files in it as plain key=value
 * lines. The destructor puts the environment back first and then deletes the folder.
 */
#include "TempConfigFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

TempConfigFolder::TempConfigFolder()
{
  std::string pattern = (std::filesystem::temp_directory_path() / "halvorn-config-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  mPath = name.data();
  if (const char* previous = std::getenv("HALVORN_CONFIG")) {
    // The flag tells a variable that was unset from one set to an empty string.
    mHadPrevious = true;
    mPrevious = previous;
  }
  setenv("HALVORN_CONFIG", mPath.c_str(), 1);
}

TempConfigFolder::~TempConfigFolder()
{
  if (mHadPrevious)
    setenv("HALVORN_CONFIG", mPrevious.c_str(), 1);
  else
    unsetenv("HALVORN_CONFIG");
  // Taking an error code keeps a failed delete from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
}

std::map<std::string, std::string> TempConfigFolder::readSection(const std::string& section) const
{
  std::map<std::string, std::string> entries;
  std::ifstream in(mPath + "/" + section);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". Lines without one are
    // skipped.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

void TempConfigFolder::writeSection(const std::string& section,
                                    const std::map<std::string, std::string>& entries) const
{
  std::ofstream out(mPath + "/" + section, std::ios::trunc);
  for (const auto& [key, value] : entries) out << key << '=' << value << '\n';
}
