/*
 * Tracks renderer libraries in two lists, those in use with a count and those released but still
 * loaded. releaseFactory moves a library to the second list when its count reaches zero;
 * takeReleased hands it back, and addLoaded can list it again with one use.
 */
#include "ZpKelManager.h"

#include "ZptLibrary.h"

ZpKelManager::~ZpKelManager()
{
  for (Released& released : mReleased) delete released.library;
  // Libraries still in use are left loaded on purpose; only the bookkeeping goes.
  static auto* keptLoaded = new std::vector<ZptLibrary*>();
  for (Entry& entry : mEntries) keptLoaded->push_back(entry.library);
}

void ZpKelManager::releaseFactory(KelFactory* factory)
{
  if (!factory) return;
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
    if (it->factory != factory) continue;
    // With two users the first release leaves 1 and returns; the second reaches 0 and moves the
    // library.
    if (--it->useCount > 0) return;
    mReleased.push_back(Released{std::move(it->path), it->library});
    mEntries.erase(it);
    return;
  }
}

int32_t ZpKelManager::getUseCount(const char* path) const
{
  if (!path) return 0;
  for (const Entry& entry : mEntries)
    if (entry.path == path) return entry.useCount;
  return 0;
}

KelFactory* ZpKelManager::useLoaded(const char* path)
{
  if (!path) return nullptr;
  for (Entry& entry : mEntries) {
    if (entry.path != path) continue;
    ++entry.useCount;
    return entry.factory;
  }
  return nullptr;
}

ZptLibrary* ZpKelManager::takeReleased(const char* path)
{
  if (!path) return nullptr;
  for (auto it = mReleased.begin(); it != mReleased.end(); ++it) {
    if (it->path != path) continue;
    // Saved before the erase destroys the element; from here the destructor no longer deletes this
    // library.
    ZptLibrary* library = it->library;
    mReleased.erase(it);
    return library;
  }
  return nullptr;
}

void ZpKelManager::addLoaded(const char* path, ZptLibrary* library, KelFactory* factory)
{
  mEntries.push_back(Entry{1, path ? path : "", library, factory});
}
