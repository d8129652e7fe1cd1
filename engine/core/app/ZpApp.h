#pragma once

#include <cstdint>

class ZpHeadContainer;
class ZpScene;

// The application object as the host and the other libraries see it: scenes come and go
// through it, and terminateApplication ends it.
class ZpApp {
public:
  ZpApp() = default;
  ZpApp(const ZpApp&) = delete;
  ZpApp& operator=(const ZpApp&) = delete;

  // Deletes the application (after the host has deleted its scenes); 0x20000000.
  virtual uint32_t terminateApplication() = 0;
  // A new scene for the host window behind container, now the current scene; null on
  // failure. The second word is not used.
  virtual ZpScene* newScene(ZpHeadContainer* container, uintptr_t unused) = 0;
  // Deletes a scene of this application; 0x20000000, or 0xe0000000 (nothing deleted) for
  // a scene that is not in the list.
  virtual uint32_t deleteScene(ZpScene* scene) = 0;
  // Scene i of the list; null when i is out of range.
  virtual ZpScene* getScene(int32_t i) = 0;
  // The scene made last that still exists; null when there is none.
  virtual ZpScene* getCurrentScene() = 0;
  virtual ~ZpApp() = default;
  virtual void reserved() {}
};

// Argument of getZpApp.
enum ZpAppType : int32_t {
  ZpAppTypeApp = 0,      // the application as ZpApp
  ZpAppTypeGlobals = 1,  // its ZpAppGlobals interface
};

// The running application as the interface asked for; null for any other type and while
// no application exists. Any thread.
void* getZpApp(ZpAppType type);
