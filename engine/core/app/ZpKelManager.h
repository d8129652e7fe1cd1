#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VbString.h"

class KelFactory;
class ZpHeadContainer;
class ZpPlayerPrefs;
class ZpRenderTarget;
class ZptLibrary;

// The renderer-library manager: one per process, made at start-up and handed out by the
// application. It opens the back-end a view asks for and keeps each back-end library
// loaded, with a use count, while views use it.
class ZpKelManager {
public:
  // The platform's manager (it lives with the views); never null. The preferences give
  // the renderer name and "forceSoftwareRendering" (null: defaults).
  static ZpKelManager* create(ZpPlayerPrefs* prefs);

  ZpKelManager() = default;
  ZpKelManager(const ZpKelManager&) = delete;
  ZpKelManager& operator=(const ZpKelManager&) = delete;
  // Closes the libraries nobody uses any more; one still in use stays loaded, since
  // render objects of it may outlive the manager.
  virtual ~ZpKelManager();

  // The factory of the renderer the preferences name, or null (reported).
  virtual KelFactory* openRenderer(ZpRenderTarget* target, ZpHeadContainer* container) = 0;
  // The renderer name "AUTO" stands for; empty when there is none.
  virtual VbString chooseAutomatic(ZpHeadContainer* container) = 0;

  // Ends one use of the library that gave the factory; unknown factories are ignored.
  void releaseFactory(KelFactory* factory);

  // Users of the library loaded from exactly this path (0 when it is not loaded).
  int32_t getUseCount(const char* path) const;

protected:
  // The factory of a library already loaded from exactly this path, with one more use;
  // null when none is.
  KelFactory* useLoaded(const char* path);
  // A library released earlier from this path, handed back to the caller; null when none.
  ZptLibrary* takeReleased(const char* path);
  // Records a newly opened library with one use.
  void addLoaded(const char* path, ZptLibrary* library, KelFactory* factory);

private:
  struct Entry {
    int32_t useCount;
    std::string path;
    ZptLibrary* library;
    KelFactory* factory;
  };
  struct Released {
    std::string path;
    ZptLibrary* library;
  };

  std::vector<Entry> mEntries;
  // Libraries whose last user released them. They stay mapped until the manager goes:
  // an object kept outside the scene graph may still release render objects through them.
  std::vector<Released> mReleased;
};
