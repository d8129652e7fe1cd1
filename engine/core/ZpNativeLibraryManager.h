#pragma once

// Native node and language libraries loaded by name, one manager per process. Stand-in
// until built-in URN resolution arrives with the loading work: no library is loaded yet.
class ZpNativeLibraryManager {
public:
  ZpNativeLibraryManager() = default;
  ZpNativeLibraryManager(const ZpNativeLibraryManager&) = delete;
  ZpNativeLibraryManager& operator=(const ZpNativeLibraryManager&) = delete;
  virtual ~ZpNativeLibraryManager() = default;
};
