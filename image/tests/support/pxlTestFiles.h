#pragma once

#include <string>
#include <vector>

// A private temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes the bytes to name inside the folder and returns the full path.
  std::string write(const std::string& name, const std::string& bytes) const;
  std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;

 private:
  std::string path_;
};

// Points HVPL_DATABASE at a database file with the given text for the object's
// lifetime; the database is dropped (pxlShutdown) on the way in and out, so the
// next lookup reads this file.
class ScopedDatabase {
 public:
  explicit ScopedDatabase(const std::string& text);
  ~ScopedDatabase();
  ScopedDatabase(const ScopedDatabase&) = delete;
  ScopedDatabase& operator=(const ScopedDatabase&) = delete;

  const std::string& path() const { return path_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string path_;
};

std::string readWholeFile(const std::string& path);
