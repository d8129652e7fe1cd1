#pragma once

#include <map>
#include <string>

// Points HALVORN_CONFIG at a fresh folder for the life of the object and restores the
// previous value afterwards, so preference tests never see each other's files.
class TempConfigFolder {
public:
  TempConfigFolder();
  ~TempConfigFolder();
  TempConfigFolder(const TempConfigFolder&) = delete;
  TempConfigFolder& operator=(const TempConfigFolder&) = delete;

  const std::string& path() const { return mPath; }
  // The key=value lines of one section file, as stored (empty when there is no file).
  std::map<std::string, std::string> readSection(const std::string& section) const;
  // Writes a section file with the given lines, replacing any file there.
  void writeSection(const std::string& section, const std::map<std::string, std::string>& entries) const;

private:
  std::string mPath;
  std::string mPrevious;
  bool mHadPrevious = false;
};
