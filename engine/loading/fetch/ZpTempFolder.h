#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// A private folder of temporary files for downloads: made with mkdtemp under TMPDIR (else
// TMP, TEMP, /tmp) on first use, mode 0700, so no other user can read or plant files in it.
// Files are created exclusively with mode 0600. The sweep removes this folder's files
// only, never those of another process.
//
// The folder is named "halvorn-<process id>-XXXXXX" and holds a file ".owner" that its
// process keeps locked (flock) while the folder lives, so a later run can tell the folder
// of a run that crashed or was killed from one that is still in use.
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

  // Start-up: removes the folders this user's earlier runs left under the temp folder when
  // they ended without sweeping. A folder goes only when its process is gone and nothing
  // holds its ".owner" lock; a folder without that file, another user's, or anything that
  // is not a plain folder is left alone. Gives the number of folders removed.
  static int32_t removeStale();

private:
  bool ensureFolder();

  mutable std::mutex mutex_;
  std::string folder_;
  // The locked ".owner" file while the folder lives.
  int ownerFd_ = -1;
  uint32_t next_ = 1;
};
