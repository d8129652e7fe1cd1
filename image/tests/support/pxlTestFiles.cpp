/*
 * Gives tests temporary folders, a database file selected through the environment, and whole-file
 * reading. ScopedDatabase writes its text into a TempDir of its own, so the file lasts as long as
 * the object.
 */
#include "support/pxlTestFiles.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "pxlDatabase.h"

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/hvpl_test_XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  const std::string full = file(name);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return full;
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  return write(name, std::string(bytes.begin(), bytes.end()));
}

ScopedDatabase::ScopedDatabase(const std::string& text) {
  path_ = dir_.write("hvpl_database", text);
  pxlShutdown();
  setenv("HVPL_DATABASE", path_.c_str(), 1);
}

ScopedDatabase::~ScopedDatabase() {
  // Runs before dir_ is destroyed, so the database is dropped while its file still exists.
  pxlShutdown();
  unsetenv("HVPL_DATABASE");
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
