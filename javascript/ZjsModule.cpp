// The module's entry points: the language entry the engine calls to make and free a
// script instance, its registration, and counters for the tests.
#include <cstdint>

#include "ZjsLanguage.h"
#include "ZpNativeLibraryRegistrar.h"
#include "ZpSceneAPI.h"

namespace {

// (scene interface, 1) makes an instance; (instance, 0) frees one.
void* createJavascript(void* argument, int32_t create) {
  if (create != 0) return static_cast<ZpLanguage*>(new ZjsLanguage(static_cast<ZpSceneAPI*>(argument)));
  delete static_cast<ZpLanguage*>(argument);
  return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t registerZpNativeLibrary(ZpNativeLibraryRegistrar* registrar) {
  registrar->addLanguageEntry("createJavascript", &createJavascript);
  return ZpNativeLibraryRegistrar::interfaceVersion;
}

// Live heaps and the bytes they hold, for the tests.
extern "C" __attribute__((visibility("default"))) int64_t zjsLiveHeaps() { return ZjsLanguage::liveHeaps(); }
extern "C" __attribute__((visibility("default"))) int64_t zjsLiveBytes() { return ZjsLanguage::liveBytes(); }
