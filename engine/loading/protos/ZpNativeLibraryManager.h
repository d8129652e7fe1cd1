#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "ZptMutex.h"

class VbName;
class ZpNativeLibrary;

// The native node and language libraries of the process, by name, each loaded once
// on first use and kept (loaded or not) until the application ends.
class ZpNativeLibraryManager {
public:
  ZpNativeLibraryManager();
  ZpNativeLibraryManager(ZpNativeLibraryManager const&) = delete;
  ZpNativeLibraryManager& operator=(ZpNativeLibraryManager const&) = delete;
  // Deletes every library, which unloads it.
  virtual ~ZpNativeLibraryManager();

  // The library of that name, loaded on first use; never null. A library that failed
  // to load stays in the list unloaded, so it is not tried again.
  ZpNativeLibrary* findOrCreate(VbName const& name);
  size_t getNumLibraries() const;

private:
  mutable ZptMutex mutex_;
  std::map<std::string, std::unique_ptr<ZpNativeLibrary>> libraries_;
};
