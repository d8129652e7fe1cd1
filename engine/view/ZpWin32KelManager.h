#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZpKelManager.h"
#include "ZptPath.h"

class ZptLibrary;

// The renderer manager of this platform. At creation it reads the installed back-ends
// from the registry (the known ones register themselves when their entry is missing or
// names another library than the copy beside the player), keeps those whose library
// exists and whose probe passes, warning of each one left out, and from then on answers
// the automatic choice and opens back-end libraries by their registered path.
class ZpWin32KelManager : public ZpKelManager {
public:
  static constexpr const char* kRootKey = "SOFTWARE\\Halvorn\\KelRenderer\\1.0";
  static constexpr const char* kAuto = "AUTO";
  // The interface version the engine asks back-ends for.
  static constexpr uint32_t kKelVersion = 0x160001;

  // Never null; runs the registry scan.
  static ZpWin32KelManager* create(ZpPlayerPrefs* prefs);
  ~ZpWin32KelManager() override = default;

  KelFactory* openRenderer(ZpRenderTarget* target, ZpHeadContainer* container) override;
  // The container is not used.
  VbString chooseAutomatic(ZpHeadContainer* container) override;

  // The entry table the preferences sheet lists: entry 0 is "AUTO", then one entry per
  // usable back-end. Names and UI names are empty outside 0 .. count-1.
  int32_t getEntryCount() const { return static_cast<int32_t>(mNames.size()); }
  const char* getName(int32_t index) const;
  const char* getUIName(int32_t index) const;
  bool hasD3DHardware() const { return mD3DHardware != 0; }
  bool isD3DSufficient() const { return mD3DSufficient != 0; }

  // 1 when the system's OpenGL offers an accelerated pixel format at the screen depth.
  // 0 before the first openRenderer (nothing cached then); computed once after it.
  int32_t hasAcceleratedOpenGL();
  // Bits per pixel of the current display mode; 0 when it cannot be read.
  static int32_t screenColorDepth();

private:
  explicit ZpWin32KelManager(ZpPlayerPrefs* prefs);

  void scanRegistry();
  void readEntries(void* rootKey);
  // Null when the back-end can run here, else why it cannot.
  const char* probe(const char* name);
  const char* probeDirect3D();
  KelFactory* loadRequested();
  KelFactory* openLibrary(const ZptPath& path);
  const ZptPath* findPath(const char* name) const;
  bool isPresent(const char* name) const;
  bool forceSoftware() const;

  ZpPlayerPrefs* mPrefs;
  ZpRenderTarget* mTarget = nullptr;
  std::vector<std::string> mNames;
  std::vector<std::string> mUINames;
  std::vector<ZptPath> mPaths;
  int32_t mD3DHardware = 0;
  int32_t mD3DSufficient = 0;
  int32_t mOpenGLProbe = -1;
};
