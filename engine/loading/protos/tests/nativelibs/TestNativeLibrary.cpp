// A native library for the URN tests, built in three forms:
// - TEST_LIBRARY_VERSION set: exports the registration function answering that
//   version; it registers createFoo and createBar as node factories and
//   createJavascript as a language entry;
// - without it: a script language module that only exports its entries.
// Every entry counts its calls, so a test can tell that nothing was called.
#include <cstdint>
#include <cstring>

#include "ZpGenericNode.h"
#include "ZpNativeLibraryRegistrar.h"

namespace {

int fooCalls = 0;
int barCalls = 0;
int javascriptCalls = 0;
int looseCalls = 0;
int languageInstance = 0;

[[maybe_unused]] ZpNode* createFoo(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  ++fooCalls;
  return createZpGenericNode(data, proto, sceneManager);
}

[[maybe_unused]] ZpNode* createBar(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  ++barCalls;
  return createZpGenericNode(data, proto, sceneManager);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* createJavascript(void* argument, int32_t create) {
  ++javascriptCalls;
  return create != 0 ? static_cast<void*>(&languageInstance) : argument;
}

// Has a node factory's signature, but is only exported, never registered.
__attribute__((visibility("default"))) ZpNode* createLoose(ZpNodeData*, ZpVProto*, ZpSceneManager*) {
  ++looseCalls;
  return nullptr;
}

__attribute__((visibility("default"))) int testLibraryCalls(char const* entry) {
  if (std::strcmp(entry, "createFoo") == 0) return fooCalls;
  if (std::strcmp(entry, "createBar") == 0) return barCalls;
  if (std::strcmp(entry, "createJavascript") == 0) return javascriptCalls;
  if (std::strcmp(entry, "createLoose") == 0) return looseCalls;
  return -1;
}

#ifdef TEST_LIBRARY_VERSION
__attribute__((visibility("default"))) uint32_t registerZpNativeLibrary(ZpNativeLibraryRegistrar* registrar) {
  registrar->addNodeFactory("createFoo", &createFoo);
  registrar->addNodeFactory("createBar", &createBar);
  registrar->addLanguageEntry("createJavascript", &createJavascript);
  return TEST_LIBRARY_VERSION;
}
#endif

}  // extern "C"
