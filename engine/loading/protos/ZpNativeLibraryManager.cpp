/*
 * Keeps one library object per name in a map, with one mutex held for lookup, count and teardown.
 */
#include "ZpNativeLibraryManager.h"

#include <mutex>

#include "VbName.h"
#include "ZpNativeLibrary.h"
#include "ZpWin32NativeLibrary.h"

ZpNativeLibraryManager::ZpNativeLibraryManager() = default;

ZpNativeLibraryManager::~ZpNativeLibraryManager() {
  std::lock_guard<ZptMutex> lock(mutex_);
  libraries_.clear();
}

ZpNativeLibrary* ZpNativeLibraryManager::findOrCreate(VbName const& name) {
  // Loading happens under the lock, so two threads never load one library twice.
  std::lock_guard<ZptMutex> lock(mutex_);
  std::string const key(name.getString(), static_cast<size_t>(name.getLength()));
  // A new name gets an empty slot here, filled on the next line; map entries do not move, so
  // returned pointers outlast later insertions.
  auto& library = libraries_[key];
  if (!library) library = std::make_unique<ZpWin32NativeLibrary>(name);
  return library.get();
}

size_t ZpNativeLibraryManager::getNumLibraries() const {
  std::lock_guard<ZptMutex> lock(mutex_);
  return libraries_.size();
}
