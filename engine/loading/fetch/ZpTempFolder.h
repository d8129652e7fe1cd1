#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// A private folder of temporary files for downloads: made with mkdtemp under TMPDIR (else
// TMP, TEMP, /tmp) on first use, mode 0700, so no other user can read or plant files in it.
// Files are created exclusively with mode 0600. The sweep removes this folder's files
// only, never those of another process.
class ZpTempFolder {
public:
  ZpTempFolder() = default;
  // Sweeps.
  ~ZpTempFolder();
  ZpTempFolder(ZpTempFolder const&) = delete;
  ZpTempFolder& operator=(ZpTempFolder const&) = delete;

  // A new empty file "zpN" opened read-write; its path goes to path. -1 (logged) when the
  // folder or the file cannot be made.
  int create(std::string& path);
  // The folder, or "" before the first file (or when it could not be made).
  std::string getPath() const;
  // Removes every file left in the folder (traced) and the folder itself; a later create
  // makes a new folder.
  void sweep();

private:
  bool ensureFolder();

  mutable std::mutex mutex_;
  std::string folder_;
  uint32_t next_ = 1;
};
